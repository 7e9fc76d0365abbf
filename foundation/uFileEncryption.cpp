/*
 * Seals bytes or text into a password-style envelope with AES-256-GCM and opens it again, on top
 * of OpenSSL. The key is derived from the caller's secret with PBKDF2-SHA256, using a salt and
 * round count stored in the envelope header, which is itself authenticated by the tag. Derivation
 * is slow by design, so derived keys sit in one process-wide cache guarded by a mutex. Encrypt and
 * Decrypt ask EnvelopeKey for a key, run the cipher, and hand a newly derived key to the cache
 * only after the cipher has succeeded. The text calls wrap this in UTF-8 and Base64.
 */
#include "uFileEncryption.h"

#include "uAppFiles.h"
#include "uAppFormat.h"
#include "uAppText.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <atomic>
#include <list>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace {

const char Magic[4] = {'V', 'R', 'N', 'E'};
constexpr int SaltSize = 16;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
constexpr int KeySize = 32;

// Takes the oldest code in OpenSSL's per-thread error queue and empties the rest, so a later
// failure does not report a leftover from this one. AStep is only a label for the message.
[[noreturn]] void RaiseStep(const char* AStep)
{
    // The library's error code stands where the system's status code would.
    const quint32 code = quint32(ERR_get_error());
    ERR_clear_error();
    throw EFileEncryption(Format(QStringLiteral("Błąd szyfrowania (%s), kod 0x%.8x."), {AStep, code}));
}

const QString TagMismatchText = QStringLiteral(
    "Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest nieprawidłowy.");

// Least significant byte first, whatever the machine's own order: 1000 (0x3E8) is stored as E8 03
// 00 00. GetUInt32 must mirror this, because the round count in the header is written by one and
// read by the other.
void PutUInt32(char* ATarget, quint32 AValue)
{
    for (int i = 0; i < 4; ++i)
        ATarget[i] = char((AValue >> (8 * i)) & 0xFF);
}

quint32 GetUInt32(const char* ASource)
{
    // The step through quint8 matters where char is signed: E8 would otherwise widen to 0xFFFFFFE8
    // and overwrite the higher bytes. E8 03 00 00 gives 0xE8 | 0x300 = 1000.
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(ASource[i])) << (8 * i);
    return value;
}

// Frees the context on each way out, exceptions included. The allocation may yield null; the user
// of the struct has to check Ctx before the first call.
struct TCipherContext
{
    EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
    ~TCipherContext() { EVP_CIPHER_CTX_free(Ctx); }
};

