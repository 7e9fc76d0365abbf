#pragma once
// The release check and the download of the installer of a newer version.
//
//     TAppUpdater::StartCheck(server, key, product, ReleasePlatform(), runningVersion, token, FCancel,
//         [this](const TAppRelease& R, const QString& AError) { ... R.IsNewerThan(runningVersion) ... });
//     TAppUpdater::StartDownload(server, token, release, InstallerFileName(release), FCancel,
//         [this](qint64 ADone, qint64 ATotal) { ... },
//         [this](const QString& AFile, const QString& AError) {
//             if (AError.isEmpty()) { CleanupDownloads(AFile); ... StartInstaller(AFile, release, &why) ... }
//         });
//
// Nothing here touches the database or a window. The check and the download each run on a
// worker of the process-wide task pool (foundation/uAppBackgroundJob.h); their progress and results
// reach the main thread by queued calls, which are dropped once the caller's cancel is dropped
// (its window has gone). The download also reads the cancel between chunks and while it waits
// before a retry: stopped, it ends with "Pobieranie aktualizacji przerwane.".
//
// The release data are a signed token (TLicenseSignature) verified before a byte of it is read.
// The installer is downloaded in chunks into "<file>.part" in a folder of the user's own (0700,
// under the user's cache folder), hashed as it is written, checked against the release's size
// and SHA-256, and only then moved over the file name in one rename: an earlier complete
// installer stays as it was until the new one replaces it whole. StartInstaller checks the file
// once more through the descriptor it would start it from, so the bytes checked are the bytes
// started.
//
// The installer is a Windows program: on this system StartInstaller checks the file, builds its
// command line and then refuses with a message saying so (InstallerPlatformText).

#include "uAppServiceRequest.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

struct TAppReleaseChange
{
    QString Version;
    QDateTime PublishedAt; // null when missing or unreadable
    QString Notes;
};

// The verified release data of one product and platform.
struct TAppRelease
{
    QString Product;  // as the service echoes it
    QString Platform; // "Win64"
    QDateTime IssuedAt;
    QString Version;    // the latest version; empty when the service has none
    QString MinVersion; // the lowest version still supported; may be empty
    QString Sha256;     // standard Base64 of the installer's SHA-256 (44 characters)
    qint64 Size = 0;    // of the installer in bytes
    QDateTime PublishedAt;
    QString Notes;
    QDate ZusApproved; // null when none
    QList<TAppReleaseChange> Changes;
    QString CurrentVersion; // the service's view of the version that asked; empty when unknown
    QDate CurrentZusApproved;

    bool Available() const { return !Version.isEmpty(); }
    bool IsNewerThan(const QString& AVersion) const;
    // The running version is below the lowest one still supported.
    bool IsRequiredFor(const QString& AVersion) const;
    // The approval date of the running version, when the service spoke of that very version.
    QDate ZusApprovedFor(const QString& AVersion) const;
    // "12,5 MB"
    QString SizeText() const;
};

struct TAppReleaseChunk
{
    QByteArray Content;
    qint64 Offset = -1; // of the chunk in the file
    qint64 Size = -1;   // of the whole file, as the service reports it
};

// A failure of the check or the download. Only retryable ones (the network, replies that are
// not envelopes, refusals with 429 or 5xx, a chunk that is not Base64) are tried again, and only
// for chunks.
class EAppUpdateError : public EAppException
{
public:
    explicit EAppUpdateError(const QString& AMessage, bool ARetryable = false);
    static EAppUpdateError CreateRetryable(const QString& AMessage)
    {
        return EAppUpdateError(AMessage, true);
    }
    bool Retryable() const noexcept { return FRetryable; }
    const char* ClassName() const noexcept override { return "EAppUpdateError"; }

private:
    bool FRetryable;
};

