#include "uDbFileBackup.h"

#include "uDbFileBackupSteps.h"

#include "foundation/uAppErrorText.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbPolish.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QString ZipExtension = QStringLiteral(".zip");
const QString SafetySuffix = QStringLiteral("przed_odtworzeniem");
const QString RestoringSuffix = QStringLiteral(".odtwarzana");
const QString PreviousSuffix = QStringLiteral(".poprzednia");
const QStringList CompanionSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm"),
                                    QStringLiteral("-journal")};
const QByteArray SqliteHeader("SQLite format 3\0", 16);

QByteArray Native(const QString& AFileName)
{
    return QFile::encodeName(AFileName);
}

// The size of the database a SQLite file's first 100 bytes declare: the page size (offset 16, two
// bytes big-endian, 1 meaning 65536) times the page count (offset 28, four bytes). -1 when they
// declare none to trust: a page size that is no power of two from 512 to 65536, no pages, or a
// count the last writer did not keep (the change counter at 24 differs from the number at 92
// that says for which change the count is valid). Every copy this program makes keeps it.
qint64 SqliteDeclaredSize(const QByteArray& AHeader)
{
    if (AHeader.size() < 100 || !AHeader.startsWith(SqliteHeader))
        return -1;
    const auto byteAt = [&AHeader](int AOffset) { return quint32(quint8(AHeader[AOffset])); };
    const auto fourAt = [&byteAt](int AOffset) {
        return byteAt(AOffset) << 24 | byteAt(AOffset + 1) << 16 | byteAt(AOffset + 2) << 8 |
               byteAt(AOffset + 3);
    };
    const quint32 field = byteAt(16) << 8 | byteAt(17);
    const qint64 pageSize = field == 1 ? 65536 : qint64(field);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return -1;
    const qint64 pages = fourAt(28);
    if (pages == 0 || fourAt(24) != fourAt(92))
        return -1;
    return pageSize * pages;
}

// "8 KB" beside "3,0 GB"; exact bytes when both would read the same.
QString SizesText(qint64 ASize, qint64 AOther, QString& AOtherText)
{
    QString text = DbBackupFiles::SizeText(ASize);
    AOtherText = DbBackupFiles::SizeText(AOther);
    if (text == AOtherText) {
        text = QString::number(ASize) + QStringLiteral(" B");
        AOtherText = QString::number(AOther) + QStringLiteral(" B");
    }
    return text;
}

qsizetype LastDelimiter(const QString& APath)
{
    return qMax(APath.lastIndexOf(QLatin1Char('/')), APath.lastIndexOf(QLatin1Char('\\')));
}

QString NamePart(const QString& APath)
{
    return APath.mid(LastDelimiter(APath) + 1);
}

