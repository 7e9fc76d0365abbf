#include "uTestSupport.h"

#include "uShellTestSupport.h"

#include "shell/uOrvelaApp.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uDbMigrator.h"

#include <QDateTime>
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
};

QTEST_MAIN(TTestStartupRace)
#include "tst_uStartupRace.moc"
