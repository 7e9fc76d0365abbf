// The verifier of signed replies on arbitrary tokens, keys and PEM texts: it must answer false or
// raise its own exception, never crash, and accept only what it signed.
#include "service/uLicenseSignature.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

struct TKeys
{
    QByteArray Private;
    QByteArray Public;
    TKeys() { TLicenseSignature::GenerateKeyPair(Private, Public); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const TKeys keys;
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
    QByteArray decoded;
    if (TLicenseSignature::TryBase64UrlDecode(text, decoded) &&
        TLicenseSignature::Base64UrlEncode(decoded) != text && !text.isEmpty() && text.size() % 4 != 1) {
        // Non-canonical trailing bits decode too; the round trip is only checked for what
        // re-encodes the same way.
        QByteArray again;
        if (!TLicenseSignature::TryBase64UrlDecode(TLicenseSignature::Base64UrlEncode(decoded), again) ||
            again != decoded)
            std::abort();
    }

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