// An entry name inside the archive: folders of the archive are fine (only the name part is
// matched), but no drive, no absolute path and no ".." that would point outside it.
bool IsInsideArchive(const QString& AName)
{
    if (AName.isEmpty() || AName.startsWith(QLatin1Char('/')) || AName.startsWith(QLatin1Char('\\')) ||
        AName.contains(QLatin1Char(':')))
        return false;
    QString name = AName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool Exists(const QString& AFileName)
{
    struct stat st;
    return ::lstat(Native(AFileName).constData(), &st) == 0;
}

// Deletes what is left of an interrupted or failed step; a failure leaves a file nobody reads.
void DeleteQuietly(const QString& AFileName)
{
    if (!AFileName.isEmpty())
        ::unlink(Native(AFileName).constData());
}

void DeleteCompanions(const QString& AFileName)
{
    for (const QString& suffix : CompanionSuffixes)
        TDbFileBackup::DeleteIfExists(AFileName + suffix);
}

QMutex& ObserverLock()
{
    static QMutex lock;
    return lock;
}

TDbFileBackup::TStepObserver& Observer()
{
    static TDbFileBackup::TStepObserver observer;
    return observer;
}

// SQLite's failure as a clause for the user; SQLite's own words go to the log, and follow the
// clause only when there is no sentence for the failure.
QString SqliteReason(int ACode, const QString& ARaw, const QString& AFileName)
{
    LogWarning(QStringLiteral("Kopia bazy danych: ") + AFileName + QStringLiteral(": ") + ARaw);
    QString sentence = SQLiteErrorText(ACode);
    if (sentence.isEmpty())
        return QStringLiteral("baza danych SQLite zgłosiła błąd (") + ARaw +
               QStringLiteral("). Jeśli błąd się powtórzy, przekaż ten komunikat administratorowi.");
    sentence[0] = sentence[0].toLower();
    return sentence;
}

QString HandleFileName(sqlite3* AHandle)
{
    const char* name = sqlite3_db_filename(AHandle, "main");
    return name ? QString::fromUtf8(name) : QString();
}

[[noreturn]] void RaiseSqlite(sqlite3* AHandle)
{
    throw EDbFileBackupError(SqliteReason(sqlite3_extended_errcode(AHandle),
                                          QString::fromUtf8(sqlite3_errmsg(AHandle)),
                                          HandleFileName(AHandle)));
}

class TStatement
{
public:
    TStatement(sqlite3* AHandle, const char* ASql) : FHandle(AHandle)
    {
        if (sqlite3_prepare_v2(AHandle, ASql, -1, &FStatement, nullptr) != SQLITE_OK)
            RaiseSqlite(AHandle);
    }
    ~TStatement() { sqlite3_finalize(FStatement); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* Get() const { return FStatement; }
    // True for a row, false at the end.
    bool Step()
    {
        const int rc = sqlite3_step(FStatement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            RaiseSqlite(FHandle);
        return false;
    }

private:
    sqlite3* FHandle;
    sqlite3_stmt* FStatement = nullptr;
};

int BusyTimeout(const TDbConnectionParams& AParams)
{
    const QStringList lines = SplitLines(TdmDatabase::BuildSpecificOptions(AParams));
    QString text = OptionLineValue(lines, QStringLiteral("SQLite.BusyTimeout"));
    if (text.isNull())
        text = OptionLineValue(lines, QStringLiteral("BusyTimeout"));
    bool ok = false;
    const int timeout = text.toInt(&ok);
    return ok && timeout >= 0 ? timeout : 5000;
}

// Identity of a file on its device.
struct TFileId
{
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileId&) const = default;
};

bool FileIdOf(const QString& AFileName, TFileId& AId)
{
    struct stat st;
    if (::stat(Native(AFileName).constData(), &st) != 0)
        return false;
    AId = {st.st_dev, st.st_ino};
    return true;
}

bool IsNumber(const char* AText)
{
    if (!*AText)
        return false;
    for (; *AText; ++AText)
        if (*AText < '0' || *AText > '9')
            return false;
    return true;
}

// Whether a process whose descriptors this user may see holds the file open: its descriptors are
// links in /proc/<pid>/fd, followed by stat without opening anything.
bool OpenInAnyProcess(const TFileId& AId)
{
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return false;
    bool found = false;
    while (!found) {
        const dirent* process = ::readdir(processes);
        if (!process)
            break;
        if (!IsNumber(process->d_name))
            continue;
        const QByteArray folder = QByteArray("/proc/") + process->d_name + "/fd";
        DIR* descriptors = ::opendir(folder.constData());
        if (!descriptors)
            continue;
        while (const dirent* descriptor = ::readdir(descriptors)) {
            if (!IsNumber(descriptor->d_name))
                continue;
            struct stat st;
            if (::stat((folder + '/' + descriptor->d_name).constData(), &st) == 0 &&
                TFileId{st.st_dev, st.st_ino} == AId) {
                found = true;
                break;
            }
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found;
}

// Whether any process, also one of another user, holds a lock on one of the files (the kernel's
// table of locks, /proc/locks: "1: POSIX  ADVISORY  READ 1234 08:02:131074 128 128").
bool LockedByAnyProcess(const QList<TFileId>& AIds)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        for (const QByteArray& field : line.simplified().split(' ')) {
            const QList<QByteArray> parts = field.split(':');
            if (parts.size() != 3 || parts.at(2).isEmpty())
                continue;
            bool ok1 = false, ok2 = false, ok3 = false;
            const uint majorNumber = parts.at(0).toUInt(&ok1, 16);
            const uint minorNumber = parts.at(1).toUInt(&ok2, 16);
            const qulonglong inode = parts.at(2).toULongLong(&ok3, 10);
            if (!ok1 || !ok2 || !ok3)
                continue;
            for (const TFileId& id : AIds)
                if (id.Inode == inode && major(id.Device) == majorNumber && minor(id.Device) == minorNumber)
                    return true;
        }
    }
    return false;
}

// Why this program cannot work on the database behind AConnection, empty when it can: it must
// be a database of this program (its table of applied schema steps names a module the program
// registers), and no module in it may be further than this program knows (the program would
// refuse to start on it).
QString ProgramDatabaseProblem(TSqliteFile& AConnection)
{
    const QString notOurs = QStringLiteral(
        "Plik z kopii nie jest bazą danych tego programu - odtworzenie przerwane, bieżąca baza nie "
        "została zmieniona. Wskaż kopię bazy utworzoną przez program.");
    const TDbMigrator& migrator = TDbMigrator::Global();
    bool known = false;
    try {
        TStatement table(AConnection.Handle(),
                         "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = 'wersja_bazy'");
        if (!table.Step())
            return notOurs;
        TStatement versions(AConnection.Handle(),
                            "SELECT modul, MAX(wersja) FROM wersja_bazy GROUP BY modul");
        while (versions.Step()) {
            const QString module =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(versions.Get(), 0)));
            const qint64 version = sqlite3_column_int64(versions.Get(), 1);
            if (!migrator.HasModule(module))
                continue;
            known = true;
            const int highest = migrator.HighestVersion(module);
            if (version > highest)
                return Format(
                    QStringLiteral("Kopia pochodzi z nowszej wersji programu: moduł %s ma w kopii wersję "
                                   "%s, a ten program zna najwyżej wersję %d. Zainstaluj nowszą "
                                   "wersję programu i odtwórz kopię ponownie - bieżąca baza nie "
                                   "została zmieniona."),
                    {TrimText(module), QString::number(version), highest});
        }
    } catch (const EDbFileBackupError&) {
        // A table of that name the program cannot read is not the program's.
        return notOurs;
    }
    return known ? QString() : notOurs;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the SQL Server part (uDbFileBackupSteps.h)

void DbBackupSteps::Step(const QString& AStep)
{
    TDbFileBackup::TStepObserver observer;
    {
        QMutexLocker locker(&ObserverLock());
        observer = Observer();
    }
    if (observer)
        observer(AStep);
}

void DbBackupSteps::Tell(const TDbMaintenanceProgress& AProgress, const QString& AText)
{
    if (AProgress)
        AProgress(AText);
}

void DbBackupSteps::PackChecked(const QList<TDbBackupArchive::TEntry>& AEntries, const QString& AZipFile,
                                const QString& AWorkFolder, const TDbMaintenanceProgress& AProgress)
{
    // Built and checked in the private work folder: the archive takes its name only whole and sound.
    const QString inner = QDir(AWorkFolder).filePath(NamePart(AZipFile));
    const QString packing = QStringLiteral("Pakowanie kopii do pliku ZIP...");
    Tell(AProgress, packing);
    TDbArchiveProgress percent;
    if (AProgress)
        percent = [&AProgress, &packing](int APercent) {
            AProgress(packing + QLatin1Char(' ') + QString::number(APercent) + QLatin1Char('%'));
        };
    TDbBackupArchive::Create(inner, AEntries, percent);
    Step(QStringLiteral("archiwum"));
    Tell(AProgress, QStringLiteral("Sprawdzanie archiwum kopii..."));
    for (const TDbBackupArchive::TEntry& entry : AEntries) {
        struct stat st;
        if (::stat(Native(entry.SourceFile).constData(), &st) != 0)
            DbBackupFiles::RaiseFileError(entry.SourceFile);
        TDbFileBackup::VerifyZipEntry(inner, entry.Name, qint64(st.st_size));
    }
    Step(QStringLiteral("sprawdzone"));
    DbBackupFiles::ReplaceFile(inner, AZipFile);
    Step(QStringLiteral("na_miejscu"));
}

std::unique_ptr<TDbBackupArchive> DbBackupSteps::OpenBackupArchive(const QString& AZipFile, QString& AMessage)
{
    AMessage.clear();
    try {
        return std::make_unique<TDbBackupArchive>(AZipFile);
    } catch (const EAppException& e) {
        AMessage = QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ") + e.Message();
        return nullptr;
    }
}

void DbBackupSteps::MakeFolder(const QString& AFolder)
{
    if (!CreateOwnerOnlyFolder(AFolder)) {
        const int error = errno;
        LogWarning(QStringLiteral("Kopia bazy danych: ") + AFolder + QStringLiteral(": ") +
                   DbBackupFiles::SystemErrorText());
        throw EDbFileBackupError(QStringLiteral("nie można założyć katalogu - ") +
                                 FileErrorText(error, AFolder));
    }
}

// ---------------------------------------------------------------------------------------------

TSqliteFile::~TSqliteFile()
{
    if (FHandle)
        sqlite3_close_v2(FHandle);
}

void TSqliteFile::Close()
{
    sqlite3* handle = FHandle;
    FHandle = nullptr;
    if (handle && sqlite3_close(handle) != SQLITE_OK) {
        const QString message =
            SqliteReason(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)),
                         HandleFileName(handle));
        sqlite3_close_v2(handle);
        throw EDbFileBackupError(message);
    }
}

