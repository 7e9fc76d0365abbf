/*
 * Takes the program from launch to a signed-in user with a chosen company, and closes the session
 * again. Initialize comes first; then a database connection is made, with waits for a starting SQL
 * Server or a busy SQLite file, a session lock is prepared, and the sign-in dialog runs with that
 * lock as its last check. After a successful sign-in a timer watches whether the session is taken
 * over elsewhere. The state shared by these steps is process-wide and sits in the unnamed
 * namespace, while databases, lock and repositories belong to the caller and are borrowed here.
 * When closing, whatever uses a connection goes before the connection itself.
 */
#include "uAppStartup.h"

#include "uDbConnectionForm.h"
#include "uPasswordResetForm.h"
#include "uRememberedLogin.h"
#include "uTwoFactorLogin.h"

#include "access/uCompanyRepository.h"
#include "access/uUserRepository.h"
#include "access/uUserSessionLock.h"
#include "admindata/uDbFileBackup.h"
#include "foundation/uAppDataFolder.h"
#include "foundation/uAppDate.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppLogFailure.h"
#include "foundation/uAppText.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbHeldData.h"
#include "foundation/uDbLogTable.h"
#include "foundation/uDbMaintenance.h"
#include "foundation/uDbSchema.h"
#include "foundation/uMailSettingsStore.h"
#include "foundation/uProgramParameters.h"
#include "ui/uAppControls.h"
#include "ui/uAppDialog.h"
#include "ui/uAppModalWindows.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <optional>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Passes no arguments, so a restarted program does not get the command line of the current run.
bool StartDetachedProcess(const QString& AProgram, const QString& AWorkingFolder)
{
    return QProcess::startDetached(AProgram, {}, AWorkingFolder);
}

// Holds the launcher that Restart calls. Being a static inside the function, it is ready at the
// first use, whatever the order in which other globals are set up.
TAppStartup::TStartDetachedFunc& StartDetached()
{
    static TAppStartup::TStartDetachedFunc func = StartDetachedProcess;
    return func;
}

TSqlServerWaitEnvironment DefaultWaitEnvironment()
{
    TSqlServerWaitEnvironment environment;
    environment.ServiceState = QuerySqlServerService;
    // Milliseconds since the first call, so only the difference of two readings means anything.
    // The clock is static, so an environment made later by ResetWaitEnvironment goes on counting
    // on the same one.
    environment.Now = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return clock.elapsed();
    };
    environment.SinceBoot = MillisecondsSinceBoot;
    environment.Sleep = [](int AMilliseconds) { QThread::msleep(ulong(AMilliseconds)); };
    environment.ComputerName = [] { return ComputerName(); };
    return environment;
}

// The sign-in's process-wide state.
std::unique_ptr<TStartupTakeoverWatch> GTakeoverWatch;
// Read when a watch starts; a change does not reach a watch that is already running.
int GTakeoverWatchInterval = TAppStartup::TakeoverWatchIntervalMs;
// Set when a takeover ends the start, and cleared by Login and StartTakeoverWatch. It outlives the
// watch object, so it can still be asked after StopTakeoverWatch.
bool GStartupTerminated = false;
// Tells a lockout from a cancelled sign-in, since Login returns false for both.
bool GLoginLockedOut = false;
// Turns null by itself when the window is destroyed, so Tick never touches a dead window.
QPointer<QWidget> GMainWindow;
QString GCurrentLogin;
bool GCurrentUserIsAdmin = false;
// The lock's wait for the other program: the hourglass, once, until the check is over.
std::optional<TAppWaitCursor> GLockWaitCursor;

