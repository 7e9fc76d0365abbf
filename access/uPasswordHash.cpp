/*
 * Turns passwords into storable texts and checks passwords against them. A new text holds a tag,
 * the iteration count, the salt and the derived key; VerifyPassword parses it, derives a key with
 * the stored salt and count, and compares the two. Bare MD5 digests are still accepted, and
 * PasswordNeedsRehash tells the caller to replace them. Each derivation passes through
 * DerivePasswordKey, which also keeps the iteration counter of the thread.
 */
#include "uPasswordHash.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uFileEncryption.h"

#include <QCryptographicHash>
#include <algorithm>

namespace {

// Written as the first field and required by the parser, so changing it would make existing hashes
// unreadable.
const QString Tag = QStringLiteral("pbkdf2-sha256");
thread_local quint64 GIterationsRun = 0;
// Both limits apply when writing and when parsing. The upper one also bounds the time a stored
// text can make VerifyPassword spend.
constexpr quint32 MinIterations = 1000;
constexpr quint32 MaxIterations = 10000000;

// ABytes is set only on success. "QR==" is refused although it holds the same byte as "QQ==", the
// form the encoder writes. An empty text passes; ParsePasswordHash refuses it by length.
bool DecodeBase64(const QString& AText, QByteArray& ABytes)
{
    // Strict standard Base64: only its alphabet and padding, nothing else tolerated.
    for (QChar c : AText) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                        u == '+' || u == '/' || u == '=';
        if (!ok)
            return false;
    }
    const auto result =
        QByteArray::fromBase64Encoding(AText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    // Only the canonical padded form: a text that does not re-encode to itself is refused.
    if (QString::fromLatin1(result.decoded.toBase64()) != AText)
        return false;
    ABytes = result.decoded;
    return true;
}

} // namespace

// Must lie within the two limits above, or HashPassword throws. Raising it leaves old hashes
// valid, since they carry their own count, but PasswordNeedsRehash then reports them.
quint32 PasswordHashIterations()
{
    return 600000;
}

QByteArray DerivePasswordKey(const QString& APassword, const QByteArray& ASalt, quint32 AIterations)
{
    // The byte 0xFF never occurs in UTF-8, so the replacement for an empty password cannot equal
    // the bytes of a typed one.
    QByteArray secret = APassword.isEmpty() ? QByteArray(1, char(0xFF)) : APassword.toUtf8();
    GIterationsRun += AIterations;
    try {
        QByteArray key = TFileEncryption::Pbkdf2Sha256(secret, ASalt, AIterations, 32);
        WipeBytes(secret);
        return key;
    } catch (...) {
        // The password bytes are wiped on failure too, before the error goes on.
        WipeBytes(secret);
        throw;
    }
}

QString HashPasswordWith(const QString& APassword, const QByteArray& ASalt, quint32 AIterations)
{
    // These bounds match those of ParsePasswordHash, so a text it could not read back is never
    // written.
    if (AIterations < MinIterations || AIterations > MaxIterations)
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Liczba iteracji PBKDF2 musi być w zakresie %d..%d."),
                   {MinIterations, MaxIterations}));
    if (ASalt.size() < 8)
        throw EArgumentException(QStringLiteral("Sól hasła musi mieć co najmniej 8 bajtów."));
    QByteArray key = DerivePasswordKey(APassword, ASalt, AIterations);
    // Base64 has no "$", so the four fields split cleanly. A 16-byte salt takes 24 characters and
    // the 32-byte key 44.
    const QString text =
        Format(QStringLiteral("%s$%d$%s$%s"), {Tag, AIterations, QString::fromLatin1(ASalt.toBase64()),
                                               QString::fromLatin1(key.toBase64())});
    WipeBytes(key);
    return text;
}

QString HashPassword(const QString& APassword)
{
    // A fresh salt each time, so hashing one password twice gives different texts.
    return HashPasswordWith(APassword, TFileEncryption::RandomBytes(16), PasswordHashIterations());
}

