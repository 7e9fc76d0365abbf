// A backup or a restore killed (SIGKILL) at any moment leaves the old or the new database, whole,
// and never an archive that fails its check; the next run cleans up after it.

#include "uTestSupport.h"

#include "admindata/uDbFileBackup.h"
#include "uBackupTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

using namespace BackupTest;

namespace {

struct TWorkerRun
{
    bool Killed = false;
    QStringList Lines;
};

// Runs the worker; with AKillOn it is killed from here as soon as it prints a line beginning so.
TWorkerRun RunWorker(const QStringList& AArguments, const QString& AKillOn = QString())
{
    TWorkerRun run;
    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(QStringLiteral(ORVELA_BACKUP_WORKER), AArguments);
    if (!worker.waitForStarted(10000))
        return run;
    bool sent = false;
    while (worker.state() != QProcess::NotRunning) {
        worker.waitForReadyRead(50);
        while (worker.canReadLine()) {
            const QString line = QString::fromUtf8(worker.readLine()).trimmed();
            run.Lines << line;
            if (!sent && !AKillOn.isEmpty() && line.startsWith(AKillOn)) {
                ::kill(pid_t(worker.processId()), SIGKILL);
                sent = true;
            }
        }
    }
    worker.waitForFinished(60000);
    for (const QByteArray& line : worker.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            run.Lines << QString::fromUtf8(line).trimmed();
    run.Killed = worker.exitStatus() == QProcess::CrashExit;
    return run;
}

// A database large enough for its packing to take a while (rows of random text, which compress
// only in part).
constexpr int LargeRows = 12000;

void MakeLargeDatabase(const QString& AFileName, const QString& AMarker)
{
    MakeDatabase(AFileName, AMarker, 10);
    sqlite3* db = Open(AFileName);
    Exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                            "INSERT INTO dane (znacznik, opis) SELECT '%1', hex(randomblob(400)) FROM n")
                 .arg(AMarker)
                 .arg(LargeRows));
    sqlite3_close(db);
}

} // namespace

class TestDbBackupCrash : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // What an archive left under its own name holds: the database, whole.
    QString ArchiveContent(const QString& AZipFile, const QString& ADatabase)
    {
        const QString target = Path(QStringLiteral("sprawdzenie.db"));
        QFile::remove(target);
        QString message;
        if (!TDbFileBackup::ExtractSqliteFromZip(AZipFile, ADatabase, target, message))
            return message;
        const QString error = [&] {
            try {
                TDbBackupArchive archive(AZipFile);
                archive.Verify(archive.Name(0), archive.Size(0));
            } catch (const EAppException& e) {
                return e.Message();
            }
            return QString();
        }();
        return error.isEmpty() ? Content(target) : error;
    }