// May be called repeatedly during one wait: the first call makes the cursor, later ones find it
// there. UserCheck's guard takes it away. Without an application object there is no cursor to set.
void ShowWaitCursor()
{
    if (!GLockWaitCursor && qApp)
        GLockWaitCursor.emplace();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TAppApplication::TAppApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Qt delivers events to their receivers through this method, so the guard put here covers the
// handlers of all windows. The delivery is passed as a callable, which leaves it to GuardedNotify
// to run it.
bool TAppApplication::notify(QObject* AReceiver, QEvent* AEvent)
{
    return TAppStartup::GuardedNotify([&] { return QApplication::notify(AReceiver, AEvent); });
}

// ---------------------------------------------------------------------------------------------

void TAppStartup::Initialize(const QString& AProgramTitle)
{
    KeepStartupTimeZone();
    InitializeAppUi();
    InstallScaling();
    SetApplicationTitle(AProgramTitle);
    // A log that cannot be written is said once, over whatever window is open, once the work that
    // logged is back in the event loop; the warning does not stop the user.
    SetLogFailureNotice([](const QString& AText) {
        // The text is captured by value because the call is queued and runs after the reference
        // passed to the notice has ended.
        QMetaObject::invokeMethod(
            qApp, [AText] { ShowLogFailure(AText); }, Qt::QueuedConnection);
    });
    // Connections, the log and the local database all live in the data folder: without it the
    // program could keep nothing, so the user hears of it before anything else and it ends.
    const QString folder = AppDataDirectory();
    // Holds the first problem found: whether the folder can be written to is asked only once it
    // exists.
    QString problem;
    if (!CreateOwnerOnlyFolder(folder))
        problem = QStringLiteral("Nie można utworzyć folderu danych programu:");
    else if (!IsFolderWritable(folder))
        problem = QStringLiteral("Brak prawa zapisu w folderze danych programu:");
    if (!problem.isEmpty()) {
        const QString message = problem + CrLf + QDir::toNativeSeparators(folder) + CrLf + CrLf +
                                QStringLiteral("Program przechowuje w nim ustawienia połączeń z bazą danych, "
                                               "dziennik i lokalną bazę danych. Sprawdź uprawnienia do "
                                               "folderu. Program zostanie zamknięty.");
        LogError(problem + QLatin1Char(' ') + folder);
        ShowError(message, QStringLiteral("Folder danych programu"));
        // Ends the start quietly: the user has been told; the program body exits with an error.
        throw EAbort(message);
    }
    LogInfo(QStringLiteral("Uruchomiono program ") + AProgramTitle + QStringLiteral(" (katalog danych: ") +
            folder + QStringLiteral(")."));
}

QString TAppStartup::ProgramVersion(const QString& AFileName)
{
    if (!AFileName.isEmpty()) {
        const QString own = QFileInfo(ApplicationExeFileName()).canonicalFilePath();
        if (own.isEmpty() || QFileInfo(AFileName).canonicalFilePath() != own)
            return QString();
    }
    return Format(QStringLiteral("%d.%d.%d.%d"),
                  {ORVELA_VERSION_MAJOR, ORVELA_VERSION_MINOR, ORVELA_VERSION_PATCH, 0});
}

// Leaves out what is empty: provider "SQL Server", server "srv" and database "firma" give "SQL
// Server: srv / firma", without a server "SQL Server: firma", and with neither just the provider.
QString TAppStartup::ConnectionDescription(const TDbConnectionParams& AParams)
{
    QString text = AParams.Database;
    if (!AParams.Server.isEmpty())
        text = AParams.Server +
               (AParams.Database.isEmpty() ? QString() : QStringLiteral(" / ") + AParams.Database);
    return AParams.Provider + (text.isEmpty() ? QString() : QStringLiteral(": ") + text);
}

// One attempt without any question to the user; the reason for a failure comes back in AError.
// ADatabase is made on first need and reused by later attempts, and an empty AConfigFileName is
// filled with the default one. With AConfig given the file is not read. AParams keeps the
// connection that was found even when connecting fails: ConnectInteractive needs it to tell which
// server to wait for.
bool TAppStartup::ConnectDefault(std::unique_ptr<TdmDatabase>& ADatabase, QString& AConfigFileName,
                                 TDbConnectionParams& AParams, QString& AError, bool AMayCreateFile,
                                 const TDbConnectionConfig* AConfig)
{
    AParams = TDbConnectionParams();
    AError.clear();
    if (!ADatabase)
        ADatabase = std::make_unique<TdmDatabase>();
    if (AConfigFileName.isEmpty())
        AConfigFileName = TDbConnectionConfig::DefaultFileName();
    TDbConnectionConfig loaded;
    if (!AConfig) {
        try {
            loaded.LoadFromFile(AConfigFileName);
        } catch (const EAppException& e) {
            AError = QStringLiteral("Nie można odczytać pliku połączeń z bazą danych: ") + e.Message();
            return false;
        }
    }
    const TDbConnectionConfig& config = AConfig ? *AConfig : loaded;
    if (!config.GetDefault(AParams)) {
        AError =
            Format(QStringLiteral("Nie skonfigurowano połączenia z bazą danych.%sPlik ustawień połączeń: %s"),
                   {CrLf, AConfigFileName});
        return false;
    }
    // SQLite makes a missing file when it opens one, so a moved database would quietly turn into a
    // new, empty one. An in-memory database has no file to look for.
    const QString file = TrimText(AParams.Database);
    if (!AMayCreateFile && IsSQLiteProvider(AParams.Provider) && !file.isEmpty() &&
        file != QStringLiteral(":memory:") && !QFileInfo::exists(file)) {
        AError =
            Format(QStringLiteral("Plik bazy danych połączenia \"%s\" nie istnieje: %s%sJeśli program lub "
                                  "jego dane przeniesiono, wskaż plik bazy w ustawieniach połączenia. Nowa, "
                                  "pusta baza nie została utworzona."),
                   {AParams.Name, file, CrLf});
        return false;
    }
    // A file that once held the program's data and is now empty lost that data while the program
    // was closed: made again here, it would become a new database with a new administrator and
    // not a word of what was lost. A first start that never finished left a file that was never
    // recorded, and goes on preparing it; the start that chose the database (AMayCreateFile) makes
    // the file the user has just asked for, as it does for a missing one.
    const bool heldData = !AMayCreateFile && IsSQLiteProvider(AParams.Provider) && !file.isEmpty() &&
                          file != QStringLiteral(":memory:") &&
                          TDbHeldData::Contains(TDbHeldData::FileNameFor(AConfigFileName), file);
    // Has to come before Connect: to SQLite a file of zero bytes is a valid empty database, so
    // connecting would succeed.
    if (heldData && QFileInfo(file).size() == 0) {
        AError = EmptiedDatabaseText(AParams.Name, file);
        return false;
    }
    // A retry may follow a change of settings, so a connection left from before is closed first.
    if (ADatabase->IsConnected())
        ADatabase->Disconnect();
    if (ADatabase->Connect(AParams)) {
        // Not empty, yet without a single table: replaced by an empty database.
        if (heldData && ADatabase->UniConnection().TableNames().isEmpty()) {
            // The caller gets false, so it must not be left with an open connection to the refused
            // file.
            ADatabase->Disconnect();
            AError = EmptiedDatabaseText(AParams.Name, file);
            return false;
        }
        LogInfo(QStringLiteral("Połączono z bazą danych \"") + AParams.Name + QStringLiteral("\" (") +
                ConnectionDescription(AParams) + QStringLiteral(")."));
        return true;
    }
    AError = QStringLiteral("Nie można połączyć się z bazą danych \"") + AParams.Name +
             QStringLiteral("\": ") + ADatabase->LastError();
    return false;
}

// Serves both refusals in ConnectDefault: the file of zero bytes and the file without a single
// table.
QString TAppStartup::EmptiedDatabaseText(const QString& AConnectionName, const QString& AFileName)
{
    return Format(
        QStringLiteral("Plik bazy danych połączenia \"%s\" jest pusty: %s%sTa baza zawierała już dane "
                       "programu - plik mógł zostać opróżniony na przykład przez nieudane kopiowanie lub "
                       "synchronizację folderu. Nowa, pusta baza nie została utworzona.%s%sOdtwórz bazę z "
                       "kopii zapasowej (funkcja „Kopia bazy” zapisuje kopie w plikach .zip, domyślnie w "
                       "folderze %s): rozpakuj plik bazy z najnowszej kopii, zastąp nim pusty plik i "
                       "uruchom program ponownie."),
        {AConnectionName, AFileName, CrLf, CrLf, CrLf, TDbFileBackup::DefaultDirectory(AFileName)});
}

// Writes the record that ConnectDefault checks for an emptied file, kept under a name derived from
// the settings file's. Call it only when the database really holds program data: from then on an
// empty file under this name is refused instead of being prepared as new. A database already
// recorded is not written again, and connections without a SQLite file are passed over.
void TAppStartup::RecordDatabaseHoldsData(const QString& AConfigFileName, const TDbConnectionParams& AParams)
{
    const QString file = TrimText(AParams.Database);
    if (!IsSQLiteProvider(AParams.Provider) || file.isEmpty() || file == QStringLiteral(":memory:"))
        return;
    const QString record = TDbHeldData::FileNameFor(AConfigFileName);
    if (TDbHeldData::Contains(record, file))
        return;
    try {
        TDbHeldData::Add(record, file);
        LogInfoFmt(QStringLiteral("Zapisano w pliku %s, że baza %s zawiera dane programu."), {record, file});
    } catch (const std::exception&) {
        // Only the guard against an emptied file is missing; the next start records it again.
        LogWarningFmt(QStringLiteral("Nie udało się zapisać, że baza %s zawiera dane programu: %s"),
                      {file, ExceptionText(std::current_exception())});
    }
}

// True only when the server could be asked and answered that the database is not there. An
// unreachable server, an unreadable settings file or a missing server or database name gives
// false, so ConnectInteractive does not offer to create a database merely because the server is
// silent.
bool TAppStartup::IsDatabaseMissing(const QString& AConfigFileName, TDbConnectionParams& AParams)
{
    AParams = TDbConnectionParams();
    TDbConnectionConfig config;
    try {
        config.LoadFromFile(AConfigFileName);
    } catch (const EAppException&) {
        return false;
    }
    if (!config.GetDefault(AParams))
        return false;
    if (!IsSqlServerOrCompact(AParams.Provider) || TrimText(AParams.Server).isEmpty() ||
        TrimText(AParams.Database).isEmpty())
        return false;
    bool exists = false;
    QString error;
    return TDbMaintenance::DatabaseExists(AParams, AParams.Database, exists, error) && !exists;
}

// Repeats ConnectDefault until it succeeds or the user chooses to end the program; these are the
// two ways out. Between attempts it may wait for a starting server, offer to create a missing
// database, or open the connection settings.
bool TAppStartup::ConnectInteractive(std::unique_ptr<TdmDatabase>& ADatabase, QString& AConfigFileName,
                                     TDbConnectionParams& AParams, bool AMayCreateFile,
                                     const TDbConnectionConfig* AConfig)
{
    bool waited = false;
    const TDbConnectionConfig* config = AConfig;
    for (;;) {
        QString error;
        const bool connected =
            ConnectDefault(ADatabase, AConfigFileName, AParams, error, AMayCreateFile, config);
        // The given configuration serves the first attempt only. Later ones read the file, where
        // the settings window may have stored something new.
        config = nullptr;
        if (connected)
            return true;
        LogError(error);

        // A server that is still starting after boot is waited for once per call.
        if (!waited) {
            // Set before the wait, so a wait that failed or was cancelled is not repeated after
            // the user has been to the settings.
            waited = true;
            QString lastError;
            // A copy, because WaitForSqlServer keeps a reference to its parameters while the
            // attempt below writes to AParams.
            const TDbConnectionParams failed = AParams;
            auto attempt = [&] {
                TDbConnectionParams params;
                QString attemptError;
                if (ConnectDefault(ADatabase, AConfigFileName, params, attemptError, AMayCreateFile)) {
                    AParams = params;
                    return true;
                }
                lastError = attemptError;
                return false;
            };
            if (WaitForSqlServer(failed, attempt))
                return true;
            // The last attempt during the wait knows more than the first failure did. It stays
            // empty when the service never got as far as an attempt, and then the first message is
            // kept.
            if (!lastError.isEmpty())
                error = lastError;
        }

        TDbConnectionParams missing;
        if (IsDatabaseMissing(AConfigFileName, missing)) {
            const QString question =
                Format(QStringLiteral("Baza danych %s nie istnieje na serwerze %s.\r\n\r\n"
                                      "Czy utworzyć nową, pustą bazę danych programu?"),
                       {missing.Database, missing.Server});
            if (Confirm(question, QStringLiteral("Brak bazy danych"), true, QStringLiteral("Utwórz bazę"))) {
                QString createError;
                if (TDbMaintenance::CreateDatabase(missing, missing.Database, createError)) {
                    LogInfoFmt(QStringLiteral("Utworzono bazę danych %s na serwerze %s."),
                               {missing.Database, missing.Server});
                    // Connects to the database just created. If creating it failed or was
                    // declined, the flow goes on to the question about the settings instead.
                    continue;
                }
                LogError(createError);
                ShowError(createError, QStringLiteral("Nie utworzono bazy danych"));
            }
        }

        TAppDialogOptions options;
        InitDialogOptions(options, dkError,
                          error + CrLf + CrLf +
                              QStringLiteral("Czy chcesz otworzyć ustawienia połączenia z bazą danych?"),
                          QStringLiteral("Brak połączenia z bazą danych"));
        options.Buttons = {dbYes, dbNo};
        options.DefaultButton = dbYes;
        options.Captions[dbYes] = QStringLiteral("Ustawienia połączenia");
        options.Captions[dbNo] = QStringLiteral("Zakończ program");
        SetDialogButtonIcon(options, dbYes, aiSettings);
        SetDialogButtonIcon(options, dbNo, aiExit);
        if (ShowAppDialog(options) != mrYes) {
            LogInfo(QStringLiteral("Program zamknięty - brak połączenia z bazą danych."));
            return false;
        }
        // The result is not looked at: closing the window without a change also leads to another
        // attempt, and the question returns if that fails.
        TfrmDbConnection::Execute(AConfigFileName);
    }
}

// Gives the Windows service behind a server address, or "" when the server is not on this computer
// or the address has another form. "tcp:.\SQLEXPRESS,1433" loses its protocol and port, leaving
// host "." and instance SQLEXPRESS, so the result is "MSSQL$SQLEXPRESS"; "localhost" gives
// "MSSQLSERVER".
QString TAppStartup::SqlServerServiceName(const QString& AServer, const QString& AComputerName)
{
    QString s = TrimText(AServer);
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    // After any other prefix the rest need not be a host and instance, so no service is derived.
    // An IPv6 address such as ::1 ends here too, because the text before its first colon is none
    // of the three protocols.
    if (colon >= 0) {
        const QString protocol = LowerAscii(TrimText(s.left(colon)));
        if (protocol != QStringLiteral("tcp") && protocol != QStringLiteral("lpc") &&
            protocol != QStringLiteral("admin"))
            return QString();
        s = TrimText(s.mid(colon + 1));
    }
    // Cut before the split at the backslash, since the port stands after the instance name and
    // would otherwise become part of it.
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0)
        s = s.left(comma);
    QString host = s;
    QString instance;
    const qsizetype slash = s.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        host = s.left(slash);
        instance = TrimText(s.mid(slash + 1));
    }
    host = TrimText(host);
    // The test for an empty computer name matters: without it an empty host would equal an unknown
    // name and count as local.
    const bool local = host == QStringLiteral(".") || host == QStringLiteral("127.0.0.1") ||
                       SameTextAscii(host, QStringLiteral("(local)")) ||
                       SameTextAscii(host, QStringLiteral("localhost")) ||
                       (!AComputerName.isEmpty() && SameTextAscii(host, AComputerName));
    if (!local)
        return QString();
    // SQL Server names the service of its default instance MSSQLSERVER, whether or not the address
    // spells it out; a named instance gets the MSSQL$ prefix.
    if (instance.isEmpty() || SameTextAscii(instance, QStringLiteral("MSSQLSERVER")))
        return QStringLiteral("MSSQLSERVER");
    return QStringLiteral("MSSQL$") + UpperAscii(instance);
}

