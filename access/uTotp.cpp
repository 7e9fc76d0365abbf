/*
 * Derives time-based one-time codes from a shared Base32 secret and checks the codes users type.
 * TotpVerify cleans the typed text, checks the secret, then compares the text with TotpCode for
 * the time steps around now. It reports the matched step, and a replay is refused only if the
 * caller stores that step and passes it back as ALastStep. Recovery codes take a separate path:
 * NewRecoveryCode makes one, and RecoveryCodeHash gives the digest to store and compare. No state
 * is kept between calls.
 */
#include "uTotp.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uFileEncryption.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace {

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

bool IsSeparator(QChar AChar)
{
    return AChar == QLatin1Char('\t') || AChar == QLatin1Char(' ') || AChar == QLatin1Char('-');
}

} // namespace

QString Base32Encode(const QByteArray& ABytes)
{
    QString text;
    quint32 buffer = 0;
    int bits = 0;
    for (char byte : ABytes) {
        // Bits already written may stay above the low `bits` bits; the mask with 31 and the 32-bit
        // shift discard them, so the buffer needs no clearing.
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            text += QLatin1Char(Alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // The last group is filled with zero bits on the right, and no "=" is added. Byte 0x66 gives
    // 01100 (M), then 110 becomes 11000 (Y): "MY".
    if (bits > 0)
        text += QLatin1Char(Alphabet[(buffer << (5 - bits)) & 31]);
    return text;
}

// Separators and "=" are skipped wherever they stand, and fewer than 8 bits left at the end are
// dropped: "MY" carries 10 bits and gives the single byte 0x66.
QByteArray Base32Decode(const QString& AText)
{
    const QString text = UpperAscii(AText);
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar c : text) {
        if (IsSeparator(c) || c == QLatin1Char('='))
            continue;
        // strchr also finds the terminating zero, so a null character would pass as value 32
        // without this test. The limit of 128 stops wider characters from being cut down to a
        // valid letter.
        const char* pos =
            c.unicode() < 128 && c.unicode() != 0 ? strchr(Alphabet, char(c.unicode())) : nullptr;
        if (!pos)
            throw ETotpError(
                Format(QStringLiteral("Niepoprawny znak „%s” w kluczu aplikacji uwierzytelniającej."),
                       {QString(c)}));
        buffer = (buffer << 5) | quint32(pos - Alphabet);
        bits += 5;
        if (bits >= 8) {
            bytes += char((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    return bytes;
}

QString NewTotpSecret()
{
    // 20 bytes are 160 bits, exactly 32 Base32 characters with no part-filled group.
    QByteArray bytes = TFileEncryption::RandomBytes(20);
    const QString secret = Base32Encode(bytes);
    WipeBytes(bytes);
    return secret;
}

bool IsValidTotpSecret(const QString& ASecret)
{
    try {
        QByteArray key = Base32Decode(ASecret);
        // Ten bytes need at least 16 Base32 characters; an empty secret decodes to no bytes and is
        // refused.
        const bool ok = key.size() >= 10;
        WipeBytes(key);
        return ok;
    } catch (const ETotpError&) {
        return false;
    }
}

QString FormatTotpSecret(const QString& ASecret)
{
    QString plain = ASecret;
    // Old spaces go first, so formatting an already grouped secret gives the same groups again.
    plain.remove(QLatin1Char(' '));
    plain = plain.toUpper();
    QString text;
    for (int i = 0; i < plain.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            text += QLatin1Char(' ');
        text += plain.at(i);
    }
    return text;
}

qint64 TotpTimeStep(const QDateTime& AUtc)
{
    return AUtc.toSecsSinceEpoch() / 30;
}

QString TotpCode(const QString& ASecret, qint64 AStep, int ADigits)
{
    QByteArray key = Base32Decode(ASecret);
    if (key.isEmpty())
        throw ETotpError(QStringLiteral("Brak klucza aplikacji uwierzytelniającej."));
    QByteArray message(8, Qt::Uninitialized);
    // The step is written as 8 bytes, highest first: i = 7 takes the lowest byte, so step 1
    // becomes seven zero bytes and a 1.
    for (int i = 7; i >= 0; --i) {
        message[i] = char(quint64(AStep) >> (8 * (7 - i)) & 0xFF);
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    WipeBytes(key);
    // The low four bits of the last byte pick an offset from 0 to 15. The digest has 20 bytes, so
    // offset + 3 is at most 18 and stays inside it. The 0x7F mask keeps the value to 31 bits.
    const int offset = quint8(mac.at(mac.size() - 1)) & 0x0F;
    const quint32 value = (quint32(quint8(mac.at(offset)) & 0x7F) << 24) |
                          (quint32(quint8(mac.at(offset + 1))) << 16) |
                          (quint32(quint8(mac.at(offset + 2))) << 8) | quint32(quint8(mac.at(offset + 3)));
    quint64 modulus = 1;
    for (int i = 0; i < ADigits; ++i)
        modulus *= 10;
    // Leading zeros are part of the code: a value of 1000042 with six digits leaves 42 and gives
    // "000042".
    return QStringLiteral("%1").arg(quint64(value) % modulus, ADigits, 10, QLatin1Char('0'));
}

// One foreign character empties the whole result instead of being dropped, so the callers' length
// checks refuse it: "123 456" gives "123456", "12a456" gives "".
QString NormalizeOtpCode(const QString& ACode)
{
    QString digits;
    for (QChar c : ACode) {
        if (IsSeparator(c))
            continue;
        if (c.unicode() < '0' || c.unicode() > '9')
            return QString();
        digits += c;
    }
    return digits;
}

bool SameTextConstantTime(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    // Differences are gathered over the full length with no early exit, so the time does not show
    // where the first mismatch is. Only a difference in length returns early.
    ushort diff = 0;
    for (qsizetype i = 0; i < A.size(); ++i)
        diff |= ushort(A.at(i).unicode() ^ B.at(i).unicode());
    return diff == 0;
}

bool TotpVerify(const QString& ASecret, const QString& ACode, const QDateTime& AUtcNow, qint64 ALastStep,
                qint64& AStep)
{
    AStep = 0;
    const QString code = NormalizeOtpCode(ACode);
    // Checking the secret here keeps TotpCode from throwing in the loop below.
    if (code.size() != 6 || !IsValidTotpSecret(ASecret))
        return false;
    const qint64 now = TotpTimeStep(AUtcNow);
    bool matched = false;
    // With now = 100 and ALastStep = 100, steps 99 and 100 are skipped and only 101 can match. The
    // loop goes on after a match, so if two steps share a code the later one is reported, which
    // blocks both afterwards.
    for (qint64 candidate = now - 1; candidate <= now + 1; ++candidate) {
        if (candidate <= ALastStep)
            continue;
        if (SameTextConstantTime(TotpCode(ASecret, candidate, 6), code)) {
            AStep = candidate;
            matched = true;
        }
    }
    return matched;
}

QString UrlEncodeUtf8(const QString& AText)
{
    QString result;
    for (char byte : AText.toUtf8()) {
        const quint8 u = quint8(byte);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '.' || u == '_' || u == '~')
            result += QLatin1Char(char(u));
        else
            result += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

QString TotpKeyUri(const QString& AIssuer, const QString& AAccount, const QString& ASecret)
{
    // A colon separates issuer and account in the label, so neither may contain one. The digits,
    // period and algorithm at the end must agree with TotpVerify, TotpTimeStep and TotpCode.
    const QString issuer = TrimText(AIssuer).remove(QLatin1Char(':'));
    const QString account = TrimText(AAccount).remove(QLatin1Char(':'));
    const QString secret = QString(ASecret).remove(QLatin1Char(' ')).toUpper();
    return QStringLiteral("otpauth://totp/") + UrlEncodeUtf8(issuer) + QLatin1Char(':') +
           UrlEncodeUtf8(account) + QStringLiteral("?secret=") + secret + QStringLiteral("&issuer=") +
           UrlEncodeUtf8(issuer) + QStringLiteral("&algorithm=SHA1&digits=6&period=30");
}

QString NewRecoveryCode()
{
    QString digits;
    while (digits.size() < 8) {
        const QByteArray bytes = TFileEncryption::RandomBytes(8);
        for (char byte : bytes)
            if (quint8(byte) < 250 && digits.size() < 8)
                digits += QChar(u'0' + quint8(byte) % 10);
    }
    return digits.left(4) + QLatin1Char('-') + digits.mid(4);
}

QString RecoveryCodeHash(const QString& ACode)
{
    // The digest covers the digits alone, so the code matches with or without its dash. An empty
    // result means the input was not eight digits and must not be compared as a digest.
    const QString digits = NormalizeOtpCode(ACode);
    if (digits.size() != 8)
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(digits.toUtf8(), QCryptographicHash::Sha256).toHex());
}
