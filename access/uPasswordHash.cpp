#include "uPasswordHash.h"

#include "foundation/uAppText.h"

namespace {

// Standard Base64 with padding and nothing else: decoding and encoding again must give the text
// back, which also refuses stray bits in the last character.
bool DecodeStrictBase64(const QString& AText, QByteArray& ABytes)
{
    const QByteArray text = AText.toLatin1();
    if (text.isEmpty() || text.size() % 4 != 0 || QString::fromLatin1(text) != AText)
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.toBase64() != text)
        return false;
    ABytes = decoded.decoded;
    return true;
}

bool ParseIterations(const QString& AText, quint32& AValue)
{
    if (AText.isEmpty() || AText.size() > 10)
        return false;
    quint64 value = 0;
    for (QChar c : AText) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        value = value * 10 + quint64(c.unicode() - '0');
    }
    if (value < MinPasswordHashIterations || value > MaxPasswordHashIterations)
        return false;
    AValue = quint32(value);
    return true;
}

} // namespace

bool ParsePasswordHash(const QString& AText, TPasswordHashParts& AParts)
{
    AParts = TPasswordHashParts();
    const QStringList pieces = TrimText(AText).split(QLatin1Char('$'));
    if (pieces.size() != 4 || pieces.at(0) != QLatin1String(PasswordHashTag))
        return false;
    TPasswordHashParts parts;
    if (!ParseIterations(pieces.at(1), parts.Iterations) || !DecodeStrictBase64(pieces.at(2), parts.Salt) ||
        !DecodeStrictBase64(pieces.at(3), parts.Key))
        return false;
    AParts = parts;
    return parts.Salt.size() >= 8 && parts.Key.size() == 32;
}

bool IsLegacyPasswordHash(const QString& AHash)
{
    const QString text = TrimText(AHash);
    if (text.size() != 32)
        return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

bool IsPasswordHashValid(const QString& AHash)
{
    TPasswordHashParts parts;
    return IsLegacyPasswordHash(AHash) || ParsePasswordHash(AHash, parts);
}

bool ValidatePassword(const QString& APassword, QString& AMessage)
{
    Q_UNUSED(APassword);
    AMessage.clear();
    return true;
}
