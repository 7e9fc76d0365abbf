#pragma once
// Authenticated encryption of small files and single values, and the two primitives the rest
// of the program builds on: random bytes and PBKDF2-HMAC-SHA256.
//
// Envelope (little-endian): "VRNE", version 1, PBKDF2 iteration count (u32), salt (16),
// GCM nonce (12), GCM tag (16), ciphertext. The 37-byte header is the additional
// authenticated data; the AES-256 key is PBKDF2-HMAC-SHA256 of the secret and the salt.
//
// A key derivation costs a noticeable fraction of a second, and start-up alone opens the same
// envelopes more than once: every envelope key is derived once per process and kept in memory
// (never on disk) under a SHA-256 digest of its secret, salt and rounds, never the secret itself.
// A second opening of the same envelope derives nothing; a new envelope still gets a fresh salt.

#include "uAppException.h"

#include <QByteArray>
#include <QString>

ORVELA_EXCEPTION(EFileEncryption, EAppException);

// How a stored secret text reads back (TFileEncryption::DecryptText).
enum TSecretTextResult
{
    strOpened,
    strNotBase64,
    strNotUtf8
};

class TFileEncryption
{
public:
    static QByteArray RandomBytes(int ACount);
    static QByteArray Pbkdf2Sha256(const QByteArray& ASecret, const QByteArray& ASalt, quint32 AIterations,
                                   int AKeySize);
    static bool IsEncrypted(const QByteArray& AData);
    // The program's values use the deployment's secret (TDeploymentSettings::Encrypt and the
    // rest): the envelope takes whatever secret its caller holds.
    static QByteArray Encrypt(const QByteArray& AData, const QByteArray& ASecret);
    static QByteArray Decrypt(const QByteArray& AData, const QByteArray& ASecret);

    // Secret texts kept in a text column: standard Base64 of the envelope of the text's UTF-8
    // bytes; an empty text stays empty. The plain bytes are wiped on every way out, failures
    // included.
    static QString EncryptText(const QString& AText, const QByteArray& ASecret);
    // Opens what EncryptText wrote; blanks around AStored are ignored and a blank value opens as
    // "". strNotBase64 and strNotUtf8 leave AText empty for the caller to say in its own words
    // what is wrong; Base64 of anything but an envelope that opens raises EFileEncryption with
    // the reason.
    static TSecretTextResult DecryptText(const QString& AStored, const QByteArray& ASecret, QString& AText);

    // One AES-256-GCM operation: a 32-byte key, a 12-byte nonce, a 16-byte tag, and AAad
    // authenticated with the data. AesGcmEncrypt puts the tag into ATag; AesGcmDecrypt checks it
    // and raises EFileEncryption when the data, the tag, the additional data or the key differ
    // (nothing of the unchecked plain text is kept). The caller wipes its key.
    static QByteArray AesGcmEncrypt(const QByteArray& AKey, const QByteArray& ANonce, const QByteArray& AAad,
                                    const QByteArray& APlain, QByteArray& ATag);
    static QByteArray AesGcmDecrypt(const QByteArray& AKey, const QByteArray& ANonce, const QByteArray& AAad,
                                    const QByteArray& ACipher, const QByteArray& ATag);

    // Wipes the envelope keys kept in memory; the next opening derives its key again.
    static void ForgetEnvelopeKeys();
    // How many envelope keys this process has derived (those taken from memory not counted).
    static quint64 EnvelopeKeyDerivations();
    // The most envelope keys kept; the one used longest ago makes way (wiped) for a new one.
    static constexpr int EnvelopeKeyCacheSize = 16;

    static constexpr int HeaderSize = 37;
    static constexpr int EnvelopeOverhead = 53;
    static constexpr quint32 WriteIterations = 600000;
    static constexpr quint32 MinIterations = 100000;
    static constexpr quint32 MaxIterations = 10000000;

    TFileEncryption() = delete;
};
