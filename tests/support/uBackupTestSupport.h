#pragma once
// SQLite files and ZIP archives for the backup tests, made and read through SQLite's and libzip's
// own interfaces, apart from the code under test.

#include "foundation/uDbConnectionParams.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbPolish.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

namespace BackupTest {

inline sqlite3* Open(const QString& AFileName)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(AFileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    RegisterPolishCollations(db);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

inline bool Exec(sqlite3* ADb, const QString& ASql)
{
    return sqlite3_exec(ADb, ASql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The schema module the test databases record: a restore takes only a database of the program,
// whose modules the process has registered. Registered once per process.
inline const QString ProgramModule = QStringLiteral("Log");

inline void RegisterProgramModules()
{
    if (!TDbMigrator::Global().HasModule(ProgramModule))
        RegisterLogSchema(TDbMigrator::Global());
}

// Records AModule at AVersion in the database's table of applied schema steps (made when missing).
inline void RecordModule(sqlite3* ADb, const QString& AModule, int AVersion)
{
    Exec(ADb, QStringLiteral("CREATE TABLE IF NOT EXISTS wersja_bazy (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "modul VARCHAR(50) NOT NULL, wersja INTEGER NOT NULL, opis VARCHAR(200), "
                             "data_wykonania DATETIME NOT NULL, wykonal VARCHAR(100))"));
    Exec(ADb, QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, data_wykonania) "
                             "VALUES ('%1', %2, '2026-01-01 10:00:00')")
                  .arg(AModule)
                  .arg(AVersion));
}

// A database of the program (ProgramModule at version 1) with a table of AMarker rows and an
// index in the Polish collation (which every image of it must rebuild); AWal leaves it in
// write-ahead-log mode.
inline void MakeDatabase(const QString& AFileName, const QString& AMarker, int ARows = 50, bool AWal = false)
{
    sqlite3* db = Open(AFileName);
    if (AWal)
        Exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    RecordModule(db, ProgramModule, 1);
    Exec(db, QStringLiteral("CREATE TABLE dane (id INTEGER PRIMARY KEY, znacznik TEXT, opis TEXT)"));
    Exec(db, QStringLiteral("CREATE INDEX dane_opis ON dane (opis COLLATE POLISH_CI)"));
    Exec(db, QStringLiteral("BEGIN"));
    for (int i = 0; i < ARows; ++i)
        Exec(db, QStringLiteral("INSERT INTO dane (znacznik, opis) VALUES ('%1', 'Zażółć gęślą jaźń %2')")
                     .arg(AMarker)
                     .arg(i));
    Exec(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
}

// Runs ASql and leaves its committed change only in the write-ahead log, as a process that
// stopped without closing would (the database must be in WAL mode).
inline void LeaveInLog(const QString& AFileName, const QString& ASql)
{
    sqlite3* db = Open(AFileName);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Exec(db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    Exec(db, ASql);
    sqlite3_close(db);
}

// "<marker>:<rows>" of the table, or the error; "integrity" is checked first.
inline QString Content(const QString& AFileName)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(AFileName.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("<nie otwiera się>");
    }
    RegisterPolishCollations(db);
    QString result;
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    if (sqlite3_step(check) != SQLITE_ROW ||
        qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") != 0)
        result = QStringLiteral("<uszkodzona: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(check);
    if (result.isEmpty()) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT MIN(znacznik), COUNT(DISTINCT znacznik), COUNT(*) FROM dane", -1,
                               &query, nullptr) == SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW) {
            result = sqlite3_column_int(query, 1) == 1
                         ? QStringLiteral("%1:%2")
                               .arg(QString::fromUtf8(
                                   reinterpret_cast<const char*>(sqlite3_column_text(query, 0))))
                               .arg(sqlite3_column_int(query, 2))
                         : QStringLiteral("<mieszane znaczniki>");
        } else {
            result = QStringLiteral("<błąd: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return result;
}

inline TDbConnectionParams Params(const QString& AFileName)
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("test");
    params.Provider = QStringLiteral("SQLite");
    params.Database = AFileName;
    return params;
}

// An archive of the given entries (name, data), in this order.
inline bool MakeZip(const QString& AZipFile, const QList<QPair<QString, QByteArray>>& AEntries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(AZipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& entry : AEntries) {
        void* copy = malloc(size_t(qMax<qsizetype>(1, entry.second.size())));
        memcpy(copy, entry.second.constData(), size_t(entry.second.size()));
        zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(entry.second.size()), 1);
        if (zip_file_add(archive, entry.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

inline QByteArray ReadFile(const QString& AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of the entries of an archive, in order.
inline QStringList ZipNames(const QString& AZipFile)
{
    QStringList names;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(AZipFile).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_discard(archive);
    return names;
}

inline int Mode(const QString& APath)
{
    struct stat st;
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// What an interrupted or failed backup or restore could leave below AFolder: work folders
// ("*.tmp"), restored copies not yet in place and moved-aside companions.
inline QStringList Leftovers(const QString& AFolder)
{
    QStringList found;
    QDirIterator it(AFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (name.endsWith(QStringLiteral(".tmp")) || name.contains(QStringLiteral(".zip.tmp")) ||
            name.endsWith(QStringLiteral(".odtwarzana")) || name.contains(QStringLiteral(".poprzednia")))
            found << name;
    }
    return found;
}

} // namespace BackupTest
