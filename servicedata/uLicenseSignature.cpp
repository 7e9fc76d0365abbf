/*
 * Signs and verifies compact three-part tokens with ECDSA P-256 and SHA-256, and converts keys
 * between raw bytes and PEM. A raw public key is X then Y; a raw private key is the same 64 bytes
 * followed by the 32-byte scalar. Signing and verifying rebuild an OpenSSL key from those bytes on
 * each call, so no key object or other state is kept between calls. Signatures are r and s at
 * fixed width outside and DER inside OpenSSL, with a conversion on either side. Unusable keys and
 * OpenSSL failures raise ELicenseSignature, while a malformed or wrongly signed token only makes
 * verification return false.
 */
#include "uLicenseSignature.h"

#include "uAppJsonWriter.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace {

// The width in bytes of X, Y, the private scalar, r and s alike. Two of them make a public key or
// a signature (64), three a private key (96).
constexpr int CoordinateSize = 32;
const char* const CurveName = "prime256v1";

// The fixed parts of the DER structures of a P-256 key (RFC 5480 and RFC 5915).
const QByteArray PublicKeyPrefix = QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200"
                                                       "04");
const QByteArray PrivateKeyPrefix = QByteArray::fromHex("30770201010420");
const QByteArray PrivateKeyMiddle = QByteArray::fromHex("a030f427f73c1298d8b4866d2d2ff1b953"
                                                        "04");
// Prefix 27 + point 64 = 91. The private form is prefix 7 + scalar 32 + middle 18 + point 64 =
// 121. The PEM readers compare against these sizes, so they must change together with the
// prefixes.
constexpr int PublicDerSize = 91;
constexpr int PrivateDerSize = 121;

// Empties the thread's OpenSSL error queue on every way out: a stale entry would be taken for
// the failure of a later, unrelated call on the same thread (the TLS of the network layer).
class TOpenSslErrors
{
public:
    // Clearing on entry as well makes Code() report an error of this operation and not one left
    // behind by an earlier call.
    TOpenSslErrors() { ERR_clear_error(); }
    ~TOpenSslErrors() { ERR_clear_error(); }
    TOpenSslErrors(const TOpenSslErrors&) = delete;
    TOpenSslErrors& operator=(const TOpenSslErrors&) = delete;
    // The 32-bit code of the latest error, for the message of the exception.
    static quint32 Code() { return quint32(ERR_peek_last_error() & 0xFFFFFFFFu); }
};