TSqlServerServiceStatus TAppStartup::SqlServerServiceState(const QString& AServiceName)
{
    return WaitEnvironment().ServiceState(AServiceName);
}

// A service that is starting is worth waiting for. A stopped one is so only if it starts
// automatically and the computer booted less than ServiceBootGraceMs ago; later it is taken as
// stopped for good. A running service gives false as well, so WaitForSqlServer tests for that
// state itself.
bool TAppStartup::ShouldWaitForService(const TSqlServerServiceStatus& AStatus, qint64 ASinceBootMs)
{
    switch (AStatus.State) {
    case sssStartPending:
        return true;
    case sssStopped:
        return AStatus.AutoStart && ASinceBootMs < ServiceBootGraceMs;
    default:
        return false;
    }
}

// Returned by reference, so a function replaced here takes effect in the next wait, until
// ResetWaitEnvironment puts the defaults back.
TSqlServerWaitEnvironment& TAppStartup::WaitEnvironment()
{
    static TSqlServerWaitEnvironment environment = DefaultWaitEnvironment();
    return environment;
}

void TAppStartup::ResetWaitEnvironment()
{
    WaitEnvironment() = DefaultWaitEnvironment();
}

// Watches the service and runs AAttempt once it is running; true means that an attempt succeeded.
// False covers everything else: another provider, a remote server, a service not worth waiting
// for, the user's cancel and the time limit. The caller then goes on as after an ordinary failed
// connection.
bool TAppStartup::WaitForSqlServer(const TDbConnectionParams& AParams, const std::function<bool()>& AAttempt)
{
    if (!SameTextAscii(TrimText(AParams.Provider), QStringLiteral("SQL Server")) || !AAttempt)
        return false;
    const TSqlServerWaitEnvironment& environment = WaitEnvironment();
    const QString service = SqlServerServiceName(AParams.Server, environment.ComputerName());
    if (service.isEmpty())
        return false;
    // Asked before the window is made, so a connection that failed while the service was running,
    // for example over a wrong password, shows no wait at all.
    if (!ShouldWaitForService(SqlServerServiceState(service), environment.SinceBoot()))
        return false;

    const int limitSeconds = ServiceWaitLimitMs / 1000;
    LogInfoFmt(QStringLiteral("Usługa %s jeszcze się nie uruchomiła - czekanie na nią (najwyżej %d s)."),
               {service, limitSeconds});
    // The window names the instance rather than the service: "MSSQL$SQLEXPRESS" becomes "SQL
    // Server (SQLEXPRESS)", while the default instance has no dollar sign and is shown whole.
    const qsizetype dollar = service.indexOf(QLatin1Char('$'));
    TSqlServerWaitWindow window(QStringLiteral("SQL Server (") +
                                (dollar >= 0 ? service.mid(dollar + 1) : service) + QStringLiteral(")"));
    window.show();
    // The loop below does not return to the event loop, so the window is painted and its button
    // answers only through these calls.
    QCoreApplication::processEvents();

    const qint64 start = environment.Now();
    bool attempted = false;
    qint64 lastAttempt = 0;
    for (;;) {
        // Rounded up to whole seconds: 1500 ms left show as 2 and 1 ms as 1, so 0 appears only
        // when the time is over. A slow attempt can take this below zero, which qMax hides.
        const qint64 left = ServiceWaitLimitMs + start - environment.Now();
        window.ShowSecondsLeft(int(qMax<qint64>(0, (left + 999) / 1000)));
        QCoreApplication::processEvents();
        // Looked at right after the events were processed, since that is when a click on the
        // button sets it.
        if (window.Cancelled()) {
            LogInfoFmt(QStringLiteral("Czekanie na usługę %s przerwane („Nie czekaj”)."), {service});
            return false;
        }
        const TSqlServerServiceStatus status = SqlServerServiceState(service);
        if (status.State != sssRunning) {
            // Judged anew on every pass: a service that stops, or stays stopped past the time
            // allowed after boot, ends the wait before the full limit.
            if (!ShouldWaitForService(status, environment.SinceBoot())) {
                LogErrorFmt(QStringLiteral("Usługa %s nie uruchamia się - koniec czekania."), {service});
                return false;
            }
        } else if (!attempted || environment.Now() - lastAttempt >= ServiceAttemptIntervalMs) {
            // The first attempt is made as soon as the service runs; it may still fail, because
            // the server can be preparing its databases. Later ones start at least
            // ServiceAttemptIntervalMs apart, and the time is noted before the attempt, so its own
            // length counts towards that interval.
            attempted = true;
            lastAttempt = environment.Now();
            if (AAttempt()) {
                LogInfoFmt(
                    QStringLiteral("Usługa %s uruchomiona - połączono z bazą danych po %d s czekania."),
                    {service, int((environment.Now() - start) / 1000)});
                return true;
            }
        }
        environment.Sleep(ServiceWaitPassMs);
        // Time spent in attempts counts as well. The test stands at the end of the pass, so at
        // least one full look at the service happens whatever the limit.
        if (environment.Now() - start >= ServiceWaitLimitMs) {
            LogErrorFmt(QStringLiteral("Usługa %s nie była gotowa w ciągu %d s."), {service, limitSeconds});
            return false;
        }
    }
}

