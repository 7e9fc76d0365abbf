#include "uDeploymentSettings.h"

#include "uAppDataFolder.h"
#include "uAppFiles.h"
#include "uAppFormat.h"
#include "uAppLog.h"
#include "uAppText.h"
#include "uFileEncryption.h"
#include "uIniText.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QString TDeploymentSettings::Section = QStringLiteral("Wdrozenie");

namespace {

const QString SecretKey = QStringLiteral("EnvelopeSecret");

// The file's identity and state: another file put in its place, or the file changed, reads anew.
struct TFileStamp
{
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{}; // not the change time: reading the file restricts it to its owner again

    static TFileStamp Of(const QString& AFileName)
    {
        TFileStamp stamp;
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(AFileName).constData(), &info) != 0)
            return stamp;
        stamp.Exists = true;
        stamp.Device = info.st_dev;
        stamp.Inode = info.st_ino;
        stamp.Size = info.st_size;
        stamp.Modified = info.st_mtim;
        return stamp;
    }
    bool operator==(const TFileStamp& A) const
    {
        return Exists == A.Exists && Device == A.Device && Inode == A.Inode && Size == A.Size &&
               Modified.tv_sec == A.Modified.tv_sec && Modified.tv_nsec == A.Modified.tv_nsec;
    }
};

// The settings as last read. Every setting is asked for through the file, many times in a start
// (each enciphered value asks for the secret): the file is read and parsed once, and again only
// when the program writes it or the file on disk is no longer the one read.
struct TSettingsCache
{
    QMutex Lock;
    QString FileName;
    TFileStamp Stamp;
    TIniText Settings;
    bool Valid = false;
    int Reads = 0;
};

TSettingsCache& Cache()
{
    static TSettingsCache cache;
    return cache;
}

void ForgetSettings()
{
    TSettingsCache& cache = Cache();
    const QMutexLocker lock(&cache.Lock);
    cache.Valid = false;
    cache.Settings = TIniText();
}

// Opens the file for reading, refusing one too large to be the program's before reading it.
void OpenSettingsFile(QFile& AFile)
{
    if (!AFile.open(QIODevice::ReadOnly))
        throw EDeploymentSettings(
            Format(QStringLiteral("Nie można odczytać pliku ustawień wdrożenia \"%s\": %s"),
                   {AFile.fileName(), AFile.errorString()}));
    const QString tooLarge = TIniText::FileTooLargeText(AFile.fileName(), AFile.size());
    if (!tooLarge.isEmpty())
        throw EDeploymentSettings(tooLarge);
}

TIniText ParseSettingsFile(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.exists())
        return TIniText();
    OpenSettingsFile(file);
    // The file holds secrets: keep it to its owner even when it was copied in with wider rights.
    RestrictToOwner(AFileName);
    return TIniText::Parse(TIniText::DecodeText(file.readAll()));
}

TIniText ReadSettings(const QString& AFileName)
{
    TSettingsCache& cache = Cache();
    const QMutexLocker lock(&cache.Lock);
    const TFileStamp stamp = TFileStamp::Of(AFileName);
    if (cache.Valid && cache.FileName == AFileName && cache.Stamp == stamp)
        return cache.Settings;
    cache.Valid = false;
    cache.Settings = ParseSettingsFile(AFileName);
    ++cache.Reads;
    cache.FileName = AFileName;
    cache.Stamp = stamp;
    cache.Valid = true;
    return cache.Settings;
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

// A file that exists but holds no secret may be one an administrator wrote before the first
// start (the first password, the service): well-formed, the section [Wdrozenie] alone, plain
// setting names, none of them a mangled EnvelopeSecret. That is the only kind that gets a secret
// added. Anything else - empty, not text, a section or key mangled - is damaged, and a new secret
// would make every enciphered file and value of the computer unreadable without a word.
bool IsSettingsWithoutSecret(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > TIniText::MaxFileSize)
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return false;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_.]*$"));
    bool inSection = false;
    int keys = 0;
    for (const QString& raw : TIniText::DecodeText(bytes).split(QLatin1Char('\n'))) {
        const QString line = TrimText(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = SameTextAscii(TrimText(line.mid(1, line.size() - 2)), TDeploymentSettings::Section);
            if (!inSection)
                return false;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0)
            return false;
        const QString key = TrimText(line.left(eq));
        if (!plainName.match(key).hasMatch() ||
            key.contains(QStringLiteral("envelope"), Qt::CaseInsensitive) ||
            key.contains(QStringLiteral("secret"), Qt::CaseInsensitive))
            return false;
        ++keys;
    }
    return keys > 0;
}