void TDbFileBackup::SetStepObserver(TStepObserver AObserver)
{
    QMutexLocker locker(&ObserverLock());
    Observer() = std::move(AObserver);
}

bool TDbFileBackup::IsSqlite(const QString& AProvider)
{
    return SameTextAscii(AProvider, QStringLiteral("SQLite"));
}

QString TDbFileBackup::BackupBaseName(const QString& ADatabase)
{
    const QString name = NamePart(ADatabase);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

QString TDbFileBackup::DefaultDirectory(const QString& ADatabaseFile)
{
    return QDir(QFileInfo(ADatabaseFile).absolutePath()).filePath(QStringLiteral("Kopie"));
}

QString TDbFileBackup::BackupDirectory(const QString& ADirectory, const QString& ADatabaseFile)
{
    const QString directory = TrimText(ADirectory);
    return directory.isEmpty() ? DefaultDirectory(ADatabaseFile) : directory;
}

bool TDbFileBackup::IsLocalFullPath(const QString& APath)
{
    return APath.startsWith(QLatin1Char('/'));
}

QString TDbFileBackup::BackupFileName(const QString& ADirectory, const QString& ADatabase,
                                      const QDateTime& ATime, const QString& ASuffix)
{
    QString name = BackupBaseName(ADatabase) + QLatin1Char('_') +
                   QLocale::c().toString(ATime, QStringLiteral("yyyyMMdd_HHmmss"));
    if (!ASuffix.isEmpty())
        name += QLatin1Char('_') + ASuffix;
    name += ZipExtension;
    if (ADirectory.isEmpty())
        return name;
    const QChar last = ADirectory.back();
    return last == QLatin1Char('/') || last == QLatin1Char('\\') ? ADirectory + name
                                                                 : ADirectory + QLatin1Char('/') + name;
}

bool TDbFileBackup::TryParseBackupFileName(const QString& AFileName, const QString& ADatabase,
                                           QDateTime& ATime)
{
    ATime = QDateTime();
    const QString base = BackupBaseName(ADatabase);
    if (base.isEmpty())
        return false;
    // [0-9] rather than \d: the Unicode rules of the engine would take other scripts' digits too.
    const QRegularExpression pattern(
        QLatin1Char('^') + QRegularExpression::escape(base) +
            QStringLiteral(
                "_([0-9]{4})([0-9]{2})([0-9]{2})_([0-9]{2})([0-9]{2})([0-9]{2})(_[A-Za-z0-9_]+)?") +
            QRegularExpression::escape(ZipExtension) + QLatin1Char('$'),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(NamePart(AFileName));
    if (!match.hasMatch())
        return false;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return false;
    ATime = QDateTime(date, time);
    return true;
}

TDbBackupInfoList TDbFileBackup::GetBackupHistory(const QString& ADirectory, const QString& ADatabase)
{
    TDbBackupInfoList list;
    const QString folder = TrimText(ADirectory);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return list;
    DIR* dir = ::opendir(Native(folder).constData());
    if (!dir)
        DbBackupFiles::RaiseFileError(folder);
    const QDir base(folder);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        QDateTime time;
        if (!name.endsWith(ZipExtension, Qt::CaseInsensitive) ||
            !TryParseBackupFileName(name, ADatabase, time))
            continue;
        const QString path = base.filePath(name);
        struct stat st;
        if (::stat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        TDbBackupInfo info;
        info.FileName = path;
        info.DatabaseName = BackupBaseName(ADatabase);
        info.FinishedAt = time;
        info.SizeBytes = qint64(st.st_size);
        list.append(info);
    }
    ::closedir(dir);
    std::sort(list.begin(), list.end(), [](const TDbBackupInfo& A, const TDbBackupInfo& B) {
        if (A.FinishedAt != B.FinishedAt)
            return A.FinishedAt > B.FinishedAt;
        return NamePart(A.FileName).compare(NamePart(B.FileName), Qt::CaseInsensitive) > 0;
    });
    return list;
}

QDateTime TDbFileBackup::NewestBackupTime(const QString& ADirectory, const QString& ADatabase)
{
    const TDbBackupInfoList list = GetBackupHistory(ADirectory, ADatabase);
    return list.isEmpty() ? QDateTime() : list.first().FinishedAt;
}

bool TDbFileBackup::IsFileLocked(const QString& AFileName)
{
    struct stat st;
    if (::stat(Native(AFileName).constData(), &st) != 0 ||
        ::access(Native(AFileName).constData(), R_OK | W_OK) != 0)
        return true;
    // A file without any write permission is read-only also for an account the system lets write.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    const TFileId id{st.st_dev, st.st_ino};
    QList<TFileId> ids{id};
    // A connection in WAL mode locks the shared-memory file rather than the database.
    TFileId shm;
    if (FileIdOf(AFileName + QStringLiteral("-shm"), shm))
        ids << shm;
    return OpenInAnyProcess(id) || LockedByAnyProcess(ids);
}

bool TDbFileBackup::IsSqliteFile(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(SqliteHeader.size()) == SqliteHeader;
}

void TDbFileBackup::DeleteIfExists(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return;
    if (::unlink(Native(AFileName).constData()) != 0 && errno != ENOENT)
        DbBackupFiles::RaiseFileError(AFileName);
}

std::unique_ptr<TSqliteFile> TDbFileBackup::OpenSqliteFile(const TDbConnectionParams& AParams,
                                                           const QString& AFileName)
{
    sqlite3* handle = nullptr;
    // Read-write without the right to create: a missing file is an error, never a new database.
    const int rc = sqlite3_open_v2(AFileName.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    auto connection = std::make_unique<TSqliteFile>(handle);
    if (rc != SQLITE_OK) {
        const QString message =
            handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw EDbFileBackupError(
            SqliteReason(handle ? sqlite3_extended_errcode(handle) : rc, message, AFileName));
    }
    sqlite3_busy_timeout(handle, BusyTimeout(AParams));
    try {
        RegisterPolishCollations(handle);
        RegisterPolishFunctions(handle);
    } catch (const EAppException& e) {
        throw EDbFileBackupError(e.Message());
    }
    return connection;
}

void TDbFileBackup::ExecSql(TSqliteFile& AConnection, const QString& ASql)
{
    char* error = nullptr;
    if (sqlite3_exec(AConnection.Handle(), ASql.toUtf8().constData(), nullptr, nullptr, &error) !=
        SQLITE_OK) {
        const QString message =
            error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(AConnection.Handle()));
        sqlite3_free(error);
        throw EDbFileBackupError(SqliteReason(sqlite3_extended_errcode(AConnection.Handle()), message,
                                              HandleFileName(AConnection.Handle())));
    }
}

QString TDbFileBackup::QuickCheck(TSqliteFile& AConnection)
{
    QStringList problems;
    TStatement check(AConnection.Handle(), "PRAGMA quick_check");
    while (check.Step()) {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.Get(), 0)));
        if (!SameTextAscii(text, QStringLiteral("ok")))
            problems << text;
    }
    return problems.join(QStringLiteral("; "));
}