// Takes away what still points at the database or the user repository: the hook that stores the
// window scale and the log's connection. Call it while ADatabase still exists. The log connection
// is cleared only if it belongs to this database.
void TAppStartup::Detach(TdmDatabase* ADatabase)
{
    SetScalePersistHook(nullptr);
    if (ADatabase && LogConnection() == &ADatabase->UniConnection())
        SetLogConnection(nullptr);
}

// Closes the connections but keeps the objects, unlike FreeSession. The watch stops first because
// it uses the lock, the lock is released while its connection is still open, and the log lets go
// of the connection before that is closed, so the last message does not go to a closed database.
void TAppStartup::ReleaseConnections(TdmDatabase* ADatabase, TdmDatabase* AStationDatabase,
                                     TUserSessionLock* AUserLock)
{
    StopTakeoverWatch();
    if (AUserLock) {
        try {
            AUserLock->Release();
        } catch (const std::exception&) {
            // Logged only: the connections below have to be closed even when the lock could not be
            // released.
            LogError(QStringLiteral("Nie udało się zwolnić blokady zalogowanego użytkownika: ") +
                     ExceptionText(std::current_exception()));
        }
    }
    if (ADatabase && LogConnection() == &ADatabase->UniConnection())
        SetLogConnection(nullptr);
    if (AStationDatabase)
        AStationDatabase->Disconnect();
    if (ADatabase)
        ADatabase->Disconnect();
    LogInfo(QStringLiteral("Zamknięto połączenia z bazą danych (odtworzenie bazy z kopii)."));
}

