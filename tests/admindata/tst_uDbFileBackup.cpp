#include "uTestSupport.h"

#include "admindata/uDbFileBackup.h"
#include "foundation/uDatabase.h"
#include "uBackupTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>

using namespace BackupTest;

namespace {

// ASize bytes that begin as a SQLite file declaring APages pages of APageSize bytes, its count
// kept (the change counter equals the number the count is valid for), zeros after the header.
QByteArray SqliteImage(int APageSize, quint32 APages, qint64 ASize)
{
    QByteArray data(qsizetype(ASize), '\0');
    data.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    qToBigEndian(quint16(APageSize == 65536 ? 1 : APageSize), data.data() + 16);
    qToBigEndian(quint32(7), data.data() + 24);
    qToBigEndian(APages, data.data() + 28);
    qToBigEndian(quint32(7), data.data() + 92);
    return data;
}

// Writes ASize as the uncompressed size of every entry in AZipFile's local and central headers,
// whatever the compressed data unpack to.
bool SetRecordedSize(const QString& AZipFile, quint32 ASize)
{
    QFile file(AZipFile);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    int patched = 0;
    for (const auto& [signature, offset] : {std::pair<QByteArray, int>{QByteArray("PK\x03\x04", 4), 22},
                                            std::pair<QByteArray, int>{QByteArray("PK\x01\x02", 4), 24}})
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            qToLittleEndian(ASize, bytes.data() + at + offset);
            ++patched;
        }
    return patched == 2 && file.seek(0) && file.write(bytes) == bytes.size();
}

} // namespace

class TestDbFileBackup : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    QString FDb;

    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // The database of a finished backup, unpacked beside it.
    QString Unpacked(const QString& AZipFile)
    {
        const QString target = AZipFile + QStringLiteral(".db");
        QString message;
        if (!TDbFileBackup::ExtractSqliteFromZip(AZipFile, FDb, target, message))
            return QString();
        return target;
    }

