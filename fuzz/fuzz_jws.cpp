// The verifier of signed replies on arbitrary tokens, headers, keys and PEM texts: it must answer
// false or raise its own exception, never crash, accept nothing it did not sign, and accept a
// signed token exactly when its header asks for ES256 and names no "crit" extension.
#include "servicedata/uLicenseSignature.h"
#include "uFuzzKeys.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const TFuzzKeys& keys = TFuzzKeys::Get();
    const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    const QString text = QString::fromUtf8(bytes);

    QByteArray payload;
    try {
        // Nobody but the holder of the private key can make a token that verifies.
        if (TLicenseSignature::VerifyToken(text, keys.Public, payload))
            std::abort();
    } catch (const ELicenseSignature&) {
        std::abort(); // the key is good: only the token can be wrong, and that is a plain false
    }
    TLicenseSignature::TokenKeyId(text);

    // The input as the header of a properly signed token: the header rules alone decide.
    const QString input = TLicenseSignature::Base64UrlEncode(bytes) + QLatin1Char('.') +
                          TLicenseSignature::Base64UrlEncode("x");
    const QString token =
        input + QLatin1Char('.') +
        TLicenseSignature::Base64UrlEncode(TLicenseSignature::Sign(input.toLatin1(), keys.Private));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject header = document.object();
    const bool expected = document.isObject() && header.value(QStringLiteral("alg")).isString() &&
                          header.value(QStringLiteral("alg")).toString() == QStringLiteral("ES256") &&
                          !header.contains(QStringLiteral("crit"));
    if (TLicenseSignature::VerifyToken(token, keys.Public, payload) != expected ||
        (expected && payload != QByteArray("x")))
        std::abort();
    // Whatever decodes encodes back to text that decodes to the same bytes.
    QByteArray decoded;
    QByteArray again;
    if (TLicenseSignature::TryBase64UrlDecode(text, decoded) &&
        (!TLicenseSignature::TryBase64UrlDecode(TLicenseSignature::Base64UrlEncode(decoded), again) ||
         again != decoded))
        std::abort();

    // The first 64 bytes as a key: any point, on the curve or not, over the rest as data.
    if (ASize >= 64 + 64) {
        try {
            TLicenseSignature::Verify(bytes.mid(128), bytes.mid(64, 64), bytes.left(64));
        } catch (const ELicenseSignature&) {
        }
    }
    for (auto read : {&TLicenseSignature::PublicKeyFromPem, &TLicenseSignature::PrivateKeyFromPem}) {
        try {
            read(text);
        } catch (const ELicenseSignature&) {
        }
    }
    return 0;
}