// Destroys the session's objects from user to used: watch, lock, the lock's own connection, main
// connection. Null pointers are allowed, so it also fits a start that broke off halfway. The log
// connection and the scale hook are left alone; Detach clears those and needs the database alive.
void TAppStartup::FreeSession(std::unique_ptr<TUserSessionLock>& AUserLock,
                              std::unique_ptr<TdmDatabase>& AStationDatabase,
                              std::unique_ptr<TdmDatabase>& ADatabase)
{
    // The watch borrows the lock.
    StopTakeoverWatch();
    AUserLock.reset();
    if (AStationDatabase) {
        AStationDatabase->Disconnect();
        AStationDatabase.reset();
    }
    if (ADatabase) {
        ADatabase->Disconnect();
        ADatabase.reset();
    }
}

// ---- Session lock, sign-in and company choice ----

void TAppStartup::OpenUserLock(TdmDatabase* ADatabase, std::unique_ptr<TdmDatabase>& AStationDatabase,
                               const TDbConnectionParams& AParams, const QString& AProduct,
                               std::unique_ptr<TUserSessionLock>& AUserLock)
{
    // An existing lock is kept, so a repeated call changes nothing. The lock is only prepared
    // here; UserCheck takes it during the sign-in, once it is known who the user is.
    if (!ADatabase || !ADatabase->IsConnected() || AUserLock)
        return;
    try {
        TDbConnection* connection = &ADatabase->UniConnection();
        // The server's application lock belongs to the session of its connection: a connection
        // of the lock's own stays open for the whole run, whatever the main one does.
        if (IsSqlServerNotCompact(*connection)) {
            if (!AStationDatabase)
                AStationDatabase = std::make_unique<TdmDatabase>();
            // A station connection that is already open is used again. The exception ends in the
            // handler below, so a second connection that fails costs the lock, not the start.
            if (!AStationDatabase->IsConnected() && !AStationDatabase->Connect(AParams))
                throw EUserSessionLock(QStringLiteral("brak drugiego połączenia z bazą danych"));
            connection = &AStationDatabase->UniConnection();
        }
        auto lock = std::make_unique<TUserSessionLock>(connection, AProduct, QString());
        lock->ConfirmTakeoverFunc = [](const QString& AQuestion) {
            return Confirm(AQuestion, QStringLiteral("Użytkownik jest już zalogowany"), true,
                           QStringLiteral("Wyloguj tamtą sesję"));
        };
        lock->WaitProc = ShowWaitCursor;
        // Handed over only when fully set up; after an exception the caller has no lock, which the
        // later steps accept.
        AUserLock = std::move(lock);
    } catch (const std::exception&) {
        LogError(
            QStringLiteral("Nie udało się przygotować blokady zalogowanego użytkownika (praca bez niej): ") +
            ExceptionText(std::current_exception()));
        AUserLock.reset();
    }
}

// Without a lock the function returned is empty, so the dialog gets no such check. The lock is
// captured as a bare pointer and has to outlive the sign-in dialog.
TCheckUserFunc TAppStartup::UserCheck(TUserSessionLock* AUserLock)
{
    if (!AUserLock)
        return {};
    return [AUserLock](const TUser& AUser, QString& AMessage) {
        struct TCursorGuard
        {
            // Runs on every way out of the check, an exception included, so the hourglass that
            // WaitProc showed cannot stay behind.
            ~TCursorGuard() { GLockWaitCursor.reset(); }
        } guard;
        return AUserLock->CheckLogin(AUser, AMessage);
    };
}

TLoginConfigureProc TAppStartup::RememberedLoginSetup(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                                      const QString& AProgramKey)
{
    if (!AUsers || !ADatabase)
        return {};
    // The store is tied to this program and this database by its key and scope. It and the
    // computer name are captured by value, since the setup runs later, when the form exists.
    const TRememberedLoginStore store = TRememberedLoginStore::Make(
        AProgramKey, TRememberedLoginStore::ScopeOf(&ADatabase->UniConnection()), RememberedLoginRegistryKey);
    const QString station = ComputerName();
    return [AUsers, store, station](TfrmLogin* AForm) {
        TRememberedLoginSetup::Configure(AForm, AUsers, store, station);
    };
}

// Gives the dialog its password reset, or an empty function when the users or the database are
// missing. Both are captured as bare pointers and are used only when a reset is asked for, so they
// have to live as long as the dialog.
TResetPasswordFunc TAppStartup::PasswordResetFunc(TUserRepository* AUsers, TdmDatabase* ADatabase)
{
    if (!AUsers || !ADatabase)
        return {};
    return [AUsers, ADatabase](QString& ALogin) {
        TPasswordReset reset(AUsers);
        reset.SetProgramTitle(ApplicationTitle());
        reset.SetMailSettingsFunc([ADatabase](const TUser& AUser, TMailSettings& ASettings, QString& AError) {
            TProgramParameters parameters(&ADatabase->UniConnection());
            // The account that sends the mail is looked for with a test that accepts only
            // companies the user may access. The user is copied into that test.
            return TMailSettingsStore::FindResetAccount(
                &parameters, [AUser](int ACompanyId) { return AUser.CanAccessCompany(ACompanyId); },
                ASettings, AError);
        });
        return TfrmPasswordReset::Execute(&reset, ALogin);
    };
}

