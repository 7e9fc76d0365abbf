#include "uDeploymentSettings.h"

#include "uAppDataFolder.h"
#include "uAppFiles.h"
#include "uAppFormat.h"
#include "uAppText.h"
#include "uFileEncryption.h"
#include "uIniText.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

const QString TDeploymentSettings::Section = QStringLiteral("Wdrozenie");

namespace {

const QString SecretKey = QStringLiteral("EnvelopeSecret");

TIniText ReadSettings(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.exists())
        return TIniText();
    if (!file.open(QIODevice::ReadOnly))
        throw EDeploymentSettings(
            Format(QStringLiteral("Nie można odczytać pliku ustawień wdrożenia \"%s\": %s"),
                   {AFileName, file.errorString()}));
    // The file holds secrets: keep it to its owner even when it was copied in with wider rights.
    RestrictToOwner(AFileName);
    return TIniText::Parse(TIniText::DecodeText(file.readAll()));
}

QByteArray DecodeSecret(const QString& AText, const QString& AFileName)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(AText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        throw EDeploymentSettings(
            Format(QStringLiteral("Ustawienie EnvelopeSecret w pliku \"%s\" jest nieprawidłowe - musi to być "
                                  "32 bajty zapisane w Base64."),
                   {AFileName}));
    return decoded.decoded;
}

// Serialises first starts of several processes: only one creates the secret.
class TFileLock
{
public:
    explicit TFileLock(const QString& AFileName)
    {
        FFd = ::open(QFile::encodeName(AFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd >= 0)
            ::flock(FFd, LOCK_EX);
    }
    ~TFileLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }

private:
    int FFd = -1;
};

} // namespace

QString TDeploymentSettings::FileName()
{
    return DataFilePath(ExeBaseName() + QStringLiteral("_Wdrozenie.ini"));
}

QByteArray TDeploymentSettings::EnvelopeSecret()
{
    const QString fileName = FileName();
    {
        const TIniText settings = ReadSettings(fileName);
        const QString text = settings.ReadString(Section, SecretKey);
        if (!text.isEmpty())
            return DecodeSecret(text, fileName);
    }
    if (!CreateOwnerOnlyFolder(QFileInfo(fileName).absolutePath()))
        throw EDeploymentSettings(Format(QStringLiteral("Nie można utworzyć katalogu \"%s\"."),
                                         {QFileInfo(fileName).absolutePath()}));
    TFileLock lock(fileName + QStringLiteral(".lock"));
    TIniText settings = ReadSettings(fileName);
    const QString existing = settings.ReadString(Section, SecretKey);
    if (!existing.isEmpty())
        return DecodeSecret(existing, fileName);
    QByteArray secret = TFileEncryption::RandomBytes(32);
    settings.WriteString(Section, SecretKey, QString::fromLatin1(secret.toBase64()));
    QString error;
    if (!WriteFileAtomic(fileName, settings.ToText().toUtf8(), &error)) {
        WipeBytes(secret);
        throw EDeploymentSettings(
            Format(QStringLiteral("Nie można zapisać pliku \"%s\": %s"), {fileName, error}));
    }
    return secret;
}

QByteArray TDeploymentSettings::Encrypt(const QByteArray& AData)
{
    QByteArray secret = EnvelopeSecret();
    const TWipeOnExit wipeSecret(secret);
    return TFileEncryption::Encrypt(AData, secret);
}

QByteArray TDeploymentSettings::Decrypt(const QByteArray& AData)
{
    QByteArray secret = EnvelopeSecret();
    const TWipeOnExit wipeSecret(secret);
    return TFileEncryption::Decrypt(AData, secret);
}

QString TDeploymentSettings::EncryptText(const QString& AText)
{
    if (AText.isEmpty())
        return QString(); // no secret is needed, so none is created
    QByteArray secret = EnvelopeSecret();
    const TWipeOnExit wipeSecret(secret);
    return TFileEncryption::EncryptText(AText, secret);
}

TSecretTextResult TDeploymentSettings::DecryptText(const QString& AStored, QString& AText)
{
    QByteArray secret;
    const TWipeOnExit wipeSecret(secret);
    if (!TrimText(AStored).isEmpty())
        secret = EnvelopeSecret();
    return TFileEncryption::DecryptText(AStored, secret, AText);
}

QString TDeploymentSettings::OpenText(const QString& AStored, QString& AText, const QString& ANotUtf8)
{
    TSecretTextResult result = strOpened;
    try {
        result = DecryptText(AStored, AText);
    } catch (const EAppException& e) {
        return e.Message();
    }
    switch (result) {
    case strNotBase64:
        return QStringLiteral("Nieprawidłowy zapis Base64.");
    case strNotUtf8:
        return ANotUtf8;
    case strOpened:
        break;
    }
    return QString();
}

QString TDeploymentSettings::InitialAdminPassword()
{
    return Value(QStringLiteral("InitialAdminPassword"));
}

QString TDeploymentSettings::Value(const QString& AKey)
{
    return ReadSettings(FileName()).ReadString(Section, AKey);
}

QString TDeploymentSettings::ServiceAddress()
{
    return TrimText(Value(QStringLiteral("ServiceAddress")));
}

QByteArray TDeploymentSettings::ServicePublicKey()
{
    const auto decoded =
        QByteArray::fromBase64Encoding(TrimText(Value(QStringLiteral("ServicePublicKey"))).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 64 ? decoded.decoded : QByteArray();
}

QString TDeploymentSettings::ServiceAccessToken()
{
    return Value(QStringLiteral("ServiceAccessToken"));
}