// These deleters let unique_ptr own the OpenSSL objects, so the many throws below release whatever
// has been created so far.
struct TPkeyFree
{
    void operator()(EVP_PKEY* A) const { EVP_PKEY_free(A); }
};
struct TPkeyCtxFree
{
    void operator()(EVP_PKEY_CTX* A) const { EVP_PKEY_CTX_free(A); }
};
struct TMdCtxFree
{
    void operator()(EVP_MD_CTX* A) const { EVP_MD_CTX_free(A); }
};
struct TBnFree
{
    // The clearing variant overwrites the number before freeing it, because these BIGNUMs hold the
    // private scalar.
    void operator()(BIGNUM* A) const { BN_clear_free(A); }
};
struct TSigFree
{
    void operator()(ECDSA_SIG* A) const { ECDSA_SIG_free(A); }
};
struct TParamBldFree
{
    void operator()(OSSL_PARAM_BLD* A) const { OSSL_PARAM_BLD_free(A); }
};
struct TParamFree
{
    void operator()(OSSL_PARAM* A) const { OSSL_PARAM_free(A); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;
using TPkeyCtx = std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;
using TBn = std::unique_ptr<BIGNUM, TBnFree>;
using TSig = std::unique_ptr<ECDSA_SIG, TSigFree>;

// The code is read while the message is being built, before unwinding destroys the caller's
// TOpenSslErrors and empties the queue.
[[noreturn]] void RaiseStep(const char* AStep)
{
    throw ELicenseSignature(
        Format(QStringLiteral("Błąd podpisu cyfrowego (%s), kod 0x%.8x."), {AStep, TOpenSslErrors::Code()}));
}

// A wrong length says nothing about the data being verified, so it raises instead of counting as a
// failed signature. Only the length is tested here; whether the point lies on the curve shows in
// ImportKey.
void CheckPublicKey(const QByteArray& APublicKey)
{
    if (APublicKey.size() != TLicenseSignature::PublicKeySize)
        throw ELicenseSignature(
            Format(QStringLiteral("Nieprawidłowa długość klucza publicznego: %d (oczekiwano %d bajtów)."),
                   {APublicKey.size(), TLicenseSignature::PublicKeySize}));
}

void CheckPrivateKey(const QByteArray& APrivateKey)
{
    if (APrivateKey.size() != TLicenseSignature::PrivateKeySize)
        throw ELicenseSignature(
            Format(QStringLiteral("Nieprawidłowa długość klucza prywatnego: %d (oczekiwano %d bajtów)."),
                   {APrivateKey.size(), TLicenseSignature::PrivateKeySize}));
}

// The key from its parts; the point is checked against the curve by the import.
TPkey ImportKey(const QByteArray& AXY, const QByteArray& APrivate)
{
    // OpenSSL expects the uncompressed point: the marker byte 04, then X and Y, 65 bytes in all.
    // The builder keeps references to what is pushed, so point and d must outlive the
    // OSSL_PARAM_BLD_to_param call.
    QByteArray point = QByteArray(1, '\x04') + AXY.left(2 * CoordinateSize);
    std::unique_ptr<OSSL_PARAM_BLD, TParamBldFree> builder(OSSL_PARAM_BLD_new());
    TBn d;
    if (!builder ||
        !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, CurveName, 0) ||
        !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(),
                                          size_t(point.size())))
        RaiseStep("OSSL_PARAM_BLD");
    // An empty APrivate means a public key only. It leaves the scalar out here and picks the
    // matching selection for the import below.
    if (!APrivate.isEmpty()) {
        d.reset(BN_bin2bn(reinterpret_cast<const unsigned char*>(APrivate.constData()), int(APrivate.size()),
                          nullptr));
        if (!d || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()))
            RaiseStep("OSSL_PARAM_BLD");
    }
    std::unique_ptr<OSSL_PARAM, TParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    TPkeyCtx context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0)
        RaiseStep("EVP_PKEY_fromdata_init EC");
    EVP_PKEY* key = nullptr;
    const int selection = APrivate.isEmpty() ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR;
    // A failure at this step is blamed on the key's own bytes, hence a message of its own instead
    // of RaiseStep.
    if (EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) <= 0 || !key)
        throw ELicenseSignature(
            Format(QStringLiteral("Nieprawidłowy klucz podpisu (punkt spoza krzywej P-256), kod 0x%.8x."),
                   {TOpenSslErrors::Code()}));
    return TPkey(key);
}

// r and s as the 64-byte JWS form, from and to the DER form OpenSSL speaks.
QByteArray DerSignature(const QByteArray& ASignature)
{
    TSig sig(ECDSA_SIG_new());
    if (!sig)
        RaiseStep("ECDSA_SIG_new");
    const auto* bytes = reinterpret_cast<const unsigned char*>(ASignature.constData());
    BIGNUM* r = BN_bin2bn(bytes, CoordinateSize, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + CoordinateSize, CoordinateSize, nullptr);
    // On success sig takes over r and s and frees them itself; on failure they still belong to
    // this function. Freeing them after a success would release them twice. BN_free accepts null,
    // so one missing number needs no case of its own.
    if (!r || !s || !ECDSA_SIG_set0(sig.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        RaiseStep("ECDSA_SIG_set0");
    }
    // The first call only measures. The second writes and moves the pointer it is given past the
    // end, which is why a separate variable is passed and not the array's own pointer.
    const int size = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (size <= 0)
        RaiseStep("i2d_ECDSA_SIG");
    QByteArray der(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_ECDSA_SIG(sig.get(), &out);
    return der;
}

// DER drops leading zero bytes, so r or s may come out shorter than 32 bytes. BN_bn2binpad pads
// them on the left: a 31-byte r becomes 00 followed by its 31 bytes, and s still starts at offset
// 32.
QByteArray JwsSignature(const QByteArray& ADer)
{
    const auto* in = reinterpret_cast<const unsigned char*>(ADer.constData());
    TSig sig(d2i_ECDSA_SIG(nullptr, &in, long(ADer.size())));
    if (!sig)
        throw ELicenseSignature(QStringLiteral("Nieoczekiwany rozmiar podpisu."));
    QByteArray out(TLicenseSignature::SignatureSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), bytes, CoordinateSize) != CoordinateSize ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), bytes + CoordinateSize, CoordinateSize) != CoordinateSize)
        throw ELicenseSignature(QStringLiteral("Nieoczekiwany rozmiar podpisu."));
    return out;
}

// Splits a token as the verifier reads it: trimmed, three segments, empty ones included.
bool SplitToken(const QString& AToken, QStringList& ASegments)
{
    // Keeping empty parts makes the count strict: "a.b" gives 2 segments and is refused, while
    // "a.b." gives 3 and passes here with an empty signature, which Verify then rejects by its
    // length.
    ASegments = TrimText(AToken).split(QLatin1Char('.'), Qt::KeepEmptyParts);
    return ASegments.size() == 3;
}