void TDbFileBackup::VacuumInto(TSqliteFile& AConnection, const QString& AImageFile)
{
    TStatement vacuum(AConnection.Handle(), "VACUUM INTO ?1");
    const QByteArray target = AImageFile.toUtf8();
    if (sqlite3_bind_text(vacuum.Get(), 1, target.constData(), int(target.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        RaiseSqlite(AConnection.Handle());
    vacuum.Step();
}

bool TDbFileBackup::ExtractSqliteFromZip(const QString& AZipFile, const QString& ADatabaseFile,
                                         const QString& ATargetFile, QString& AMessage)
{
    const std::unique_ptr<TDbBackupArchive> archive = DbBackupSteps::OpenBackupArchive(AZipFile, AMessage);
    if (!archive)
        return false;
    // Entries named as the database file come first, the last of them first; an entry in a
    // folder of the archive counts by its name part. An entry whose path leaves the archive
    // ("../../x.db", "/tmp/x.db") is never taken: that is the mark of a crafted archive.
    const QString databaseName = NamePart(ADatabaseFile);
    QList<int> candidates;
    QStringList withPath;
    for (int i = 0; i < archive->Count(); ++i) {
        const QString name = archive->Name(i);
        if (name.endsWith(QLatin1Char('/')))
            continue;
        if (!IsInsideArchive(name))
            withPath << name;
        else if (NamePart(name).compare(databaseName, Qt::CaseInsensitive) == 0)
            candidates.prepend(i);
        else
            candidates.append(i);
    }
    for (const int index : candidates) {
        // The header decides before anything is written: another file is never unpacked.
        if (!archive->StartsWith(index, SqliteHeader))
            continue;
        // A database file is exactly as large as its header says. An entry of another size is
        // damaged or made to fill the disk (a few megabytes packing gigabytes): refused before a
        // byte is written. Extract then writes no more than that size, whatever the data hold.
        const qint64 declared = SqliteDeclaredSize(archive->Head(index, 100));
        const qint64 size = archive->Size(index);
        if (declared != size) {
            LogWarningFmt(QStringLiteral("Archiwum kopii %s: plik %s ma %d bajtów, jego nagłówek podaje %d."),
                          {AZipFile, archive->Name(index), size, declared});
            QString declaredText;
            const QString sizeText = SizesText(size, declared, declaredText);
            AMessage =
                declared < 0
                    ? Format(QStringLiteral(
                                 "Baza z kopii jest uszkodzona - odtworzenie przerwane: nagłówek pliku "
                                 "bazy %s w archiwum nie podaje rozmiaru bazy. Wybierz inną kopię - "
                                 "bieżąca baza nie została zmieniona."),
                             {archive->Name(index)})
                    : Format(
                          QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: plik bazy %s "
                                         "w archiwum ma %s, a jego nagłówek podaje %s. Wybierz inną kopię - "
                                         "bieżąca baza nie została zmieniona."),
                          {archive->Name(index), sizeText, declaredText});
            return false;
        }
        archive->Extract(index, ATargetFile);
        if (!IsSqliteFile(ATargetFile)) {
            DeleteIfExists(ATargetFile);
            continue;
        }
        // A copy of a database's files as they lay keeps its log and journal beside it: they
        // belong to it, and the first connection to it applies them.
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
            const int companion = archive->IndexOf(archive->Name(index) + suffix);
            if (companion >= 0)
                archive->Extract(companion, ATargetFile + suffix);
        }
        return true;
    }
    for (const QString& name : std::as_const(withPath))
        if (archive->StartsWith(archive->IndexOf(name), SqliteHeader)) {
            AMessage =
                Format(QStringLiteral("Plik bazy w archiwum kopii ma w nazwie ścieżkę wychodzącą poza "
                                      "archiwum (%s). Odtworzenie przerwane - bieżąca baza nie została "
                                      "zmieniona."),
                       {name});
            return false;
        }
    AMessage = QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.");
    return false;
}

void DbBackupSteps::MakeSqliteCopy(const TDbConnectionParams& AParams, const QString& ADatabaseFile,
                                   const QString& AZipFile, const TDbMaintenanceProgress& AProgress,
                                   bool ACheckpoint)
{
    if (!TDbFileBackup::IsLocalFullPath(AZipFile))
        throw EDbFileBackupError(
            Format(QStringLiteral(
                       "podaj pełną ścieżkę katalogu kopii na tym komputerze (np. /home/firma/Kopie): %s"),
                   {AZipFile}));
    MakeFolder(QFileInfo(AZipFile).absolutePath());
    const TDbWorkFolder work(AZipFile + QLatin1String(TDbWorkFolder::Suffix));
    const QString image = work.FilePath(NamePart(ADatabaseFile));
    Tell(AProgress, QStringLiteral("Tworzenie spójnego obrazu bazy danych..."));
    {
        // The engine writes a consistent, compacted image of every committed change, also of
        // those still in a write-ahead log, while other connections may go on working.
        const std::unique_ptr<TSqliteFile> connection = TDbFileBackup::OpenSqliteFile(AParams, ADatabaseFile);
        TDbFileBackup::VacuumInto(*connection, image);
        // Before a restore: whatever a log beside the file holds goes into the file itself, so
        // that moving the companions aside loses nothing.
        if (ACheckpoint)
            TDbFileBackup::ExecSql(*connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        connection->Close();
    }
    Step(QStringLiteral("obraz"));
    if (!TDbFileBackup::IsSqliteFile(image))
        throw EDbFileBackupError(QStringLiteral("obraz bazy nie jest plikiem bazy SQLite"));
    PackChecked({{image, NamePart(ADatabaseFile)}}, AZipFile, work.Path(), AProgress);
}

void DbBackupSteps::MakeRawCopy(const QString& ADatabaseFile, const QString& AZipFile,
                                const TDbMaintenanceProgress& AProgress)
{
    MakeFolder(QFileInfo(AZipFile).absolutePath());
    const TDbWorkFolder work(AZipFile + QLatin1String(TDbWorkFolder::Suffix));
    QList<TDbBackupArchive::TEntry> entries{{ADatabaseFile, NamePart(ADatabaseFile)}};
    // The shared-memory index is rebuilt from the log; the log and the journal hold data.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")})
        if (Exists(ADatabaseFile + suffix))
            entries.append({ADatabaseFile + suffix, NamePart(ADatabaseFile) + suffix});
    PackChecked(entries, AZipFile, work.Path(), AProgress);
}

bool TDbFileBackup::BackupSqlite(const TDbConnectionParams& AParams, const QString& AZipFile,
                                 QString& AMessage, const TDbMaintenanceProgress& AProgress)
{
    AMessage.clear();
    if (!IsSqlite(AParams.Provider)) {
        AMessage =
            Format(QStringLiteral("Kopia pliku bazy: obsługiwana tylko dla bazy SQLite (wybrano: %s)."),
                   {AParams.Provider});
        return false;
    }
    const QString database = AParams.Database;
    if (TrimText(database).isEmpty() || !QFileInfo(database).isFile()) {
        AMessage = Format(QStringLiteral("Nie znaleziono pliku bazy danych %s."), {database});
        return false;
    }
    if (TrimText(AZipFile).isEmpty()) {
        AMessage = QStringLiteral("Nie podano pliku kopii bazy danych.");
        return false;
    }
    try {
        DbBackupSteps::MakeSqliteCopy(AParams, database, AZipFile, AProgress, false);
        return true;
    } catch (const std::exception& e) {
        AMessage = QStringLiteral("Nie można wykonać kopii bazy danych: ") + ExceptionText(e);
        DeleteQuietly(AZipFile);
        return false;
    }
}

TDbRestoreResult TDbFileBackup::RestoreSqlite(const TDbConnectionParams& AParams, const QString& ABackupFile,
                                              const QString& ABackupDirectory,
                                              const TDbMaintenanceProgress& AProgress)
{
    using DbBackupSteps::Step;
    using DbBackupSteps::Tell;
    TDbRestoreResult result;
    if (!IsSqlite(AParams.Provider)) {
        result.Message =
            Format(QStringLiteral("Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: %s)."),
                   {AParams.Provider});
        return result;
    }
    if (TrimText(AParams.Database).isEmpty()) {
        result.Message = QStringLiteral("Nie podano pliku bazy danych do odtworzenia.");
        return result;
    }
    if (TrimText(ABackupFile).isEmpty() || !QFileInfo(ABackupFile).isFile()) {
        result.Message = Format(QStringLiteral("Nie znaleziono pliku kopii %s."), {ABackupFile});
        return result;
    }
    const QString db = QFileInfo(AParams.Database).absoluteFilePath();
    TFileId backupId;
    TFileId databaseId;
    if (QFileInfo(ABackupFile).absoluteFilePath() == db ||
        (FileIdOf(ABackupFile, backupId) && FileIdOf(db, databaseId) && backupId == databaseId)) {
        result.Message = QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.");
        return result;
    }
    const QString inUse =
        QStringLiteral("Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i "
                       "połączenia z bazą, a następnie spróbuj ponownie).");
    if (Exists(db) && IsFileLocked(db)) {
        result.Message = inUse;
        return result;
    }

    const QString restoring = db + RestoringSuffix;
    const QString previous = db + PreviousSuffix;
    try {
        DbBackupSteps::MakeFolder(QFileInfo(db).absolutePath());
        DeleteIfExists(restoring);
        DeleteCompanions(restoring);

        Tell(AProgress, QStringLiteral("Rozpakowanie kopii ") + ABackupFile + QStringLiteral("..."));
        if (ABackupFile.endsWith(ZipExtension, Qt::CaseInsensitive)) {
            QString message;
            if (!ExtractSqliteFromZip(ABackupFile, db, restoring, message)) {
                result.Message = message;
                return result;
            }
        } else {
            DbBackupFiles::CopyFile(ABackupFile, restoring);
            if (!IsSqliteFile(restoring)) {
                DeleteIfExists(restoring);
                result.Message = QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.");
                return result;
            }
        }
        Step(QStringLiteral("rozpakowane"));

        Tell(AProgress, QStringLiteral("Sprawdzanie bazy z kopii..."));
        QString problems;
        QString refusal;
        try {
            const std::unique_ptr<TSqliteFile> connection = OpenSqliteFile(AParams, restoring);
            problems = QuickCheck(*connection);
            if (!problems.isEmpty()) {
                LogWarning(QStringLiteral("Odtworzenie bazy danych: kontrola spójności kopii ") +
                           ABackupFile + QStringLiteral(": ") + problems);
                problems =
                    Format(QStringLiteral("kontrola spójności wykryła błędy (%d). Wybierz inną kopię - "
                                          "bieżąca baza nie została zmieniona."),
                           {int(problems.count(QStringLiteral("; ")) + 1)});
            } else {
                refusal = ProgramDatabaseProblem(*connection);
            }
            connection->Close();
        } catch (const EDbFileBackupError& e) {
            // A file so damaged that the check itself stops is a damaged copy too.
            problems = e.Message();
        }
        DeleteCompanions(restoring);
        if (!problems.isEmpty()) {
            DeleteIfExists(restoring);
            result.Message =
                QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: ") + problems;
            return result;
        }
        // Only a database this program can open may take the place of the current one: after a
        // swap the program would refuse to start on any other, and with it the way back.
        if (!refusal.isEmpty()) {
            DeleteIfExists(restoring);
            result.Message = refusal;
            return result;
        }
        DbBackupFiles::SyncFile(restoring);

        if (Exists(db)) {
            const QString safety = BackupFileName(BackupDirectory(ABackupDirectory, db), db,
                                                  QDateTime::currentDateTime(), SafetySuffix);
            Tell(AProgress, QStringLiteral("Kopia bezpieczeństwa bieżącej bazy do pliku ") + safety +
                                QStringLiteral("..."));
            try {
                DbBackupSteps::MakeSqliteCopy(AParams, db, safety, AProgress, true);
            } catch (const std::exception& e) {
                const QString error = ExceptionText(e);
                DeleteQuietly(safety);
                // A damaged database is what one restores most often: when the engine cannot read
                // it whole, its files go into the safety copy as they lie (nobody has them open).
                try {
                    DbBackupSteps::MakeRawCopy(db, safety, AProgress);
                } catch (const std::exception&) {
                    DeleteQuietly(safety);
                    DeleteIfExists(restoring);
                    result.Message =
                        QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. ") + error;
                    return result;
                }
            }
            result.SafetyBackupFile = safety;
            Step(QStringLiteral("kopia_bezpieczenstwa"));
        }

        Tell(AProgress, QStringLiteral("Podmiana pliku bazy danych..."));
        // The restored file keeps the rights of the one it replaces (it was made owner-only).
        struct stat current;
        if (::stat(Native(db).constData(), &current) == 0)
            ::chmod(Native(restoring).constData(), current.st_mode & 07777);
        // The safety copy took its time: somebody may have opened the database meanwhile.
        if (Exists(db) && IsFileLocked(db)) {
            DeleteIfExists(restoring);
            result.Message = inUse;
            return result;
        }
        // The journal or log of the current database must never meet the restored file: they go
        // aside first (the safety copy has put whatever they held into the file).
        QStringList moved;
        const auto moveBack = [&] {
            for (const QString& suffix : moved)
                ::rename(Native(previous + suffix).constData(), Native(db + suffix).constData());
        };
        try {
            DeleteIfExists(previous);
            for (const QString& suffix : CompanionSuffixes) {
                DeleteIfExists(previous + suffix);
                if (!Exists(db + suffix))
                    continue;
                if (::rename(Native(db + suffix).constData(), Native(previous + suffix).constData()) != 0)
                    DbBackupFiles::RaiseFileError(db + suffix);
                moved << suffix;
            }
        } catch (const std::exception& e) {
            moveBack();
            DeleteIfExists(restoring);
            result.Message = inUse.chopped(1) + QStringLiteral(": ") + ExceptionText(e);
            return result;
        }
        Step(QStringLiteral("odsuniete"));
        // One rename replaces the file: whenever the process stops, the name holds one whole database.
        if (::rename(Native(restoring).constData(), Native(db).constData()) != 0) {
            const int error = errno;
            moveBack();
            errno = error;
            DbBackupFiles::RaiseFileError(db);
        }
        DbBackupFiles::SyncFolderQuietly(QFileInfo(db).absolutePath());
        Step(QStringLiteral("podmienione"));
        for (const QString& suffix : CompanionSuffixes)
            DeleteQuietly(previous + suffix);

        result.Success = true;
        result.Message = Format(QStringLiteral("Odtworzono bazę danych z kopii %s."), {ABackupFile});
        if (!result.SafetyBackupFile.isEmpty())
            result.Message += Format(QStringLiteral(" Kopia bezpieczeństwa poprzedniej bazy: %s."),
                                     {result.SafetyBackupFile});
    } catch (const std::exception& e) {
        result.Success = false;
        result.Message = QStringLiteral("Nie można odtworzyć bazy danych: ") + ExceptionText(e);
        DeleteQuietly(restoring);
        for (const QString& suffix : CompanionSuffixes)
            DeleteQuietly(restoring + suffix);
    }
    return result;
}
