/*
 * Asks the service for the signed description of a release, downloads its installer chunk by chunk
 * and hands the verified file to a launcher. StartCheck and StartDownload run this as background
 * jobs: a check passes the server's token to ParseRelease, a download goes through
 * DownloadInstaller, which gets its chunks from FetchChunk. The TAppRelease made by ParseRelease
 * ties the steps together: its size and digest, covered by the signature, decide whether the
 * finished download, and later the file about to be started, is accepted. Errors carry a retryable
 * flag, which FetchChunk reads to decide on another attempt.
 */
#include "uAppUpdater.h"

#include "uAppJsonWriter.h"
#include "uLicenseSignature.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts the first try too, so a chunk that keeps failing is asked for three times, with waits of
// 3000 and 6000 ms between.
constexpr int MaxChunkAttempts = 3;
constexpr int RetryStepMs = 3000;
constexpr int WaitSliceMs = 100;
// Hashing reads 1 MiB at a time, so memory use does not grow with the installer.
constexpr qint64 ReadBlockSize = 1048576;

const QString CancelledText = QStringLiteral("Pobieranie aktualizacji przerwane.");
const QString ChunkMismatchText =
    QStringLiteral("Plik instalatora na serwerze nie zgadza się z danymi wersji - spróbuj ponownie później.");
const QString DigestMismatchText =
    QStringLiteral("Skrót SHA-256 pobranego instalatora nie zgadza się z wersją "
                   "na serwerze - plik usunięto. Spróbuj ponownie.");

// The default argument is evaluated at the call, so errno is taken before the conversion below can
// change it.
QString SystemErrorText(int AErrno = errno)
{
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

bool IsCancelled(const TAppUpdateCancelled& ACancelled)
{
    return ACancelled && ACancelled();
}

// "yyyy-mm-dd": exactly three numbers that form a real date; a null date otherwise.
QDate ServiceDate(const QString& AText)
{
    const QStringList parts = TrimText(AText).split(QLatin1Char('-'));
    if (parts.size() != 3)
        return QDate();
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts[i];
        // Nine digits at most keep toInt within an int, and the digit test refuses a sign such as
        // "+5". "2024-02-30" passes here and is refused by isValid below.
        if (part.isEmpty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), IsAsciiDigit))
            return QDate();
        numbers[i] = part.toInt();
    }
    const QDate date(numbers[0], numbers[1], numbers[2]);
    return date.isValid() ? date : QDate();
}

QString JsonText(const QJsonObject& AObject, const QString& AName)
{
    return AObject.value(AName).toString();
}