// 2 to 4 parts of 1 to 5 decimal digits, separated by "." (blanks around the text ignored).
bool IsValidVersion(const QString& AVersion);
// Part by part from the left, numerically; a missing part or one that is not a number counts as
// 0, so 2026.11 equals 2026.11.0. -1, 0 or 1.
int CompareVersions(const QString& A, const QString& B);

// Asked by the download on its worker between its steps: true once it should stop (the user
// stopped it, or nobody waits for it any more). Empty: never.
using TAppUpdateCancelled = std::function<bool()>;

// Called on the main thread; an empty AError means success.
using TAppUpdateCheckDone = std::function<void(const TAppRelease& ARelease, const QString& AError)>;
using TAppUpdateProgress = std::function<void(qint64 ADone, qint64 ATotal)>;
using TAppUpdateDownloadDone = std::function<void(const QString& AFileName, const QString& AError)>;
// Blocks the download's worker for at most 100 ms at a time while it waits before a retry (the
// wait looks at the cancel token between slices). Empty: the thread sleeps. Tests record instead.
using TAppUpdateSleep = std::function<void(int AMilliseconds)>;

// The maker's release service; called on a worker thread, raises EAppUpdateError.
class IAppUpdateServer
{
public:
    virtual ~IAppUpdateServer() = default;
    // The signed release token.
    virtual QString Release(const QString& AProduct, const QString& AAccessToken, const QString& APlatform,
                            const QString& AVersion) = 0;
    virtual TAppReleaseChunk FileChunk(const QString& AProduct, const QString& AAccessToken,
                                       const QString& APlatform, const QString& AVersion, qint64 AOffset) = 0;
};
using TAppUpdateServerPtr = std::shared_ptr<IAppUpdateServer>;

// Time-outs of 60 s (a chunk may be large), the system's certificate checks only.
TAppServiceTransport UpdateTransport();

// Operations "release" and "releasefile" over the channel's request layer (https only, the
// system's certificate checks, same-host redirects), "Accept: application/json".
class TAppUpdateHttpServer : public IAppUpdateServer
{
public:
    // The base address trimmed, with "/" appended when it does not end with one.
    explicit TAppUpdateHttpServer(const QString& ABaseUrl,
                                  TAppServiceTransport ATransport = UpdateTransport());

    const QString& BaseUrl() const { return FBaseUrl; }

    QString Release(const QString& AProduct, const QString& AAccessToken, const QString& APlatform,
                    const QString& AVersion) override;
    TAppReleaseChunk FileChunk(const QString& AProduct, const QString& AAccessToken, const QString& APlatform,
                               const QString& AVersion, qint64 AOffset) override;

    // {"product","token","platform","version"} and the same with "offset", in that order, ASCII.
    static QByteArray ReleaseRequestBody(const QString& AProduct, const QString& AAccessToken,
                                         const QString& APlatform, const QString& AVersion);
    static QByteArray FileRequestBody(const QString& AProduct, const QString& AAccessToken,
                                      const QString& APlatform, const QString& AVersion, qint64 AOffset);
    // The envelope: the reply's object when "ok" is true; otherwise EAppUpdateError with the
    // reply's "error" (retryable for 429 and 5xx).
    static QJsonObject ParseResponse(int AStatusCode, const QString& ABody);
    // The envelope, then "offset", "size" (-1 when missing) and the Base64 "content".
    static TAppReleaseChunk ParseChunk(int AStatusCode, const QString& ABody);

protected:
    // One POST of ARequest to base address + AOperation; the reply's body as text. A network
    // failure is a retryable EAppUpdateError naming the host.
    virtual QString Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode);

private:
    QString FBaseUrl;
    QString FReleaseOperation = QStringLiteral("release");
    QString FFileOperation = QStringLiteral("releasefile");
    TAppServiceTransport FTransport;
};

// The platform whose installer this build asks for: "Win64".
QString ReleasePlatform();

// Verifies the release token and reads its payload; raises EAppUpdateError (ELicenseSignature
// for an unusable key).
TAppRelease ParseRelease(const QString& AToken, const QByteArray& APublicKey, const QString& AProduct,
                         const QString& APlatform);

