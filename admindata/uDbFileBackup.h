#pragma once
// Backups of the program's database as ZIP archives.
//
// A SQLite database is one file on this computer: it is backed up into a ZIP archive holding a
// consistent image of it, its ZIP backups in a folder are listed, and it is restored from a ZIP
// backup or from a plain copy of a database file, after a safety copy of the current state.
// A SQL Server on this computer writes its ".bak" files into a work folder, from where they are
// packed into ZIP archives in any folder the program reaches; a restore unpacks them there first.
// The rules that name and recognise backup files live here too; the automatic backup uses them.
//
// Every operation is a stateless class function: each one that needs a database opens its own
// connection and closes it before it returns, so they run on the backup windows' worker threads.
// Failures the user should read come back as Polish texts, never raised, except where a function
// says it raises (EDbFileBackupError, the input/output error).
//
// What a crash at any moment leaves (a power cut or a killed process):
// - A backup archive appears under its name only once it is complete and has passed its check:
//   it is built and checked in the private folder "<archive>.tmp" and renamed into place.
// - A restore replaces the database file in one rename. Before that the restored copy was
//   checked and the current database was copied into a checked safety archive; the companion
//   files of the current database (-wal, -shm, -journal) are moved aside first, so the journal
//   of one database is never applied to the other. A current database so damaged that the engine
//   cannot read it whole goes into the safety archive as its files lie (nobody has them open). Whenever the
//   process stops, the database file is the old one or the restored one, whole.
// - Only the program's own files are ever opened directly: whether a database is in use is read
//   from the system's tables of open files and locks, because opening and closing a descriptor
//   of a SQLite file in this process would silently drop the locks SQLite holds on it.
//
// Folders: local folders are absolute paths of this computer ("/home/firma/Kopie"). Folders on
// a SQL Server's own computer keep the server's form ("C:\Kopie", "\\serwer\kopie"). Folders the
// backups create are readable by their owner only (0700), archives too (0600); the work folder of
// a local SQL Server also admits the account the server runs under, and nobody else.

#include "uDbBackupArchive.h"

#include "foundation/uDbConnectionParams.h"
#include "foundation/uDbMaintenance.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

struct sqlite3;

// A connection of SQLite's own interface to one database file, closed with the object. Made by
// TDbFileBackup::OpenSqliteFile; used on the thread that made it.
class TSqliteFile
{
public:
    explicit TSqliteFile(sqlite3* AHandle) : FHandle(AHandle) {}
    ~TSqliteFile();
    TSqliteFile(const TSqliteFile&) = delete;
    TSqliteFile& operator=(const TSqliteFile&) = delete;
    sqlite3* Handle() const { return FHandle; }
    // Closes now; raises when SQLite cannot (a statement left open).
    void Close();

private:
    sqlite3* FHandle;
};

class TDbFileBackup
{
public:
    // ---- Provider and folder rules ----
    static bool IsSqlite(const QString& AProvider);
    // The database's name without folder and extension: "/dane/Orvela.db" -> "Orvela",
    // "Firma" -> "Firma".
    static QString BackupBaseName(const QString& ADatabase);
    // "Kopie" beside the database file.
    static QString DefaultDirectory(const QString& ADatabaseFile);
    // ADirectory trimmed, or DefaultDirectory when that is empty.
    static QString BackupDirectory(const QString& ADirectory, const QString& ADatabaseFile);
    // An absolute path of this computer.
    static bool IsLocalFullPath(const QString& APath);

    // ---- Names and history ----
    // <folder>/<base>_<yyyyMMdd>_<HHmmss>[_<suffix>].zip; nothing is created.
    static QString BackupFileName(const QString& ADirectory, const QString& ADatabase, const QDateTime& ATime,
                                  const QString& ASuffix = QString());
    // Whether the name part of AFileName is a backup of ADatabase, and when it was made (a null
    // time when not).
    static bool TryParseBackupFileName(const QString& AFileName, const QString& ADatabase, QDateTime& ATime);
    // The ZIP backups of ADatabase directly in the folder, newest first (equal times: the later
    // name first); empty for an empty text or a missing folder. Raises when the folder cannot be
    // read.
    static TDbBackupInfoList GetBackupHistory(const QString& ADirectory, const QString& ADatabase);
    static QDateTime NewestBackupTime(const QString& ADirectory, const QString& ADatabase);

    // ---- Files ----
    // True when the database file cannot be replaced now: it is missing, not writable (a
    // read-only file), held open by a process this user can see (this process included), or
    // locked by any process. Never opens the file.
    static bool IsFileLocked(const QString& AFileName);
    // The file begins with the 16 bytes "SQLite format 3\0". Not for a live database (see above).
    static bool IsSqliteFile(const QString& AFileName);
    // Raises EDbFileBackupError with the system's text when an existing file cannot be deleted.
    static void DeleteIfExists(const QString& AFileName);
    // A connection to an existing file (never created), busy time-out as the connection's
    // options say (5000 ms by default), the Polish collations and functions registered.
    // Raises EDbFileBackupError.
    static std::unique_ptr<TSqliteFile> OpenSqliteFile(const TDbConnectionParams& AParams,
                                                       const QString& AFileName);
    // One statement as it stands; raises EDbFileBackupError with SQLite's message.
    static void ExecSql(TSqliteFile& AConnection, const QString& ASql);
    // "PRAGMA quick_check": the problems joined by "; ", empty when the database passed.
    static QString QuickCheck(TSqliteFile& AConnection);
    // Writes the consistent image of the database behind AConnection into AImageFile (which must
    // not exist) with "VACUUM INTO", the target bound as a parameter.
    static void VacuumInto(TSqliteFile& AConnection, const QString& AImageFile);
    // Tries the entries of the archive until one is a SQLite database and writes it into
    // ATargetFile: entries named as the database file first (the last of them first), then the
    // others in archive order; its log and journal ("<entry>-wal", "<entry>-journal"), when the
    // archive holds them, go beside it. Only entries with a bare file name are taken, and only
    // one whose first bytes are the SQLite header is written out. False with AMessage when the
    // archive cannot be read or holds no such database; write errors (also an entry larger than
    // the free space) raise.
    static bool ExtractSqliteFromZip(const QString& AZipFile, const QString& ADatabaseFile,
                                     const QString& ATargetFile, QString& AMessage);

