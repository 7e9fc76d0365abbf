#pragma once
// SQL Server maintenance: the work that needs the server rather than the program's own
// database. Testing for and creating databases, reading what the server is, backing a
// database up to a file on the server and verifying it, the backup history, the backup files
// of a server folder, and restoring a database after a safety backup of its current state.
//
// Every public operation opens its own short-lived connection to "master" from a connection
// description, never the program's main connection, and frees it before it returns; it keeps
// no state, so it may run on any thread (the backup windows call it from background tasks).
// A failure of the server, the network or the login never raises: the operation answers
// false (or a failed result) with a text that begins with its caption and ": ".
//
// Paths are paths on the server's computer, kept in the server's own form (C:\Kopie\...):
// the server itself reads and writes the backup files. Database names enter statements only
// as bracketed identifiers (QuoteSqlName) after they were checked; every value is bound.

#include "uDbConnection.h"
#include "uDbConnectionParams.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct TDbServerInfo
{
    QString ComputerName;   // the server's physical NetBIOS name
    QString ServiceAccount; // the service's Windows account; empty when it cannot be read
    int EngineEdition = 0;  // 2 Standard family, 3 Enterprise family, 4 Express, ...
    QString Edition;
    QString ProductVersion; // major.minor.build.revision
};

// One full backup of the server's history.
struct TDbBackupInfo
{
    QString FileName; // the server's device path
    QString DatabaseName;
    QDateTime FinishedAt; // server time
    qint64 SizeBytes = 0;
    QString Description; // the backup set's name
};
using TDbBackupInfoList = QList<TDbBackupInfo>;

struct TDbRestoreResult
{
    bool Success = false;
    QString SafetyBackupFile; // the backup of the state before the restore, once it was named
    QString Message;          // the text for the user
};

// Told a short description of each stage of a restore, on the restoring thread.
using TDbMaintenanceProgress = std::function<void(const QString& AText)>;

// The statements of one piece of maintenance work on a connection to "master".
class IDbMasterSession
{
public:
    virtual ~IDbMasterSession() = default;
    // One statement whose every result and message is read to its end (BACKUP and RESTORE
    // report their progress that way).
    virtual void Execute(const QString& ASql, const TDbParams& AParams = {}) = 0;
    // One query; its whole result.
    virtual TDbRows Query(const QString& ASql, const TDbParams& AParams = {}) = 0;
};
using TDbMasterWork = std::function<void(IDbMasterSession& ASession)>;
// Opens a session for a description whose Database is "master"; raises when it cannot.
using TDbMasterOpener = std::function<std::unique_ptr<IDbMasterSession>(const TDbConnectionParams& AParams)>;

// The program's title, stored once at start-up; the suggested database name comes from it.
void SetApplicationTitle(const QString& ATitle);
QString ApplicationTitle();

class TDbMaintenance
{
public:
    // The trimmed text is this computer's name; "server\instance", ".", "(local)" and
    // "localhost" are not.
    static bool IsLocalServer(const QString& AServer);

    // Runs AWork on a new connection to "master" (whatever AParams.Database says). False with
    // "<caption>: <reason>" when the provider is not SQL Server, the server is empty, the
    // connection fails or the work raises; the connection is freed in every case.
    static bool RunOnMaster(const TDbConnectionParams& AParams, const QString& ACaption,
                            const TDbMasterWork& AWork, QString& AError);

    // True when the test could be made; AExists tells the answer.
    static bool DatabaseExists(const TDbConnectionParams& AParams, const QString& AName, bool& AExists,
                               QString& AError);
    // The naming rules of databases the program creates; true when AError stays empty.
    static bool ValidateDatabaseName(const QString& AName, QString& AError);
    // Validation (no connection for a bad name), then CREATE DATABASE with the Polish collation;
    // a database that already exists is left alone and reported.
    static bool CreateDatabase(const TDbConnectionParams& AParams, const QString& AName, QString& AError);
    // The suggested name: from the program's title when AExeFileName is empty and a title is
    // set, otherwise from the executable's name (the running one when AExeFileName is empty).
    static QString DefaultDatabaseName(const QString& AExeFileName = QString());
    static bool ReadServerInfo(const TDbConnectionParams& AParams, TDbServerInfo& AInfo, QString& AError);
    // Backup compression: version 10.50 or later, Enterprise or Standard family but not Web.
    static bool SupportsCompression(const TDbServerInfo& AInfo);
    static bool DefaultBackupDirectory(const TDbConnectionParams& AParams, QString& AFolder, QString& AError);

    // <folder>\<database>_<yyyyMMdd>_<HHmmss>[_<suffix>].bak, the folder's own delimiter kept.
    static QString BackupFileName(const QString& AFolder, const QString& ADatabase, const QDateTime& AWhen,
                                  const QString& ASuffix = QString());
    // A full copy-only backup of AParams.Database with checksums into AFileName (overwriting
    // the file's earlier sets), compressed when asked and the server can, then verified.
    static bool Backup(const TDbConnectionParams& AParams, const QString& AFileName, QString& AError,
                       bool ACompress);
    // The newest 100 full backups of AParams.Database, whoever made them.
    static bool GetBackupHistory(const TDbConnectionParams& AParams, TDbBackupInfoList& AList,
                                 QString& AError);
    // The bare names of the ".bak" files directly in a server folder.
    static bool ListBackupFiles(const TDbConnectionParams& AParams, const QString& AFolder,
                                QStringList& AFiles, QString& AError);
    // Deletes a ".bak" file on the server; any other name is refused without a connection.
    static bool DeleteBackupFile(const TDbConnectionParams& AParams, const QString& AFileName,
                                 QString& AError);
    // Restores AParams.Database (which must exist) from AFileName. The other users are
    // disconnected first, then the current state is backed up into ASafetyFolder (the server's
    // default backup folder when empty), then the backup is restored over the database's own
    // files, and the database is opened to everyone again. Never raises.
    static TDbRestoreResult Restore(const TDbConnectionParams& AParams, const QString& AFileName,
                                    const QString& ASafetyFolder = QString(),
                                    const TDbMaintenanceProgress& AProgress = {});

    // The pieces the operations are built of, open for tests.
    // "[" + the name with every "]" doubled + "]"; raises EArgumentException for an empty
    // name, one longer than 128 characters or one holding a control character.
    static QString QuoteSqlName(const QString& AName);
    static QString DatabaseNameFromText(const QString& AText);
    static bool DatabaseExistsOn(IDbMasterSession& ASession, const QString& AName);
    static TDbServerInfo ReadServerInfoOn(IDbMasterSession& ASession);
    static QString ReadDefaultBackupDirectory(IDbMasterSession& ASession);
    static void BackupOn(IDbMasterSession& ASession, const QString& ADatabase, const QString& AFileName,
                         bool ACompress);

    // Replaces the way sessions on "master" are opened (tests put a scripted session in);
    // an empty opener restores the program's own. Answers the previous opener.
    static TDbMasterOpener SetMasterOpener(TDbMasterOpener AOpener);

    static constexpr int MaxDatabaseNameLength = 128;

    TDbMaintenance() = delete;
};