// Works out the optional parts of the sign-in now and returns a function that puts them on the
// form once it exists. On the first start the remembered login, the password reset and the second
// sign-in stage are all left out.
TLoginConfigureProc TAppStartup::LoginSetup(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                            const QString& AProgramKey, TUserSessionLock* AUserLock,
                                            const TFirstStartSignIn& AFirstStart)
{
    const TCheckUserFunc check = UserCheck(AUserLock);
    // Right after the default administrator was created nothing but its password is offered.
    const bool firstStart = !AFirstStart.Login.isEmpty();
    const TLoginConfigureProc remembered =
        firstStart ? TLoginConfigureProc() : RememberedLoginSetup(AUsers, ADatabase, AProgramKey);
    const TResetPasswordFunc reset = firstStart ? TResetPasswordFunc() : PasswordResetFunc(AUsers, ADatabase);
    // Null stands for no second stage: on the first start, or without a database.
    TDbConnection* twoFactorConnection = firstStart || !ADatabase ? nullptr : &ADatabase->UniConnection();
    return [check, AFirstStart, remembered, reset, twoFactorConnection](TfrmLogin* AForm) {
        AForm->SetCheckUserFunc(check);
        AForm->SetResetPasswordFunc(reset);
        // The code is asked before the session lock is taken: the stage goes in front of its check.
        if (twoFactorConnection)
            TTwoFactorLogin::Configure(AForm, twoFactorConnection);
        if (!AFirstStart.Login.isEmpty())
            AForm->ShowFirstStart(AFirstStart.Login,
                                  AFirstStart.OneTimePassword ? *AFirstStart.OneTimePassword : QString(),
                                  AFirstStart.Reissued);
        else if (remembered)
            remembered(AForm);
    };
}

// AUser is emptied first, so after a cancelled or locked sign-in it holds nobody. The process-wide
// login and administrator flag are written only on success.
TLoginOutcome TAppStartup::LoginDialog(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                       const QString& AProgramTitle, TUserSessionLock* AUserLock,
                                       const TFirstStartSignIn& AFirstStart, TUser& AUser)
{
    AUser = TUser();
    const TLoginOutcome outcome = TfrmLogin::Execute(
        AUsers, AUser, AProgramTitle, LoginSetup(AUsers, ADatabase, AProgramTitle, AUserLock, AFirstStart));
    if (outcome == loSuccess) {
        GCurrentLogin = AUser.Login;
        GCurrentUserIsAdmin = AUser.IsAdmin;
    }
    return outcome;
}

// Runs the dialog and turns its outcome into yes or no. The flags of an earlier sign-in are
// cleared first; afterwards LoginLockedOut tells a lockout from a cancel.
bool TAppStartup::Login(TUserRepository* AUsers, TdmDatabase* ADatabase, const QString& AProgramTitle,
                        TUserSessionLock* AUserLock, const TFirstStartSignIn& AFirstStart, TUser& AUser)
{
    GStartupTerminated = false;
    GLoginLockedOut = false;
    switch (LoginDialog(AUsers, ADatabase, AProgramTitle, AUserLock, AFirstStart, AUser)) {
    case loSuccess:
        // Only now does the lock belong to a user whose session could be taken over.
        StartTakeoverWatch(AUserLock, AUser.DisplayName());
        return true;
    case loLocked:
        GLoginLockedOut = true;
        LogError(QStringLiteral("Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania."));
        return false;
    default:
        LogInfo(QStringLiteral("Program zamknięty - logowanie anulowane."));
        return false;
    }
}