private Q_SLOTS:
    void init()
    {
        QDir(FDir.path()).removeRecursively();
        QDir().mkpath(FDir.path());
    }

    void backupKilled_data()
    {
        QTest::addColumn<QString>("step");   // killed by itself right after this step
        QTest::addColumn<QString>("killOn"); // or killed from here on this progress text
        QTest::addColumn<bool>("archived");  // the archive must be there
        QTest::newRow("image made") << "obraz"
                                    << "" << false;
        QTest::newRow("archive written") << "archiwum"
                                         << "" << false;
        QTest::newRow("archive checked") << "sprawdzone"
                                         << "" << false;
        QTest::newRow("archive in place") << "na_miejscu"
                                          << "" << true;
        QTest::newRow("while removing the work folder") << "porzadki"
                                                        << "" << true;
        QTest::newRow("while packing") << ""
                                       << "Pakowanie kopii do pliku ZIP... " << false;
    }

    void backupKilled()
    {
        QFETCH(QString, step);
        QFETCH(QString, killOn);
        QFETCH(bool, archived);
        const QString db = Path(QStringLiteral("Orvela.db"));
        if (killOn.isEmpty())
            MakeDatabase(db, QStringLiteral("stara"), 300);
        else
            MakeLargeDatabase(db, QStringLiteral("stara"));
        const QString before = Content(db);
        const QString zip = Path(QStringLiteral("Kopie/Orvela_20260105_120000.zip"));
        QStringList arguments{QStringLiteral("backup"), db, zip};
        if (!step.isEmpty())
            arguments << step;

        const TWorkerRun run = RunWorker(arguments, killOn);
        QVERIFY2(run.Killed, qPrintable(run.Lines.join('\n')));
        QCOMPARE(Content(db), before);
        if (archived)
            QVERIFY(QFileInfo::exists(zip));
        if (QFileInfo::exists(zip))
            QCOMPARE(ArchiveContent(zip, db), before);

        // The next backup of the same name cleans up and succeeds.
        const TWorkerRun again = RunWorker({QStringLiteral("backup"), db, zip});
        QCOMPARE(again.Lines.last(), QStringLiteral("ok"));
        QCOMPARE(ArchiveContent(zip, db), before);
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
    }

    // What killed runs left in the backup folder, whatever the moment: work folders with a data
    // file but no lock file (a run killed while removing it), folders still under their passing
    // name, empty ones. The next backup removes them all, and nothing that is not a work folder.
    void abandonedWorkFoldersAreRemoved()
    {
        const QString db = Path(QStringLiteral("Orvela.db"));
        MakeDatabase(db, QStringLiteral("stara"), 30);
        const QString folder = Path(QStringLiteral("Kopie"));
        const auto put = [&](const QString& AName, const QByteArray& AData) {
            const QString file = QDir(folder).filePath(AName);
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile out(file);
            return out.open(QIODevice::WriteOnly) && out.write(AData) == AData.size();
        };
        QVERIFY(put(QStringLiteral("Orvela_20260105_115900.zip.tmp/Orvela.db"), ReadFile(db)));
        QVERIFY(
            put(QStringLiteral("Orvela_20260105_115900.zip.tmp/Orvela_20260105_115900.zip.Xy12Ab"), "PK"));
        QVERIFY(put(QStringLiteral("Orvela_20260105_115800.zip.tmp.Ab12Cd/.blokada"), ""));
        QVERIFY(put(QStringLiteral("Orvela_20260105_115800.zip.tmp.Ab12Cd/Orvela.db"), ReadFile(db)));
        QVERIFY(put(QStringLiteral("Firma_20260105_115700.ZIP.tmp/.blokada.nowa"), ""));
        QVERIFY(QDir().mkpath(QDir(folder).filePath(QStringLiteral("Orvela_20260105_115600.zip.tmp"))));
        // Not work folders: another name, and a folder holding a folder.
        QVERIFY(put(QStringLiteral("notatki.tmp/plik.txt"), "moje"));
        QVERIFY(put(QStringLiteral("Stare_20250101_000000.zip.tmp/zachowaj/plik.txt"), "moje"));

        const QString zip = QDir(folder).filePath(QStringLiteral("Orvela_20260105_120000.zip"));
        const TWorkerRun run = RunWorker({QStringLiteral("backup"), db, zip});
        QCOMPARE(run.Lines.last(), QStringLiteral("ok"));
        QCOMPARE(ArchiveContent(zip, db), Content(db));
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("Orvela_20260105_120000.zip"),
                                    QStringLiteral("Stare_20250101_000000.zip.tmp"),
                                    QStringLiteral("notatki.tmp")}));
        QCOMPARE(ReadFile(QDir(folder).filePath(
                     QStringLiteral("Stare_20250101_000000.zip.tmp/zachowaj/plik.txt"))),
                 QByteArray("moje"));
    }

    void restoreKilled_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("killOn");
        QTest::addColumn<bool>("restored"); // the new database must be in place
        QTest::newRow("copy unpacked") << "rozpakowane"
                                       << "" << false;
        QTest::newRow("safety image made") << "obraz"
                                           << "" << false;
        QTest::newRow("safety archive written") << "archiwum"
                                                << "" << false;
        QTest::newRow("safety archive checked") << "sprawdzone"
                                                << "" << false;
        QTest::newRow("safety archive in place") << "na_miejscu"
                                                 << "" << false;
        QTest::newRow("safety copy done") << "kopia_bezpieczenstwa"
                                          << "" << false;
        QTest::newRow("companions aside") << "odsuniete"
                                          << "" << false;
        QTest::newRow("database replaced") << "podmienione"
                                           << "" << true;
        QTest::newRow("while removing the safety copy's work folder") << "porzadki"
                                                                      << "" << false;
        QTest::newRow("while packing the safety copy") << ""
                                                       << "Pakowanie kopii do pliku ZIP... " << false;
    }

    void restoreKilled()
    {
        QFETCH(QString, step);
        QFETCH(QString, killOn);
        QFETCH(bool, restored);
        // The current database keeps a committed change only in its write-ahead log.
        const QString db = Path(QStringLiteral("Orvela.db"));
        if (killOn.isEmpty())
            MakeDatabase(db, QStringLiteral("stara"), 300, true);
        else
            MakeLargeDatabase(db, QStringLiteral("stara"));
        sqlite3* handle = Open(db);
        Exec(handle, QStringLiteral("PRAGMA journal_mode=WAL"));
        sqlite3_close(handle);
        LeaveInLog(db, QStringLiteral("UPDATE dane SET opis = opis || ' (w logu)'; "
                                      "INSERT INTO dane (znacznik, opis) VALUES ('stara', 'tylko w logu')"));
        // Not read before the run: the last connection to close would move the log into the file.
        QVERIFY(QFileInfo(db + QStringLiteral("-wal")).size() > 0);
        const QString before = QStringLiteral("stara:%1").arg(killOn.isEmpty() ? 301 : LargeRows + 11);
        const QString source = Path(QStringLiteral("zrodlo.db"));
        MakeDatabase(source, QStringLiteral("nowa"), 40);
        const QString after = Content(source);
        const QString zip = Path(QStringLiteral("Orvela_20260101_080000.zip"));
        QVERIFY(MakeZip(zip, {{"Orvela.db", ReadFile(source)}}));
        QStringList arguments{QStringLiteral("restore"), db, zip, Path(QStringLiteral("Kopie"))};
        if (!step.isEmpty())
            arguments << step;

        const TWorkerRun run = RunWorker(arguments, killOn);
        QVERIFY2(run.Killed, qPrintable(run.Lines.join('\n')));
        QCOMPARE(Content(db), restored ? after : before);
        for (const QString& name : QDir(Path(QStringLiteral("Kopie"))).entryList({QStringLiteral("*.zip")}))
            QCOMPARE(ArchiveContent(Path(QStringLiteral("Kopie/")) + name, db), before);

        // The next restore cleans up and succeeds.
        const TWorkerRun again =
            RunWorker({QStringLiteral("restore"), db, zip, Path(QStringLiteral("Kopie"))});
        QVERIFY2(again.Lines.last().startsWith(QStringLiteral("ok")), qPrintable(again.Lines.join('\n')));
        QCOMPARE(Content(db), after);
        QVERIFY2(Leftovers(FDir.path()).isEmpty(), qPrintable(Leftovers(FDir.path()).join(' ')));
    }
};

ORVELA_TEST_MAIN(TestDbBackupCrash)
#include "tst_uDbBackupCrash.moc"