// False for bad base64url, bad JSON, or JSON that is not an object, such as an array. An empty
// segment decodes to no bytes and fails as JSON.
bool ReadHeader(const QString& ASegment, QJsonObject& AHeader)
{
    QByteArray bytes;
    if (!TLicenseSignature::TryBase64UrlDecode(ASegment, bytes))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    AHeader = document.object();
    return true;
}

QString PemText(const QString& ALabel, const QByteArray& ADer)
{
    const QByteArray base64 = ADer.toBase64();
    QString text = QStringLiteral("-----BEGIN ") + ALabel + QStringLiteral("-----\n");
    // Lines of 64 characters: a 91-byte public key is 124 characters of Base64, written as lines
    // of 64 and 60.
    for (qsizetype i = 0; i < base64.size(); i += 64)
        text += QString::fromLatin1(base64.mid(i, 64)) + QLatin1Char('\n');
    text += QStringLiteral("-----END ") + ALabel + QStringLiteral("-----\n");
    return text;
}

// Takes the first section with exactly this label and ignores text around it, so another section
// placed before it does no harm. An empty section yields no bytes; the callers refuse that by
// size.
QByteArray PemBytes(const QString& APem, const QString& ALabel)
{
    const QString begin = QStringLiteral("-----BEGIN ") + ALabel + QStringLiteral("-----");
    const QString end = QStringLiteral("-----END ") + ALabel + QStringLiteral("-----");
    const qsizetype from = APem.indexOf(begin);
    const qsizetype to = from < 0 ? -1 : APem.indexOf(end, from + begin.size());
    if (from < 0 || to < 0)
        throw ELicenseSignature(
            Format(QStringLiteral("Nieprawidłowy plik PEM - brak sekcji \"%s\"."), {ALabel}));
    QString body = APem.mid(from + begin.size(), to - from - begin.size());
    body.remove(QLatin1Char('\t'))
        .remove(QLatin1Char('\n'))
        .remove(QLatin1Char('\r'))
        .remove(QLatin1Char(' '));
    // toLatin1 has no defined result for characters outside Latin-1, so the original characters
    // are tested instead of relying on the converted bytes.
    bool latin = true;
    for (const QChar c : body)
        latin = latin && c.unicode() < 0x80;
    const auto decoded =
        QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!latin || !decoded)
        throw ELicenseSignature(QStringLiteral("Nieprawidłowy plik PEM - błędne kodowanie Base64."));
    return decoded.decoded;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool TLicenseSignature::VerifyToken(const QString& AToken, const QByteArray& APublicKey, QByteArray& APayload)
{
    // Cleared first and filled only after the signature has matched, so a caller never sees the
    // payload of a refused token. An empty payload segment is allowed, so the returned bool, not
    // the payload's emptiness, tells the outcome.
    APayload.clear();
    // Runs before the token is looked at, so a key of the wrong length raises even when the token
    // is malformed too.
    CheckPublicKey(APublicKey);
    QStringList segments;
    if (!SplitToken(AToken, segments))
        return false;
    QJsonObject header;
    QByteArray payload;
    QByteArray signature;
    if (!ReadHeader(segments[0], header) || !TryBase64UrlDecode(segments[1], payload) ||
        !TryBase64UrlDecode(segments[2], signature))
        return false;
    // The token may not choose its own algorithm: anything but the exact, case-sensitive text
    // ES256 is refused before any cryptography runs.
    const QJsonValue alg = header.value(QStringLiteral("alg"));
    if (!alg.isString() || alg.toString() != QStringLiteral("ES256"))
        return false;
    // "crit" lists extensions a verifier must understand or else reject the token. None are
    // implemented here, so its mere presence is a refusal.
    if (header.contains(QStringLiteral("crit")))
        return false;
    // Step 5 admitted only base64url characters, so the Latin-1 bytes are the ASCII ones.
    const QByteArray input = (segments[0] + QLatin1Char('.') + segments[1]).toLatin1();
    // The signature covers the segments' text as received, not the decoded bytes. Re-encoding the
    // JSON could change spacing or member order and break the match.
    if (!Verify(input, signature, APublicKey))
        return false;
    APayload = payload;
    return true;
}