    // ---- SQLite operations ----
    // A checked ZIP backup of the database file into AZipFile; AMessage empty on success.
    static bool BackupSqlite(const TDbConnectionParams& AParams, const QString& AZipFile, QString& AMessage,
                             const TDbMaintenanceProgress& AProgress = {});
    // Restores the database file from a ZIP backup or a plain database file. ABackupDirectory
    // receives the safety copy (empty: the default folder). Every connection of this program to
    // the database must be closed before: the restore refuses a file in use. The copy is refused,
    // before the current database is touched, unless it passes the quick check and is a database
    // of this program with no schema module further than TDbMigrator::Global() registers.
    static TDbRestoreResult RestoreSqlite(const TDbConnectionParams& AParams, const QString& ABackupFile,
                                          const QString& ABackupDirectory,
                                          const TDbMaintenanceProgress& AProgress = {});

    // ---- SQL Server on this computer: ZIP backups ----
    // "Kopie" in the common data folder, and its work folder "Robocze"; nothing is created.
    static QString DefaultZipDirectory();
    static QString WorkDirectory();
    // ADirectory trimmed without a trailing delimiter (a root keeps it: "/" and "D:\"); empty
    // gives DefaultZipDirectory.
    static QString ZipDirectory(const QString& ADirectory);
    static QString ZipBackupFileName(const QString& ADirectory, const QString& ADatabase,
                                     const QDateTime& ATime, const QString& ASuffix = QString());
    // A folder of another computer: a UNC path ("\\serwer\kopie", "\\?\UNC\..."), or a local
    // path on a network file system (NFS, SMB and the like).
    static bool IsNetworkPath(const QString& APath);
    // The same folder; paths in the server's Windows form are compared ignoring case.
    static bool SameDirectory(const QString& A, const QString& B);

    // Gives the local account AAccount read, write and search rights on the folder and on what
    // is later made in it (an access control list); raises EDbFileBackupError when the system
    // refuses, also on a file system without access lists.
    static void GrantFolderAccess(const QString& AFolder, const QString& AAccount);
    // Creates the folder with its parents owner-only (0700) when missing; then, when
    // AServiceAccount is given, grants it access (a refusal is ignored: the server then reports
    // that it cannot write). Raises EDbFileBackupError "nie można założyć katalogu (%s)".
    static void PrepareFolder(const QString& AFolder, const QString& AServiceAccount);
    // The target folder (only created when on a network file system) and the work folder (for
    // the server's account); raises "<folder>: <reason>".
    static void PrepareFolders(const QString& ATargetDirectory, const QString& AServiceAccount);

    static bool CheckLocalServer(const TDbConnectionParams& AParams, const QString& ACaption,
                                 TDbServerInfo& AInfo, QString& AMessage);
    // Copies and compares the sizes; raises "kopia pliku ma inny rozmiar niż plik źródłowy".
    static void CopyFileChecked(const QString& ASource, const QString& ATarget);
    // Deletes a work file, through the server when this program may not (a file of its account).
    static void DeleteWorkFile(const TDbConnectionParams& AParams, const QString& AFileName);
    // Packs the ".bak" into a checked archive AZipFile (see the crash rules above); raises.
    static void ZipBackupFile(const QString& ABakFile, const QString& AZipFile);
    // Checks an archive's entry whole (see TDbBackupArchive::Verify); raises.
    static void VerifyZipEntry(const QString& AZipFile, const QString& AEntryName, qint64 AExpectedSize);
    // The first ".bak" entry, or the only entry, written into ATargetFile.
    static bool ExtractBakFromZip(const QString& AZipFile, const QString& ATargetFile, QString& AMessage);

    static bool BackupSqlServerZip(const TDbConnectionParams& AParams, const QString& AZipFile,
                                   QString& AMessage, const TDbMaintenanceProgress& AProgress = {});
    static TDbRestoreResult RestoreSqlServer(const TDbConnectionParams& AParams, const QString& ABackupFile,
                                             const QString& ABackupDirectory,
                                             const TDbMaintenanceProgress& AProgress = {});

    // ---- Tests ----
    // Called with the name of each step after which an interrupted backup or restore must leave
    // sound files ("obraz", "archiwum", "sprawdzone", "na_miejscu", "rozpakowane",
    // "kopia_bezpieczenstwa", "odsuniete", "podmienione", and "porzadki" while a work folder is
    // removed); tests stop the process there. Empty: none.
    using TStepObserver = std::function<void(const QString& AStep)>;
    static void SetStepObserver(TStepObserver AObserver);

    TDbFileBackup() = delete;
};