// One AES-256-GCM encryption (tag written to ATag) or decryption (tag checked; ATag is the
// caller's own copy, which the library may write to).
QByteArray AesGcmTransform(bool AEncrypt, const QByteArray& AKey, const QByteArray& ANonce,
                           const QByteArray& AAad, const QByteArray& AInput, QByteArray& ATag)
{
    // OpenSSL gets bare pointers for the key, nonce and tag and reads fixed lengths from them, so
    // a short array would be read past its end. When encrypting, the tag is output and its
    // incoming size does not matter.
    if (AKey.size() != KeySize || ANonce.size() != NonceSize || (!AEncrypt && ATag.size() != TagSize))
        throw EFileEncryption(
            QStringLiteral("Nieprawidłowa długość klucza, wektora lub znacznika szyfrowania."));
    TCipherContext cipher;
    const char* step = AEncrypt ? "BCryptEncrypt" : "BCryptDecrypt";
    if (!cipher.Ctx)
        RaiseStep("BCryptOpenAlgorithmProvider AES");
    auto init = AEncrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    if (init(cipher.Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1)
        RaiseStep("BCryptSetProperty GCM");
    // The nonce length has to be set after the cipher is chosen and before the nonce is supplied,
    // which is why initialisation is split into two calls.
    if (EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1)
        RaiseStep("BCryptSetProperty GCM");
    if (init(cipher.Ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(AKey.constData()),
             reinterpret_cast<const unsigned char*>(ANonce.constData())) != 1)
        RaiseStep("BCryptGenerateSymmetricKey");
    int length = 0;
    auto update = AEncrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    // A null output pointer marks these bytes as additional data: they enter the tag but produce
    // no output. For an envelope this is the header, so a changed salt or round count makes
    // decryption fail.
    if (update(cipher.Ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(AAad.constData()),
               int(AAad.size())) != 1)
        RaiseStep(step);
    // GCM works as a stream cipher, so the output is exactly as long as the input, without
    // padding. The final calls below add no bytes; tail merely gives them somewhere to point.
    QByteArray output(AInput.size(), Qt::Uninitialized);
    try {
        if (!AInput.isEmpty() &&
            update(cipher.Ctx, reinterpret_cast<unsigned char*>(output.data()), &length,
                   reinterpret_cast<const unsigned char*>(AInput.constData()), int(AInput.size())) != 1)
            RaiseStep(step);
        unsigned char tail[16];
        int tailLength = 0;
        if (AEncrypt) {
            if (EVP_EncryptFinal_ex(cipher.Ctx, tail, &tailLength) != 1)
                RaiseStep(step);
            ATag.resize(TagSize);
            if (EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_GET_TAG, TagSize, ATag.data()) != 1)
                RaiseStep(step);
        } else {
            // The expected tag must be in place before the final call, which does the comparison.
            // Until that call succeeds, output holds unverified bytes.
            if (EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_SET_TAG, TagSize, ATag.data()) != 1)
                RaiseStep(step);
            if (EVP_DecryptFinal_ex(cipher.Ctx, tail, &tailLength) != 1) {
                // This message carries no library code, so the queue is emptied here; otherwise
                // the next RaiseStep on this thread could report this mismatch as its own cause.
                ERR_clear_error();
                throw EFileEncryption(TagMismatchText);
            }
        }
    } catch (...) {
        // Decrypted bytes whose tag did not check out are no one's to read.
        WipeBytes(output);
        throw;
    }
    return output;
}

// The envelope keys derived in this process, most recently used first. Each is kept under a
// SHA-256 digest of (secret length, secret, salt, rounds): the digest reveals neither the secret
// nor the key, and the length keeps two different secret/salt splits of the same bytes apart.
class TEnvelopeKeyCache
{
public:
    ~TEnvelopeKeyCache() { Forget(); }

    static QByteArray Id(const QByteArray& ASecret, const QByteArray& ASalt, quint32 AIterations)
    {
        // The first four bytes hold the secret's length, the last four the rounds. Without the
        // length, secret "ab" with salt "c" and secret "a" with salt "bc" would both hash "abc";
        // with it, the inputs start with 2 and 1.
        unsigned char fields[8];
        PutUInt32(reinterpret_cast<char*>(fields), quint32(ASecret.size()));
        PutUInt32(reinterpret_cast<char*>(fields) + 4, AIterations);
        QByteArray id(32, Qt::Uninitialized);
        unsigned int size = 0;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new(); // freeing it cleanses the digest's state
        const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                        EVP_DigestUpdate(ctx, fields, 4) == 1 &&
                        EVP_DigestUpdate(ctx, ASecret.constData(), size_t(ASecret.size())) == 1 &&
                        EVP_DigestUpdate(ctx, ASalt.constData(), size_t(ASalt.size())) == 1 &&
                        EVP_DigestUpdate(ctx, fields + 4, 4) == 1 &&
                        EVP_DigestFinal_ex(ctx, reinterpret_cast<unsigned char*>(id.data()), &size) == 1;
        // Released before the result is checked, since RaiseStep throws and would leave the
        // context allocated.
        EVP_MD_CTX_free(ctx);
        if (!ok)
            RaiseStep("BCryptOpenAlgorithmProvider SHA256");
        return id;
    }