private Q_SLOTS:
    void initTestCase() { RegisterProgramModules(); }

    void init()
    {
        QDir(FDir.path()).removeRecursively();
        QDir().mkpath(FDir.path());
        FDb = Path(QStringLiteral("Orvela.db"));
        MakeDatabase(FDb, QStringLiteral("stara"));
    }

    void backupNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("time"); // empty: not a backup of the database
        QTest::newRow("own copy") << "Orvela_20261127_151302.zip"
                                  << "/dane/Orvela.db"
                                  << "2026-11-27 15:13:02";
        QTest::newRow("case of letters") << "/k/orvela_20261127_151302.ZIP"
                                         << "/dane/Orvela.db"
                                         << "2026-11-27 15:13:02";
        QTest::newRow("safety copy") << "Orvela_20261127_151302_przed_odtworzeniem.zip"
                                     << "/dane/Orvela.db"
                                     << "2026-11-27 15:13:02";
        QTest::newRow("month 13") << "Orvela_20261327_151302.zip"
                                  << "/dane/Orvela.db"
                                  << "";
        QTest::newRow("no seconds") << "Orvela_20261127_1513.zip"
                                    << "/dane/Orvela.db"
                                    << "";
        QTest::newRow("dash") << "Orvela-20261127_151302.zip"
                              << "/dane/Orvela.db"
                              << "";
        QTest::newRow("other digits") << QString::fromUtf8("Orvela_2026112٧_151302.zip") << "/dane/Orvela.db"
                                      << "";
        QTest::newRow("base taken literally") << "Baza (1)_20260101_000000_auto.zip"
                                              << "/d/Baza (1).db"
                                              << "2026-01-01 00:00:00";
        QTest::newRow("pattern characters are no pattern") << "Baza 1_20260101_000000.zip"
                                                           << "/d/Baza (1).db"
                                                           << "";
        QTest::newRow("empty base") << "_20260101_000000.zip"
                                    << "/d/.db"
                                    << "";
    }

    void backupNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, database);
        QFETCH(QString, time);
        QDateTime parsed;
        QCOMPARE(TDbFileBackup::TryParseBackupFileName(file, database, parsed), !time.isEmpty());
        QCOMPARE(parsed, time.isEmpty() ? QDateTime()
                                        : QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    void namesAndFolders()
    {
        const QDateTime when(QDate(2026, 11, 27), QTime(15, 13, 2));
        QCOMPARE(
            TDbFileBackup::BackupFileName(TDbFileBackup::DefaultDirectory(QStringLiteral("/dane/Orvela.db")),
                                          QStringLiteral("/dane/Orvela.db"), when),
            QStringLiteral("/dane/Kopie/Orvela_20261127_151302.zip"));
        QCOMPARE(TDbFileBackup::BackupFileName(QStringLiteral("/k/"), QStringLiteral("Firma"), when,
                                               QStringLiteral("auto")),
                 QStringLiteral("/k/Firma_20261127_151302_auto.zip"));
        QCOMPARE(TDbFileBackup::BackupDirectory(QStringLiteral("  /kopie "), QStringLiteral("/dane/O.db")),
                 QStringLiteral("/kopie"));
        QCOMPARE(TDbFileBackup::BackupDirectory(QStringLiteral("  "), QStringLiteral("/dane/O.db")),
                 QStringLiteral("/dane/Kopie"));
    }

    void historyIsNewestFirstAndIgnoresOtherFiles()
    {
        const QString folder = Path(QStringLiteral("Kopie"));
        QCOMPARE(TDbFileBackup::GetBackupHistory(folder, FDb).size(), 0); // no folder yet
        QCOMPARE(TDbFileBackup::GetBackupHistory(QStringLiteral(" "), FDb).size(), 0);
        QDir().mkpath(folder);
        for (const char* name :
             {"Orvela_20260101_100000.zip", "Orvela_20260102_100000_auto.zip", "Orvela_20260102_100000.zip",
              "Inna_20260105_100000.zip", "Orvela_notatki.zip", "Orvela_20260103_100000.zip.tmp"}) {
            QFile file(QDir(folder).filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QStringList names;
        for (const TDbBackupInfo& info : TDbFileBackup::GetBackupHistory(folder, FDb)) {
            names << QFileInfo(info.FileName).fileName();
            QCOMPARE(info.SizeBytes, 1);
        }
        // Equal times: the name that sorts later comes first.
        QCOMPARE(names, QStringList({"Orvela_20260102_100000_auto.zip", "Orvela_20260102_100000.zip",
                                     "Orvela_20260101_100000.zip"}));
        QCOMPARE(TDbFileBackup::NewestBackupTime(folder, FDb), QDateTime(QDate(2026, 1, 2), QTime(10, 0)));
    }

    // The copy holds every committed change, also one still in the write-ahead log of a
    // connection that keeps working, and nothing it has not committed.
    void backupIsAConsistentCheckedImage()
    {
        const QString db = Path(QStringLiteral("Wal.db"));
        FDb = db;
        MakeDatabase(db, QStringLiteral("stara"), 10, true);
        sqlite3* other = Open(db);
        QVERIFY(Exec(other, QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        QVERIFY(Exec(other, QStringLiteral("INSERT INTO dane (znacznik, opis) VALUES ('stara', 'w logu')")));
        QVERIFY(Exec(other, QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(
            Exec(other, QStringLiteral("INSERT INTO dane (znacznik, opis) VALUES ('niezatwierdzona', 'x')")));
        QVERIFY(QFileInfo(db + QStringLiteral("-wal")).size() > 0);

        const QString zip = Path(QStringLiteral("Kopie/Wal_20260101_120000.zip"));
        QStringList progress;
        QString message;
        QVERIFY2(TDbFileBackup::BackupSqlite(Params(db), zip, message,
                                             [&](const QString& AText) { progress << AText; }),
                 qPrintable(message));
        QVERIFY(message.isEmpty());
        Exec(other, QStringLiteral("ROLLBACK"));
        sqlite3_close(other);

        QCOMPARE(ZipNames(zip), QStringList({"Wal.db"}));
        QCOMPARE(Content(Unpacked(zip)), QStringLiteral("stara:11"));
        QCOMPARE(Mode(zip), 0600);
        QCOMPARE(Mode(Path(QStringLiteral("Kopie"))), 0700);
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
        QVERIFY(progress.contains(QStringLiteral("Pakowanie kopii do pliku ZIP... 100%")));
        QVERIFY(progress.contains(QStringLiteral("Sprawdzanie archiwum kopii...")));
    }

    void backupRefusals_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("message");
        QTest::newRow("provider")
            << "SQL Server"
            << "Orvela.db"
            << "k.zip"
            << "Kopia pliku bazy: obsługiwana tylko dla bazy SQLite (wybrano: SQL Server).";
        QTest::newRow("no database file") << "SQLite"
                                          << "Brak.db"
                                          << "k.zip"
                                          << "Nie znaleziono pliku bazy danych %1/Brak.db.";
        QTest::newRow("no target") << "SQLite"
                                   << "Orvela.db"
                                   << " "
                                   << "Nie podano pliku kopii bazy danych.";
        QTest::newRow("relative target")
            << "SQLite"
            << "Orvela.db"
            << "@C:\\Kopie\\k.zip"
            << "Nie można wykonać kopii bazy danych: podaj pełną ścieżkę katalogu "
               "kopii na tym komputerze (np. /home/firma/Kopie): C:\\Kopie\\k.zip";
    }

    void backupRefusals()
    {
        QFETCH(QString, provider);
        QFETCH(QString, database);
        QFETCH(QString, zip);
        QFETCH(QString, message);
        TDbConnectionParams params = Params(Path(database));
        params.Provider = provider;
        const QString target = zip.startsWith('@') ? zip.mid(1) : zip.trimmed().isEmpty() ? zip : Path(zip);
        QString text;
        QVERIFY(!TDbFileBackup::BackupSqlite(params, target, text));
        QCOMPARE(text, QString(message).replace(QStringLiteral("%1"), FDir.path()));
        QVERIFY(!QFileInfo::exists(target) || target.trimmed().isEmpty());
        QCOMPARE(Content(FDb), QStringLiteral("stara:50"));
    }

    void restoreReplacesTheDatabaseAfterASafetyCopy()
    {
        const QString source = Path(QStringLiteral("zrodlo/Orvela.db"));
        QDir().mkpath(Path(QStringLiteral("zrodlo")));
        MakeDatabase(source, QStringLiteral("nowa"), 7);
        const QString zip = Path(QStringLiteral("Orvela_20260301_080000.zip"));
        QString message;
        QVERIFY2(TDbFileBackup::BackupSqlite(Params(source), zip, message), qPrintable(message));

        // The current database has a committed change only in its log: the safety copy keeps it,
        // and the log is never applied to the restored file.
        QFile::remove(FDb);
        MakeDatabase(FDb, QStringLiteral("stara"), 5, true);
        ::chmod(QFile::encodeName(FDb).constData(), 0644);
        LeaveInLog(FDb, QStringLiteral("INSERT INTO dane (znacznik, opis) VALUES ('stara', 'tylko w logu')"));
        QVERIFY(QFileInfo(FDb + QStringLiteral("-wal")).size() > 0);

        QStringList progress;
        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(
            Params(FDb), zip, QString(), [&](const QString& AText) { progress << AText; });
        QVERIFY2(result.Success, qPrintable(result.Message));
        QCOMPARE(Content(FDb), QStringLiteral("nowa:7"));
        QVERIFY(!QFileInfo::exists(FDb + QStringLiteral("-wal")));
        QVERIFY(result.SafetyBackupFile.endsWith(QStringLiteral("_przed_odtworzeniem.zip")));
        QVERIFY(result.SafetyBackupFile.startsWith(Path(QStringLiteral("Kopie/Orvela_"))));
        QCOMPARE(Content(Unpacked(result.SafetyBackupFile)), QStringLiteral("stara:6"));
        QCOMPARE(result.Message,
                 QStringLiteral("Odtworzono bazę danych z kopii %1. Kopia bezpieczeństwa poprzedniej "
                                "bazy: %2.")
                     .arg(zip, result.SafetyBackupFile));
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
        QCOMPARE(Mode(FDb), 0644); // the rights of the file it replaced
        QCOMPARE(progress.first(), QStringLiteral("Rozpakowanie kopii %1...").arg(zip));
        QVERIFY(progress.contains(QStringLiteral("Podmiana pliku bazy danych...")));
    }

    void restoreRefusalsLeaveTheDatabaseAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("zip without a database") << "text-only"
                                                << "W archiwum kopii nie ma pliku bazy danych SQLite.";
        QTest::newRow("not an archive") << "broken-zip"
                                        << "Plik kopii nie jest poprawnym archiwum ZIP: ";
        QTest::newRow("plain file no database") << "plain-text"
                                                << "Plik kopii nie zawiera bazy danych SQLite.";
        QTest::newRow("missing backup") << "missing"
                                        << "Nie znaleziono pliku kopii %1.";
        QTest::newRow("the database itself") << "itself"
                                             << "Wskazany plik kopii jest bieżącym plikiem bazy danych.";
        QTest::newRow("damaged copy") << "damaged"
                                      << "Baza z kopii jest uszkodzona - odtworzenie przerwane: ";
        QTest::newRow("in use in this process")
            << "open-here"
            << "Nie można podmienić pliku bazy - baza jest otwarta (zamknij "
               "program i połączenia z bazą, a następnie spróbuj ponownie).";
        QTest::newRow("read-only database") << "read-only"
                                            << "Nie można podmienić pliku bazy - baza jest otwarta (zamknij "
                                               "program i połączenia z bazą, a następnie spróbuj ponownie).";
        QTest::newRow("provider")
            << "provider"
            << "Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: SQL "
               "Server).";
    }

    void restoreRefusalsLeaveTheDatabaseAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TDbConnectionParams params = Params(FDb);
        QString backup = Path(QStringLiteral("kopia.zip"));
        std::unique_ptr<TDbConnection> connection;
        if (kind == QStringLiteral("text-only"))
            QVERIFY(MakeZip(backup, {{"czytaj.txt", "tekst"}, {"Orvela.db", "to nie baza"}}));
        else if (kind == QStringLiteral("broken-zip"))
            QVERIFY(WriteFileAtomicForTest(backup, "PK nie archiwum"));
        else if (kind == QStringLiteral("plain-text"))
            QVERIFY(
                WriteFileAtomicForTest(backup = Path(QStringLiteral("kopia.db")), "zwykły tekst w pliku"));
        else if (kind == QStringLiteral("missing"))
            backup = Path(QStringLiteral("brak.zip"));
        else if (kind == QStringLiteral("itself"))
            backup = FDb;
        else if (kind == QStringLiteral("damaged"))
            QVERIFY(MakeZip(backup, {{"Orvela.db", Damaged()}}));
        else if (kind == QStringLiteral("provider"))
            params.Provider = QStringLiteral("SQL Server");
        if (kind == QStringLiteral("open-here") || kind == QStringLiteral("read-only"))
            QVERIFY(MakeZip(backup, {{"Orvela.db", ReadFile(FDb)}}));
        if (kind == QStringLiteral("open-here")) {
            connection = TdmDatabase::NewConnection(params);
            connection->Value(QStringLiteral("SELECT COUNT(*) FROM dane"));
            QVERIFY(TDbFileBackup::IsFileLocked(FDb));
        }
        if (kind == QStringLiteral("read-only"))
            QFile::setPermissions(FDb, QFile::ReadOwner);
        const QByteArray before = ReadFile(FDb);

        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(params, backup, QString());
        QFile::setPermissions(FDb, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(!result.Success);
        QVERIFY2(result.Message.startsWith(QString(message).replace(QStringLiteral("%1"), backup)),
                 qPrintable(result.Message));
        QVERIFY(result.SafetyBackupFile.isEmpty());
        QCOMPARE(ReadFile(FDb), before);
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("Kopie"))));
    }

    // The archive's database may come after other entries and may have another name; an entry
    // named as the database is tried first.
    void restoreFindsTheDatabaseInTheArchive_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("text first") << QStringList{"czytaj.txt", "Orvela.db"};
        QTest::newRow("other name") << QStringList{"czytaj.txt", "dane/baza.sqlite"};
        QTest::newRow("named one first") << QStringList{"stara.db", "dane/ORVELA.DB"};
    }

    void restoreFindsTheDatabaseInTheArchive()
    {
        QFETCH(QStringList, names);
        const QString source = Path(QStringLiteral("nowa.db"));
        MakeDatabase(source, QStringLiteral("nowa"), 3);
        const QString other = Path(QStringLiteral("inna.db"));
        MakeDatabase(other, QStringLiteral("inna"), 4);
        QList<QPair<QString, QByteArray>> entries;
        for (const QString& name : names)
            entries << QPair<QString, QByteArray>(name, name.endsWith(QStringLiteral(".txt"))
                                                            ? QByteArray("tekst")
                                                        : name == names.last() ? ReadFile(source)
                                                                               : ReadFile(other));
        const QString zip = Path(QStringLiteral("kopia.zip"));
        QVERIFY(MakeZip(zip, entries));
        const TDbRestoreResult result =
            TDbFileBackup::RestoreSqlite(Params(FDb), zip, Path(QStringLiteral("bezp")));
        QVERIFY2(result.Success, qPrintable(result.Message));
        QCOMPARE(Content(FDb), QStringLiteral("nowa:3"));
        QVERIFY(result.SafetyBackupFile.startsWith(Path(QStringLiteral("bezp/Orvela_"))));
    }

    // Only a database the program can start on replaces the current one: a database of this
    // program (its table of schema steps names a module the program registers) with no module
    // further than the program knows, from an archive entry with a bare name. Anything else is
    // refused before the current database is touched.
    void restoreTakesOnlyADatabaseOfThisProgram_data()
    {
        QTest::addColumn<QString>("entry");   // the archive's entry; empty: a plain file
        QTest::addColumn<QString>("modules"); // "module:version ..." recorded; "-": no table
        QTest::addColumn<QString>("message"); // empty: restored
        const QString newer = QStringLiteral(
            "Kopia pochodzi z nowszej wersji programu: moduł Log ma w kopii wersję 99, a ten program "
            "zna najwyżej wersję 1. Zainstaluj nowszą wersję programu i odtwórz kopię ponownie - "
            "bieżąca baza nie została zmieniona.");
        const QString notOurs = QStringLiteral(
            "Plik z kopii nie jest bazą danych tego programu - odtworzenie przerwane, bieżąca baza nie "
            "została zmieniona. Wskaż kopię bazy utworzoną przez program.");
        const QString withPath = QStringLiteral(
            "Plik bazy w archiwum kopii ma w nazwie ścieżkę wychodzącą poza archiwum (%1). Odtworzenie "
            "przerwane - bieżąca baza nie została zmieniona.");
        QTest::newRow("newer module in a zip") << "Orvela.db"
                                               << "Log:1 Log:99" << newer;
        QTest::newRow("newer module, plain file") << ""
                                                  << "Log:99" << newer;
        QTest::newRow("another program's database") << "Orvela.db"
                                                    << "-" << notOurs;
        QTest::newRow("only modules the program lacks") << ""
                                                        << "Faktury:3" << notOurs;
        QTest::newRow("path up and out") << "../../outside/Orvela.db"
                                         << "Log:1" << withPath.arg("../../outside/Orvela.db");
        QTest::newRow("absolute path") << "/tmp/Orvela.db"
                                       << "Log:1" << withPath.arg("/tmp/Orvela.db");
        QTest::newRow("folder going up inside") << "dane\\..\\..\\Orvela.db"
                                                << "Log:1" << withPath.arg("dane\\..\\..\\Orvela.db");
        QTest::newRow("folder in the archive") << "dane\\Orvela.db"
                                               << "Log:1"
                                               << "";
        // A module the program does not know does not stop it at start either.
        QTest::newRow("known module not newer, unknown one") << "Orvela.db"
                                                             << "log:1 Faktury:7"
                                                             << "";
    }

    void restoreTakesOnlyADatabaseOfThisProgram()
    {
        QFETCH(QString, entry);
        QFETCH(QString, modules);
        QFETCH(QString, message);
        const QString source = Path(QStringLiteral("zrodlo.db"));
        sqlite3* db = Open(source);
        Exec(db, QStringLiteral("CREATE TABLE dane (id INTEGER PRIMARY KEY, znacznik TEXT, opis TEXT)"));
        Exec(db, QStringLiteral("INSERT INTO dane (znacznik, opis) VALUES ('nowa', 'z kopii')"));
        if (modules != QStringLiteral("-"))
            for (const QString& module : modules.split(QLatin1Char(' ')))
                RecordModule(db, module.section(QLatin1Char(':'), 0, 0),
                             module.section(QLatin1Char(':'), 1).toInt());
        sqlite3_close(db);
        QString backup = source;
        if (!entry.isEmpty()) {
            backup = Path(QStringLiteral("kopia.zip"));
            QVERIFY(MakeZip(backup, {{entry, ReadFile(source)}}));
        }
        const QByteArray before = ReadFile(FDb);

        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(Params(FDb), backup, QString());
        if (message.isEmpty()) {
            QVERIFY2(result.Success, qPrintable(result.Message));
            QCOMPARE(Content(FDb), QStringLiteral("nowa:1"));
            return;
        }
        QVERIFY(!result.Success);
        QCOMPARE(result.Message, message);
        QCOMPARE(ReadFile(FDb), before);
        QVERIFY(result.SafetyBackupFile.isEmpty());
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("Kopie"))));
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
    }

    // An entry the disk cannot hold is refused before a byte of it is written beside the live
    // database (the free space is the test's figure; the entry is small).
    void restoreRefusesAnEntryLargerThanTheFreeSpace()
    {
        const QByteArray data = SqliteImage(4096, 1024, 4 * 1024 * 1024);
        const QString zip = Path(QStringLiteral("kopia.zip"));
        QVERIFY(MakeZip(zip, {{"Orvela.db", data}}));
        QVERIFY(QFileInfo(zip).size() < 100 * 1024);
        QStringList asked;
        DbBackupFiles::SetFreeSpaceProbe([&asked](const QString& AFolder) {
            asked << AFolder;
            return qint64(1024 * 1024);
        });
        const auto restoreProbe = qScopeGuard([] { DbBackupFiles::SetFreeSpaceProbe({}); });
        const QByteArray before = ReadFile(FDb);

        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(Params(FDb), zip, QString());
        QVERIFY(!result.Success);
        QCOMPARE(
            result.Message,
            QStringLiteral("Nie można odtworzyć bazy danych: za mało miejsca na dysku, by rozpakować kopię: "
                           "plik z archiwum zajmie 4,0 MB, a w katalogu %1 wolne jest 1,0 MB. Zwolnij "
                           "miejsce na dysku i spróbuj ponownie.")
                .arg(FDir.path()));
        QCOMPARE(asked, QStringList{FDir.path()});
        QCOMPARE(ReadFile(FDb), before);
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
    }

    // A database file is as large as its header says: an entry of another size (a few kilobytes
    // claiming gigabytes, or gigabytes behind a header of a few pages) is refused before a byte of
    // it is written (the target's folder is not even made), and the current database stays.
    void restoreRefusesAnEntryItsHeaderDisowns_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("problem");
        const QString sizes =
            QStringLiteral("plik bazy Orvela.db w archiwum ma %1, a jego nagłówek podaje %2.");
        QTest::newRow("3 GiB declared, 8 KB packed")
            << SqliteImage(65536, 49152, 8192) << sizes.arg(QStringLiteral("8 KB"), QStringLiteral("3,0 GB"));
        QTest::newRow("4 MB packed, two pages declared")
            << SqliteImage(4096, 2, 4 * 1024 * 1024)
            << sizes.arg(QStringLiteral("4,0 MB"), QStringLiteral("8 KB"));
        QTest::newRow("one page more than declared")
            << SqliteImage(1024, 3, 4096) << sizes.arg(QStringLiteral("4 KB"), QStringLiteral("3 KB"));
        QTest::newRow("one page more, sizes told in bytes")
            << SqliteImage(1024, 4096, 4 * 1024 * 1024 + 1024)
            << sizes.arg(QStringLiteral("4195328 B"), QStringLiteral("4194304 B"));
        QByteArray stale = SqliteImage(4096, 2, 8192);
        stale[95] = 8;
        const QString none =
            QStringLiteral("nagłówek pliku bazy Orvela.db w archiwum nie podaje rozmiaru bazy.");
        QTest::newRow("count not kept by its writer") << stale << none;
        QByteArray oddPage = SqliteImage(4096, 2, 8192);
        qToBigEndian(quint16(3000), oddPage.data() + 16);
        QTest::newRow("page size no power of two") << oddPage << none;
        QTest::newRow("no pages") << SqliteImage(4096, 0, 8192) << none;
    }
    void restoreRefusesAnEntryItsHeaderDisowns()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, problem);
        const QString message = QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: ") +
                                problem +
                                QStringLiteral(" Wybierz inną kopię - bieżąca baza nie została zmieniona.");
        const QString zip = Path(QStringLiteral("kopia.zip"));
        QVERIFY(MakeZip(zip, {{"Orvela.db", data}}));
        const QString target = Path(QStringLiteral("brak/cel.db"));
        QString refusal;
        QVERIFY(!TDbFileBackup::ExtractSqliteFromZip(zip, FDb, target, refusal));
        QCOMPARE(refusal, message);
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("brak"))));

        const QByteArray before = ReadFile(FDb);
        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(Params(FDb), zip, QString());
        QVERIFY(!result.Success);
        QCOMPARE(result.Message, message);
        QCOMPARE(ReadFile(FDb), before);
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
    }

    // An archive whose record and header agree on two pages while its data unpack to megabytes:
    // no more than the two pages is written, and the copy is refused as damaged.
    void extractionStopsAtTheDeclaredSize()
    {
        const qint64 declared = 2 * 4096;
        const QString zip = Path(QStringLiteral("kopia.zip"));
        QVERIFY(MakeZip(zip, {{"Orvela.db", SqliteImage(4096, 2, 4 * 1024 * 1024)}}));
        QVERIFY(SetRecordedSize(zip, quint32(declared)));
        const QString target = Path(QStringLiteral("cel.db"));
        QString message;
        try {
            QVERIFY(!TDbFileBackup::ExtractSqliteFromZip(zip, FDb, target, message));
        } catch (const EAppException& e) {
            message = e.Message();
        }
        QVERIFY2(
            QRegularExpression(QStringLiteral("^(dane w archiwum kopii są uszkodzone\\. Wybierz inny plik "
                                              "kopii\\.|suma kontrolna kopii w archiwum się nie zgadza)$"))
                .match(message)
                .hasMatch(),
            qPrintable(message));
        QVERIFY(QFileInfo(target).size() <= declared);
        QFile::remove(target);

        const QByteArray before = ReadFile(FDb);
        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(Params(FDb), zip, QString());
        QVERIFY(!result.Success);
        QVERIFY2(result.Message.startsWith(QStringLiteral("Nie można odtworzyć bazy danych: ")),
                 qPrintable(result.Message));
        QCOMPARE(ReadFile(FDb), before);
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
    }

    // Entries whose first bytes are not a SQLite header are passed over without being written:
    // here the target's folder does not even exist.
    void extractionWritesNothingButADatabase()
    {
        const QString zip = Path(QStringLiteral("kopia.zip"));
        QVERIFY(MakeZip(zip, {{"Orvela.db", QByteArray(2 * 1024 * 1024, 'x')}, {"czytaj.txt", "tekst"}}));
        const QString target = Path(QStringLiteral("brak/cel.db"));
        QString message;
        try {
            QVERIFY(!TDbFileBackup::ExtractSqliteFromZip(zip, FDb, target, message));
        } catch (const EAppException& e) {
            message = QStringLiteral("wyjątek: ") + e.Message();
        }
        QCOMPARE(message, QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite."));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("brak"))));
    }

    // What the system, libzip or SQLite say reaches the user as a Polish sentence with what to do.
    void failuresAreExplainedInPolish_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("disk full") << "disk-full"
                                   << "^brak miejsca na dysku \\(/dev/full\\)\\. Zwolnij miejsce na dysku i "
                                      "spróbuj ponownie\\.$";
        QTest::newRow("not an archive")
            << "not-zip"
            << "^Plik kopii nie jest poprawnym archiwum ZIP: plik nie jest archiwum ZIP "
               "albo jest uszkodzony\\. Wybierz inny plik kopii\\.$";
        QTest::newRow("damaged archive data")
            << "damaged-deflate"
            << "^(Nie można odtworzyć bazy danych: (dane w archiwum kopii są uszkodzone\\. Wybierz inny plik "
               "kopii\\.|suma kontrolna kopii w archiwum się nie zgadza)|Baza z kopii jest uszkodzona - "
               "odtworzenie przerwane: (plik bazy Orvela\\.db w archiwum ma .+, a jego nagłówek podaje "
               "[^.]+|nagłówek pliku bazy Orvela\\.db w archiwum nie podaje rozmiaru bazy)\\. Wybierz inną "
               "kopię "
               "- bieżąca baza nie została zmieniona\\.)$";
        QTest::newRow("damaged pages")
            << "damaged-pages"
            << "^Baza z kopii jest uszkodzona - odtworzenie przerwane: (kontrola "
               "spójności wykryła błędy \\(\\d+\\)\\. Wybierz inną kopię - bieżąca "
               "baza nie została zmieniona\\.|plik bazy danych jest uszkodzony - "
               "odtwórz bazę z kopii zapasowej\\.)$";
        QTest::newRow("header only")
            << "header-only"
            << "^Baza z kopii jest uszkodzona - odtworzenie przerwane: nagłówek pliku bazy Orvela\\.db w "
               "archiwum nie podaje rozmiaru bazy\\. Wybierz inną kopię - bieżąca baza nie została "
               "zmieniona\\.$";
        QTest::newRow("folder not made")
            << "no-folder"
            << "^Nie można wykonać kopii bazy danych: nie można założyć katalogu - "
               "(nie ma takiego pliku lub katalogu|plik lub katalog o tej nazwie już "
               "istnieje) \\(.*/plik/Kopie\\)\\. [^()]*\\.$";
    }

    void failuresAreExplainedInPolish()
    {
        QFETCH(QString, kind);
        QFETCH(QString, pattern);
        QString message;
        const QString zip = Path(QStringLiteral("kopia.zip"));
        if (kind == QStringLiteral("disk-full")) {
            try {
                DbBackupFiles::CopyFile(FDb, QStringLiteral("/dev/full"));
            } catch (const EAppException& e) {
                message = e.Message();
            }
        } else if (kind == QStringLiteral("damaged-deflate")) {
            sqlite3* db = Open(FDb);
            Exec(db, QStringLiteral("INSERT INTO dane (znacznik, opis) SELECT 'stara', hex(randomblob(300)) "
                                    "FROM dane"));
            sqlite3_close(db);
            QVERIFY(MakeZip(zip, {{"Orvela.db", ReadFile(FDb)}}));
            QFile file(zip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The compressed data from a few hundred bytes in: the header of the entry still reads.
            file.seek(200);
            file.write(QByteArray(int(file.size() / 3), char(0xFF)));
            file.close();
            message = TDbFileBackup::RestoreSqlite(Params(FDb), zip, QString()).Message;
        } else if (kind == QStringLiteral("not-zip")) {
            QVERIFY(WriteFileAtomicForTest(zip, QByteArray(3000, 'P')));
            message = TDbFileBackup::RestoreSqlite(Params(FDb), zip, QString()).Message;
        } else if (kind == QStringLiteral("damaged-pages")) {
            QVERIFY(MakeZip(zip, {{"Orvela.db", Damaged()}}));
            message = TDbFileBackup::RestoreSqlite(Params(FDb), zip, QString()).Message;
        } else if (kind == QStringLiteral("header-only")) {
            QVERIFY(
                MakeZip(zip, {{"Orvela.db", QByteArray("SQLite format 3\0", 16) + QByteArray(200, 'x')}}));
            message = TDbFileBackup::RestoreSqlite(Params(FDb), zip, QString()).Message;
        } else if (kind == QStringLiteral("no-folder")) {
            // The archive's folder would go where a file lies.
            QVERIFY(WriteFileAtomicForTest(Path(QStringLiteral("plik")), "x"));
            QVERIFY(
                !TDbFileBackup::BackupSqlite(Params(FDb), Path(QStringLiteral("plik/Kopie/k.zip")), message));
        }
        QVERIFY2(QRegularExpression(pattern).match(message).hasMatch(), qPrintable(message));
    }

    // Restoring where no database is yet: it is made from the copy, and a log left there by some
    // other database is not applied to it.
    void restoreIntoAnEmptyPlace()
    {
        MakeStaleLog();
        QFile::remove(FDb);
        QVERIFY(QFileInfo::exists(FDb + QStringLiteral("-wal")));
        const QString source = Path(QStringLiteral("nowa.db"));
        MakeDatabase(source, QStringLiteral("nowa"), 9);
        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(Params(FDb), source, QString());
        QVERIFY2(result.Success, qPrintable(result.Message));
        QCOMPARE(result.Message, QStringLiteral("Odtworzono bazę danych z kopii %1.").arg(source));
        QVERIFY(result.SafetyBackupFile.isEmpty());
        QCOMPARE(Content(FDb), QStringLiteral("nowa:9"));
    }

    // The current database is damaged: its file goes into the safety copy as it lies.
    void restoreOverADamagedDatabase()
    {
        QFile::remove(FDb);
        MakeDatabase(FDb, QStringLiteral("stara"), 2000);
        QFile file(FDb);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(4096);
        file.write(QByteArray(int(file.size() / 2), char(0x5A)));
        file.close();
        const QByteArray damaged = ReadFile(FDb);
        const QString source = Path(QStringLiteral("nowa.db"));
        MakeDatabase(source, QStringLiteral("nowa"), 2);

        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(Params(FDb), source, QString());
        QVERIFY2(result.Success, qPrintable(result.Message));
        QCOMPARE(Content(FDb), QStringLiteral("nowa:2"));
        const QString again = Path(QStringLiteral("znowu.db"));
        QString message;
        QVERIFY2(TDbFileBackup::ExtractSqliteFromZip(result.SafetyBackupFile, FDb, again, message),
                 qPrintable(message));
        QCOMPARE(ReadFile(again), damaged);
    }

    // A copy of a database's files as they lay: the log beside the file is applied.
    void restoreAppliesTheLogOfTheCopy()
    {
        const QString source = Path(QStringLiteral("zrodlo/Orvela.db"));
        QDir().mkpath(Path(QStringLiteral("zrodlo")));
        MakeDatabase(source, QStringLiteral("nowa"), 5, true);
        LeaveInLog(source, QStringLiteral("INSERT INTO dane (znacznik, opis) VALUES ('nowa', 'w logu')"));
        const QString zip = Path(QStringLiteral("kopia.zip"));
        QVERIFY(
            MakeZip(zip, {{"Orvela.db", ReadFile(source)}, {"Orvela.db-wal", ReadFile(source + "-wal")}}));
        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(Params(FDb), zip, QString());
        QVERIFY2(result.Success, qPrintable(result.Message));
        QCOMPARE(Content(FDb), QStringLiteral("nowa:6"));
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
    }

    void lockedMeansOpenAnywhereOrNotWritable()
    {
        QVERIFY(!TDbFileBackup::IsFileLocked(FDb));
        {
            const std::unique_ptr<TDbConnection> connection = TdmDatabase::NewConnection(Params(FDb));
            connection->Value(QStringLiteral("SELECT COUNT(*) FROM dane"));
            QVERIFY(TDbFileBackup::IsFileLocked(FDb));
        }
        QVERIFY(!TDbFileBackup::IsFileLocked(FDb));
        QVERIFY(TDbFileBackup::IsFileLocked(Path(QStringLiteral("brak.db"))));
        QFile::setPermissions(FDb, QFile::ReadOwner);
        QVERIFY(TDbFileBackup::IsFileLocked(FDb));
        QFile::setPermissions(FDb, QFile::ReadOwner | QFile::WriteOwner);
    }

private:
    // A write-ahead log holding committed pages of another database, left beside FDb.
    void MakeStaleLog()
    {
        const QString other = Path(QStringLiteral("obca.db"));
        QFile::remove(other);
        MakeDatabase(other, QStringLiteral("obca"), 30, true);
        LeaveInLog(other, QStringLiteral("UPDATE dane SET opis = 'zmienione w logu'"));
        QFile::remove(FDb + QStringLiteral("-wal"));
        QFile::remove(FDb + QStringLiteral("-shm"));
        QVERIFY(QFile::copy(other + QStringLiteral("-wal"), FDb + QStringLiteral("-wal")));
    }

    QByteArray Damaged()
    {
        QByteArray data = ReadFile(FDb);
        // The pages after the first one overwritten: the header still says SQLite.
        for (qsizetype i = 4096; i < data.size(); ++i)
            data[i] = char(0x5A);
        return data;
    }

    static bool WriteFileAtomicForTest(const QString& AFileName, const QByteArray& AData)
    {
        QFile file(AFileName);
        return file.open(QIODevice::WriteOnly) && file.write(AData) == AData.size();
    }
};

ORVELA_TEST_MAIN(TestDbFileBackup)
#include "tst_uDbFileBackup.moc"