bool TLicenseSignature::Verify(const QByteArray& AData, const QByteArray& ASignature,
                               const QByteArray& APublicKey)
{
    CheckPublicKey(APublicKey);
    if (ASignature.size() != SignatureSize)
        return false;
    // Declared before the OpenSSL objects so that it is destroyed after them and also clears
    // errors raised while they are freed.
    const TOpenSslErrors errors;
    const TPkey key = ImportKey(APublicKey, QByteArray());
    const QByteArray der = DerSignature(ASignature);
    TMdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        RaiseStep("EVP_DigestVerifyInit");
    const int result = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(der.constData()), size_t(der.size()),
        reinterpret_cast<const unsigned char*>(AData.constData()), size_t(AData.size()));
    // 1 is a match and 0 a mismatch, an ordinary answer. Any other value means the check itself
    // could not be carried out, which must not pass for a verdict on the signature.
    if (result == 1)
        return true;
    if (result == 0)
        return false;
    RaiseStep("EVP_DigestVerify");
}

bool TLicenseSignature::TryBase64UrlDecode(const QString& AText, QByteArray& AData)
{
    AData.clear();
    // One character left over after groups of four carries 6 bits, less than a byte, so no encoder
    // produces such a length.
    if (AText.size() % 4 == 1)
        return false;
    QByteArray standard;
    standard.reserve(AText.size() + 3);
    for (const QChar c : AText) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            standard += char(u);
        else if (u == u'-')
            standard += '+';
        else if (u == u'_')
            standard += '/';
        else
            return false;
    }
    // Restores the padding the strict decoder wants: the 86 characters of a 64-byte signature get
    // two "=" and make 88. Empty text needs none and decodes to empty data with true.
    while (standard.size() % 4 != 0)
        standard += '=';
    const auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    AData = decoded.decoded;
    return true;
}

QByteArray TLicenseSignature::Base64UrlDecode(const QString& AText)
{
    QByteArray data;
    if (!TryBase64UrlDecode(AText, data))
        throw ELicenseSignature(QStringLiteral("Nieprawidłowy tekst Base64url."));
    return data;
}

QString TLicenseSignature::Base64UrlEncode(const QByteArray& AData)
{
    return QString::fromLatin1(
        AData.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void TLicenseSignature::GenerateKeyPair(QByteArray& APrivateKey, QByteArray& APublicKey)
{
    // Both outputs are emptied first and assigned only at the very end, so a failure leaves no
    // half of a pair behind.
    APrivateKey.clear();
    APublicKey.clear();
    const TOpenSslErrors errors;
    TPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        RaiseStep("EVP_PKEY_Q_keygen");
    QByteArray point(1 + 2 * CoordinateSize, '\0');
    size_t pointSize = 0;
    if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                        reinterpret_cast<unsigned char*>(point.data()), size_t(point.size()),
                                        &pointSize) != 1)
        RaiseStep("EVP_PKEY_get_octet_string_param");
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1)
        RaiseStep("EVP_PKEY_get_bn_param");
    // OpenSSL allocated this number for the caller; the owner is set at once so that the throws
    // below free it.
    const TBn d(raw);
    // Makes sure the point came back uncompressed and complete, since the marker byte is cut off
    // below and the rest stored as X and Y.
    if (pointSize != size_t(point.size()) || point[0] != '\x04')
        throw ELicenseSignature(QStringLiteral("Nieoczekiwany rozmiar wygenerowanego klucza."));
    QByteArray scalar(CoordinateSize, '\0');
    const TWipeOnExit wipeScalar(scalar);
    // Padded to the full width: a scalar with leading zero bytes would otherwise shorten the
    // private key and fail CheckPrivateKey later.
    if (BN_bn2binpad(d.get(), reinterpret_cast<unsigned char*>(scalar.data()), CoordinateSize) !=
        CoordinateSize)
        throw ELicenseSignature(QStringLiteral("Nieoczekiwany rozmiar wygenerowanego klucza."));
    APublicKey = point.mid(1);
    APrivateKey = APublicKey + scalar;
}

QByteArray TLicenseSignature::PublicKeyOf(const QByteArray& APrivateKey)
{
    CheckPrivateKey(APrivateKey);
    // The public part is copied out, not computed from the scalar, so it is right only when both
    // parts belong to the same pair.
    return APrivateKey.left(PublicKeySize);
}

