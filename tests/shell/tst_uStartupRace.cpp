#include "uTestSupport.h"

#include "uShellTestSupport.h"

#include "shell/uOrvelaApp.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uDbMigrator.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

// Two programs started at the same moment on one new database: the schema steps and the
// default administrator are made once, the second program waits for the first and finds the
// work done, and the one-time password the first shows is the one that signs in.
class TTestStartupRace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TOrvelaApp::RegisterModules(); }

    void twoProgramsOnOneNewDatabase()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORVELA_DATA_DIR"), folder.filePath(QStringLiteral("dane")));
        for (int round = 0; round < 6; ++round) {
            const QString file = folder.filePath(QStringLiteral("wspolna%1.db").arg(round));
            const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 700);
            QProcess first;
            QProcess second;
            for (QProcess* process : {&first, &second}) {
                process->setProcessEnvironment(environment);
                process->start(QStringLiteral(ORVELA_STARTUP_RACER), {file, startAt});
            }
            QStringList results;
            for (QProcess* process : {&first, &second}) {
                QVERIFY(process->waitForFinished(60000));
                const QString output = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
                QVERIFY2(process->exitCode() == 0,
                         qPrintable(output + QString::fromUtf8(process->readAllStandardError())));
                results << output;
            }
            results.sort(); // "ok 0 " before "ok 1 <password>"
            QCOMPARE(results[0], QStringLiteral("ok 0"));
            QVERIFY2(results[1].startsWith(QStringLiteral("ok 1 ")), qPrintable(results[1]));
            const QString password = results[1].mid(5);
            QCOMPARE(password.size(), 16);

            TdmDatabase database;
            QVERIFY(database.Connect(SqliteParams(QStringLiteral("x"), file, false)));
            TDbConnection& connection = database.UniConnection();
            QCOMPARE(connection.Value(QStringLiteral("SELECT COUNT(*) FROM uzytkownik")).toInt(), 1);
            QCOMPARE(connection
                         .Value(QStringLiteral("SELECT COUNT(*) FROM (SELECT modul, wersja FROM wersja_bazy "
                                               "GROUP BY modul, wersja HAVING COUNT(*) > 1) d"))
                         .toInt(),
                     0);
            QCOMPARE(connection.Value(QStringLiteral("SELECT COUNT(*) FROM wersja_bazy")).toInt(),
                     TDbMigrator::Global().Count());
            TUserRepository users(&connection);
            TUser admin;
            QVERIFY(users.FindByLogin(QStringLiteral("Admin"), admin));
            QVERIFY(admin.CheckPassword(password));
        }
    }

    // A first start killed at any point still leaves a program that starts by itself: the next
    // start either asks the first-start question again or opens the database chosen, and reaches
    // the login window without an error.
    void aFirstStartKilledAnywhere_data()
    {
        QTest::addColumn<QString>("killAt");
        QTest::addColumn<QStringList>("next");
        QTest::newRow("database made, choice not saved")
            << QStringLiteral("Utworzono plik bazy danych programu")
            << QStringList{QStringLiteral("question"), QStringLiteral("login"), QStringLiteral("end")};
        QTest::newRow("choice saved") << QStringLiteral("Wybrano bazę danych programu")
                                      << QStringList{QStringLiteral("login"), QStringLiteral("end")};
        QTest::newRow("connected, tables not made")
            << QStringLiteral("Połączono z bazą danych")
            << QStringList{QStringLiteral("login"), QStringLiteral("end")};
    }
    void aFirstStartKilledAnywhere()
    {
        QFETCH(QString, killAt);
        QFETCH(QStringList, next);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORVELA_DATA_DIR"), folder.filePath(QStringLiteral("dane")));
        const auto start = [&](const QString& AKillAt, QProcess::ExitStatus& AStatus) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(ORVELA_STARTUP_RACER), {QStringLiteral("start"), AKillAt});
            if (!process.waitForFinished(60000))
                return QStringList{QStringLiteral("timed out")};
            AStatus = process.exitStatus();
            return QString::fromUtf8(process.readAllStandardOutput())
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        QProcess::ExitStatus status = QProcess::NormalExit;
        const QStringList first = start(killAt, status);
        QVERIFY2(status == QProcess::CrashExit, qPrintable(first.join(QLatin1Char('|'))));
        QCOMPARE(first, QStringList{QStringLiteral("question")});

        const QStringList second = start(QStringLiteral("-"), status);
        QCOMPARE(status, QProcess::NormalExit);
        QCOMPARE(second, next);
        // The database of the data folder is whole: tables made, one administrator.
        TdmDatabase database;
        QVERIFY(database.Connect(SqliteParams(
            QStringLiteral("x"), folder.filePath(QStringLiteral("dane/Dane/Orvela.db")), false)));
        QCOMPARE(database.UniConnection().Value(QStringLiteral("SELECT COUNT(*) FROM uzytkownik")).toInt(),
                 1);
    }

    // A database that lost its data while the program was closed (a failed copy or sync emptied
    // the file, or an empty database took its place) is no first start: the next start says so,
    // points to the backups and ends as a start without a database does, making nothing in it.
    void aDatabaseEmptiedAfterAFinishedFirstStart_data()
    {
        QTest::addColumn<bool>("noBytes");
        QTest::newRow("emptied to no bytes") << true;
        QTest::newRow("an empty database in its place") << false;
    }
    void aDatabaseEmptiedAfterAFinishedFirstStart()
    {
        QFETCH(bool, noBytes);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORVELA_DATA_DIR"), folder.filePath(QStringLiteral("dane")));
        const auto start = [&] {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(ORVELA_STARTUP_RACER),
                          {QStringLiteral("start"), QStringLiteral("-")});
            if (!process.waitForFinished(60000))
                return QStringList{QStringLiteral("timed out")};
            return QString::fromUtf8(process.readAllStandardOutput())
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        QCOMPARE(start(),
                 (QStringList{QStringLiteral("question"), QStringLiteral("login"), QStringLiteral("end")}));

        const QString file = folder.filePath(QStringLiteral("dane/Dane/Orvela.db"));
        QFile::remove(file);
        if (noBytes) {
            QFile emptied(file);
            QVERIFY(emptied.open(QIODevice::WriteOnly));
        } else {
            TdmDatabase database;
            QVERIFY(database.Connect(SqliteParams(QStringLiteral("x"), file)));
            database.UniConnection().ExecuteDirect(QStringLiteral("PRAGMA user_version = 7"));
        }
        const qint64 size = QFileInfo(file).size();

        // The message runs over several lines; the program ends after it.
        const QString second = start().join(QLatin1Char('\n'));
        QVERIFY2(second.startsWith(QStringLiteral("dialog Brak połączenia z bazą danych: Plik bazy danych "
                                                  "połączenia \"Orvela - baza lokalna\" jest pusty: ") +
                                   file),
                 qPrintable(second));
        for (const QString& part : {QStringLiteral("Nowa, pusta baza nie została utworzona."),
                                    QStringLiteral("Odtwórz bazę z kopii zapasowej"),
                                    folder.filePath(QStringLiteral("dane/Dane/Kopie"))})
            QVERIFY2(second.contains(part), qPrintable(second));
        QVERIFY2(second.endsWith(QStringLiteral("\nend")), qPrintable(second));
        QCOMPARE(second.count(QStringLiteral("dialog ")), 1);
        // Nothing was made in the file: no tables, no administrator.
        QCOMPARE(QFileInfo(file).size(), size);
        TdmDatabase database;
        QVERIFY(database.Connect(SqliteParams(QStringLiteral("x"), file, false)));
        QVERIFY(database.UniConnection().TableNames().isEmpty());
    }
};

QTEST_MAIN(TTestStartupRace)
#include "tst_uStartupRace.moc"
