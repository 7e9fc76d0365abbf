#pragma once
// The verifier of the maker's signed replies: compact JWS tokens (three base64url segments,
// header.payload.signature) signed with ES256 (ECDSA over P-256 with SHA-256).
//
// Every download of the service channel calls VerifyToken on its worker thread before it reads a
// byte of the payload; only a token that passes yields its payload. The class also holds the
// producer side (keys, signing, tokens, PEM), which the program itself never calls: the tests'
// stand-in for the maker's service signs with it.
//
// Forms of keys and signatures:
// - public key: 64 bytes, X then Y of the uncompressed point (no leading 0x04);
// - private key: 96 bytes, X, Y and the private scalar d, all big-endian;
// - signature: 64 bytes, r then s (the JWS form, not DER).
//
// VerifyToken answers false for anything wrong with the token itself (its shape, its encoding,
// its header, a signature that does not match) and raises ELicenseSignature only when the key
// is unusable or the cryptographic library fails. A header that names "crit" extensions is
// refused: the verifier understands none of them, and an extension it skipped could change
// what the signature means (RFC 7515, 4.1.11).
//
// Stateless: every call sets up and frees its own OpenSSL objects and leaves the thread's
// OpenSSL error queue empty (the TLS layer of the same thread reads that queue), so any thread
// may call it at any time.

#include "foundation/uAppException.h"

#include <QByteArray>
#include <QString>

ORVELA_EXCEPTION(ELicenseSignature, EAppException);

class TLicenseSignature
{
public:
    static constexpr int PublicKeySize = 64;
    static constexpr int PrivateKeySize = 96;
    static constexpr int SignatureSize = 64;

    // True when the token (blanks and control characters around it ignored) is a well-formed
    // ES256 compact JWS whose signature verifies under the key; APayload then holds the decoded
    // payload. False, with APayload empty, otherwise. Raises for a key that is not 64 bytes
    // (before the token is looked at) or not a point of P-256.
    static bool VerifyToken(const QString& AToken, const QByteArray& APublicKey, QByteArray& APayload);
    // A 64-byte signature over the SHA-256 of AData. A signature of another length is false.
    static bool Verify(const QByteArray& AData, const QByteArray& ASignature, const QByteArray& APublicKey);

    // base64url without padding (RFC 4648, 5). Decoding refuses "=", white space and any
    // character outside the alphabet, and a length that leaves 1 when divided by 4.
    static bool TryBase64UrlDecode(const QString& AText, QByteArray& AData);
    static QByteArray Base64UrlDecode(const QString& AText); // raises on invalid text
    static QString Base64UrlEncode(const QByteArray& AData);

    // ---- Producer side ----
    static void GenerateKeyPair(QByteArray& APrivateKey, QByteArray& APublicKey);
    static QByteArray PublicKeyOf(const QByteArray& APrivateKey);
    // r followed by s; a new random nonce every call.
    static QByteArray Sign(const QByteArray& AData, const QByteArray& APrivateKey);
    // Header {"alg":"ES256"} or {"alg":"ES256","kid":AKeyId}.
    static QString CreateToken(const QByteArray& APayload, const QByteArray& APrivateKey,
                               const QString& AKeyId = QString());
    // The header's "kid" without checking the signature; empty when there is none.
    static QString TokenKeyId(const QString& AToken);

    // PEM texts: "PUBLIC KEY" holds the SubjectPublicKeyInfo of the P-256 key (91 bytes of DER),
    // "EC PRIVATE KEY" the SEC1 structure with the curve and the public key (121 bytes). Reading
    // accepts CR LF line ends and indented lines; anything else raises with the reason.
    static QString PublicKeyToPem(const QByteArray& APublicKey);
    static QByteArray PublicKeyFromPem(const QString& APem);
    static QString PrivateKeyToPem(const QByteArray& APrivateKey);
    static QByteArray PrivateKeyFromPem(const QString& APem);

    TLicenseSignature() = delete;
};
