/*
 * Hashes bytes by adding them, twelve at a time, to three 32-bit words that start from the length
 * and the initial value. Mix stirs the words after each block except the last, which goes through
 * Final, and the third word is the result. HashLittleText lays a text out as bytes, low byte
 * first, and passes them on.
 */
#include "uLookup3.h"

#include <QByteArray>

namespace {

// ABits must be from 1 to 31; zero would shift right by 32, which is undefined for a 32-bit value.
constexpr quint32 Rot(quint32 AValue, int ABits)
{
    return (AValue << ABits) | (AValue >> (32 - ABits));
}

void Mix(quint32& a, quint32& b, quint32& c)
{
    a -= c;
    a ^= Rot(c, 4);
    c += b;
    b -= a;
    b ^= Rot(a, 6);
    a += c;
    c -= b;
    c ^= Rot(b, 8);
    b += a;
    a -= c;
    a ^= Rot(c, 16);
    c += b;
    b -= a;
    b ^= Rot(a, 19);
    a += c;
    c -= b;
    c ^= Rot(b, 4);
    b += a;
}

void Final(quint32& a, quint32& b, quint32& c)
{
    c ^= b;
    c -= Rot(b, 14);
    a ^= c;
    a -= Rot(c, 11);
    b ^= a;
    b -= Rot(a, 25);
    c ^= b;
    c -= Rot(b, 16);
    a ^= c;
    a -= Rot(c, 4);
    b ^= a;
    b -= Rot(a, 14);
    c ^= b;
    c -= Rot(b, 24);
}

// Up to four bytes as a little-endian word; missing bytes count as zero.
quint32 Word(const quint8* ABytes, qsizetype ACount)
{
    quint32 word = 0;
    for (qsizetype i = 0; i < ACount && i < 4; ++i)
        word |= quint32(ABytes[i]) << (8 * i);
    return word;
}

} // namespace

quint32 HashLittle(const void* AKey, qsizetype ALength, quint32 AInitVal)
{
    const auto* k = static_cast<const quint8*>(AKey);
    qsizetype length = ALength;
    quint32 a = 0xdeadbeef + quint32(length) + AInitVal;
    quint32 b = a;
    quint32 c = a;
    // Strictly more than 12, so a full last block is left for Final: 24 bytes take one Mix and
    // then Final with 12, while 13 leave Final a single byte.
    while (length > 12) {
        a += Word(k, 4);
        b += Word(k + 4, 4);
        c += Word(k + 8, 4);
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    // The last block of 1 to 12 bytes; an empty input (or nothing left of it) ends here.
    if (length == 0)
        return c;
    a += Word(k, length);
    if (length > 4)
        b += Word(k + 4, length - 4);
    if (length > 8)
        c += Word(k + 8, length - 8);
    Final(a, b, c);
    return c;
}

quint32 HashLittleText(const QString& AText, quint32 AInitVal)
{
    QByteArray bytes;
    bytes.reserve(AText.size() * 2);
    for (const QChar ch : AText) {
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }
    return HashLittle(bytes.constData(), bytes.size(), AInitVal);
}
