/*
 * Runs administrative work on a SQL Server: creating databases, backing them up, restoring them,
 * listing and deleting backup files, and reading server data. Operations that take connection
 * parameters hand a callback to RunOnMaster, which opens a session on master and turns exceptions
 * into an error text. Methods given an open session throw instead, so a restore can chain several
 * of them on one connection. One lock guards the two values shared between threads, the session
 * opener and the application title. Backup paths and folders are the server's, not those of the
 * computer running the program.
 */
#include "uDbMaintenance.h"

#include "uAppEnvironment.h"
#include "uAppFormat.h"
#include "uAppLog.h"
#include "uAppText.h"
#include "uDatabase.h"

#include <QLocale>
#include <QReadWriteLock>
#include <cmath>

namespace {

const QString MasterDatabase = QStringLiteral("master");
const QString BackupExtension = QStringLiteral(".bak");

// The message of a failure for the user; the database's own words, which it leaves out, go to
// the log.
QString MessageOf(const std::exception& AError)
{
    if (!ExceptionDetails(AError).isEmpty())
        LogWarning(QStringLiteral("Błąd bazy danych: ") + ExceptionLogText(AError));
    // An application exception carries its text as a QString; the text of any other one is read in
    // the local 8-bit encoding.
    if (const auto* error = dynamic_cast<const EAppException*>(&AError))
        return error->Message();
    return QString::fromLocal8Bit(AError.what());
}

// The one alphabet for database names: ValidateDatabaseName demands it and both name suggestions
// reduce their text to it, so a change here moves the check and the suggestions together.
bool IsNameChar(QChar AChar)
{
    return IsAsciiLetter(AChar) || IsAsciiDigit(AChar) || AChar == QLatin1Char('_');
}

// A suggested name: "VARNO_" before a name that does not begin with a letter, at most 128
// characters, "VARNO" for nothing at all.
QString FinishSuggestedName(const QString& AName)
{
    if (AName.isEmpty())
        return QStringLiteral("VARNO");
    // The cut comes after the prefix is added, so the prefix counts towards the limit: "2024"
    // becomes a name of 6 + 4 = 10 characters.
    QString name = IsAsciiLetter(AName.at(0)) ? AName : QStringLiteral("VARNO_") + AName;
    return name.left(TDbMaintenance::MaxDatabaseNameLength);
}

bool IsPathDelimiter(QChar AChar)
{
    return AChar == QLatin1Char('\\') || AChar == QLatin1Char('/');
}

// Server paths are written in the server's own form: a folder that already uses "/" (a server
// on Linux) keeps it, anything else gets the Windows "\".
QChar ServerPathDelimiter(const QString& APath)
{
    // Without any "/" the answer is "\", and a path holding both kinds also gets "\"; only "/" on
    // its own selects "/".
    return !APath.contains(QLatin1Char('\\')) && APath.contains(QLatin1Char('/')) ? QLatin1Char('/')
                                                                                  : QLatin1Char('\\');
}

qsizetype LastDelimiter(const QString& APath)
{
    // Both delimiters are searched whatever system the program runs on, because the path comes
    // from the server. With neither present the result is -1, on which the callers rely.
    return qMax(APath.lastIndexOf(QLatin1Char('\\')), APath.lastIndexOf(QLatin1Char('/')));
}

// "C:\Program Files\...\DATA\master.mdf" -> "C:\Program Files\...\DATA"
QString ServerFolderOf(const QString& APath)
{
    const qsizetype delimiter = LastDelimiter(APath);
    return delimiter >= 0 ? APath.left(delimiter) : QString();
}

// The extension of the last path element, with its dot; empty when there is none.
QString FileExtension(const QString& APath)
{
    const qsizetype dot = APath.lastIndexOf(QLatin1Char('.'));
    // A dot inside a folder name does not count: "C:\kopie.d\plik" has no extension. With neither
    // dot nor delimiter the test is -1 > -1, which is false, so the result is empty.
    return dot > LastDelimiter(APath) ? APath.mid(dot) : QString();
}

bool IsBackupFileName(const QString& APath)
{
    return SameTextAscii(FileExtension(APath), BackupExtension);
}

QString NameWithoutFolderAndExtension(const QString& APath)
{
    QString name = APath.mid(LastDelimiter(APath) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "sklep.v2.bak" gives "sklep.v2".
    return dot >= 0 ? name.left(dot) : name;
}

// The session of the program: a connection of the database layer, freed with the session.
class TConnectionMasterSession : public IDbMasterSession
{
public:
    explicit TConnectionMasterSession(std::unique_ptr<TDbConnection> AConnection)
        : FConnection(std::move(AConnection))
    {
    }
    void Execute(const QString& ASql, const TDbParams& AParams) override
    {
        FConnection->ExecuteToEnd(ASql, AParams);
    }
    TDbRows Query(const QString& ASql, const TDbParams& AParams) override
    {
        return FConnection->Query(ASql, AParams);
    }

private:
    std::unique_ptr<TDbConnection> FConnection;
};

std::unique_ptr<IDbMasterSession> OpenMasterConnection(const TDbConnectionParams& AParams)
{
    return std::make_unique<TConnectionMasterSession>(TdmDatabase::NewConnection(AParams));
}

// Guards both function-local statics below, the opener and the title. Code that reads or replaces
// either must hold this lock, and should copy the value out rather than keep the reference after
// the lock is released.
QReadWriteLock& SharedLock()
{
    static QReadWriteLock lock;
    return lock;
}

TDbMasterOpener& Opener()
{
    static TDbMasterOpener opener;
    return opener;
}

QString& StoredApplicationTitle()
{
    static QString title;
    return title;
}

void Tell(const TDbMaintenanceProgress& AProgress, const QString& AText)
{
    if (AProgress)
        AProgress(AText);
}

// What a restore reached: its stage, the safety backup named so far, whether the database
// itself was touched, and a failure to open the database to everyone again.
struct TRestoreState
{
    QString Stage;
    QString SafetyFile;
    // Set just before the RESTORE DATABASE statement. Restore chooses by it between telling the
    // user that the data are unchanged and pointing to the safety backup.
    bool Started = false;
    QString MultiUserError;
};

// Opens the database to everyone again. A failure here leaves the database reachable by one
// connection only, which the user must hear about: it is kept and logged, never dropped.
void ReturnToMultiUser(IDbMasterSession& ASession, const QString& ADatabase, TRestoreState& AState)
{
    try {
        // After a failed restore there may be no database of this name left; the check avoids a
        // second, misleading error in that case. Exceptions from either statement stop here, so
        // the failure that brought the caller here is still the one reported.
        if (TDbMaintenance::DatabaseExistsOn(ASession, ADatabase))
            ASession.Execute(QStringLiteral("ALTER DATABASE ") + TDbMaintenance::QuoteSqlName(ADatabase) +
                             QStringLiteral(" SET MULTI_USER"));
    } catch (const std::exception& e) {
        AState.MultiUserError = MessageOf(e);
        LogErrorFmt(
            QStringLiteral("Odtworzenie bazy %s: nie udało się przywrócić trybu wielu użytkowników: %s"),
            {ADatabase, AState.MultiUserError});
    }
}

// Works in three stages: check the backup file, save the current database, restore over it.
// Progress is written to AState as it happens, because RunOnMaster reduces an exception to text
// and Restore still needs to know how far the work got. Every statement runs on the one session,
// which matters once the database admits a single connection.
void RestoreOn(IDbMasterSession& ASession, const QString& ADatabase, const QString& AFileName,
               const QString& ASafetyFolder, const TDbMaintenanceProgress& AProgress, TRestoreState& AState)
{
    const TDbParams file{{QStringLiteral("plik"), AFileName}};

    AState.Stage = QStringLiteral("sprawdzenie pliku kopii");
    Tell(AProgress, QStringLiteral("Sprawdzanie pliku kopii..."));
    // The data and log paths are later taken from the existing database, so one that does not
    // exist cannot be a target.
    if (!TDbMaintenance::DatabaseExistsOn(ASession, ADatabase))
        throw EArgumentException(
            Format(QStringLiteral("baza %s nie istnieje - utwórz ją, a potem odtwórz kopię"), {ADatabase}));
    // The file is checked while the database is still open to everyone: an unreadable backup ends
    // the work here, before any user is disconnected.
    ASession.Execute(QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik"), file);
    const int backupMajor = ASession.Query(QStringLiteral("RESTORE HEADERONLY FROM DISK = :plik"), file)
                                .First()
                                .Int(QStringLiteral("SoftwareVersionMajor"));
    const int serverMajor =
        ASession.Query(QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductMajorVersion') AS INT)"))
            .First()
            .Value(0)
            .toInt();
    // SQL Server does not restore a backup made by a newer major version. Equal versions pass and
    // so does an older backup: 15 onto 16 goes on, 16 onto 15 is refused.
    if (serverMajor < backupMajor)
        throw EArgumentException(
            Format(QStringLiteral("kopia pochodzi z nowszej wersji SQL Server (%d) niż serwer (%d)"),
                   {backupMajor, serverMajor}));

    AState.Stage = QStringLiteral("kopia bezpieczeństwa bieżącej bazy");
    // A blank safety folder means the server's default one. If that is unknown too, the folder
    // stays empty and BackupFileName returns a bare file name.
    const QString folder = TrimText(ASafetyFolder).isEmpty()
                               ? TDbMaintenance::ReadDefaultBackupDirectory(ASession)
                               : TrimText(ASafetyFolder);
    // The suffix tells these automatic copies from ordinary backups in the same folder. The name
    // is stored before the backup runs, so messages can mention it after a later failure.
    AState.SafetyFile = TDbMaintenance::BackupFileName(folder, ADatabase, QDateTime::currentDateTime(),
                                                       QStringLiteral("przed_odtworzeniem"));
    const QString quoted = TDbMaintenance::QuoteSqlName(ADatabase);

    // The other users go before the safety backup is taken, not after it: whatever they
    // wrote in between would be in neither the safety backup nor the restored database.
    Tell(AProgress, QStringLiteral("Odtwarzanie bazy - pozostali użytkownicy zostaną rozłączeni..."));
    // ROLLBACK IMMEDIATE ends the other sessions at once and rolls back their open transactions
    // instead of waiting for them. The statement stands before the try block because, if it fails,
    // the single-user mode was not set and there is nothing to reverse.
    ASession.Execute(QStringLiteral("ALTER DATABASE ") + quoted +
                     QStringLiteral(" SET SINGLE_USER WITH ROLLBACK IMMEDIATE"));
    // From here until the end the database is in single-user mode, so each way out has to pass
    // through ReturnToMultiUser. A new step that needs this mode belongs inside this block.
    try {
        Tell(AProgress, QStringLiteral("Kopia bezpieczeństwa bieżącej bazy..."));
        // A failed safety backup throws and so prevents the restore: the current data are not
        // overwritten without a verified copy of them.
        TDbMaintenance::BackupOn(ASession, ADatabase, AState.SafetyFile, true);

        AState.Stage = QStringLiteral("odtworzenie kopii");
        QString dataPath;
        QString logPath;
        // Type 0 is a data file and type 1 a log file. The order by file_id together with the
        // isEmpty tests keeps the first file of each type, and the rows after it are ignored.
        for (const TDbRow& row :
             ASession.Query(QStringLiteral("SELECT type, physical_name FROM sys.master_files "
                                           "WHERE database_id = DB_ID(:baza) ORDER BY file_id"),
                            {{QStringLiteral("baza"), ADatabase}})) {
            const int type = row.Int(QStringLiteral("type"));
            if (type == 0 && dataPath.isEmpty())
                dataPath = row.Text(QStringLiteral("physical_name"));
            else if (type == 1 && logPath.isEmpty())
                logPath = row.Text(QStringLiteral("physical_name"));
        }
        // The backup may come from another database or server: its data and log files go where
        // the current database keeps its own; any further files keep their recorded paths.
        TDbParams params = file;
        QString moves;
        // These flags mark that the first file of a type was met, even when no target path was
        // found for it. Without them a second data file would be moved onto the same physical path
        // as the first.
        bool dataMoved = false;
        bool logMoved = false;
        for (const TDbRow& row :
             ASession.Query(QStringLiteral("RESTORE FILELISTONLY FROM DISK = :plik"), file)) {
            const QString type = row.Text(QStringLiteral("Type"));
            QString target;
            if (type == QStringLiteral("D") && !dataMoved) {
                dataMoved = true;
                target = dataPath;
            } else if (type == QStringLiteral("L") && !logMoved) {
                logMoved = true;
                target = logPath;
            }
            if (target.isEmpty())
                continue;
            // The current parameter count makes the placeholder names unique. The list starts with
            // :plik alone, so the first moved file gets :logiczny1 and :fizyczny1; two entries are
            // then added and the next file gets :logiczny3 and :fizyczny3.
            const int n = int(params.size());
            moves += Format(QStringLiteral(", MOVE :logiczny%d TO :fizyczny%d"), {n, n});
            params.append(
                {Format(QStringLiteral("logiczny%d"), {n}), row.Text(QStringLiteral("LogicalName"))});
            params.append({Format(QStringLiteral("fizyczny%d"), {n}), target});
        }

        Tell(AProgress, QStringLiteral("Odtwarzanie bazy z kopii..."));
        // Set before the statement rather than after it, since a RESTORE that fails midway may
        // already have overwritten the database.
        AState.Started = true;
        // REPLACE lets the backup overwrite a database it was not made from, and RECOVERY brings
        // the database online at the end, with no further backups to be applied.
        ASession.Execute(QStringLiteral("RESTORE DATABASE ") + quoted +
                             QStringLiteral(" FROM DISK = :plik WITH REPLACE, RECOVERY") + moves,
                         params);
    } catch (...) {
        // The database is reopened first and the exception then passed on unchanged, so
        // RunOnMaster reports the original cause. A failure to reopen is kept apart in AState.
        ReturnToMultiUser(ASession, ADatabase, AState);
        throw;
    }
    ReturnToMultiUser(ASession, ADatabase, AState);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void SetApplicationTitle(const QString& ATitle)
{
    QWriteLocker locker(&SharedLock());
    StoredApplicationTitle() = ATitle;
}

QString ApplicationTitle()
{
    QReadLocker locker(&SharedLock());
    return StoredApplicationTitle();
}

// Returns the opener that was in force, so a caller can put it back afterwards. An empty opener
// restores the program's own connection, which RunOnMaster uses when none is set.
TDbMasterOpener TDbMaintenance::SetMasterOpener(TDbMasterOpener AOpener)
{
    QWriteLocker locker(&SharedLock());
    TDbMasterOpener previous = std::move(Opener());
    Opener() = std::move(AOpener);
    return previous;
}

bool TDbMaintenance::IsLocalServer(const QString& AServer)
{
    const QString server = TrimText(AServer);
    const QString computer = ComputerName();
    // Only the bare computer name matches: on a computer PC1, "PC1\SQL" is not taken as local. An
    // unknown computer name matches nothing.
    return !server.isEmpty() && !computer.isEmpty() && SameTextAscii(server, computer);
}

// The common frame of the operations on master: it refuses a provider other than SQL Server and a
// blank server before connecting, then runs AWork on a new session that lives for this call only.
// A std::exception from opening or from the work becomes AError, prefixed with ACaption, and the
// result is false. Callbacks therefore report failure by throwing.
bool TDbMaintenance::RunOnMaster(const TDbConnectionParams& AParams, const QString& ACaption,
                                 const TDbMasterWork& AWork, QString& AError)
{
    AError.clear();
    if (!IsSqlServerOrCompact(AParams.Provider)) {
        AError = Format(QStringLiteral("%s: obsługiwane tylko dla bazy SQL Server (wybrano: %s)."),
                        {ACaption, AParams.Provider});
        return false;
    }
    if (TrimText(AParams.Server).isEmpty()) {
        AError = ACaption + QStringLiteral(": podaj serwer.");
        return false;
    }
    TDbMasterOpener opener;
    {
        QReadLocker locker(&SharedLock());
        // The opener is copied so that the lock is released before connecting. Holding it through
        // a long backup would block a thread that wants to set the title or the opener.
        opener = Opener();
    }
    TDbConnectionParams params = AParams;
    // Replaced in a copy of the parameters. The work needs a connection outside the target
    // database, which may not exist yet or may be about to be restored over.
    params.Database = MasterDatabase;
    try {
        std::unique_ptr<IDbMasterSession> session = opener ? opener(params) : OpenMasterConnection(params);
        AWork(*session);
        return true;
    } catch (const std::exception& e) {
        AError = ACaption + QStringLiteral(": ") + MessageOf(e);
        return false;
    }
}

// Makes a name usable inside statement text, where a parameter cannot stand for an identifier. A
// closing bracket is doubled so that it cannot end the name: "a]b" becomes "[a]]b]". The length is
// measured before doubling. It accepts more than ValidateDatabaseName does, so existing databases
// with spaces or accented letters can still be backed up and restored.
QString TDbMaintenance::QuoteSqlName(const QString& AName)
{
    bool control = false;
    for (const QChar c : AName)
        control = control || c.unicode() < 0x20;
    if (AName.isEmpty() || AName.size() > MaxDatabaseNameLength || control)
        throw EArgumentException(Format(QStringLiteral("nieprawidłowa nazwa bazy danych: %s"), {AName}));
    QString name = AName;
    name.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + name + QLatin1Char(']');
}

bool TDbMaintenance::DatabaseExistsOn(IDbMasterSession& ASession, const QString& AName)
{
    // The name travels as a parameter and is compared as a value, so it must be passed plain,
    // without the brackets of QuoteSqlName.
    return ASession
               .Query(QStringLiteral("SELECT COUNT(*) FROM sys.databases WHERE name = :baza"),
                      {{QStringLiteral("baza"), AName}})
               .First()
               .Value(0)
               .toLongLong() > 0;
}

bool TDbMaintenance::DatabaseExists(const TDbConnectionParams& AParams, const QString& AName, bool& AExists,
                                    QString& AError)
{
    AExists = false;
    return RunOnMaster(
        AParams, QStringLiteral("Sprawdzenie bazy danych"),
        [&](IDbMasterSession& ASession) { AExists = DatabaseExistsOn(ASession, AName); }, AError);
}

// The rules for a database about to be created, with the first broken one reported. The test for
// an empty name has to stay ahead of the one that reads the first character. System names come
// last, once the name is known to be well formed.
bool TDbMaintenance::ValidateDatabaseName(const QString& AName, QString& AError)
{
    AError.clear();
    if (AName.isEmpty())
        AError = QStringLiteral("Podaj nazwę bazy danych.");
    else if (AName.size() > MaxDatabaseNameLength)
        AError = Format(QStringLiteral("Nazwa bazy może mieć najwyżej %d znaków."), {MaxDatabaseNameLength});
    else if (!IsAsciiLetter(AName.at(0)))
        AError = QStringLiteral("Nazwa bazy musi zaczynać się literą (A-Z).");
    else if (!std::all_of(AName.begin(), AName.end(), IsNameChar))
        AError = QStringLiteral(
            "Nazwa bazy może zawierać tylko litery A-Z (bez polskich znaków), cyfry i znak _.");
    else {
        for (const char* system : {"master", "model", "msdb", "tempdb"})
            if (SameTextAscii(AName, QLatin1String(system)))
                AError =
                    Format(QStringLiteral("%s to baza systemowa SQL Server - podaj inną nazwę."), {AName});
    }
    return AError.isEmpty();
}

bool TDbMaintenance::CreateDatabase(const TDbConnectionParams& AParams, const QString& AName, QString& AError)
{
    if (!ValidateDatabaseName(AName, AError))
        return false;
    bool existed = false;
    const bool ok = RunOnMaster(
        AParams, QStringLiteral("Tworzenie bazy danych"),
        [&](IDbMasterSession& ASession) {
            // An existing database is not thrown as an error: the flag carries it out of the
            // callback, and the message is then built without the caption that RunOnMaster puts
            // before its failures.
            existed = DatabaseExistsOn(ASession, AName);
            if (!existed)
                ASession.Execute(QStringLiteral("CREATE DATABASE ") + QuoteSqlName(AName) +
                                 QStringLiteral(" COLLATE Polish_CI_AS"));
        },
        AError);
    if (ok && existed) {
        AError = Format(QStringLiteral("Baza %s już istnieje na serwerze %s."), {AName, AParams.Server});
        return false;
    }
    return ok;
}

// Accents are removed before filtering, because a letter outside A-Z would otherwise be dropped.
// Spaces and punctuation vanish without a replacement: "Baza 2" gives "Baza2".
QString TDbMaintenance::DatabaseNameFromText(const QString& AText)
{
    QString name;
    for (const QChar c : TdmDatabase::RemovePolishAccents(AText))
        if (IsNameChar(c))
            name += c;
    return FinishSuggestedName(name);
}

QString TDbMaintenance::DefaultDatabaseName(const QString& AExeFileName)
{
    // The application title is considered only when the caller names no program file; a blank
    // title falls through to the running program's own file name.
    if (AExeFileName.isEmpty()) {
        const QString title = TrimText(ApplicationTitle());
        if (!title.isEmpty())
            return DatabaseNameFromText(title);
    }
    QString name =
        NameWithoutFolderAndExtension(AExeFileName.isEmpty() ? ApplicationExeFileName() : AExeFileName);
    // Unlike in DatabaseNameFromText, a foreign character is replaced and not dropped: "moj-sklep
    // 2.exe" gives "moj_sklep_2".
    for (QChar& c : name)
        if (!IsNameChar(c))
            c = QLatin1Char('_');
    return FinishSuggestedName(name);
}

TDbServerInfo TDbMaintenance::ReadServerInfoOn(IDbMasterSession& ASession)
{
    TDbServerInfo info;
    // SERVERPROPERTY returns a variant type, hence the casts. The columns have no names and are
    // read by position, so their order must match the reads below.
    const TDbRows rows = ASession.Query(QStringLiteral(
        "SELECT CAST(SERVERPROPERTY('ComputerNamePhysicalNetBIOS') AS NVARCHAR(128)), "
        "CAST(SERVERPROPERTY('EngineEdition') AS INT), CAST(SERVERPROPERTY('Edition') AS NVARCHAR(128)), "
        "CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(128))"));
    if (!rows.IsEmpty()) {
        const TDbRow& row = rows.First();
        info.ComputerName = row.Value(0).toString();
        info.EngineEdition = row.Value(1).toInt();
        info.Edition = row.Value(2).toString();
        info.ProductVersion = row.Value(3).toString();
    }
    // The account is optional. It is read in its own try block, so a refusal here does not lose
    // the values already collected, while a failure of the first query does reach the caller.
    try {
        const TDbRows service =
            ASession.Query(QStringLiteral("SELECT TOP 1 service_account FROM sys.dm_server_services WHERE "
                                          "servicename LIKE 'SQL Server (%'"));
        if (!service.IsEmpty())
            info.ServiceAccount = service.First().Value(0).toString();
    } catch (const std::exception&) {
        // Reading the services needs VIEW SERVER STATE; without it the account stays unknown.
    }
    return info;
}

bool TDbMaintenance::ReadServerInfo(const TDbConnectionParams& AParams, TDbServerInfo& AInfo, QString& AError)
{
    AInfo = TDbServerInfo();
    // Filled separately and copied only on success, so after a failure AInfo holds defaults and
    // not half-read values.
    TDbServerInfo info;
    const bool ok = RunOnMaster(
        AParams, QStringLiteral("Odczyt danych serwera"),
        [&](IDbMasterSession& ASession) { info = ReadServerInfoOn(ASession); }, AError);
    if (ok)
        AInfo = info;
    return ok;
}

bool TDbMaintenance::SupportsCompression(const TDbServerInfo& AInfo)
{
    const QStringList parts = AInfo.ProductVersion.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    bool majorOk = false;
    bool minorOk = false;
    const int major = parts.at(0).toInt(&majorOk);
    const int minor = parts.at(1).toInt(&minorOk);
    // Major and minor are joined into one number: "10.50" gives 10 * 100 + 50 = 1050 and passes,
    // "10.0" gives 1000 and does not. Text that is not a number also means no compression.
    if (!majorOk || !minorOk || major * 100 + minor < 1050)
        return false;
    if (AInfo.EngineEdition == 3)
        return true;
    return AInfo.EngineEdition == 2 && !AInfo.Edition.contains(QStringLiteral("Web"), Qt::CaseInsensitive);
}

QString TDbMaintenance::ReadDefaultBackupDirectory(IDbMasterSession& ASession)
{
    const TDbRows rows = ASession.Query(
        QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS NVARCHAR(4000))"));
    const QString folder = rows.IsEmpty() ? QString() : rows.First().Value(0).toString();
    if (!folder.isEmpty())
        return folder;
    // The property comes back empty from a server that does not know it. The folder of master's
    // first data file then serves as the default, and an empty result means that neither was
    // found.
    const TDbRows master = ASession.Query(
        QStringLiteral("SELECT physical_name FROM sys.master_files WHERE database_id = 1 AND file_id = 1"));
    return master.IsEmpty() ? QString() : ServerFolderOf(master.First().Value(0).toString());
}

bool TDbMaintenance::DefaultBackupDirectory(const TDbConnectionParams& AParams, QString& AFolder,
                                            QString& AError)
{
    AFolder.clear();
    QString folder;
    const bool ok = RunOnMaster(
        AParams, QStringLiteral("Odczyt katalogu kopii"),
        [&](IDbMasterSession& ASession) { folder = ReadDefaultBackupDirectory(ASession); }, AError);
    if (ok)
        AFolder = folder;
    return ok;
}

QString TDbMaintenance::BackupFileName(const QString& AFolder, const QString& ADatabase,
                                       const QDateTime& AWhen, const QString& ASuffix)
{
    QString folder = AFolder;
    // A bare file name is written by the server into its default backup folder.
    if (!folder.isEmpty() && !IsPathDelimiter(folder.back()))
        folder += ServerPathDelimiter(folder);
    QString name = folder + ADatabase + QLatin1Char('_') +
                   QLocale::c().toString(AWhen, QStringLiteral("yyyyMMdd_HHmmss"));
    // Folder "/kopie", database "sklep" and suffix "x" give "/kopie/sklep_<date>_<time>_x.bak".
    // The C locale keeps the date digits independent of the user's settings.
    if (!ASuffix.isEmpty())
        name += QLatin1Char('_') + ASuffix;
    return name + BackupExtension;
}

void TDbMaintenance::BackupOn(IDbMasterSession& ASession, const QString& ADatabase, const QString& AFileName,
                              bool ACompress)
{
    if (!DatabaseExistsOn(ASession, ADatabase))
        throw EArgumentException(Format(QStringLiteral("baza %s nie istnieje na serwerze"), {ADatabase}));
    // The server is asked about its edition only when compression is wanted. An unsupported
    // request is dropped silently, since the option would make the whole backup fail there.
    const QString compression = ACompress && SupportsCompression(ReadServerInfoOn(ASession))
                                    ? QStringLiteral(", COMPRESSION")
                                    : QString();
    // COPY_ONLY keeps this backup out of the server's regular sequence, so later differential
    // backups do not depend on it. INIT overwrites the backup sets already in the file. The text
    // given as NAME is what GetBackupHistory later returns as the description.
    ASession.Execute(
        QStringLiteral("BACKUP DATABASE ") + QuoteSqlName(ADatabase) +
            QStringLiteral(" TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM") + compression +
            QStringLiteral(", NAME = :opis"),
        {{QStringLiteral("plik"), AFileName},
         {QStringLiteral("opis"), Format(QStringLiteral("%s - kopia pełna (Varno Software)"), {ADatabase})}});
    // Reads the finished file back and checks it against the checksums written above; a damaged
    // copy throws, so the caller sees a failed backup.
    ASession.Execute(QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik WITH CHECKSUM"),
                     {{QStringLiteral("plik"), AFileName}});
}

bool TDbMaintenance::Backup(const TDbConnectionParams& AParams, const QString& AFileName, QString& AError,
                            bool ACompress)
{
    AError.clear();
    if (TrimText(AParams.Database).isEmpty()) {
        AError = QStringLiteral("Kopia bazy danych: wybierz bazę.");
        return false;
    }
    if (TrimText(AFileName).isEmpty()) {
        AError = QStringLiteral("Kopia bazy danych: podaj plik kopii.");
        return false;
    }
    return RunOnMaster(
        AParams, QStringLiteral("Kopia bazy danych"),
        [&](IDbMasterSession& ASession) { BackupOn(ASession, AParams.Database, AFileName, ACompress); },
        AError);
}

bool TDbMaintenance::GetBackupHistory(const TDbConnectionParams& AParams, TDbBackupInfoList& AList,
                                      QString& AError)
{
    AList.clear();
    return RunOnMaster(
        AParams, QStringLiteral("Odczyt historii kopii"),
        [&](IDbMasterSession& ASession) {
            // Type 'D' selects full database backups, newest first, with the set number deciding
            // between equal finish times. The join gives one row for each file, so a backup split
            // over several files appears several times within the 100 rows.
            const TDbRows rows = ASession.Query(
                QStringLiteral(
                    "SELECT TOP 100 bmf.physical_device_name, bs.database_name, bs.backup_finish_date, "
                    "bs.backup_size, bs.name FROM msdb.dbo.backupset bs JOIN msdb.dbo.backupmediafamily "
                    "bmf ON bmf.media_set_id = bs.media_set_id WHERE bs.database_name = :baza AND "
                    "bs.type = 'D' ORDER BY bs.backup_finish_date DESC, bs.backup_set_id DESC"),
                {{QStringLiteral("baza"), AParams.Database}});
            for (const TDbRow& row : rows) {
                TDbBackupInfo info;
                info.FileName = row.Text(QStringLiteral("physical_device_name"));
                info.DatabaseName = row.Text(QStringLiteral("database_name"));
                info.FinishedAt = row.DateTime(QStringLiteral("backup_finish_date"));
                // The size is read as a floating-point number and rounded to whole bytes.
                info.SizeBytes = std::llround(row.Double(QStringLiteral("backup_size")));
                info.Description = row.Text(QStringLiteral("name"));
                AList.append(info);
            }
        },
        AError);
}

bool TDbMaintenance::ListBackupFiles(const TDbConnectionParams& AParams, const QString& AFolder,
                                     QStringList& AFiles, QString& AError)
{
    AFiles.clear();
    AError.clear();
    if (TrimText(AFolder).isEmpty()) {
        AError = QStringLiteral("Lista kopii: podaj katalog.");
        return false;
    }
    return RunOnMaster(
        AParams, QStringLiteral("Lista kopii w katalogu"),
        [&](IDbMasterSession& ASession) {
            // One level, files included: name, depth and a file flag per row.
            for (const TDbRow& row :
                 ASession.Query(QStringLiteral("EXEC master.sys.xp_dirtree :katalog, 1, 1"),
                                {{QStringLiteral("katalog"), AFolder}})) {
                const QString name = row.Value(0).toString();
                // The flag keeps out a folder whose name happens to end in ".bak". The names are
                // added without their folder, which the caller has to put back before using one as
                // a path.
                if (row.Value(2).toInt() == 1 && IsBackupFileName(name))
                    AFiles << name;
            }
        },
        AError);
}

bool TDbMaintenance::DeleteBackupFile(const TDbConnectionParams& AParams, const QString& AFileName,
                                      QString& AError)
{
    AError.clear();
    // The extension is checked before connecting, so a path with another extension is never sent
    // to the server for deletion.
    if (!IsBackupFileName(AFileName)) {
        AError = Format(QStringLiteral("Usunięcie kopii: plik %s nie jest plikiem kopii (%s)."),
                        {AFileName, BackupExtension});
        return false;
    }
    return RunOnMaster(
        AParams, QStringLiteral("Usunięcie kopii"),
        [&](IDbMasterSession& ASession) {
            // The first argument 0 lets the server delete backup files only.
            ASession.Execute(QStringLiteral("EXEC master.dbo.xp_delete_file 0, :plik"),
                             {{QStringLiteral("plik"), AFileName}});
        },
        AError);
}

// Turns the outcome of RestoreOn into one message for the user. Success is reported only when the
// data were restored and the database was also opened to everyone again; otherwise the text
// depends on how far TRestoreState shows the work to have gone.
TDbRestoreResult TDbMaintenance::Restore(const TDbConnectionParams& AParams, const QString& AFileName,
                                         const QString& ASafetyFolder,
                                         const TDbMaintenanceProgress& AProgress)
{
    TDbRestoreResult result;
    const QString database = TrimText(AParams.Database);
    if (database.isEmpty()) {
        result.Message = QStringLiteral("Odtworzenie bazy danych: wybierz bazę.");
        return result;
    }
    if (TrimText(AFileName).isEmpty()) {
        result.Message = QStringLiteral("Odtworzenie bazy danych: wybierz plik kopii.");
        return result;
    }
    // Declared outside the callback and passed by reference, so what it recorded survives an
    // exception caught in RunOnMaster.
    TRestoreState state;
    QString error;
    result.Success = RunOnMaster(
        AParams, QStringLiteral("Odtworzenie bazy danych"),
        [&](IDbMasterSession& ASession) {
            RestoreOn(ASession, database, AFileName, ASafetyFolder, AProgress, state);
        },
        error);
    result.SafetyBackupFile = state.SafetyFile;

    if (result.Success && state.MultiUserError.isEmpty()) {
        result.Message =
            Format(QStringLiteral("Odtworzono bazę %s z kopii %s. Kopia bazy sprzed odtworzenia: %s."),
                   {database, AFileName, state.SafetyFile});
        return result;
    }
    if (result.Success) {
        // The data are restored, but nobody else can work until the database is opened again.
        result.Success = false;
        result.Message =
            Format(QStringLiteral("Odtworzono bazę %s z kopii %s, ale baza pozostała w trybie jednego "
                                  "użytkownika (%s) - przywróć tryb wielu użytkowników na serwerze. "
                                  "Kopia bazy sprzed odtworzenia: %s."),
                   {database, AFileName, state.MultiUserError, state.SafetyFile});
        return result;
    }
    if (state.Started)
        result.Message =
            Format(QStringLiteral("Odtworzenie nie powiodło się: %s. Bieżące dane zapisano w kopii %s - "
                                  "można ją odtworzyć."),
                   {error, state.SafetyFile});
    else
        result.Message =
            Format(QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: %s). %s"),
                   {state.Stage, error});
    // Added to either failure text, because the database can be left in single-user mode whether
    // or not the restore itself had begun.
    if (!state.MultiUserError.isEmpty())
        result.Message +=
            Format(QStringLiteral(" Baza pozostała w trybie jednego użytkownika (%s) - przywróć tryb "
                                  "wielu użytkowników na serwerze."),
                   {state.MultiUserError});
    return result;
}
