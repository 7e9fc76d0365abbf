/*
 * Checks how text in the form of a systemctl show answer becomes a service state and an auto-start
 * flag, and how a query for a service name gets that text. The parser is fed canned answers row by
 * row, while the query runs through a replaceable command runner, so no real process is started.
 * The runner is shared state, which is why it is reset after each test. The boot clock test at the
 * end needs no runner.
 */
#include "uTestSupport.h"

#include "shell/uSqlServerService.h"

// QTest keeps column values in QVariant, so the enum must be a known metatype for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(TSqlServerServiceState)

// The state of the local SQL Server's unit, as systemd reports it.
class TTestSqlServerService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, also after a failed one. The runner in
    // queryAsksTheServersUnitOnly captures a local list by reference and must not outlive that
    // test.
    void cleanup() { SetServiceCommandRunner(nullptr); }

    void systemctlAnswers_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<TSqlServerServiceState>("state");
        QTest::addColumn<bool>("autoStart");
        auto row = [](const char* AName, const char* AOutput, TSqlServerServiceState AState, bool AAuto) {
            QTest::newRow(AName) << QString::fromLatin1(AOutput) << AState << AAuto;
        };
        row("running, enabled", "LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n", sssRunning,
            true);
        row("starting", "LoadState=loaded\nActiveState=activating\nUnitFileState=enabled\n", sssStartPending,
            true);
        row("stopped, manual", "LoadState=loaded\nActiveState=inactive\nUnitFileState=disabled\n", sssStopped,
            false);
        // A failed unit counts as stopped, and enabled-runtime counts as auto-start just as
        // enabled does.
        row("failed", "LoadState=loaded\nActiveState=failed\nUnitFileState=enabled-runtime\n", sssStopped,
            true);
        // A unit on its way down is neither running nor stopped, so it gets sssOther; static does
        // not count as auto-start.
        row("stopping", "LoadState=loaded\nActiveState=deactivating\nUnitFileState=static\n", sssOther,
            false);
        // systemd answers for a unit it does not know as well: "not-found" means not installed.
        row("no such unit", "LoadState=not-found\nActiveState=inactive\nUnitFileState=\n", sssUndetermined,
            false);
        row("empty answer", "", sssUndetermined, false);
        // Keys are found by name, not by position, and blanks and carriage returns around a value
        // are dropped: "ActiveState = active\r" still reads as active.
        row("order and blanks", "UnitFileState=enabled\r\nActiveState = active\r\nLoadState=loaded\r\n",
            sssRunning, true);
    }

    void systemctlAnswers()
    {
        QFETCH(QString, output);
        QFETCH(TSqlServerServiceState, state);
        QFETCH(bool, autoStart);
        const TSqlServerServiceStatus status = ParseSystemctlShow(output);
        QCOMPARE(status.State, state);
        QCOMPARE(status.AutoStart, autoStart);
    }

    // Only the default instance has a unit; the query asks systemctl about it and nothing else.
    void queryAsksTheServersUnitOnly()
    {
        QStringList calls;
        SetServiceCommandRunner(
            [&](const QString& AProgram, const QStringList& AArguments, QString& AOutput) {
                calls << AProgram + QLatin1Char(' ') + AArguments.join(QLatin1Char(' '));
                AOutput = QStringLiteral("LoadState=loaded\nActiveState=activating\nUnitFileState=enabled\n");
                return true;
            });
        QCOMPARE(QuerySqlServerService(QStringLiteral("mssqlserver")),
                 (TSqlServerServiceStatus{sssStartPending, true}));
        QCOMPARE(calls,
                 QStringList{QStringLiteral(
                     "systemctl show --property=LoadState,ActiveState,UnitFileState -- mssql-server")});
        // A named instance gives the default status without running a command, so the count stays
        // at the one call made above.
        QCOMPARE(QuerySqlServerService(QStringLiteral("MSSQL$SQLEXPRESS")), TSqlServerServiceStatus());
        QCOMPARE(calls.size(), 1);
    }

    void aFailingQueryMeansUndetermined()
    {
        // The text describes a running unit, but the runner's false must outweigh it.
        SetServiceCommandRunner([](const QString&, const QStringList&, QString& AOutput) {
            AOutput = QStringLiteral("LoadState=loaded\nActiveState=active\n");
            return false;
        });
        QCOMPARE(QuerySqlServerService(QStringLiteral("MSSQLSERVER")), TSqlServerServiceStatus());
        // An exception from the runner must not leave the query; it ends in the same default
        // status as a plain failure.
        SetServiceCommandRunner([](const QString&, const QStringList&, QString&) -> bool {
            throw std::runtime_error("no process");
        });
        QCOMPARE(QuerySqlServerService(QStringLiteral("MSSQLSERVER")), TSqlServerServiceStatus());
    }

    void bootClockRuns()
    {
        const qint64 first = MillisecondsSinceBoot();
        QVERIFY(first > 0);
        // Equal readings pass, because both calls can fall within one millisecond.
        QVERIFY(MillisecondsSinceBoot() >= first);
    }
};

ORVELA_TEST_MAIN(TTestSqlServerService)
#include "tst_uSqlServerService.moc"