    // A copy of the key kept under AId (the caller wipes it), or an empty array.
    QByteArray Find(const QByteArray& AId)
    {
        const QMutexLocker lock(&FMutex);
        for (auto it = FKeys.begin(); it != FKeys.end(); ++it) {
            if (it->Id != AId)
                continue;
            // Relinks the found node to the front without copying the entry, which keeps the list
            // in order of use for the eviction in Keep.
            FKeys.splice(FKeys.begin(), FKeys, it);
            // Built from pointer and size to force a deep copy. A plain QByteArray copy would
            // share its buffer with the cached entry, while the caller and the cache wipe their
            // keys at different times.
            return QByteArray(FKeys.front().Key.constData(), FKeys.front().Key.size());
        }
        return QByteArray();
    }

    void Keep(const QByteArray& AId, const QByteArray& AKey)
    {
        const QMutexLocker lock(&FMutex);
        for (const TEntry& entry : FKeys)
            if (entry.Id == AId)
                return; // another thread derived it meanwhile
        FKeys.push_front(TEntry{AId, QByteArray(AKey.constData(), AKey.size())});
        // Evicts from the back, the least recently used end, and wipes each key before its node is
        // freed. With a limit of 2 and keys B, A in the list, adding C leaves C, B and drops A.
        while (FKeys.size() > size_t(TFileEncryption::EnvelopeKeyCacheSize)) {
            WipeBytes(FKeys.back().Key);
            FKeys.pop_back();
        }
    }

    // Also run by the destructor, so cached keys are wiped at the end of the process's normal run.
    // The derivation counter is left as it is.
    void Forget()
    {
        const QMutexLocker lock(&FMutex);
        for (TEntry& entry : FKeys)
            WipeBytes(entry.Key);
        FKeys.clear();
    }

    // Atomic because EnvelopeKey increments it without holding FMutex.
    std::atomic<quint64> Derivations{0};

private:
    struct TEntry
    {
        QByteArray Id;
        QByteArray Key;
    };
    QMutex FMutex;
    std::list<TEntry> FKeys;
};

TEnvelopeKeyCache& KeyCache()
{
    // Constructed on first use; the language makes that initialisation thread-safe.
    static TEnvelopeKeyCache cache;
    return cache;
}

// The envelope key of (ASecret, ASalt, AIterations): from memory when this process derived it
// before, otherwise derived now. AId receives the digest the key is kept under.
QByteArray EnvelopeKey(const QByteArray& ASecret, const QByteArray& ASalt, quint32 AIterations,
                       QByteArray& AId, bool& AFromCache)
{
    AFromCache = false;
    AId.clear();
    // An empty secret bypasses the cache and reaches Pbkdf2Sha256, which refuses it with its own
    // message.
    if (!ASecret.isEmpty()) {
        AId = TEnvelopeKeyCache::Id(ASecret, ASalt, AIterations);
        QByteArray key = KeyCache().Find(AId);
        if (!key.isEmpty()) {
            AFromCache = true;
            return key;
        }
    }
    // Derived outside the cache's lock: other threads' envelopes do not wait for this one.
    QByteArray key = TFileEncryption::Pbkdf2Sha256(ASecret, ASalt, AIterations, KeySize);
    // Reached only after a successful derivation. Two threads missing on the same id both derive
    // and both count, and Keep then drops the second copy. Storing the key is left to the caller,
    // which knows whether the cipher succeeded.
    ++KeyCache().Derivations;
    return key;
}

} // namespace

void TFileEncryption::ForgetEnvelopeKeys()
{
    KeyCache().Forget();
}

quint64 TFileEncryption::EnvelopeKeyDerivations()
{
    return KeyCache().Derivations.load();
}

QByteArray TFileEncryption::RandomBytes(int ACount)
{
    if (ACount <= 0)
        return QByteArray();
    QByteArray bytes(ACount, Qt::Uninitialized);
    // A failed generator throws, so the uninitialised buffer is never returned as if it were
    // random.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), ACount) != 1)
        RaiseStep("BCryptGenRandom");
    return bytes;
}