// An open regular file of the installer, read through its descriptor: what is hashed here is
// what a launcher given the descriptor starts, whatever happens to the name meanwhile.
class TInstallerFile
{
public:
    explicit TInstallerFile(const QString& AFileName) : FName(QFile::encodeName(AFileName))
    {
        // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, and O_CLOEXEC
        // keeps the descriptor from leaking into programs started by exec.
        FFd = ::open(FName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // Type and size are asked of the descriptor, so they belong to the opened file and not to
        // whatever the name leads to later. Anything but a regular file is closed at once, which
        // leaves -1 and makes Matches and StillAtName answer false.
        if (FFd >= 0 && (::fstat(FFd, &FStat) != 0 || !S_ISREG(FStat.st_mode)))
            Close();
    }
    ~TInstallerFile() { Close(); }
    TInstallerFile(const TInstallerFile&) = delete;
    TInstallerFile& operator=(const TInstallerFile&) = delete;

    int Handle() const { return FFd; }

    bool Matches(const TAppRelease& ARelease)
    {
        // The size is compared first, so a truncated or different file is usually refused without
        // hashing it.
        if (FFd < 0 || !ARelease.Available() || FStat.st_size != ARelease.Size)
            return false;
        QCryptographicHash digest(QCryptographicHash::Sha256);
        QByteArray block(ReadBlockSize, Qt::Uninitialized);
        qint64 offset = 0;
        for (;;) {
            // pread takes its own offset and leaves the descriptor's position alone, so whoever
            // gets Handle() afterwards still reads from the beginning.
            const ssize_t n = ::pread(FFd, block.data(), size_t(block.size()), off_t(offset));
            // A read broken off by a signal delivered nothing, so the same offset is asked again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            digest.addData(QByteArrayView(block.constData(), n));
            offset += n;
        }
        // The bytes read are counted against the release too, because the file may have grown or
        // shrunk since fstat. The digest is compared as exact Base64 text, so the release must
        // carry the same padded form.
        return offset == ARelease.Size && QString::fromLatin1(digest.result().toBase64()) == ARelease.Sha256;
    }

    // The name still leads to the file that was opened.
    bool StillAtName() const
    {
        struct stat now;
        // lstat looks at the name itself, so a link put there shows its own inode and does not
        // match. The device is compared as well because inode numbers repeat between file systems.
        return FFd >= 0 && ::lstat(FName.constData(), &now) == 0 && now.st_dev == FStat.st_dev &&
               now.st_ino == FStat.st_ino;
    }

private:
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

    QByteArray FName;
    int FFd = -1;
    struct stat FStat = {};
};

// The download's "<file>.part": a new file (an old one of an interrupted run is replaced, never
// written through), owner-only, removed on every way out unless it became the installer.
class TPartFile
{
public:
    explicit TPartFile(const QString& ATarget)
        : FTarget(QFile::encodeName(ATarget)), FName(FTarget + QByteArrayLiteral(".part"))
    {
    }
    ~TPartFile()
    {
        if (FFd >= 0)
            ::close(FFd);
        // This also runs when Create was never reached, for example because the folder was
        // refused; a leftover .part of an earlier run is then removed as well.
        if (!FCommitted)
            ::unlink(FName.constData());
    }
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    void Create()
    {
        // A missing file is the normal case. Any other failure is reported here, since the
        // exclusive open below could not succeed with the old file still there.
        if (::unlink(FName.constData()) != 0 && errno != ENOENT)
            throw EAppException(SystemErrorText());
        // O_EXCL fails if something has appeared at the name since the unlink, so the data goes
        // only into a file created here. The mode applies from creation, leaving no moment when
        // others could open it.
        FFd = ::open(FName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (FFd < 0)
            throw EAppException(SystemErrorText());
    }

    void Write(const QByteArray& AData)
    {
        if (!WriteAllToFd(FFd, AData))
            throw EAppException(SystemErrorText());
    }

    // Moves the finished file over the target in one rename (an earlier installer is replaced
    // whole or not at all) and makes sure the target is the file that was written and hashed.
    void CommitAsTarget()
    {
        struct stat written;
        // The data is forced to disk before the rename; otherwise a crash could leave the final
        // name on incomplete contents. The identity of the written file is taken from the
        // descriptor, to compare with the target afterwards.
        if (::fsync(FFd) != 0 || ::fstat(FFd, &written) != 0)
            throw EAppException(SystemErrorText());
        if (::rename(FName.constData(), FTarget.constData()) != 0)
            throw EAppException(SystemErrorText());
        // Set as soon as the rename has succeeded: the .part name is no longer this object's to
        // remove, even if the check below throws.
        FCommitted = true;
        struct stat target;
        if (::lstat(FTarget.constData(), &target) != 0 || target.st_dev != written.st_dev ||
            target.st_ino != written.st_ino) {
            throw EAppException(QStringLiteral("plik został podmieniony w trakcie zapisu."));
        }
        const int folder =
            ::open(QFile::encodeName(QFileInfo(QFile::decodeName(FTarget)).absolutePath()).constData(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Syncing the folder makes the rename itself survive a crash. A failure here is not
        // reported, because the installer is already in place and is hashed again before it is
        // started.
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

private:
    QByteArray FTarget;
    QByteArray FName;
    int FFd = -1;
    bool FCommitted = false;
};

// The folder the installer is downloaded into: created owner-only when missing, and kept so:
// nobody but the user may put a file of his own under the name that will be started.
void PrepareDownloadFolder(const QString& AFolder)
{
    const QString refused =
        Format(QStringLiteral("folder %s nie jest prywatnym folderem tego użytkownika."), {AFolder});
    if (!CreateOwnerOnlyFolder(AFolder))
        throw EAppException(Format(QStringLiteral("nie można utworzyć folderu %s."), {AFolder}));
    const QByteArray name = QFile::encodeName(AFolder);
    struct stat folder;
    // lstat refuses a symbolic link standing in for the folder. The owner must be the effective
    // user, since another owner could reopen the permissions at will.
    if (::lstat(name.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid())
        throw EAppException(refused);
    // 077 selects the rights of group and others: mode 0755 leaves 055 and is narrowed to 0700,
    // while 0700 leaves 0 and needs no change.
    if ((folder.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        throw EAppException(refused);
}

// The members both requests begin with, in the order the service reads them.
TAppJsonWriter& BeginReleaseRequest(TAppJsonWriter& AJson, const QString& AProduct,
                                    const QString& AAccessToken, const QString& APlatform,
                                    const QString& AVersion)
{
    // The object is returned still open: the caller adds its own members, if it has some, and must
    // close it with EndObject.
    return AJson.BeginObject()
        .Add(QStringLiteral("product"), AProduct)
        .Add(QStringLiteral("token"), AAccessToken)
        .Add(QStringLiteral("platform"), APlatform)
        .Add(QStringLiteral("version"), AVersion);
}

void WaitBeforeRetry(int AMilliseconds, const TAppUpdateCancelled& ACancelled, const TAppUpdateSleep& ASleep)
{
    // Sleeping in short slices lets a cancel end a wait of several seconds within about 100 ms.
    // The function returns the same way in both cases, so the caller has to ask about the cancel
    // again.
    for (int left = AMilliseconds; left > 0 && !IsCancelled(ACancelled); left -= WaitSliceMs) {
        // The last slice takes only the remainder: 250 ms is slept as 100, 100 and 50.
        const int slice = std::min(left, WaitSliceMs);
        if (ASleep)
            ASleep(slice);
        else
            QThread::msleep(ulong(slice));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

EAppUpdateError::EAppUpdateError(const QString& AMessage, bool ARetryable)
    : EAppException(AMessage), FRetryable(ARetryable)
{
}

// Accepts two to four dot-separated parts of one to five ASCII digits: "1.2" and "10.0.19045.1"
// pass, "7", "1..2" and "1.2-beta" do not. Outer blanks are ignored here but not removed from the
// caller's text. ParseRelease relies on this rule for a version that becomes part of a file name.
bool IsValidVersion(const QString& AVersion)
{
    const QStringList parts = TrimText(AVersion).split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 4)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const QString& P) {
        return !P.isEmpty() && P.size() <= 5 && std::all_of(P.begin(), P.end(), IsAsciiDigit);
    });
}

// Compares the parts as numbers from left to right, so 1.10 is above 1.9, and answers -1, 0 or 1.
// It never fails: unreadable parts count as zero, so callers that must tell "abc" from "0" ask
// IsValidVersion first.
int CompareVersions(const QString& A, const QString& B)
{
    const QStringList a = TrimText(A).split(QLatin1Char('.'));
    const QStringList b = TrimText(B).split(QLatin1Char('.'));
    const auto part = [](const QStringList& AParts, qsizetype AIndex) {
        bool ok = false;
        // value() gives an empty string past the end of the list, which fails to convert and
        // becomes 0; this is how 1.2 equals 1.2.0.
        const qulonglong value = AParts.value(AIndex).toULongLong(&ok);
        return ok ? value : 0;
    };
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qulonglong x = part(a, i);
        const qulonglong y = part(b, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool TAppRelease::IsNewerThan(const QString& AVersion) const
{
    return Available() && CompareVersions(Version, AVersion) > 0;
}

bool TAppRelease::IsRequiredFor(const QString& AVersion) const
{
    // A version equal to the minimum is still accepted: with MinVersion 2.5, version 2.4.9 must be
    // updated and 2.5.0 need not be.
    return Available() && !MinVersion.isEmpty() && CompareVersions(AVersion, MinVersion) < 0;
}

QDate TAppRelease::ZusApprovedFor(const QString& AVersion) const
{
    // The stored date describes CurrentVersion alone, so another version gets a null date.
    // Validity is checked before comparing because CompareVersions would find a text like "x.y"
    // equal to 0.0.
    if (CurrentVersion.isEmpty() || !IsValidVersion(AVersion) ||
        CompareVersions(AVersion, CurrentVersion) != 0)
        return QDate();
    return CurrentZusApproved;
}

QString TAppRelease::SizeText() const
{
    // Counts in units of 1048576 bytes with one decimal, so 5767168 bytes come to 5.5.
    return FormatFixed(double(Size) / 1048576.0, 1, false) + QStringLiteral(" MB");
}

// ---------------------------------------------------------------------------------------------

TAppServiceTransport UpdateTransport()
{
    TAppServiceTransport transport;
    // Twice the channel's default. It limits connecting and each wait for more data, not the whole
    // transfer, so a slow but steady chunk is not cut off.
    transport.TimeoutMs = 60000;
    return transport;
}

TAppUpdateHttpServer::TAppUpdateHttpServer(const QString& ABaseUrl, TAppServiceTransport ATransport)
    : FBaseUrl(NormalizedServiceBaseUrl(ABaseUrl)), FTransport(std::move(ATransport))
{
    // Set in the body, after the transport has been moved in, so it replaces an Accept value the
    // caller may have given.
    FTransport.Accept = QByteArrayLiteral("application/json");
}

QByteArray TAppUpdateHttpServer::ReleaseRequestBody(const QString& AProduct, const QString& AAccessToken,
                                                    const QString& APlatform, const QString& AVersion)
{
    TAppJsonWriter json;
    BeginReleaseRequest(json, AProduct, AAccessToken, APlatform, AVersion).EndObject();
    return json.Bytes();
}

QByteArray TAppUpdateHttpServer::FileRequestBody(const QString& AProduct, const QString& AAccessToken,
                                                 const QString& APlatform, const QString& AVersion,
                                                 qint64 AOffset)
{
    TAppJsonWriter json;
    // The offset counts bytes of the installer from 0 and names the first byte of the wanted
    // chunk; the reply must echo it.
    BeginReleaseRequest(json, AProduct, AAccessToken, APlatform, AVersion)
        .Add(QStringLiteral("offset"), AOffset)
        .EndObject();
    return json.Bytes();
}

QString TAppUpdateHttpServer::Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode)
{
    // A base address the channel may not use is a setting to mend, not a passing fault.
    const QString refused = ServiceBaseUrlError(FBaseUrl);
    // Checked before posting because PostServiceRequest reports a refused address as a plain
    // EAppMessageError, which neither catch below would turn into an EAppUpdateError.
    if (!refused.isEmpty())
        throw EAppUpdateError(refused);
    try {
        return QString::fromUtf8(PostServiceRequest(FBaseUrl, AOperation, ARequest, FTransport, AStatusCode));
    } catch (const EAppServiceTransportError& e) {
        throw EAppUpdateError::CreateRetryable(QStringLiteral("Brak połączenia z serwerem Varno (") +
                                               QUrl(FBaseUrl).host() + QStringLiteral("): ") + e.Reason());
    } catch (const EAppServiceReplyTooLarge& e) {
        // Asking again would read the same runaway reply: not retried.
        throw EAppUpdateError(e.Message());
    }
}

QJsonObject TAppUpdateHttpServer::ParseResponse(int AStatusCode, const QString& ABody)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ABody.toUtf8(), &error);
    // A body that is not a JSON object, such as an HTML error page from a gateway, is taken as a
    // passing fault whatever its HTTP status.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EAppUpdateError::CreateRetryable(
            Format(QStringLiteral("Nieprawidłowa odpowiedź serwera Varno (kod HTTP %d)."), {AStatusCode}));
    const QJsonObject reply = document.object();
    // The envelope decides, not the status: a true "ok" is accepted with any HTTP code, and a
    // missing or non-boolean one counts as a refusal.
    if (reply.value(QStringLiteral("ok")).toBool(false))
        return reply;
    QString message = reply.value(QStringLiteral("error")).toString();
    if (TrimText(message).isEmpty())
        message = Format(QStringLiteral("Serwer Varno odrzucił żądanie (kod HTTP %d)."), {AStatusCode});
    // Too many requests and faults of the service pass; any other refusal stands.
    throw EAppUpdateError(message, AStatusCode == 429 || AStatusCode >= 500);
}

TAppReleaseChunk TAppUpdateHttpServer::ParseChunk(int AStatusCode, const QString& ABody)
{
    const QJsonObject reply = ParseResponse(AStatusCode, ABody);
    TAppReleaseChunk chunk;
    bool ok = true;
    // A missing or non-integral number becomes -1 instead of an error here. DownloadInstaller
    // compares both numbers with values that are not negative, so -1 is refused there as a
    // mismatch, without a retry.
    chunk.Offset = JsonInt64(reply, QStringLiteral("offset"), -1, &ok);
    if (!ok)
        chunk.Offset = -1;
    chunk.Size = JsonInt64(reply, QStringLiteral("size"), -1, &ok);
    if (!ok)
        chunk.Size = -1;
    // The strict option fails the whole chunk on a bad character; the default would skip it and
    // quietly yield other bytes. Missing content decodes to an empty array without error, and
    // DownloadInstaller refuses that.
    const QByteArray::FromBase64Result content = QByteArray::fromBase64Encoding(
        JsonText(reply, QStringLiteral("content")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!content)
        throw EAppUpdateError::CreateRetryable(
            QStringLiteral("Nieprawidłowa część pliku instalatora z serwera Varno."));
    chunk.Content = *content;
    return chunk;
}

QString TAppUpdateHttpServer::Release(const QString& AProduct, const QString& AAccessToken,
                                      const QString& APlatform, const QString& AVersion)
{
    int status = 0;
    const QString body =
        Post(FReleaseOperation, ReleaseRequestBody(AProduct, AAccessToken, APlatform, AVersion), status);
    // The token is returned as received, with its signature unchecked; ParseRelease has to verify
    // it before a member is used.
    const QString token = JsonText(ParseResponse(status, body), QStringLiteral("release"));
    if (token.isEmpty())
        throw EAppUpdateError(QStringLiteral("Serwer Varno nie zwrócił danych wersji programu."));
    return token;
}

TAppReleaseChunk TAppUpdateHttpServer::FileChunk(const QString& AProduct, const QString& AAccessToken,
                                                 const QString& APlatform, const QString& AVersion,
                                                 qint64 AOffset)
{
    int status = 0;
    const QString body =
        Post(FFileOperation, FileRequestBody(AProduct, AAccessToken, APlatform, AVersion, AOffset), status);
    return ParseChunk(status, body);
}

QString ReleasePlatform()
{
    // The answer does not depend on the system the program runs on: the Windows installer is
    // requested everywhere, and StartInstaller explains the case where it cannot be launched.
    return QStringLiteral("Win64");
}

TAppRelease ParseRelease(const QString& AToken, const QByteArray& APublicKey, const QString& AProduct,
                         const QString& APlatform)
{
    QByteArray bytes;
    // The signature comes before the parsing, so no member of an unsigned payload influences the
    // result.
    if (!TLicenseSignature::VerifyToken(AToken, APublicKey, bytes))
        throw EAppUpdateError(QStringLiteral(
            "Dane wersji programu z serwera mają nieprawidłowy podpis - aktualizacja pominięta."));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EAppUpdateError(QStringLiteral("Nieprawidłowe dane wersji programu z serwera."));
    const QJsonObject payload = document.object();

    TAppRelease release;
    release.Product = JsonText(payload, QStringLiteral("product"));
    release.Platform = JsonText(payload, QStringLiteral("platform"));
    // ASCII case only: the echoed names become part of the installer's file name.
    if (!SameTextAscii(release.Product, AProduct) || !SameTextAscii(release.Platform, APlatform))
        throw EAppUpdateError(
            QStringLiteral("Dane wersji z serwera dotyczą innego programu - aktualizacja pominięta."));
    release.IssuedAt = ServiceDateTime(JsonText(payload, QStringLiteral("issuedAt")));

    const QJsonValue latestValue = payload.value(QStringLiteral("latest"));
    // A missing or null "latest" is a valid answer, not an error: the release fields stay unset,
    // while the changes and the current version are still read below.
    if (latestValue.isObject()) {
        const QJsonObject latest = latestValue.toObject();
        const QString version = TrimText(JsonText(latest, QStringLiteral("version")));
        const QString minVersion = TrimText(JsonText(latest, QStringLiteral("minVersion")));
        const QString sha256 = TrimText(JsonText(latest, QStringLiteral("sha256")));
        bool sizeOk = true;
        const qint64 size = JsonInt64(latest, QStringLiteral("size"), 0, &sizeOk);
        // A missing size reads as 0 and is refused with the other bad values. An empty minVersion
        // is allowed, but a malformed one rejects the whole reply: CompareVersions would count its
        // unreadable parts as zero, and a required update could pass unnoticed.
        if (!IsValidVersion(version) || sha256.isEmpty() || !sizeOk || size <= 0 ||
            (!minVersion.isEmpty() && !IsValidVersion(minVersion)))
            throw EAppUpdateError(QStringLiteral("Nieprawidłowe dane najnowszej wersji programu z serwera."));
        release.Version = version;
        release.MinVersion = minVersion;
        release.Sha256 = sha256;
        release.Size = size;
        release.PublishedAt = ServiceDateTime(JsonText(latest, QStringLiteral("publishedAt")));
        release.Notes = JsonText(latest, QStringLiteral("notes"));
        release.ZusApproved = ServiceDate(JsonText(latest, QStringLiteral("zusApproved")));
    }

    for (const QJsonValue element : payload.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject item = element.toObject();
        TAppReleaseChange change;
        change.Version = TrimText(JsonText(item, QStringLiteral("version")));
        // An element that is not an object turns into an empty one, so it is skipped here like an
        // entry without a version; one bad entry does not spoil the list.
        if (change.Version.isEmpty())
            continue;
        change.PublishedAt = ServiceDateTime(JsonText(item, QStringLiteral("publishedAt")));
        change.Notes = JsonText(item, QStringLiteral("notes"));
        release.Changes.append(change);
    }

    const QJsonObject current = payload.value(QStringLiteral("current")).toObject();
    const QString currentVersion = TrimText(JsonText(current, QStringLiteral("version")));
    // An unusable version leaves CurrentVersion empty, and ZusApprovedFor then answers a null date
    // even if the date below was read.
    if (IsValidVersion(currentVersion))
        release.CurrentVersion = currentVersion;
    release.CurrentZusApproved = ServiceDate(JsonText(current, QStringLiteral("zusApproved")));
    return release;
}

// ---------------------------------------------------------------------------------------------

void TAppUpdater::StartCheck(TAppUpdateServerPtr AServer, const QByteArray& APublicKey,
                             const QString& AProduct, const QString& APlatform, const QString& AVersion,
                             const QString& AAccessToken, TAppJobCancelPtr ACancel,
                             TAppUpdateCheckDone AOnDone)
{
    struct TCheck
    {
        TAppRelease Release;
        QString Error;
    };
    // An exception leaving the work becomes the Error of an otherwise empty TCheck, so the worker
    // can simply throw. The arguments are captured by copy because StartCheck returns while the
    // job is still running.
    RunServiceJob<TCheck>(
        std::move(ACancel),
        [AServer, APublicKey, AProduct, APlatform, AVersion, AAccessToken] {
            if (!AServer)
                throw EArgumentNilException(QStringLiteral("Sprawdzenie wersji programu wymaga serwera."));
            TCheck check;
            check.Release = ParseRelease(AServer->Release(AProduct, AAccessToken, APlatform, AVersion),
                                         APublicKey, AProduct, APlatform);
            return check;
        },
        [AOnDone = std::move(AOnDone)](const TCheck& C) {
            if (AOnDone)
                AOnDone(C.Release, C.Error);
        });
}

void TAppUpdater::StartDownload(TAppUpdateServerPtr AServer, const QString& AAccessToken,
                                const TAppRelease& ARelease, const QString& AFileName,
                                TAppJobCancelPtr ACancel, TAppUpdateProgress AOnProgress,
                                TAppUpdateDownloadDone AOnDone, TAppUpdateSleep ASleep)
{
    using TBytes = QPair<qint64, qint64>;
    // Both endings share this closure: a failure passes its text through OnError, a success passes
    // an empty string.
    const auto done = [AOnDone, AFileName](const QString& AError) {
        if (AOnDone)
            AOnDone(AFileName, AError);
    };
    // RunServiceJob has no way to report progress, so this job is set up directly with
    // RunBackgroundJob.
    TAppJobOptions<TBytes> options;
    options.Cancel = std::move(ACancel);
    if (AOnProgress)
        options.OnProgress = [AOnProgress](const TBytes& ABytes) {
            AOnProgress(ABytes.first, ABytes.second);
        };
    options.OnError = done;
    RunBackgroundJob(
        nullptr,
        [=](const TAppJobContext<TBytes>& AJob) {
            if (!AServer)
                throw EArgumentNilException(QStringLiteral("Pobieranie aktualizacji wymaga serwera."));
            // Progress is queued and not waited for: the worker goes on with the next chunk.
            DownloadInstaller(
                *AServer, AAccessToken, ARelease, AFileName, [&AJob] { return AJob.Cancelled(); },
                [&AJob](qint64 ADone, qint64 ATotal) {
                    AJob.Progress({ADone, ATotal});
                },
                ASleep);
            return true;
        },
        [done](bool) { done(QString()); }, std::move(options));
}

TAppReleaseChunk FetchChunk(IAppUpdateServer& AServer, const QString& AAccessToken,
                            const TAppRelease& ARelease, qint64 AOffset,
                            const TAppUpdateCancelled& ACancelled, const TAppUpdateSleep& ASleep)
{
    // The loop has no end condition of its own: each pass returns a chunk, throws, or waits and
    // asks for the same offset again. Whether the chunk fits the release is left to
    // DownloadInstaller.
    for (int attempt = 1;; ++attempt) {
        try {
            return AServer.FileChunk(ARelease.Product, AAccessToken, ARelease.Platform, ARelease.Version,
                                     AOffset);
        } catch (const EAppUpdateError& e) {
            // The bare throw passes on the server's own error with its text and flag. A cancel
            // noticed at this point therefore ends with that error and not with CancelledText.
            if (!e.Retryable() || attempt >= MaxChunkAttempts || IsCancelled(ACancelled))
                throw;
        }
        // The wait grows with the attempt: 3000 ms after the first failure, 6000 ms after the
        // second. The third failure has already been thrown above.
        WaitBeforeRetry(attempt * RetryStepMs, ACancelled, ASleep);
        // A download stopped during the wait asks nothing more.
        if (IsCancelled(ACancelled))
            throw EAppUpdateError(CancelledText);
    }
}

void DownloadInstaller(IAppUpdateServer& AServer, const QString& AAccessToken, const TAppRelease& ARelease,
                       const QString& AFileName, const TAppUpdateCancelled& ACancelled,
                       const TAppUpdateProgress& AOnProgress, const TAppUpdateSleep& ASleep)
{
    if (!ARelease.Available())
        throw EAppUpdateError(QStringLiteral("Na serwerze nie ma wersji programu do pobrania."));
    const auto report = [&](qint64 ADone) {
        if (AOnProgress)
            AOnProgress(ADone, ARelease.Size);
    };
    // An installer that is already complete is kept: full progress is reported once and no chunk
    // is requested.
    if (IsInstallerReady(AFileName, ARelease)) {
        report(ARelease.Size);
        return;
    }
    // From here on, leaving the function by an exception removes the .part file through this
    // object's destructor, unless the rename has already happened.
    TPartFile part(AFileName);
    try {
        PrepareDownloadFolder(QFileInfo(AFileName).absolutePath());
        part.Create();
        QCryptographicHash digest(QCryptographicHash::Sha256);
        qint64 offset = 0;
        while (offset < ARelease.Size) {
            // Asked once per chunk, so a cancel that arrives during a transfer takes effect after
            // that chunk has been written.
            if (IsCancelled(ACancelled))
                throw EAppUpdateError(CancelledText);
            const TAppReleaseChunk chunk =
                FetchChunk(AServer, AAccessToken, ARelease, offset, ACancelled, ASleep);
            // A chunk must start where the last one ended and state the release's full size. An
            // empty one would leave the offset still and loop forever, and a long one would run
            // past the end: with Size 10 and offset 8, two bytes are accepted and three refused.
            if (chunk.Offset != offset || chunk.Size != ARelease.Size || chunk.Content.isEmpty() ||
                chunk.Content.size() > ARelease.Size - offset)
                throw EAppUpdateError(ChunkMismatchText);
            part.Write(chunk.Content);
            // The digest grows with the writes, so the finished file need not be read back before
            // the comparison.
            digest.addData(chunk.Content);
            offset += chunk.Content.size();
            report(offset);
        }
        // Compared before the rename, so on a mismatch an earlier installer under the final name
        // stays as it was.
        if (QString::fromLatin1(digest.result().toBase64()) != ARelease.Sha256)
            throw EAppUpdateError(DigestMismatchText);
        part.CommitAsTarget();
    } catch (const EAppUpdateError&) {
        // These errors already have their final wording; without this clause the catch-all would
        // wrap them in the text about saving the file.
        throw;
    } catch (...) {
        // Faults of the folder and the part file arrive with a bare reason, such as the system's
        // error text, and get their introduction here.
        throw EAppUpdateError(QStringLiteral("Nie można zapisać pobranego instalatora: ") +
                              ExceptionText(std::current_exception()));
    }
}

bool IsInstallerReady(const QString& AFileName, const TAppRelease& ARelease)
{
    // Opens and hashes the whole file on each call, so it costs time on a large installer. A
    // missing file is simply not ready.
    TInstallerFile file(AFileName);
    return file.Matches(ARelease);
}

QString UpdateDownloadFolder()
{
    // The generic location is the user's cache root without a folder for the running application,
    // so programs using this code share one download folder.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Varno Software/Aktualizacje"));
}

QString InstallerFileName(const TAppRelease& ARelease)
{
    // After ParseRelease the product and platform match the requested names except for ASCII case
    // and the version holds only digits and dots, giving for example "ABC-Win64-2.5.1.exe".
    return QDir(UpdateDownloadFolder())
        .filePath(
            Format(QStringLiteral("%s-%s-%s.exe"), {ARelease.Product, ARelease.Platform, ARelease.Version}));
}

QString InstallerParameters(qint64 AProcessId)
{
    return Format(QStringLiteral("/SILENT /SP- /NOCANCEL /NORESTART /RESTARTAPP=1 /WAITPID=%d"),
                  {AProcessId});
}

QString InstallerPlatformText(const QString& AFileName)
{
    return Format(
        QStringLiteral("Instalator nowej wersji jest programem dla systemu Windows - w tym systemie nie "
                       "można go uruchomić. Pobrany i sprawdzony plik: %s. Zainstaluj nową wersję "
                       "programu na komputerze z systemem Windows."),
        {QDir::toNativeSeparators(AFileName)});
}

bool StartInstaller(const QString& AFileName, const TAppRelease& ARelease, QString* AMessage,
                    const TAppInstallerLauncher& ALauncher)
{
    QString message;
    bool started = false;
    TInstallerFile file(AFileName);
    // The digest is checked again at launch because the file may have changed since the download.
    // The name is checked after the hashing, which takes time during which another file could have
    // been put there, and the launcher receives the name as well as the descriptor.
    if (!file.Matches(ARelease) || !file.StillAtName()) {
        message = QStringLiteral("Pobrany instalator został zmieniony albo usunięty - pobierz go ponownie.");
    } else {
        TAppInstallerLaunch launch;
        launch.FileName = AFileName;
        // The descriptor belongs to the local file object and is closed when this function
        // returns, so a launcher that needs it longer must duplicate it.
        launch.Handle = file.Handle();
        launch.Parameters = InstallerParameters(QCoreApplication::applicationPid());
        launch.WorkingFolder = QFileInfo(AFileName).absolutePath();
        if (ALauncher) {
            started = ALauncher(launch, message);
        } else {
            // This build has no Windows shell to hand the installer to.
            message = InstallerPlatformText(AFileName);
        }
    }
    // A text the launcher left behind despite success is dropped, so an empty message always goes
    // with true. The caller may pass null when it does not want the text.
    if (AMessage)
        *AMessage = started ? QString() : message;
    return started;
}

void CleanupDownloads(const QString& AFileName)
{
    // AFileName names the installer to keep and, through its path, the folder to clean; the file
    // itself need not exist.
    const QFileInfo keep(AFileName);
    const QDir folder(keep.absolutePath());
    if (!folder.exists())
        return;
    const QFileInfoList files =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // Files with other endings are left alone. A .part file is removed even when it belongs to
        // AFileName, so this must not run while a download into the folder is going on.
        if (!name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) &&
            !name.endsWith(QStringLiteral(".part"), Qt::CaseInsensitive))
            continue;
        if (file.absoluteFilePath() == keep.absoluteFilePath())
            continue;
        // The first file that cannot be removed ends the cleanup without an error, and those after
        // it stay.
        if (!QFile::remove(file.absoluteFilePath()))
            return;
    }
}
