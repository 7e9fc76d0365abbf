// The envelope reader on any bytes, as a file or as the Base64 text of a stored value: it may
// refuse them (EFileEncryption) but must not crash, and what opens under the fixed secret must be
// what was sealed. An iteration count the reader takes is lowered to the least it takes: the
// derivation is the same code at any count, and at millions of rounds one run would take a minute.
#include "foundation/uFileEncryption.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray& Secret()
{
    static const QByteArray secret =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    return secret;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    QByteArray data(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    if (data.size() >= 9) {
        const quint32 iterations = quint8(data[5]) | quint32(quint8(data[6])) << 8 |
                                   quint32(quint8(data[7])) << 16 | quint32(quint8(data[8])) << 24;
        if (iterations > TFileEncryption::MinIterations && iterations <= TFileEncryption::MaxIterations)
            for (int i = 0; i < 4; ++i)
                data[5 + i] = char((TFileEncryption::MinIterations >> (8 * i)) & 0xFF);
    }
    const bool encrypted = TFileEncryption::IsEncrypted(data);
    try {
        TFileEncryption::Decrypt(data, Secret());
        if (!encrypted)
            std::abort(); // opened what is not an envelope
    } catch (const EFileEncryption&) {
    }
    QString text;
    try {
        TFileEncryption::DecryptText(QString::fromLatin1(data), Secret(), text);
    } catch (const EFileEncryption&) {
    }
    return 0;
}