QByteArray TFileEncryption::Pbkdf2Sha256(const QByteArray& ASecret, const QByteArray& ASalt,
                                         quint32 AIterations, int AKeySize)
{
    if (ASecret.isEmpty())
        throw EFileEncryption(QStringLiteral("Sekret szyfrowania nie może być pusty."));
    if (AIterations == 0)
        throw EFileEncryption(QStringLiteral("Liczba iteracji PBKDF2 musi być większa od zera."));
    if (AKeySize <= 0)
        throw EFileEncryption(QStringLiteral("Długość klucza PBKDF2 musi być większa od zera."));

    // The KDF interface takes the whole 32-bit iteration range (the older call stops at INT_MAX)
    // and, in PKCS#5 mode, the short salts and counts that published test vectors use.
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    if (!kdf)
        RaiseStep("BCryptOpenAlgorithmProvider SHA256");
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    // The context holds its own reference to the algorithm, so this one can be dropped at once,
    // including when creating the context failed.
    EVP_KDF_free(kdf);
    if (!ctx)
        RaiseStep("BCryptOpenAlgorithmProvider SHA256");
    // The parameter array below stores addresses, not values. These locals, the secret and the
    // salt must therefore stay alive and unchanged until EVP_KDF_derive returns.
    uint64_t iterations = AIterations;
    int pkcs5 = 1;
    char digest[] = "SHA256";
    static const char empty = 0;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(ASecret.constData()),
                                          size_t(ASecret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                          const_cast<char*>(ASalt.isEmpty() ? &empty : ASalt.constData()),
                                          size_t(ASalt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iterations),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(AKeySize, Qt::Uninitialized);
    const int ok =
        EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(key.data()), size_t(AKeySize), params);
    EVP_KDF_CTX_free(ctx);
    if (ok != 1) {
        WipeBytes(key);
        RaiseStep("BCryptDeriveKeyPBKDF2");
    }
    return key;
}

QByteArray TFileEncryption::AesGcmEncrypt(const QByteArray& AKey, const QByteArray& ANonce,
                                          const QByteArray& AAad, const QByteArray& APlain, QByteArray& ATag)
{
    return AesGcmTransform(true, AKey, ANonce, AAad, APlain, ATag);
}

QByteArray TFileEncryption::AesGcmDecrypt(const QByteArray& AKey, const QByteArray& ANonce,
                                          const QByteArray& AAad, const QByteArray& ACipher,
                                          const QByteArray& ATag)
{
    // The transform takes a writable tag, so it works on this copy; asking for its data detaches
    // it from the caller's array.
    QByteArray tag = ATag;
    return AesGcmTransform(false, AKey, ANonce, AAad, ACipher, tag);
}

bool TFileEncryption::IsEncrypted(const QByteArray& AData)
{
    // The size test accepts an envelope with no ciphertext, which is what encrypting empty data
    // gives. It also guarantees that the fixed offsets read by Decrypt exist.
    return AData.size() > EnvelopeOverhead - 1 && AData.startsWith(QByteArray(Magic, 4));
}

QByteArray TFileEncryption::Encrypt(const QByteArray& AData, const QByteArray& ASecret)
{
    // A new salt for each envelope means a new key each time, so writing normally costs one full
    // derivation. The nonce is fresh as well, since GCM must not repeat one under the same key.
    const QByteArray salt = RandomBytes(SaltSize);
    const QByteArray nonce = RandomBytes(NonceSize);
    QByteArray header(HeaderSize, Qt::Uninitialized);
    memcpy(header.data(), Magic, 4);
    // Format version, checked by Decrypt. Layout: magic at 0, version at 4, rounds at 5, salt at
    // 9, nonce at 25, then the tag at 37 and the ciphertext at 53. Changing an offset here
    // requires the same change in Decrypt.
    header[4] = 1;
    PutUInt32(header.data() + 5, WriteIterations);
    memcpy(header.data() + 9, salt.constData(), SaltSize);
    memcpy(header.data() + 25, nonce.constData(), NonceSize);

    QByteArray id;
    bool fromCache = false;
    QByteArray key = EnvelopeKey(ASecret, salt, WriteIterations, id, fromCache);
    const TWipeOnExit wipeKey(key);
    QByteArray tag;
    const QByteArray cipherText = AesGcmEncrypt(key, nonce, header, AData, tag);
    // The program often reads back what it has just written (the connections of a first start).
    if (!fromCache)
        KeyCache().Keep(id, key);
    // Ten bytes of data give 37 + 16 + 10 = 63 bytes. The tag stands before the ciphertext, so its
    // place does not depend on the data's length.
    return header + tag + cipherText;
}