QByteArray TLicenseSignature::Sign(const QByteArray& AData, const QByteArray& APrivateKey)
{
    CheckPrivateKey(APrivateKey);
    const TOpenSslErrors errors;
    QByteArray scalar = APrivateKey.mid(PublicKeySize);
    const TWipeOnExit wipeScalar(scalar);
    const TPkey key = ImportKey(APrivateKey.left(PublicKeySize), scalar);
    TMdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        RaiseStep("EVP_DigestSignInit");
    size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(AData.constData());
    // This call gives an upper bound, not the final length. The DER form varies because an integer
    // with its top bit set gets an extra zero byte; for P-256 it takes at most 72 bytes. The
    // second call stores the real length in size, and truncate drops the unused tail.
    if (EVP_DigestSign(context.get(), nullptr, &size, data, size_t(AData.size())) != 1)
        RaiseStep("EVP_DigestSign");
    QByteArray der(qsizetype(size), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &size, data,
                       size_t(AData.size())) != 1)
        RaiseStep("EVP_DigestSign");
    der.truncate(qsizetype(size));
    return JwsSignature(der);
}

QString TLicenseSignature::CreateToken(const QByteArray& APayload, const QByteArray& APrivateKey,
                                       const QString& AKeyId)
{
    TAppJsonWriter header;
    header.BeginObject().Add(QStringLiteral("alg"), "ES256");
    // An empty key id leaves "kid" out altogether; TokenKeyId then returns an empty string for the
    // token.
    if (!AKeyId.isEmpty())
        header.Add(QStringLiteral("kid"), AKeyId);
    header.EndObject();
    const QString input = Base64UrlEncode(header.Bytes()) + QLatin1Char('.') + Base64UrlEncode(APayload);
    // Signs the very text that goes into the token, the same "header.payload" that VerifyToken
    // rebuilds from the segments.
    return input + QLatin1Char('.') + Base64UrlEncode(Sign(input.toLatin1(), APrivateKey));
}

// Reads the header without checking the signature or "alg", so the result is only what the token
// claims. A malformed token, a missing "kid" and one that is not a string all give an empty
// string.
QString TLicenseSignature::TokenKeyId(const QString& AToken)
{
    QStringList segments;
    QJsonObject header;
    if (!SplitToken(AToken, segments) || !ReadHeader(segments[0], header))
        return QString();
    const QJsonValue kid = header.value(QStringLiteral("kid"));
    return kid.isString() ? kid.toString() : QString();
}

QString TLicenseSignature::PublicKeyToPem(const QByteArray& APublicKey)
{
    CheckPublicKey(APublicKey);
    // The prefix already ends with the 04 marker, so the raw X and Y can follow directly.
    return PemText(QStringLiteral("PUBLIC KEY"), PublicKeyPrefix + APublicKey);
}

QByteArray TLicenseSignature::PublicKeyFromPem(const QString& APem)
{
    const QByteArray der = PemBytes(APem, QStringLiteral("PUBLIC KEY"));
    // Compares the whole fixed beginning instead of parsing DER, so another curve or a compressed
    // point is refused. What remains is 91 - 27 = 64 bytes.
    if (der.size() != PublicDerSize || !der.startsWith(PublicKeyPrefix))
        throw ELicenseSignature(QStringLiteral("Nieobsługiwany klucz publiczny - wymagany klucz EC P-256."));
    return der.mid(PublicKeyPrefix.size());
}

QString TLicenseSignature::PrivateKeyToPem(const QByteArray& APrivateKey)
{
    CheckPrivateKey(APrivateKey);
    // The file holds the scalar before the point, the reverse of the raw key, so the two parts are
    // swapped here and swapped back in PrivateKeyFromPem.
    QByteArray der = PrivateKeyPrefix + APrivateKey.mid(PublicKeySize) + PrivateKeyMiddle +
                     APrivateKey.left(PublicKeySize);
    const TWipeOnExit wipeDer(der);
    return PemText(QStringLiteral("EC PRIVATE KEY"), der);
}

QByteArray TLicenseSignature::PrivateKeyFromPem(const QString& APem)
{
    QByteArray der = PemBytes(APem, QStringLiteral("EC PRIVATE KEY"));
    const TWipeOnExit wipeDer(der);
    // With 7 + 32 = 39 the middle part takes bytes 39 to 56 and the point 57 to 120. These offsets
    // hold for this one layout only, so size, prefix and middle must all match before anything is
    // cut out; a file without the public point fails by its size.
    const int middleAt = PrivateKeyPrefix.size() + CoordinateSize;
    if (der.size() != PrivateDerSize || !der.startsWith(PrivateKeyPrefix) ||
        der.mid(middleAt, PrivateKeyMiddle.size()) != PrivateKeyMiddle)
        throw ELicenseSignature(QStringLiteral(
            "Nieobsługiwany klucz prywatny - wymagany klucz EC P-256 (SEC1) z kluczem publicznym."));
    return der.mid(middleAt + PrivateKeyMiddle.size()) + der.mid(PrivateKeyPrefix.size(), CoordinateSize);
}