bool ParsePasswordHash(const QString& AText, TPasswordHashParts& AParts)
{
    AParts = TPasswordHashParts();
    const QStringList pieces = TrimText(AText).split(QLatin1Char('$'));
    if (pieces.size() != 4 || pieces.at(0) != Tag)
        return false;
    // Digits only: no sign, no blanks, as the writer makes it.
    const QString count = pieces.at(1);
    // At most nine digits, enough for the upper limit of 10000000.
    if (count.isEmpty() || count.size() > 9 || std::any_of(count.begin(), count.end(), [](QChar c) {
            return c.unicode() < '0' || c.unicode() > '9';
        }))
        return false;
    bool ok = false;
    const qlonglong iterations = count.toLongLong(&ok);
    if (!ok || iterations < MinIterations || iterations > MaxIterations)
        return false;
    QByteArray salt;
    QByteArray key;
    if (!DecodeBase64(pieces.at(2), salt) || !DecodeBase64(pieces.at(3), key))
        return false;
    AParts.Iterations = quint32(iterations);
    AParts.Salt = salt;
    AParts.Key = key;
    // The parts are already filled when a wrong salt or key length gives false, so callers must go
    // by the result.
    return salt.size() >= 8 && key.size() == 32;
}

bool ConstantTimeEquals(const QByteArray& A, const QByteArray& B)
{
    if (A.size() != B.size())
        return false;
    // Differences are gathered without leaving the loop early, so the time depends on the length,
    // not on the position of a mismatch.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < A.size(); ++i)
        diff |= static_cast<unsigned char>(A.at(i) ^ B.at(i));
    return diff == 0;
}

QString LegacyPasswordHash(const QString& APassword)
{
    return QString::fromLatin1(QCryptographicHash::hash(APassword.toUtf8(), QCryptographicHash::Md5).toHex());
}

// 32 hexadecimal digits cannot be mistaken for the newer format, which contains "$".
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

// An unreadable hash or an exception gives false, just like a wrong password.
bool VerifyPassword(const QString& APassword, const QString& AStoredHash)
{
    try {
        if (IsLegacyPasswordHash(AStoredHash))
            return ConstantTimeEquals(LegacyPasswordHash(APassword).toLatin1(),
                                      LowerAscii(TrimText(AStoredHash)).toLatin1());
        TPasswordHashParts parts;
        if (!ParsePasswordHash(AStoredHash, parts))
            return false;
        QByteArray key = DerivePasswordKey(APassword, parts.Salt, parts.Iterations);
        const bool same = ConstantTimeEquals(key, parts.Key);
        WipeBytes(key);
        return same;
    } catch (...) {
        return false;
    }
}

bool IsPasswordHashValid(const QString& AHash)
{
    TPasswordHashParts parts;
    return IsLegacyPasswordHash(AHash) || ParsePasswordHash(AHash, parts);
}

// True for an MD5 digest, an unreadable text or a count below the current one: 100000 is reported,
// 600000 is not.
bool PasswordNeedsRehash(const QString& AHash)
{
    if (IsLegacyPasswordHash(AHash))
        return true;
    TPasswordHashParts parts;
    if (!ParsePasswordHash(AHash, parts))
        return true;
    return parts.Iterations < PasswordHashIterations();
}

int MinPasswordLength()
{
    return 8;
}

bool ValidatePassword(const QString& APassword, QString& AMessage)
{
    AMessage.clear();
    // Counted in characters as the user sees them, so a letter outside the basic plane counts once.
    if (APassword.toUcs4().size() < MinPasswordLength()) {
        AMessage = Format(QStringLiteral("Hasło musi mieć co najmniej %d znaków."), {MinPasswordLength()});
        return false;
    }
    return true;
}

// Costs one derivation at the current count, as checking a new hash does, so a caller without a
// stored hash can spend the same time. The salt is made once and reused.
void DummyPasswordDerivation(const QString& APassword)
{
    static const QByteArray salt = TFileEncryption::RandomBytes(16);
    QByteArray key = DerivePasswordKey(APassword, salt, PasswordHashIterations());
    WipeBytes(key);
}

// Counts the calling thread only; one HashPassword call adds 600000.
quint64 PasswordIterationsRun()
{
    return GIterationsRun;
}
