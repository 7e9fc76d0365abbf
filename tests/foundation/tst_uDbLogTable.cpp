/*
 * Checks that log entries also become rows of the dziennik table once SetLogConnection has
 * attached a connection, while the text file keeps getting its lines. The attachment belongs to
 * the whole process, so a test attaches after its database is built and TLoggedDatabase detaches
 * at the end. Entries from the connection's own thread are written at once; those from other
 * threads wait until that thread runs its event loop.
 */
#include "uTestSupport.h"

#include "foundation/uAppLog.h"
#include "foundation/uDbLogTable.h"
#include "foundation/uDbMigrator.h"
#include "uTestDatabase.h"

#include <QThread>

namespace {

// A database whose schema is up to date, as the shell has it when it attaches the log.
class TLoggedDatabase : public TTestDatabase
{
public:
    // Stops the whole run when the schema cannot be built, since no test here means anything
    // without the table.
    TLoggedDatabase()
    {
        TDbMigrator migrator;
        RegisterLogSchema(migrator);
        QString error;
        if (!migrator.Migrate(&Connection(), error))
            qFatal("%s", qPrintable(error));
    }
    // This body runs before the base class is destroyed, so the log lets go of the connection
    // while it still exists.
    ~TLoggedDatabase() { SetLogConnection(nullptr); }

    QStringList Texts()
    {
        QStringList texts;
        for (const TDbRow& row : Connection().Query(QStringLiteral("SELECT tresc FROM dziennik ORDER BY id")))
            texts << row.Text(QStringLiteral("tresc"));
        return texts;
    }
};

// A file that cannot be opened reads as empty text. Tests share the log, so they look for texts of
// their own rather than compare the whole.
QString LogText()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestDbLogTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entriesBecomeRowsOnceAttached()
    {
        TLoggedDatabase db;
        // Succeeds with the file alone. The entry is not caught up later: the final list holds
        // only "Wpis 1".
        QVERIFY(LogInfo(QStringLiteral("przed podłączeniem")));
        QCOMPARE(db.Texts(), QStringList());

        SetLogConnection(&db.Connection());
        QCOMPARE(LogConnection(), &db.Connection());
        QVERIFY(LogWarningFmt(QStringLiteral("Wpis %d"), {1}));
        const TDbRow row =
            db.Connection()
                .Query(QStringLiteral("SELECT czas, poziom, program, komputer, uzytkownik_windows, tresc "
                                      "FROM dziennik"))
                .First();
        QCOMPARE(row.Text(QStringLiteral("poziom")), QStringLiteral("OSTRZEŻENIE"));
        QCOMPARE(row.Text(QStringLiteral("tresc")), QStringLiteral("Wpis 1"));
        QCOMPARE(row.Text(QStringLiteral("program")), LogProgramName());
        QCOMPARE(row.Text(QStringLiteral("komputer")), LogComputerName());
        QCOMPARE(row.Text(QStringLiteral("uzytkownik_windows")), LogWindowsUserName());
        // The row carries the time of the file line.
        const QString time =
            row.DateTime(QStringLiteral("czas")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY(LogText().contains(time + QStringLiteral(" [OSTRZEŻENIE] Wpis 1\r\n")));

        // Two separate ways to keep an entry out of the table: the switch with the connection
        // still attached, then no connection with the switch back on.
        SetLogToTable(false);
        LogInfo(QStringLiteral("tylko plik"));
        SetLogToTable(true);
        SetLogConnection(nullptr);
        LogInfo(QStringLiteral("po odłączeniu"));
        QCOMPARE(db.Texts(), QStringList{"Wpis 1"});
    }

    void rowJoinsTheOpenTransaction()
    {
        TLoggedDatabase db;
        SetLogConnection(&db.Connection());
        db.Connection().StartTransaction();
        // The row is part of the caller's transaction and vanishes with its rollback.
        LogInfo(QStringLiteral("wycofany"));
        db.Connection().Rollback();
        LogInfo(QStringLiteral("zapisany"));
        QCOMPARE(db.Texts(), QStringList{"zapisany"});
    }

    void closedConnectionFailsOnlyTheRow()
    {
        TLoggedDatabase db;
        SetLogConnection(&db.Connection());
        db.Connection().Disconnect();
        // False reports the lost row; the line in the file is written all the same.
        QVERIFY(!LogError(QStringLiteral("bez bazy")));
        QVERIFY(LogText().contains(QStringLiteral("[BŁĄD] bez bazy\r\n")));
    }

    void entriesFromOtherThreadsAreWrittenOnTheConnectionsThread()
    {
        TLoggedDatabase db;
        SetLogConnection(&db.Connection());
        bool logged = false;
        std::unique_ptr<QThread> worker(
            QThread::create([&] { logged = LogInfo(QStringLiteral("z wątku")); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QVERIFY(logged);
        QVERIFY(LogText().contains(QStringLiteral("[INFORMACJA] z wątku\r\n")));
        // wait() blocks this thread without running its events, so the row is still pending here.
        // QTRY_COMPARE runs the event loop until it arrives.
        QTRY_COMPARE(db.Texts(), QStringList{"z wątku"});
    }

    void destroyedConnectionDetachesItself()
    {
        TLoggedDatabase db;
        std::unique_ptr<TDbConnection> connection = db.OpenAnother();
        SetLogConnection(connection.get());
        std::unique_ptr<QThread> worker(QThread::create([] { LogInfo(QStringLiteral("czeka")); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        connection.reset(); // the row still queued for it is dropped
        QCOMPARE(LogConnection(), nullptr);
        QVERIFY(!HasLogTableWriter());
        // Gives a queued write the chance to run; it must find nothing to do now that its
        // connection is gone.
        QCoreApplication::processEvents();
        QVERIFY(LogInfo(QStringLiteral("po zamknięciu")));
        QCOMPARE(db.Texts(), QStringList());
    }
};

ORVELA_TEST_MAIN(TestDbLogTable)
#include "tst_uDbLogTable.moc"