[[noreturn]] void RaiseNoSecret(const QString& AFileName)
{
    throw EDeploymentSettings(Format(
        QStringLiteral("Plik ustawień wdrożenia \"%s\" jest uszkodzony - brak w nim czytelnego ustawienia "
                       "EnvelopeSecret. Bez niego nie można odczytać zaszyfrowanych plików i ustawień "
                       "tego komputera; przywróć ten plik z kopii zapasowej. Nowy sekret nie został "
                       "utworzony."),
        {AFileName}));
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

int TDeploymentSettings::ReadCount()
{
    TSettingsCache& cache = Cache();
    const QMutexLocker lock(&cache.Lock);
    return cache.Reads;
}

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
    const bool handWritten = QFile::exists(fileName);
    if (handWritten && !IsSettingsWithoutSecret(fileName))
        RaiseNoSecret(fileName);
    QByteArray secret = TFileEncryption::RandomBytes(32);
    settings.WriteString(Section, SecretKey, QString::fromLatin1(secret.toBase64()));
    QString error;
    ForgetSettings();
    if (!WriteFileAtomic(fileName, settings.ToText().toUtf8(), &error)) {
        WipeBytes(secret);
        throw EDeploymentSettings(
            Format(QStringLiteral("Nie można zapisać pliku \"%s\": %s"), {fileName, error}));
    }
    if (handWritten)
        LogInfoFmt(
            QStringLiteral("Dodano sekret szyfrowania (EnvelopeSecret) do pliku ustawień wdrożenia %s."),
            {fileName});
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

bool TDeploymentSettings::RemoveValue(const QString& AKey)
{
    const QString fileName = FileName();
    if (!QFile::exists(fileName))
        return false;
    TFileLock lock(fileName + QStringLiteral(".lock"));
    QFile file(fileName);
    OpenSettingsFile(file);
    QByteArray bytes = file.readAll();
    file.close();
    QString text = TIniText::DecodeText(bytes);
    WipeBytes(bytes);
    // Line by line, so that the comments and the layout of a hand-edited file stay.
    QStringList lines = text.split(QLatin1Char('\n'));
    WipeText(text);
    bool inSection = false;
    bool removed = false;
    // The kept lines are moved to a new list: a file of many such lines is not shifted up once
    // for every line taken out.
    QStringList remaining;
    remaining.reserve(lines.size());
    for (QString& rawLine : lines) {
        const QString line = TrimText(rawLine);
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = SameTextAscii(TrimText(line.mid(1, line.size() - 2)), Section);
        } else if (inSection) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && SameTextAscii(TrimText(line.left(eq)), AKey)) {
                removed = true;
                continue;
            }
        }
        remaining.append(std::move(rawLine));
    }
    // What was taken out is all the old list still holds.
    for (QString& line : lines)
        WipeText(line);
    lines = std::move(remaining);
    if (removed) {
        QByteArray data = lines.join(QLatin1Char('\n')).toUtf8();
        QString error;
        ForgetSettings();
        const bool written = WriteFileAtomic(fileName, data, &error);
        WipeBytes(data);
        if (!written)
            throw EDeploymentSettings(
                Format(QStringLiteral("Nie można zapisać pliku \"%s\": %s"), {fileName, error}));
    }
    for (QString& line : lines)
        WipeText(line);
    return removed;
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
