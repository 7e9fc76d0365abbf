// backup.sqlite.200mb: a hand backup of a 200 MB SQLite database into a checked ZIP archive,
// through the program's own code (consistent image, Deflate, the archive read back and its CRC
// compared, synced, put under its name). Baseline: the same image with "VACUUM INTO" and the same
// Deflate level through libzip directly, nothing checked.

#include "uBenchSupport.h"

#include "admindata/uDbBackupArchive.h"
#include "admindata/uDbFileBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <zip.h>

namespace {

// About 200 MB of rows of the kind a firm's database holds: repeated words, numbers and dates,
// and some text that compresses little.
void MakeDatabase(const QString& AFileName)
{
    sqlite3* db = nullptr;
    sqlite3_open(AFileName.toUtf8().constData(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
        "CREATE TABLE zadanie (id INTEGER PRIMARY KEY, nazwa TEXT, opis TEXT, godziny REAL, termin TEXT);"
        "CREATE INDEX zadanie_nazwa ON zadanie (nazwa);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 720000) "
        "INSERT INTO zadanie (nazwa, opis, godziny, termin) SELECT "
        "'Zadanie ' || i || ' projektu ' || (i % 97), "
        "'Opis prac wykonanych dla klienta w ramach umowy nr ' || (i % 1013) || '. ' || "
        "hex(randomblob(60)) || ' Uwagi: ' || substr('abcdefghijklmnopqrstuvwxyz', 1 + i % 20, 6), "
        "(i % 37) * 0.25, date('2024-01-01', '+' || (i % 700) || ' days') FROM n;",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void Baseline(const QString& ADatabase, const QString& AImage, const QString& AZipFile)
{
    QFile::remove(AImage);
    QFile::remove(AZipFile);
    sqlite3* db = nullptr;
    sqlite3_open_v2(ADatabase.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* vacuum = nullptr;
    sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &vacuum, nullptr);
    const QByteArray image = AImage.toUtf8();
    sqlite3_bind_text(vacuum, 1, image.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(vacuum);
    sqlite3_finalize(vacuum);
    sqlite3_close(db);
    int error = 0;
    zip_t* archive = zip_open(AZipFile.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* source = zip_source_file(archive, image.constData(), 0, -1);
    const zip_int64_t index = zip_file_add(archive, "Orvela.db", source, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE,
                             TDbBackupArchive::CompressionLevel);
    zip_close(archive);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("Orvela.db"));
    MakeDatabase(database);
    std::fprintf(stderr, "baza: %.1f MB\n", double(QFileInfo(database).size()) / 1048576.0);

    TDbConnectionParams params;
    params.Provider = QStringLiteral("SQLite");
    params.Database = database;
    const QString zip = dir.filePath(QStringLiteral("Kopie/Orvela_20260105_120000.zip"));
    QString message;
    const double ours = bench::MedianMs(
        3, [&] { TDbFileBackup::BackupSqlite(params, zip, message); }, [&] { QFile::remove(zip); });
    if (!message.isEmpty())
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    const double baseline = bench::MedianMs(3, [&] {
        Baseline(database, dir.filePath(QStringLiteral("obraz.db")),
                 dir.filePath(QStringLiteral("baza.zip")));
    });
    bench::Report("backup.sqlite.200mb", ours, "ms", baseline);
    return message.isEmpty() ? 0 : 1;
}
