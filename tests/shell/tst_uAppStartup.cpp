/*
 * Drives the program's start and end without a real server or user: data folder and log, error
 * reporting, connecting, waiting for a database service, restarting and releasing the session.
 * Dialogs are answered by a script queued before the call that opens them, and what the script
 * recorded is compared afterwards. The wait runs in a replaceable environment whose clock moves by
 * its own pauses, so a minute's limit passes without that minute. The tests share one temporary
 * folder and process-wide state such as ORVELA_DATA_DIR, the log and several hooks, which is why
 * they put back what they replace and cleanup resets some of it again.
 */
#include "uTestScreenshots.h"
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uShellTestSupport.h"

#include "shell/uAppStartup.h"
#include "shell/uDbConnectionForm.h"

#include "access/uUserRepository.h"
#include "access/uUserSchema.h"
#include "access/uUserSessionLock.h"
#include "foundation/uAppDataFolder.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppLogFailure.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbLogTable.h"
#include "foundation/uDbMigrator.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

// A SQL Server on this computer that refuses every connection (nothing listens on port 1).
TDbConnectionParams UnreachableServer(const QString& ADatabase = QStringLiteral("OrvelaTest"))
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("Serwer firmy");
    params.Provider = QStringLiteral("SQL Server");
    // The loopback address maps to the local default service MSSQLSERVER even with a port given,
    // so the wait treats this server as one on this computer.
    params.Server = QStringLiteral("127.0.0.1");
    params.Port = 1;
    params.Database = ADatabase;
    params.UserName = QStringLiteral("sa");
    params.Password = QStringLiteral("x");
    return params;
}

// The wait's world on paper: a clock that only the wait's own pauses move, and a service whose
// states follow a script (the last one stays).
struct TPaperWait
{
    qint64 Clock = 0;
    // Milliseconds since the system started when Clock is zero. At 30 s it is well below the
    // 600000 ms up to which a stopped automatic service is still expected to start.
    qint64 Boot = 30000;
    QList<TSqlServerServiceStatus> States;
    int StateQueries = 0;
    // Called after a pause has been added to Clock, so a test can act in the middle of a wait and
    // sees the time as it is after that pause.
    std::function<void()> OnSleep;

    // The installed functions capture this, so the object has to stay in place and outlive the
    // wait it serves; the destructor takes them out again.
    TPaperWait()
    {
        TSqlServerWaitEnvironment& environment = TAppStartup::WaitEnvironment();
        environment.Now = [this] { return Clock; };
        environment.SinceBoot = [this] { return Boot + Clock; };
        environment.Sleep = [this](int AMs) {
            Clock += AMs;
            if (OnSleep)
                OnSleep();
        };
        environment.ServiceState = [this](const QString&) {
            // Query n reads entry n, and later queries repeat the last one: with three states the
            // fourth query takes index min(3, 2) = 2. An empty list gives index -1, for which
            // value() returns a default status.
            const TSqlServerServiceStatus status = States.value(qMin(StateQueries, int(States.size()) - 1));
            ++StateQueries;
            return status;
        };
        environment.ComputerName = [] { return QStringLiteral("BIURO-1"); };
    }
    ~TPaperWait() { TAppStartup::ResetWaitEnvironment(); }
};

// The wait owns its window, so tests find it among the application's top-level widgets. Hidden
// ones are passed over, which lets a null result mean both not shown yet and already closed.
TSqlServerWaitWindow* OpenWaitWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TSqlServerWaitWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Stands outside the program's own exception classes, so it shows how a plain std::exception is
// reported. Its namespace appears in the class name that the command test expects.
class TSampleError : public std::runtime_error
{
public:
    TSampleError() : std::runtime_error("zepsuty indeks") {}
};

} // namespace

class TTestAppStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
        // Paths of the tests are taken from this one folder, so files of one test are still there
        // for the next; hence the differing file names. QTemporaryDir deletes it with its content
        // when the test object goes.
        FFolder = std::make_unique<QTemporaryDir>();
    }

    // Qt Test runs this after every test function and data row, also after a failed check has left
    // the test early, so a replaced wait or process starter does not reach the next one.
    void cleanup()
    {
        TAppStartup::ResetWaitEnvironment();
        TAppStartup::SetStartDetachedFunc(nullptr);
        // Runs the event loop until no modal window is left; one still closing could otherwise
        // take an answer meant for the next test's dialog.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void initializeCreatesTheDataFolderAndLogsTheStart()
    {
        const QByteArray saved = qgetenv("ORVELA_DATA_DIR");
        // Neither of the two levels exists yet, so the check below also proves that missing parent
        // folders are created.
        const QString folder = FFolder->filePath(QStringLiteral("nowe/dane"));
        qputenv("ORVELA_DATA_DIR", QFile::encodeName(folder));
        TAppStartup::Initialize(QStringLiteral("Orvela"));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(
            ReadLog().contains(QStringLiteral("[INFORMACJA] Uruchomiono program Orvela (katalog danych: ") +
                               folder + QStringLiteral(").")));
        QCOMPARE(ApplicationTitle(), QStringLiteral("Orvela"));
        QVERIFY(ScalingInstalled());
        qputenv("ORVELA_DATA_DIR", saved);
    }

    // A log that cannot be written is said once, in a warning over the open window that does not
    // stop the user; later lines neither wait nor warn again.
    void anUnwritableLogIsSaidOnce()
    {
        const QByteArray saved = qgetenv("ORVELA_DATA_DIR");
        qputenv("ORVELA_DATA_DIR", QFile::encodeName(FFolder->filePath(QStringLiteral("log"))));
        TAppStartup::Initialize(QStringLiteral("Orvela"));
        // QFile::remove fails on a missing file, so this also proves that Initialize had already
        // written the log. The file has to go before a folder can take its name.
        QVERIFY(QFile::remove(LogFileName()));
        QVERIFY(QDir().mkpath(LogFileName())); // a folder where the file should be
        // Searches anew on each call, so a result reflects the windows open at that moment. Hidden
        // dialogs do not count.
        const auto warnings = [] {
            QList<TfrmAppDialog*> found;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QStringLiteral("dlgLogFailure") && widget->isVisible())
                    found << qobject_cast<TfrmAppDialog*>(widget);
            return found;
        };
        // Two lines are lost before the event loop has had a turn, and the waiting check below
        // then expects one window for both. LogInfo returns false for a line it could not write.
        QVERIFY(!LogInfo(QStringLiteral("pierwszy")));
        QVERIFY(!LogInfo(QStringLiteral("drugi")));
        QTRY_COMPARE(warnings().size(), 1);
        TfrmAppDialog* warning = warnings().first();
        QVERIFY(!warning->isModal());
        QCOMPARE(warning->Options().Kind, dkWarning);
        QCOMPARE(warning->Options().Title, QStringLiteral("Log programu"));
        QCOMPARE(warning->Options().Message, LogFailureText(LogFileName()));
        // This failure comes while the warning is open. Events are processed before counting, so a
        // second window would have had its chance to appear.
        QVERIFY(!LogInfo(QStringLiteral("trzeci")));
        QCoreApplication::processEvents();
        QCOMPARE(warnings().size(), 1);
        warning->ButtonControl(dbOk)->click();
        QTRY_VERIFY(warnings().isEmpty());
        QVERIFY(QDir(LogFileName()).removeRecursively());
        // The state that keeps the warning to a single showing outlives this test, so it is
        // cleared once the folder blocking the log is gone.
        ResetLogFailure();
        qputenv("ORVELA_DATA_DIR", saved);
    }

    // A data folder the program cannot use stops the start with a message, before anything else.
    void unusableDataFolderIsReported_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("problem");
        // The test creates plik as an ordinary file, so no folder can be made beneath it.
        QTest::newRow("cannot be made")
            << QStringLiteral("plik/dane") << QStringLiteral("Nie można utworzyć folderu danych programu:");
        // Not even the superuser writes into a process's folder.
        QTest::newRow("not writable") << QStringLiteral("/proc/self")
                                      << QStringLiteral("Brak prawa zapisu w folderze danych programu:");
    }

    void unusableDataFolderIsReported()
    {
        QFETCH(QString, folder);
        QFETCH(QString, problem);
        QFile blocker(FFolder->filePath(QStringLiteral("plik")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A row beginning with a slash is an absolute path and is used as it stands; the other one
        // is placed inside the temporary folder.
        if (!folder.startsWith(QLatin1Char('/')))
            folder = FFolder->filePath(folder);
        const QByteArray saved = qgetenv("ORVELA_DATA_DIR");
        qputenv("ORVELA_DATA_DIR", QFile::encodeName(folder));
        // The answer has to be queued before Initialize is called, because the dialog opens inside
        // that call and holds it until a button is pressed.
        TModalScript script;
        script.ThenDialog(dbOk);
        // EAbort ends the start without a second message: the reporter of errors passes it over in
        // silence, and the user has already read the dialog.
        QVERIFY_THROWS_EXCEPTION(EAbort, TAppStartup::Initialize(QStringLiteral("Orvela")));
        qputenv("ORVELA_DATA_DIR", saved);
        QVERIFY(script.Done());
        QCOMPARE(script.Dialogs.size(), 1);
        QCOMPARE(script.Dialogs[0].Kind, dkError);
        QCOMPARE(script.Dialogs[0].Title, QStringLiteral("Folder danych programu"));
        QCOMPARE(script.Dialogs[0].Message,
                 problem + QStringLiteral("\r\n") + folder +
                     QStringLiteral("\r\n\r\nProgram przechowuje w nim ustawienia połączeń z bazą danych, "
                                    "dziennik i lokalną bazę danych. Sprawdź uprawnienia do folderu. Program "
                                    "zostanie zamknięty."));
        QVERIFY(!QFileInfo(FFolder->filePath(QStringLiteral("plik/dane"))).exists());
    }

    void serviceNames_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("service");
        // The protocol before the colon and the port after the comma are dropped. The dot means
        // this computer, and the instance name follows the MSSQL$ prefix.
        QTest::newRow("named instance, protocol and port") << "tcp:.\\SQLEXPRESS,1433"
                                                           << "MSSQL$SQLEXPRESS";
        QTest::newRow("instance upper-cased") << "(LOCAL)\\sqlexpress"
                                              << "MSSQL$SQLEXPRESS";
        // The same server gives a name with tcp: but none with np:. An empty name means there is
        // no local service to wait for.
        QTest::newRow("other protocol") << "np:.\\SQLEXPRESS"
                                        << "";
        QTest::newRow("localhost any case") << "LocalHost"
                                            << "MSSQLSERVER";
        // Blanks around the server name are ignored.
        QTest::newRow("(local)") << " (local) "
                                 << "MSSQLSERVER";
        QTest::newRow("loopback with port") << "127.0.0.1,1433"
                                            << "MSSQLSERVER";
        // Naming the default instance gives the plain service name, without the MSSQL$ prefix that
        // other instances get.
        QTest::newRow("default instance named") << ".\\mssqlserver"
                                                << "MSSQLSERVER";
        // The host part is compared with the computer name BIURO-1 regardless of case, and the
        // instance is upper-cased: ksiegowosc becomes MSSQL$KSIEGOWOSC.
        QTest::newRow("this computer") << "biuro-1\\ksiegowosc"
                                       << "MSSQL$KSIEGOWOSC";
        QTest::newRow("remote host") << "serwer.firma.local"
                                     << "";
        QTest::newRow("lpc protocol") << "lpc:localhost"
                                      << "MSSQLSERVER";
    }

    void serviceNames()
    {
        QFETCH(QString, server);
        QFETCH(QString, service);
        QCOMPARE(TAppStartup::SqlServerServiceName(server, QStringLiteral("BIURO-1")), service);
    }

    void whetherToWait_data()
    {
        // The state travels as an int and is cast back where it is used, so the enum needs no
        // meta-type of its own for the data table.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<qint64>("sinceBoot");
        QTest::addColumn<bool>("wait");
        // A service already starting is worth waiting for whatever its start type and however long
        // the computer has been up, here an hour.
        QTest::newRow("start pending") << int(sssStartPending) << false << qint64(3600000) << true;
        // The limit is exclusive: at 599999 ms a stopped automatic service may still be about to
        // start, at 600000 ms it is no longer expected to.
        QTest::newRow("stopped automatic, just booted") << int(sssStopped) << true << qint64(599999) << true;
        QTest::newRow("stopped automatic, 10 minutes up")
            << int(sssStopped) << true << qint64(600000) << false;
        // With manual start nothing is expected to start the service by itself, so even one second
        // after boot there is no wait.
        QTest::newRow("stopped manual") << int(sssStopped) << false << qint64(1000) << false;
        QTest::newRow("running") << int(sssRunning) << true << qint64(1000) << false;
        QTest::newRow("undetermined") << int(sssUndetermined) << true << qint64(1000) << false;
    }

    void whetherToWait()
    {
        QFETCH(int, state);
        QFETCH(bool, autoStart);
        QFETCH(qint64, sinceBoot);
        QFETCH(bool, wait);
        QCOMPARE(TAppStartup::ShouldWaitForService({TSqlServerServiceState(state), autoStart}, sinceBoot),
                 wait);
    }

    void connectionDescriptions()
    {
        TDbConnectionParams params;
        params.Provider = QStringLiteral("SQLite");
        params.Database = QStringLiteral("/dane/Orvela.db");
        QCOMPARE(TAppStartup::ConnectionDescription(params), QStringLiteral("SQLite: /dane/Orvela.db"));
        params.Provider = QStringLiteral("SQL Server");
        params.Server = QStringLiteral("SERWER\\SQLEXPRESS");
        params.Database = QStringLiteral("Orvela");
        QCOMPARE(TAppStartup::ConnectionDescription(params),
                 QStringLiteral("SQL Server: SERWER\\SQLEXPRESS / Orvela"));
        // An empty part takes its separator with it: without the database the slash goes, and
        // without the server the colon goes too.
        params.Database.clear();
        QCOMPARE(TAppStartup::ConnectionDescription(params),
                 QStringLiteral("SQL Server: SERWER\\SQLEXPRESS"));
        params.Server.clear();
        QCOMPARE(TAppStartup::ConnectionDescription(params), QStringLiteral("SQL Server"));
    }

    void versionIsTheOneCompiledIn()
    {
        // The compiled-in version is extended by a fourth part, .0, which the macro itself does
        // not contain.
        const QString version = QStringLiteral(ORVELA_VERSION) + QStringLiteral(".0");
        QCOMPARE(TAppStartup::ProgramVersion(), version);
        QCOMPARE(TAppStartup::ProgramVersion(ApplicationExeFileName()), version);
        // Another file carries no version the program could read.
        QCOMPARE(TAppStartup::ProgramVersion(LogFileName()), QString());
    }

    // An error escaping an event handler is logged with its class and shown, titled "Wystąpił
    // błąd", with the class in the details; EAbort passes silently.
    void unhandledErrorsAreLoggedAndShown()
    {
        // Two answers cover the four reports below: the EAbort and the null pointer must open
        // nothing. A further dialog would find no answer waiting.
        TModalScript script;
        script.ThenDialog(dbOk);
        script.ThenDialog(dbOk);
        // The guard turns an exception from the handler into a false result, so it does not travel
        // on into the event loop.
        QVERIFY(!TAppStartup::GuardedNotify(
            []() -> bool { throw EDbConnectionConfig(QStringLiteral("Plik połączeń jest uszkodzony.")); }));
        ReportException(std::make_exception_ptr(TSampleError()));
        ReportException(std::make_exception_ptr(EAbort(QStringLiteral("cicho"))));
        ReportException(nullptr);
        // The event loop runs here until both dialogs have been answered, since a report need not
        // have shown its dialog by the time it returns.
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.size(), 2);
        QCOMPARE(script.Dialogs[0].Kind, dkError);
        QCOMPARE(script.Dialogs[0].Title, QStringLiteral("Wystąpił błąd"));
        QCOMPARE(script.Dialogs[0].Message, QStringLiteral("Plik połączeń jest uszkodzony."));
        QCOMPARE(script.Dialogs[0].Details,
                 QStringLiteral("Rodzaj błędu: EDbConnectionConfig\r\nBłąd zapisano w "
                                "dzienniku programu."));
        QCOMPARE(script.Dialogs[1].Message, QStringLiteral("zepsuty indeks"));
        QVERIFY(script.Dialogs[1].Details.startsWith(QStringLiteral("Rodzaj błędu: ")));
        const QString log = ReadLog();
        QVERIFY(log.contains(QStringLiteral(
            "[BŁĄD] Nieobsłużony błąd (EDbConnectionConfig): Plik połączeń jest uszkodzony.")));
        // The match starts at the bare class name, so a namespace written before it makes no
        // difference.
        QVERIFY(log.contains(QStringLiteral("TSampleError): zepsuty indeks")));
        QVERIFY(!log.contains(QStringLiteral("cicho")));
        QVERIFY(script.Unexpected.isEmpty());
    }

    // A database emptied or removed under the running program: the store's failure reaches the
    // user through the one reporter of errors as a Polish sentence that says what to do; the
    // database's own words stand only in the details and the log.
    void aDatabaseLostUnderTheRunningProgramIsSaidInPolish_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("words");
        QTest::newRow("emptied") << false << QStringLiteral("W bazie danych brakuje tabel programu - ")
                                 << QStringLiteral("no such table: uzytkownik (kod 1)");
        // SQLite's extended code 1032 is 8 + 4 * 256: read-only, because the database file was
        // moved or removed. The plain words alone would send the user to check access rights
        // instead.
        QTest::newRow("removed") << true
                                 << QStringLiteral(
                                        "Plik bazy danych został usunięty albo przeniesiony w czasie "
                                        "pracy programu - ")
                                 << QStringLiteral("attempt to write a readonly database (kod 1032)");
    }
    void aDatabaseLostUnderTheRunningProgramIsSaidInPolish()
    {
        QFETCH(bool, removed);
        QFETCH(QString, sentence);
        QFETCH(QString, words);
        const QString file =
            FFolder->filePath(removed ? QStringLiteral("usunieta.db") : QStringLiteral("oprozniona.db"));
        TdmDatabase database;
        QVERIFY(database.Connect(SqliteParams(QStringLiteral("x"), file)));
        TDbMigrator migrator;
        // The steps have to be registered before Migrate runs, and the default administrator can
        // be added only once the user table exists.
        RegisterUserSchemaSteps(migrator);
        QString error;
        QVERIFY2(migrator.Migrate(&database.UniConnection(), error), qPrintable(error));
        TUserRepository users(&database.UniConnection());
        QString password;
        QVERIFY(users.EnsureDefaultAdmin(password));
        TUser admin;
        // The record is read while the database is still whole, because the write further down
        // needs its Id.
        QVERIFY(users.FindByLogin(QStringLiteral("Admin"), admin));

        // The connection stays open in both cases. Removal takes away the name of the file, while
        // cutting it to 0 bytes leaves a valid but empty SQLite database without tables.
        if (removed)
            QVERIFY(QFile::remove(file));
        else
            QVERIFY(QFile::resize(file, 0));
        TModalScript script;
        script.ThenDialog(dbOk);
        QVERIFY(!RunCommand([&] {
            // Reading could still succeed through the open handle of a removed file, so that case
            // needs a write to fail. For the emptied file a read is enough, as the table is gone.
            if (removed) {
                users.SetWindowScale(admin.Id, 125);
            } else {
                TUser found;
                users.FindByLogin(QStringLiteral("Admin"), found);
            }
        }));
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.size(), 1);
        const TAppDialogOptions& shown = script.Dialogs[0];
        QCOMPARE(shown.Title, QStringLiteral("Wystąpił błąd"));
        QVERIFY2(shown.Message.startsWith(sentence), qPrintable(shown.Message));
        // The English words of the database must not leak into the sentence for the user; they
        // belong to the details checked next.
        QVERIFY2(!shown.Message.contains(QStringLiteral("readonly")) &&
                     !shown.Message.contains(QStringLiteral("no such")),
                 qPrintable(shown.Message));
        QCOMPARE(shown.Details, QStringLiteral("Rodzaj błędu: EDatabaseError\r\nSzczegóły: ") + words +
                                    QStringLiteral("\r\nBłąd zapisano w dzienniku programu."));
        // The log keeps both on one line: the sentence shown to the user, then the database's own
        // words in square brackets.
        QVERIFY(ReadLog().contains(QStringLiteral("[BŁĄD] Nieobsłużony błąd (EDatabaseError): ") +
                                   shown.Message + QStringLiteral(" [") + words + QLatin1Char(']')));
        QVERIFY(script.Unexpected.isEmpty());
    }

    // The command boundary stops every error, also one of no known kind, and hands it to the one
    // reporter; EAbort ends a command without a word.
    void commandsStopEveryError()
    {
        QStringList reported;
        // Takes the place of the dialog while the commands run. It refers to the local list, so it
        // has to be removed before the test ends.
        SetCommandErrorHandler([&](const QString& AClassName, const QString& AMessage) {
            reported << AClassName + QStringLiteral(": ") + AMessage;
        });
        // The result tells whether the command ran to its end, so callers can skip what depends on
        // it.
        QVERIFY(RunCommand([] {}));
        QVERIFY(!RunCommand([] { throw EDbConnectionConfig(QStringLiteral("Plik uszkodzony.")); }));
        QVERIFY(!RunCommand([] { throw TSampleError(); }));
        // An int is no std::exception and has neither class name nor message to offer, so it tests
        // the last resort: a fixed name and the general text.
        QVERIFY(!RunCommand([] { throw 42; }));
        QVERIFY(!RunCommand([] { throw EAbort(QStringLiteral("cicho")); }));
        SetCommandErrorHandler({});
        // Four commands failed but three are listed, because the EAbort does not reach the
        // handler.
        QCOMPARE(reported, (QStringList{QStringLiteral("EDbConnectionConfig: Plik uszkodzony."),
                                        QStringLiteral("(anonymous namespace)::TSampleError: zepsuty indeks"),
                                        QStringLiteral("nieznany wyjątek: Wystąpił nieoczekiwany błąd.")}));
    }

    void anErrorWithoutMessageGetsTheGeneralText()
    {
        TModalScript script;
        script.ThenDialog(dbOk);
        // A message of blanks alone counts as missing, just as an empty one would leave the user
        // with an empty dialog.
        ReportException(std::make_exception_ptr(EAppException(QStringLiteral("  "))));
        QTRY_VERIFY(script.Done());
        // value(0) returns default options when no dialog was recorded, so the comparison fails
        // instead of reading past the end of the list.
        QCOMPARE(script.Dialogs.value(0).Message, QStringLiteral("Wystąpił nieoczekiwany błąd."));
    }

    void connectDefaultReportsWhatIsWrong()
    {
        std::unique_ptr<TdmDatabase> database;
        TDbConnectionParams params;
        QString error;
        QString file = FFolder->filePath(QStringLiteral("brak_Polaczenia.dat"));
        QVERIFY(!TAppStartup::ConnectDefault(database, file, params, error));
        // The object is there even after a failed attempt, so success has to be judged by the
        // return value and not by the pointer.
        QVERIFY(database);
        QCOMPARE(error,
                 QStringLiteral("Nie skonfigurowano połączenia z bazą danych.\r\nPlik ustawień połączeń: ") +
                     file);

        const QString damaged = FFolder->filePath(QStringLiteral("uszkodzony_Polaczenia.dat"));
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The file exists this time but its content cannot be read as connections, which must give
        // a different message from that of a missing file.
        out.write(QByteArray("VRNE\x01\0\0\0") + QByteArray(300, '\x5a'));
        out.close();
        file = damaged;
        QVERIFY(!TAppStartup::ConnectDefault(database, file, params, error));
        QVERIFY2(error.startsWith(QStringLiteral("Nie można odczytać pliku połączeń z bazą danych: ")),
                 qPrintable(error));

        // An empty name stands for the program's own connections file.
        QString empty;
        // The result is left unchecked, because it depends on whether such a file exists where the
        // test runs. What counts is the name written back into the argument.
        TAppStartup::ConnectDefault(database, empty, params, error);
        QCOMPARE(empty, TDbConnectionConfig::DefaultFileName());
    }

    // The look start-up takes before writing: a database another connection holds is held; one
    // that cannot be written is an error in Polish before the first write; a free one is neither.
    void theDatabaseIsLookedAtBeforeAnythingIsWritten()
    {
        const QString file = FFolder->filePath(QStringLiteral("spojrzenie.db"));
        TdmDatabase database;
        QVERIFY(database.Connect(SqliteParams(QStringLiteral("x"), file)));
        TDbConnection& connection = database.UniConnection();
        QString error;
        QVERIFY(!TAppStartup::IsDatabaseHeld(connection, error));
        QVERIFY(error.isEmpty());

        TdmDatabase other;
        QVERIFY(other.Connect(SqliteParams(QStringLiteral("y"), file)));
        other.UniConnection().StartTransaction();
        // The first write inside the transaction makes SQLite take the write lock, which then
        // stays until the rollback. The rollback also undoes the table, so the file is free and
        // unchanged afterwards.
        other.UniConnection().ExecuteDirect(QStringLiteral("CREATE TABLE blokada (id INTEGER)"));
        QVERIFY(TAppStartup::IsDatabaseHeld(connection, error));
        QVERIFY(error.isEmpty());
        other.UniConnection().Rollback();
        // The busy time-out is the connection's own again after the look.
        QCOMPARE(connection.Value(QStringLiteral("PRAGMA busy_timeout")).toInt(), 5000);

        // Makes this connection refuse writes, which works even for a superuser, whom file
        // permissions would not stop. It stays set, so it comes after the checks that need a
        // writable connection.
        connection.ExecuteDirect(QStringLiteral("PRAGMA query_only = 1"));
        // False alone does not mean that the start may go on: the caller has to look at the error
        // text too, as the free database above also gave false.
        QVERIFY(!TAppStartup::IsDatabaseHeld(connection, error));
        QVERIFY2(
            error.startsWith(QStringLiteral("Baza danych jest tylko do odczytu - sprawdź prawa zapisu do "
                                            "pliku bazy i jego katalogu.")),
            qPrintable(error));
    }

    void connectDefaultConnectsAndLogs()
    {
        const QString file = FFolder->filePath(QStringLiteral("dobre_Polaczenia.dat"));
        const QString db = FFolder->filePath(QStringLiteral("dobra.db"));
        WriteConnections(file, {SqliteParams(QStringLiteral("Moja baza"), db, true)},
                         QStringLiteral("Moja baza"));
        std::unique_ptr<TdmDatabase> database;
        TDbConnectionParams params;
        QString error;
        // ConnectDefault can write to this argument, so it gets a copy and file keeps the path.
        QString name = file;
        // A later start does not create a missing file; the start that chose the database does.
        QVERIFY(!TAppStartup::ConnectDefault(database, name, params, error));
        QCOMPARE(error,
                 QStringLiteral("Plik bazy danych połączenia \"Moja baza\" nie istnieje: ") + db +
                     QStringLiteral("\r\nJeśli program lub jego dane przeniesiono, wskaż plik bazy w "
                                    "ustawieniach połączenia. Nowa, pusta baza nie została utworzona."));
        // SQLite creates a missing file when it opens one, so the existence check has to come
        // before the opening. Otherwise a moved database would be silently replaced by an empty
        // one.
        QVERIFY(!QFile::exists(db));
        // The last argument permits creating the file; the rest of the call is the same as the
        // refused one.
        QVERIFY2(TAppStartup::ConnectDefault(database, name, params, error, true), qPrintable(error));
        QVERIFY(database->IsConnected());
        QCOMPARE(params.Name, QStringLiteral("Moja baza"));
        QVERIFY(ReadLog().contains(QStringLiteral("Połączono z bazą danych \"Moja baza\" (SQLite: ") + db +
                                   QStringLiteral(").")));
    }

    // An unreachable server: one wait for its service (there is none), then the dialog with the
    // settings button and the end button; ending is logged. Opening the settings and coming back
    // without a change shows the dialog again, without another wait.
    void unreachableServerOffersTheSettingsOrTheEnd()
    {
        TPaperWait wait;
        // A single default status: the service is asked about once and gives no reason to wait.
        wait.States = {TSqlServerServiceStatus()};
        const QString file = FFolder->filePath(QStringLiteral("serwer_Polaczenia.dat"));
        WriteConnections(file, {UnreachableServer()}, QStringLiteral("Serwer firmy"));
        TPaperSqlServer server;
        // Has to be set before the connection is attempted; it makes opening fail for a reason
        // other than a missing database, so no creation is offered.
        server.OpenError = QStringLiteral("serwer nie odpowiada");

        TModalScript script;
        // The queue follows the order of the windows: dbYes opens the settings, Cancel there leads
        // back to the dialog, and dbNo ends the program.
        script.ThenDialog(dbYes, [](TfrmAppDialog* ADialog) {
            SaveScreenshot(ADialog, QStringLiteral("startup-no-connection"));
        });
        script.Then([](QWidget* AWindow) {
            auto* form = qobject_cast<TfrmDbConnection*>(AWindow);
            QVERIFY(form);
            QCOMPARE(form->Connection(0).Name, QStringLiteral("Serwer firmy"));
            form->btnCancel->click();
        });
        script.ThenDialog(dbNo);

        std::unique_ptr<TdmDatabase> database;
        QString name = file;
        TDbConnectionParams params;
        QVERIFY(!TAppStartup::ConnectInteractive(database, name, params));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.size(), 2);
        const TAppDialogOptions& first = script.Dialogs[0];
        QCOMPARE(first.Kind, dkError);
        QCOMPARE(first.Title, QStringLiteral("Brak połączenia z bazą danych"));
        QVERIFY2(first.Message.startsWith(
                     QStringLiteral("Nie można połączyć się z bazą danych \"Serwer firmy\": ")),
                 qPrintable(first.Message));
        QVERIFY(first.Message.endsWith(
            QStringLiteral("\r\n\r\nCzy chcesz otworzyć ustawienia połączenia z bazą danych?")));
        // Enter therefore leads to the settings and does not end the program.
        QCOMPARE(first.DefaultButton, dbYes);
        QCOMPARE(script.Captions[0],
                 (QStringList{QStringLiteral("Ustawienia połączenia"), QStringLiteral("Zakończ program")}));
        // The service was asked once: the second failure did not wait again.
        QCOMPARE(wait.StateQueries, 1);
        QVERIFY(ReadLog().contains(
            QStringLiteral("[INFORMACJA] Program zamknięty - brak połączenia z bazą danych.")));
    }

    // A database missing on the server is offered for creation; once created the connection is
    // tried again at once, without the error dialog in between.
    void aMissingDatabaseIsOfferedForCreation()
    {
        TPaperWait wait;
        wait.States = {TSqlServerServiceStatus()};
        const QString file = FFolder->filePath(QStringLiteral("brakbazy_Polaczenia.dat"));
        WriteConnections(file, {UnreachableServer(QStringLiteral("OrvelaNowa"))},
                         QStringLiteral("Serwer firmy"));
        TPaperSqlServer server;

        TModalScript script;
        // The first answer creates the database. The retry that follows fails here as well, so the
        // second dialog is the ordinary connection error, and dbNo there makes the whole call
        // return false.
        script.ThenDialog(dbYes);
        script.ThenDialog(dbNo);
        std::unique_ptr<TdmDatabase> database;
        QString name = file;
        TDbConnectionParams params;
        QVERIFY(!TAppStartup::ConnectInteractive(database, name, params));
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.size(), 2);
        QCOMPARE(script.Dialogs[0].Title, QStringLiteral("Brak bazy danych"));
        QCOMPARE(script.Dialogs[0].Message,
                 QStringLiteral("Baza danych OrvelaNowa nie istnieje na serwerze 127.0.0.1.\r\n\r\n"
                                "Czy utworzyć nową, pustą bazę danych programu?"));
        QCOMPARE(script.Captions[0].value(0), QStringLiteral("Utwórz bazę"));
        // Comparing the whole list also proves that the database was created once and not again on
        // the retry.
        QCOMPARE(server.Created, QStringList{QStringLiteral("OrvelaNowa")});
        QCOMPARE(script.Dialogs[1].Title, QStringLiteral("Brak połączenia z bazą danych"));
        QVERIFY(
            ReadLog().contains(QStringLiteral("Utworzono bazę danych OrvelaNowa na serwerze 127.0.0.1.")));
    }

    // The service starts: connection attempts at most every 2 s while it runs, success ends the
    // wait; the window counts down meanwhile.
    void waitingForAStartingServer()
    {
        TPaperWait wait;
        // The first two answers say that the service is starting, and from the third query on it
        // runs. Connecting is tried only once it runs, as waitEnds shows with its zero attempts.
        wait.States = {{sssStartPending, true}, {sssStartPending, true}, {sssRunning, true}};
        QList<qint64> attempts;
        QString countdown;
        wait.OnSleep = [&] {
            // The text is kept from the first pause that finds the window open, when the full 60 s
            // still remain; later pauses would show a smaller number.
            if (TSqlServerWaitWindow* window = OpenWaitWindow(); window && countdown.isEmpty()) {
                countdown = window->InfoLabel()->text();
                SaveScreenshot(window, QStringLiteral("startup-wait"));
            }
        };
        const bool connected = TAppStartup::WaitForSqlServer(UnreachableServer(), [&] {
            attempts << wait.Clock;
            // The first two attempts fail and the third succeeds, which leaves two gaps between
            // attempts to measure.
            return attempts.size() == 3;
        });
        QVERIFY(connected);
        QCOMPARE(attempts.size(), 3);
        // The pauses come in small steps, so an attempt may fall a little after the 2000 ms are
        // over, but less than 200 ms late.
        QVERIFY(attempts[1] - attempts[0] >= 2000 && attempts[1] - attempts[0] < 2200);
        QVERIFY(
            countdown.startsWith(QStringLiteral("Usługa Windows „SQL Server (MSSQLSERVER)” uruchamia się")));
        QVERIFY(countdown.endsWith(QStringLiteral("(czekam jeszcze najwyżej 60 s).")));
        QCOMPARE(OpenWaitWindow(), nullptr);
        const QString log = ReadLog();
        QVERIFY(log.contains(QStringLiteral(
            "Usługa MSSQLSERVER jeszcze się nie uruchomiła - czekanie na nią (najwyżej 60 s).")));
        // Two gaps of about 2 s between three attempts make up the 4 s in the log.
        QVERIFY(log.contains(QStringLiteral("Usługa MSSQLSERVER uruchomiona - połączono z bazą danych po 4 s "
                                            "czekania.")));
    }

    void waitEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("Nie czekaj") << "button"
                                    << "Czekanie na usługę MSSQL$SQLEXPRESS przerwane („Nie czekaj”).";
        // Closing the window means the same as the button, so both rows expect the same log line.
        QTest::newRow("close box") << "close"
                                   << "Czekanie na usługę MSSQL$SQLEXPRESS przerwane („Nie czekaj”).";
        QTest::newRow("time limit") << "limit"
                                    << "Usługa MSSQL$SQLEXPRESS nie była gotowa w ciągu 60 s.";
        QTest::newRow("service gave up") << "stopped"
                                         << "Usługa MSSQL$SQLEXPRESS nie uruchamia się - koniec czekania.";
    }

    void waitEnds()
    {
        QFETCH(QString, how);
        QFETCH(QString, logLine);
        TPaperWait wait;
        // One entry repeats for ever, so the service seems to be starting until the user or the
        // time limit ends the wait.
        wait.States = {{sssStartPending, false}};
        // From the second query on the service is stopped and has no automatic start, so it will
        // not come up and waiting out the minute would be pointless.
        if (how == QStringLiteral("stopped"))
            wait.States << TSqlServerServiceStatus{sssStopped, false};
        bool closeRefused = false;
        wait.OnSleep = [&] {
            TSqlServerWaitWindow* window = OpenWaitWindow();
            // The first second passes untouched, so the wait is properly under way before it is
            // interrupted.
            if (!window || wait.Clock < 1000)
                return;
            if (how == QStringLiteral("button")) {
                FindControl<QPushButton>(window, "btnCancel")->click();
            } else if (how == QStringLiteral("close")) {
                window->close();
                // The window refuses to close by itself and is still visible right after close().
                // It merely notes the wish, and the wait ends in its own time.
                closeRefused = window->isVisible();
            }
        };
        int attempts = 0;
        TDbConnectionParams params = UnreachableServer();
        params.Server = QStringLiteral(".\\SQLEXPRESS");
        // The attempt could succeed only on its 101st call, but it is not called at all, because
        // the service does not reach the running state in any row.
        QVERIFY(!TAppStartup::WaitForSqlServer(params, [&] { return ++attempts > 100; }));
        QCOMPARE(attempts, 0);
        if (how == QStringLiteral("close"))
            QVERIFY(closeRefused);
        // The wait may overrun the 60000 ms slightly, because time is looked at between pauses.
        if (how == QStringLiteral("limit"))
            QVERIFY(wait.Clock >= 60000 && wait.Clock < 60400);
        QVERIFY2(ReadLog().contains(logLine), qPrintable(logLine));
    }

    void noWaitWithoutAStartingLocalService()
    {
        TPaperWait wait;
        wait.States = {{sssStopped, false}};
        int attempts = 0;
        // Would succeed on its first call, so a false result together with a count of zero proves
        // that it was not tried.
        auto attempt = [&] { return ++attempts > 0; };
        QVERIFY(!TAppStartup::WaitForSqlServer(UnreachableServer(), attempt));
        // The service now seems to be starting, so what prevents the wait below is the remote host
        // and then the provider. One query has been used, and min(1, 0) = 0 picks the single new
        // entry.
        wait.States = {{sssStartPending, true}};
        TDbConnectionParams remote = UnreachableServer();
        remote.Server = QStringLiteral("serwer.firma.local");
        QVERIFY(!TAppStartup::WaitForSqlServer(remote, attempt));
        TDbConnectionParams sqlite = SqliteParams(QStringLiteral("x"), QStringLiteral("x.db"), false);
        QVERIFY(!TAppStartup::WaitForSqlServer(sqlite, attempt));
        QCOMPARE(attempts, 0);
        // No pause was taken either: the start goes straight on when there is nothing to wait for.
        QCOMPARE(wait.Clock, qint64(0));
    }

    void restartStartsTheProgramAgain()
    {
        QStringList started;
        // Records the request instead of starting a second copy of the program. It holds a
        // reference to the local list, so it is replaced further down before that list goes.
        TAppStartup::SetStartDetachedFunc([&](const QString& AProgram, const QString& AFolder) {
            started << AProgram << AFolder;
            return true;
        });
        QVERIFY(TAppStartup::Restart(QStringLiteral("Orvela")));
        // The program comes first and its working folder second, and the exact match proves a
        // single start.
        QCOMPARE(started, (QStringList{ApplicationExeFileName(), ExeDirectory()}));
        QVERIFY(ReadLog().contains(QStringLiteral("[INFORMACJA] Ponowne uruchomienie programu Orvela.")));

        // A refusal by the system has to come back as false, so the caller learns that no new copy
        // is running, and the path is logged as an error.
        TAppStartup::SetStartDetachedFunc([](const QString&, const QString&) { return false; });
        QVERIFY(!TAppStartup::Restart(QStringLiteral("Orvela")));
        QVERIFY(ReadLog().contains(QStringLiteral("[BŁĄD] Nie udało się ponownie uruchomić programu ") +
                                   ApplicationExeFileName() + QStringLiteral(".")));
    }

    // The end of a session: the log's table sink and the scale persistence let go of the
    // connection, and every object ends empty, also when some never existed.
    void detachAndFreeSession()
    {
        auto database = std::make_unique<TdmDatabase>();
        QVERIFY(database->Connect(
            SqliteParams(QStringLiteral("x"), FFolder->filePath(QStringLiteral("sesja.db")), true)));
        // The log and the scale hook are process-wide and would outlive the database. They have to
        // let go of its connection before it is destroyed, or the next log line would use a dead
        // one.
        SetLogConnection(&database->UniConnection());
        SetScalePersistHook([](int) {});
        // Gets a plain pointer: the database stays owned here and is still alive for FreeSession.
        TAppStartup::Detach(database.get());
        QCOMPARE(LogConnection(), nullptr);
        QVERIFY(!ScalePersistHook());

        std::unique_ptr<TUserSessionLock> lock;
        std::unique_ptr<TdmDatabase> station;
        TAppStartup::FreeSession(lock, station, database);
        QVERIFY(!database && !station && !lock);
        // The second call finds all three pointers empty and must do nothing, so a session may be
        // ended twice or before it was complete.
        TAppStartup::FreeSession(lock, station, database);
    }

private:
    // Empty until initTestCase fills it, so it must not be used in the constructor.
    std::unique_ptr<QTemporaryDir> FFolder;
};

ORVELA_TEST_MAIN(TTestAppStartup)
#include "tst_uAppStartup.moc"