QByteArray TFileEncryption::Decrypt(const QByteArray& AData, const QByteArray& ASecret)
{
    if (!IsEncrypted(AData))
        throw EFileEncryption(QStringLiteral("Dane nie są zaszyfrowane lub mają nieprawidłowy format."));
    const int version = quint8(AData.at(4));
    if (version != 1)
        throw EFileEncryption(
            Format(QStringLiteral("Nieobsługiwana wersja formatu szyfrowania: %d."), {version}));
    const quint32 iterations = GetUInt32(AData.constData() + 5);
    // The count comes from the envelope, so data written with another count in this range still
    // opens. It is checked before deriving, because the tag cannot vouch for the header until the
    // key exists, and a damaged count could demand enormous work.
    if (iterations < MinIterations || iterations > MaxIterations)
        throw EFileEncryption(QStringLiteral("Nieprawidłowy nagłówek danych zaszyfrowanych."));
    // Exactly the bytes Encrypt authenticated, taken as stored rather than rebuilt from the parsed
    // fields.
    const QByteArray header = AData.left(HeaderSize);
    const QByteArray salt = AData.mid(9, SaltSize);
    const QByteArray nonce = AData.mid(25, NonceSize);
    const QByteArray tag = AData.mid(37, TagSize);
    const QByteArray cipherText = AData.mid(EnvelopeOverhead);
    QByteArray id;
    bool fromCache = false;
    QByteArray key = EnvelopeKey(ASecret, salt, iterations, id, fromCache);
    const TWipeOnExit wipeKey(key);
    QByteArray plain = AesGcmDecrypt(key, nonce, header, cipherText, tag);
    // Only a key that opened its envelope is kept: a wrong secret leaves nothing behind.
    if (!fromCache)
        KeyCache().Keep(id, key);
    return plain;
}

QString TFileEncryption::EncryptText(const QString& AText, const QByteArray& ASecret)
{
    // Empty text stays empty instead of becoming an envelope, and DecryptText maps blank input
    // back to empty text.
    if (AText.isEmpty())
        return QString();
    QByteArray plain = AText.toUtf8();
    const TWipeOnExit wipePlain(plain);
    // Base64 is plain ASCII, so Latin-1 loses nothing. "abc" becomes 53 + 3 = 56 bytes, stored as
    // 76 characters.
    return QString::fromLatin1(Encrypt(plain, ASecret).toBase64());
}

TSecretTextResult TFileEncryption::DecryptText(const QString& AStored, const QByteArray& ASecret,
                                               QString& AText)
{
    // Cleared first, so neither a failure result nor an exception leaves the caller with an
    // earlier value.
    WipeText(AText);
    const QString stored = TrimText(AStored);
    if (stored.isEmpty())
        return strOpened;
    // Characters outside Latin-1 turn into '?', which is not in the Base64 alphabet, so they end
    // as strNotBase64 too.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return strNotBase64;
    // A bad format, wrong secret or altered data leaves as an exception; the result codes cover
    // only the Base64 and UTF-8 steps around it.
    QByteArray plain = Decrypt(decoded.decoded, ASecret);
    const TWipeOnExit wipePlain(plain);
    // Stateless makes a multi-byte character cut off at the end count as an error, instead of
    // being held back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(plain);
    if (decoder.hasError()) {
        WipeText(text);
        return strNotUtf8;
    }
    AText = std::move(text);
    return strOpened;
}