class TAppUpdater
{
public:
    // Returns at once. Asks once (no retries); AOnDone gets the release or the error text.
    static void StartCheck(TAppUpdateServerPtr AServer, const QByteArray& APublicKey, const QString& AProduct,
                           const QString& APlatform, const QString& AVersion, const QString& AAccessToken,
                           TAppJobCancelPtr ACancel, TAppUpdateCheckDone AOnDone);
    // Returns at once; runs DownloadInstaller on a worker, which stops once ACancel is stopped or
    // dropped. AOnProgress (may be empty) and AOnDone get their calls on the main thread unless
    // ACancel has been dropped by then.
    static void StartDownload(TAppUpdateServerPtr AServer, const QString& AAccessToken,
                              const TAppRelease& ARelease, const QString& AFileName, TAppJobCancelPtr ACancel,
                              TAppUpdateProgress AOnProgress, TAppUpdateDownloadDone AOnDone,
                              TAppUpdateSleep ASleep = {});

    TAppUpdater() = delete;
};

// A chunk at AOffset, tried at most 3 times: a retryable failure waits 3 s after the first
// attempt and 6 s after the second, ending the wait early when the download is cancelled.
TAppReleaseChunk FetchChunk(IAppUpdateServer& AServer, const QString& AAccessToken,
                            const TAppRelease& ARelease, qint64 AOffset,
                            const TAppUpdateCancelled& ACancelled, const TAppUpdateSleep& ASleep);

// The body of the download, on the calling (worker) thread; AOnProgress is called there too.
// Raises EAppUpdateError; every failure removes "<AFileName>.part" and leaves AFileName as it was.
void DownloadInstaller(IAppUpdateServer& AServer, const QString& AAccessToken, const TAppRelease& ARelease,
                       const QString& AFileName, const TAppUpdateCancelled& ACancelled,
                       const TAppUpdateProgress& AOnProgress, const TAppUpdateSleep& ASleep);

// The file is a regular file (not a link) of the release's size and SHA-256. Errors count as no.
bool IsInstallerReady(const QString& AFileName, const TAppRelease& ARelease);

// "<user's cache folder>/Varno Software/Aktualizacje".
QString UpdateDownloadFolder();
// That folder and "<Product>-<Platform>-<Version>.exe".
QString InstallerFileName(const TAppRelease& ARelease);

// The installer's command line: silent, no start prompt, no cancel button, no restart of the
// system, the program started again afterwards, and a wait until process AProcessId has ended.
QString InstallerParameters(qint64 AProcessId);

// What StartInstaller hands to the launcher: the file checked, the descriptor it was checked
// through (open while the launcher runs: start from it, not from the name), the command line and
// the working folder.
struct TAppInstallerLaunch
{
    QString FileName;
    int Handle = -1;
    QString Parameters;
    QString WorkingFolder;
};
// Starts the installer; false with the reason in AMessage when it cannot.
using TAppInstallerLauncher = std::function<bool(const TAppInstallerLaunch& ALaunch, QString& AMessage)>;

// Why this system cannot start the installer (a Windows program).
QString InstallerPlatformText(const QString& AFileName);

// On the main thread. Checks the file again (false, "the file changed" in AMessage, when it is no
// longer the verified installer), builds the command line with this process's identifier and
// hands both to ALauncher; the default launcher refuses on this system with
// InstallerPlatformText. A caller that gets true ends the program at once so the installer can
// proceed.
bool StartInstaller(const QString& AFileName, const TAppRelease& ARelease, QString* AMessage = nullptr,
                    const TAppInstallerLauncher& ALauncher = {});

// Deletes the other ".exe" and ".part" files directly in AFileName's folder (not AFileName
// itself, nothing else, nothing in subfolders); stops silently at the first error.
void CleanupDownloads(const QString& AFileName);
