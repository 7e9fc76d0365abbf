/*
 * Produces random and SHA-256 hexadecimal texts and compares such digests. The byte buffers behind
 * the texts are wiped before returning; the returned strings are not.
 */
#include "uAccessSecrets.h"

#include "uPasswordHash.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppText.h"
#include "foundation/uFileEncryption.h"

#include <QCryptographicHash>

QString Sha256Hex(const QString& AText)
{
    QByteArray bytes = AText.toUtf8();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    WipeBytes(bytes);
    return digest;
}

QString RandomHex(int ACount)
{
    QByteArray bytes = TFileEncryption::RandomBytes(ACount);
    const QString text = QString::fromLatin1(bytes.toHex());
    WipeBytes(bytes);
    return text;
}

bool SameDigest(const QString& A, const QString& B)
{
    // Texts of unequal length differ at once; otherwise each byte is compared.
    return ConstantTimeEquals(LowerAscii(A).toUtf8(), LowerAscii(B).toUtf8());
}