// Shown without waiting for an answer, so the dialog lives on the heap after this method returns
// and deletes itself when closed. With no active window it has no parent.
void TAppStartup::ShowLogFailure(const QString& AText)
{
    TAppDialogOptions options;
    InitDialogOptions(options, dkWarning, AText, QStringLiteral("Log programu"));
    auto* dialog = new TfrmAppDialog(QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("dlgLogFailure"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->Prepare(options);
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
}

bool TAppStartup::LoginLockedOut()
{
    return GLoginLockedOut;
}

// Has three answers: true for a database another program is writing to, false with an empty AError
// for a free one, and false with a text when the look itself failed. Databases other than SQLite,
// and closed connections, count as not held.
bool TAppStartup::IsDatabaseHeld(TDbConnection& AConnection, QString& AError)
{
    AError.clear();
    if (!AConnection.IsSQLite() || !AConnection.IsConnected())
        return false;
    bool held = false;
    try {
        // A look, not a wait: the write lock is asked for once (BEGIN IMMEDIATE) and given back.
        AConnection.RunWithoutBusyWait([&AConnection] {
            AConnection.StartTransaction();
            AConnection.Rollback();
        });
    } catch (const EAppException& e) {
        if (IsDatabaseBusy(e))
            held = true;
        else
            AError = e.Message();
    }
    return held;
}

// Returns true once the database is free, or at once when there is no open connection to wait for.
// With false, a text in AError means the check failed; an empty one means the user chose to end
// the program.
bool TAppStartup::WaitForDatabase(TdmDatabase* ADatabase, const QString& ADescription, QString& AError)
{
    AError.clear();
    if (!ADatabase || !ADatabase->IsConnected())
        return true;
    TDbConnection& connection = ADatabase->UniConnection();
    // The warning goes to the log once, however many rounds the wait takes.
    bool logged = false;
    for (;;) {
        if (!IsDatabaseHeld(connection, AError))
            return AError.isEmpty();
        if (!logged) {
            LogWarningFmt(
                QStringLiteral("Baza danych %s jest zajęta przez inny program - start programu czeka na "
                               "jej zwolnienie."),
                {ADescription});
            logged = true;
        }
        TAppDialogOptions options;
        InitDialogOptions(
            options, dkWarning,
            Format(QStringLiteral("Baza danych (%s) jest zajęta przez inny program - na przykład "
                                  "kopię zapasową albo program na innym komputerze.%s%sStart "
                                  "programu czeka, aż baza zostanie zwolniona, i sam przejdzie "
                                  "dalej."),
                   {ADescription, CrLf, CrLf}),
            QStringLiteral("Oczekiwanie na bazę danych"));
        options.Buttons = {dbYes, dbCancel};
        options.DefaultButton = dbYes;
        options.Captions[dbYes] = QStringLiteral("Spróbuj ponownie");
        options.Captions[dbCancel] = QStringLiteral("Zakończ program");
        SetDialogButtonIcon(options, dbYes, aiRefresh);
        SetDialogButtonIcon(options, dbCancel, aiExit);
        // Works while the dialog is open, because the dialog runs its own event loop. When the
        // database is no longer held it presses the retry button for the user, and the loop then
        // looks again.
        QTimer look;
        look.setInterval(DatabaseWaitIntervalMs);
        QObject::connect(&look, &QTimer::timeout, [&connection] {
            QString error;
            // A look that fails with an error also falls through to the button: the check at the
            // top of the loop meets the error again and reports it to the caller.
            if (IsDatabaseHeld(connection, error))
                return;
            if (auto* dialog = qobject_cast<TfrmAppDialog*>(QApplication::activeModalWidget()))
                dialog->ButtonControl(dbYes)->click();
        });
        look.start();
        const TModalResult answer = ShowAppDialog(options);
        look.stop();
        // Retry goes round the loop, whether the user or the timer pressed it; any other answer,
        // such as closing the dialog, ends the start.
        if (answer != mrYes) {
            LogInfo(QStringLiteral("Program zamknięty - baza danych zajęta przez inny program."));
            return false;
        }
    }
}

// Replaces a running watch, so there is at most one. The lock is borrowed and must stay alive
// until StopTakeoverWatch; without a lock nothing is watched.
void TAppStartup::StartTakeoverWatch(TUserSessionLock* AUserLock, const QString& AUserName)
{
    StopTakeoverWatch();
    GStartupTerminated = false;
    if (AUserLock)
        GTakeoverWatch =
            std::make_unique<TStartupTakeoverWatch>(AUserLock, AUserName, GTakeoverWatchInterval);
}

void TAppStartup::StopTakeoverWatch()
{
    GTakeoverWatch.reset();
}

// True only in the call that discovers the takeover: once found, Check answers false.
// StartupTerminated keeps the lasting answer.
bool TAppStartup::CheckTakeoverNow()
{
    return GTakeoverWatch && GTakeoverWatch->Check();
}

// Null while no watch has been started or after it was stopped; the object stays owned here.
TStartupTakeoverWatch* TAppStartup::TakeoverWatch()
{
    return GTakeoverWatch.get();
}

bool TAppStartup::StartupTerminated()
{
    return GStartupTerminated;
}

void TAppStartup::SetMainWindow(QWidget* AWindow)
{
    GMainWindow = AWindow;
}

// Zero or a negative value brings back the default interval.
void TAppStartup::SetTakeoverWatchInterval(int AMilliseconds)
{
    GTakeoverWatchInterval = AMilliseconds > 0 ? AMilliseconds : TakeoverWatchIntervalMs;
}

// A filled RequestedBy means that an administrator ended the session; otherwise the same user
// signed in on another computer. AWhatEnded opens the sentence, so one text serves different
// moments.
QString TAppStartup::TakeoverLogText(const QString& AUserName, const TUserSessionInfo& AInfo,
                                     const QString& AWhatEnded)
{
    if (!AInfo.RequestedBy.isEmpty())
        return Format(QStringLiteral("%s - administrator %s wylogował użytkownika %s (komputer %s)."),
                      {AWhatEnded, AInfo.RequestedBy, AUserName, AInfo.ComputerName});
    return Format(QStringLiteral("%s - użytkownik %s zalogował się w programie na komputerze %s."),
                  {AWhatEnded, AUserName, AInfo.ComputerName});
}

bool TAppStartup::TakeoverRequested(TUserSessionLock* ALock, TUserSessionInfo& AInfo)
{
    // A lock without a user has no session to lose, so the database is not asked.
    if (!ALock || ALock->UserId() == 0)
        return false;
    try {
        return ALock->TakeoverRequested(AInfo);
    } catch (...) {
        // The database may be busy or gone for a moment: the next look tries again.
        return false;
    }
}

// The place is put together from what is known: computer "PC1" and a valid time give " na
// komputerze PC1 o 14:05", and with neither the sentence simply goes on without it. The time is
// converted from UTC to local time first.
QString TAppStartup::TakeoverDialogText(const QString& AUserName, const TUserSessionInfo& AInfo)
{
    QString place;
    if (!AInfo.ComputerName.isEmpty())
        place += QStringLiteral(" na komputerze ") + AInfo.ComputerName;
    if (AInfo.StartedAt.isValid())
        place += QStringLiteral(" o ") + SessionUtcToLocal(AInfo.StartedAt).toString(QStringLiteral("HH:mm"));
    if (!AInfo.RequestedBy.isEmpty())
        return Format(
            QStringLiteral("Administrator %s wylogował użytkownika %s z programu%s. Program zostanie "
                           "zamknięty."),
            {AInfo.RequestedBy, AUserName, place});
    return Format(QStringLiteral("Użytkownik %s zalogował się w programie%s, więc ten program zostanie "
                                 "zamknięty."),
                  {AUserName, place});
}

QString TAppStartup::CurrentLogin()
{
    return GCurrentLogin;
}

bool TAppStartup::CurrentUserIsAdmin()
{
    return GCurrentUserIsAdmin;
}

// From now on a change of the window scale is stored for this user. Without a repository or with
// an Id of 0 the hook is removed, so a change is not written to the user bound before.
void TAppStartup::BindWindowScale(TUserRepository* AUsers, const TUser& AUser)
{
    if (!AUsers || AUser.Id == 0) {
        SetScalePersistHook(nullptr);
        return;
    }
    // Id and login are copied because the hook outlives AUser. The repository is captured as a
    // bare pointer, so the hook must be cleared, as Detach does, before it is destroyed.
    const int id = AUser.Id;
    const QString login = AUser.Login;
    SetScalePersistHook([AUsers, id, login](int APercent) {
        AUsers->SetWindowScale(id, APercent);
        LogInfoFmt(QStringLiteral("Użytkownik %s zmienił wielkość okien na %d%%."), {login, APercent});
    });
}

// Takes the company without asking when exactly one passes the filter; none, several or AAlwaysAsk
// open the selection window. With three companies of which the filter lets one through, that one
// is chosen silently. An empty filter lets all through.
bool TAppStartup::SelectCompany(TCompanyRepository* ACompanies, TCompany& ACompany, bool AAlwaysAsk,
                                const TCompanyRegistryLookupFunc& ARegistryLookup,
                                const TCompanyFilterFunc& AFilter, bool ACanManage)
{
    if (!ACompanies)
        return false;
    // The choice is made on a copy, so ACompany stays as it was when the user cancels.
    TCompany choice = ACompany;
    bool chosen = false;
    if (!AAlwaysAsk) {
        TCompanies permitted;
        for (const TCompany& company : ACompanies->GetCompanies())
            if (!AFilter || AFilter(company))
                permitted << company;
        if (permitted.size() == 1) {
            choice = permitted.first();
            chosen = true;
        }
    }
    if (!chosen)
        chosen = TfrmCompanySelect::Execute(ACompanies, choice, ARegistryLookup, AFilter, ACanManage);
    if (!chosen)
        return false;
    ACompany = choice;
    LogInfo(QStringLiteral("Wybrano firmę ") + choice.ShortName + QStringLiteral("."));
    return true;
}

// ---------------------------------------------------------------------------------------------

TStartupTakeoverWatch::TStartupTakeoverWatch(TUserSessionLock* ALock, const QString& AUserName,
                                             int AIntervalMs)
    : FLock(ALock), FUserName(AUserName)
{
    // The timer also fires inside the event loops of open dialogs, so a takeover is noticed while
    // a start-up window waits for the user.
    FTimer.setInterval(AIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    FTimer.start();
}

void TStartupTakeoverWatch::Tick()
{
    // Once the main window shows, the running program no longer watches here.
    if (GMainWindow && GMainWindow->isVisible()) {
        // Stopped for good: this watch does not start again when the window is hidden later.
        FTimer.stop();
        return;
    }
    Check();
}

// Handles a takeover once. The flag is set and the timer stopped before the message appears,
// because the message box runs an event loop in which another tick would otherwise end the session
// a second time.
bool TStartupTakeoverWatch::Check()
{
    TUserSessionInfo info;
    if (FTakenOver || !TAppStartup::TakeoverRequested(FLock, info))
        return false;
    FTakenOver = true;
    FTimer.stop();
    // Set before the windows are cancelled, so the code that continues after them can tell a
    // takeover from a user's cancel.
    GStartupTerminated = true;
    const QString message = TAppStartup::EndTakenOverSession(
        FLock, FUserName, info,
        TAppStartup::TakeoverLogText(FUserName, info, QStringLiteral("Start programu przerwany")));
    // Shown once the start-up windows are gone; their loops return after it.
    ShowInfo(message, QStringLiteral("Sesja zakończona"));
    return true;
}

// Releases the lock, writes the log, closes the modal windows and returns the text for the user,
// which the caller shows. A missing lock is accepted, and one that cannot be released is logged
// without holding up the rest.
QString TAppStartup::EndTakenOverSession(TUserSessionLock* ALock, const QString& AUserName,
                                         const TUserSessionInfo& AInfo, const QString& ALogText)
{
    if (ALock) {
        try {
            ALock->Release();
        } catch (...) {
            LogErrorFmt(QStringLiteral("Nie udało się zwolnić blokady użytkownika %s: %s"),
                        {AUserName, ExceptionText(std::current_exception())});
        }
    }
    LogWarning(ALogText);
    // Comes before the caller shows its message, which would otherwise be cancelled along with the
    // other windows.
    CancelModalWindows();
    return TakeoverDialogText(AUserName, AInfo);
}

// Starts a second copy in the program's own folder and returns; ending the current one is left to
// the caller, who should do so only on true. An exception from the launcher or an unknown program
// path counts as a failed start and is logged.
bool TAppStartup::Restart(const QString& AProgramTitle)
{
    LogInfo(QStringLiteral("Ponowne uruchomienie programu ") + AProgramTitle + QStringLiteral("."));
    const QString program = ApplicationExeFileName();
    bool started = false;
    try {
        started = !program.isEmpty() && StartDetached()(program, ExeDirectory());
    } catch (...) {
        started = false;
    }
    if (!started)
        LogError(QStringLiteral("Nie udało się ponownie uruchomić programu ") + program +
                 QStringLiteral("."));
    return started;
}

// An empty function brings back the real launcher, so Restart has something to call in either
// case.
void TAppStartup::SetStartDetachedFunc(TStartDetachedFunc AFunc)
{
    StartDetached() = AFunc ? std::move(AFunc) : TStartDetachedFunc(StartDetachedProcess);
}

// ---------------------------------------------------------------------------------------------

TSqlServerWaitWindow::TSqlServerWaitWindow(const QString& AServiceCaption)
    : TAppCodeForm(nullptr, QStringLiteral("Czekam na uruchomienie SQL Server…")),
      FServiceCaption(AServiceCaption)
{
    setObjectName(QStringLiteral("frmSqlServerWait"));
    setWindowTitle(ApplicationTitle());
    QFont titleFont = TitleText()->font();
    titleFont.setPointSizeF(12);
    TitleText()->setFont(titleFont);
    resize(480, 150);
    FInfo = AddLabel(Body(), "lblInfo", QString(), false);
    FInfo->setWordWrap(true);
    FInfo->setMinimumWidth(440);
    // The button only sets a flag; the loop in WaitForSqlServer reads it on its next pass and
    // leaves.
    FCancelButton =
        AddFooterButton("btnCancel", QStringLiteral("Nie czekaj"), aiCancel, [this] { FCancelled = true; });
    FCancelButton->setFixedWidth(130);
    SetCancelButton(FCancelButton);
    // Fills in the text before the window is shown, starting from the full limit.
    ShowSecondsLeft(TAppStartup::ServiceWaitLimitMs / 1000);
}

void TSqlServerWaitWindow::ShowSecondsLeft(int ASeconds)
{
    FInfo->setText(
        Format(QStringLiteral("Usługa Windows „%s” uruchamia się po starcie komputera. Program połączy "
                              "się z bazą danych, gdy usługa będzie gotowa (czekam jeszcze najwyżej %d s)."),
               {FServiceCaption, ASeconds}));
}

// Does not call the inherited method: the window stays up until the waiting loop sees the flag and
// returns, which destroys it.
void TSqlServerWaitWindow::reject()
{
    FCancelled = true;
}

// Closing the window means the same as the button. The event is refused because the loop still
// writes the remaining seconds to this window.
void TSqlServerWaitWindow::closeEvent(QCloseEvent* AEvent)
{
    FCancelled = true;
    AEvent->ignore();
}
