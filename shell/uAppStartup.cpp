#include "uAppStartup.h"

#include "uDbConnectionForm.h"

#include "access/uUserSessionLock.h"
#include "foundation/uAppDataFolder.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbLogTable.h"
#include "foundation/uDbMaintenance.h"
#include "ui/uAppDialog.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <cxxabi.h>
#include <typeinfo>

namespace {

const QString CrLf = QStringLiteral("\r\n");

bool StartDetachedProcess(const QString& AProgram, const QString& AWorkingFolder)
{
    return QProcess::startDetached(AProgram, {}, AWorkingFolder);
}

TAppStartup::TStartDetachedFunc& StartDetached()
{
    static TAppStartup::TStartDetachedFunc func = StartDetachedProcess;
    return func;
}

TSqlServerWaitEnvironment DefaultWaitEnvironment()
{
    TSqlServerWaitEnvironment environment;
    environment.ServiceState = QuerySqlServerService;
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

QString DemangledName(const char* AName)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(AName, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : AName);
    std::free(demangled);
    return name;
}

// An error while an error is shown is only logged: a dialog that fails must not loop.
bool GShowingException = false;

} // namespace

// ---------------------------------------------------------------------------------------------

TAppApplication::TAppApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TAppApplication::notify(QObject* AReceiver, QEvent* AEvent)
{
    return TAppStartup::GuardedNotify([&] { return QApplication::notify(AReceiver, AEvent); });
}

// ---------------------------------------------------------------------------------------------

void TAppStartup::Initialize(const QString& AProgramTitle)
{
    InitializeAppUi();
    InstallScaling();
    SetApplicationTitle(AProgramTitle);
    const QString folder = EnsureAppDataDirectory();
    LogInfo(QStringLiteral("Uruchomiono program ") + AProgramTitle + QStringLiteral(" (katalog danych: ") +
            folder + QStringLiteral(")."));
}

void TAppStartup::HandleException(std::exception_ptr AException)
{
    ShowException(AException);
}

QString TAppStartup::ExceptionClassName(std::exception_ptr AException)
{
    try {
        std::rethrow_exception(AException);
    } catch (const EAppException& e) {
        return QString::fromLatin1(e.ClassName());
    } catch (const std::exception& e) {
        return DemangledName(typeid(e).name());
    } catch (...) {
        return QStringLiteral("nieznany wyjątek");
    }
}

QString TAppStartup::ExceptionMessage(std::exception_ptr AException)
{
    try {
        std::rethrow_exception(AException);
    } catch (const EAppException& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QString();
    }
}

void TAppStartup::ShowException(std::exception_ptr AException)
{
    if (!AException)
        return;
    try {
        std::rethrow_exception(AException);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    const QString className = ExceptionClassName(AException);
    const QString message = ExceptionMessage(AException);
    LogErrorFmt(QStringLiteral("Nieobsłużony błąd (%s): %s"), {className, message});
    if (GShowingException)
        return;
    GShowingException = true;
    try {
        ShowError(TrimText(message).isEmpty() ? QStringLiteral("Wystąpił nieoczekiwany błąd.") : message,
                  QStringLiteral("Wystąpił błąd"),
                  QStringLiteral("Rodzaj błędu: ") + className + CrLf +
                      QStringLiteral("Błąd zapisano w dzienniku programu."));
    } catch (...) {
    }
    GShowingException = false;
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

QString TAppStartup::ConnectionDescription(const TDbConnectionParams& AParams)
{
    QString text = AParams.Database;
    if (!AParams.Server.isEmpty())
        text = AParams.Server +
               (AParams.Database.isEmpty() ? QString() : QStringLiteral(" / ") + AParams.Database);
    return AParams.Provider + (text.isEmpty() ? QString() : QStringLiteral(": ") + text);
}

bool TAppStartup::ConnectDefault(std::unique_ptr<TdmDatabase>& ADatabase, QString& AConfigFileName,
                                 TDbConnectionParams& AParams, QString& AError)
{
    AParams = TDbConnectionParams();
    AError.clear();
    if (!ADatabase)
        ADatabase = std::make_unique<TdmDatabase>();
    if (AConfigFileName.isEmpty())
        AConfigFileName = TDbConnectionConfig::DefaultFileName();
    TDbConnectionConfig config;
    try {
        config.LoadFromFile(AConfigFileName);
    } catch (const EAppException& e) {
        AError = QStringLiteral("Nie można odczytać pliku połączeń z bazą danych: ") + e.Message();
        return false;
    }
    if (!config.GetDefault(AParams)) {
        AError =
            Format(QStringLiteral("Nie skonfigurowano połączenia z bazą danych.%sPlik ustawień połączeń: %s"),
                   {CrLf, AConfigFileName});
        return false;
    }
    if (ADatabase->IsConnected())
        ADatabase->Disconnect();
    if (ADatabase->Connect(AParams)) {
        LogInfo(QStringLiteral("Połączono z bazą danych \"") + AParams.Name + QStringLiteral("\" (") +
                ConnectionDescription(AParams) + QStringLiteral(")."));
        return true;
    }
    AError = QStringLiteral("Nie można połączyć się z bazą danych \"") + AParams.Name +
             QStringLiteral("\": ") + ADatabase->LastError();
    return false;
}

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
    if (!TDbMaintenance::IsSqlServerProvider(AParams.Provider) || TrimText(AParams.Server).isEmpty() ||
        TrimText(AParams.Database).isEmpty())
        return false;
    bool exists = false;
    QString error;
    return TDbMaintenance::DatabaseExists(AParams, AParams.Database, exists, error) && !exists;
}

bool TAppStartup::ConnectInteractive(std::unique_ptr<TdmDatabase>& ADatabase, QString& AConfigFileName,
                                     TDbConnectionParams& AParams)
{
    bool waited = false;
    for (;;) {
        QString error;
        if (ConnectDefault(ADatabase, AConfigFileName, AParams, error))
            return true;
        LogError(error);

        // A server that is still starting after boot is waited for once per call.
        if (!waited) {
            waited = true;
            QString lastError;
            const TDbConnectionParams failed = AParams;
            auto attempt = [&] {
                TDbConnectionParams params;
                QString attemptError;
                if (ConnectDefault(ADatabase, AConfigFileName, params, attemptError)) {
                    AParams = params;
                    return true;
                }
                lastError = attemptError;
                return false;
            };
            if (WaitForSqlServer(failed, attempt))
                return true;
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
        TfrmDbConnection::Execute(AConfigFileName);
    }
}

QString TAppStartup::SqlServerServiceName(const QString& AServer, const QString& AComputerName)
{
    QString s = TrimText(AServer);
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString protocol = LowerAscii(TrimText(s.left(colon)));
        if (protocol != QStringLiteral("tcp") && protocol != QStringLiteral("lpc") &&
            protocol != QStringLiteral("admin"))
            return QString();
        s = TrimText(s.mid(colon + 1));
    }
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
    const bool local = host == QStringLiteral(".") || host == QStringLiteral("127.0.0.1") ||
                       SameTextAscii(host, QStringLiteral("(local)")) ||
                       SameTextAscii(host, QStringLiteral("localhost")) ||
                       (!AComputerName.isEmpty() && SameTextAscii(host, AComputerName));
    if (!local)
        return QString();
    if (instance.isEmpty() || SameTextAscii(instance, QStringLiteral("MSSQLSERVER")))
        return QStringLiteral("MSSQLSERVER");
    return QStringLiteral("MSSQL$") + UpperAscii(instance);
}

TSqlServerServiceStatus TAppStartup::SqlServerServiceState(const QString& AServiceName)
{
    return WaitEnvironment().ServiceState(AServiceName);
}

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

TSqlServerWaitEnvironment& TAppStartup::WaitEnvironment()
{
    static TSqlServerWaitEnvironment environment = DefaultWaitEnvironment();
    return environment;
}

void TAppStartup::ResetWaitEnvironment()
{
    WaitEnvironment() = DefaultWaitEnvironment();
}

bool TAppStartup::WaitForSqlServer(const TDbConnectionParams& AParams, const std::function<bool()>& AAttempt)
{
    if (!SameTextAscii(TrimText(AParams.Provider), QStringLiteral("SQL Server")) || !AAttempt)
        return false;
    const TSqlServerWaitEnvironment& environment = WaitEnvironment();
    const QString service = SqlServerServiceName(AParams.Server, environment.ComputerName());
    if (service.isEmpty())
        return false;
    if (!ShouldWaitForService(SqlServerServiceState(service), environment.SinceBoot()))
        return false;

    const int limitSeconds = ServiceWaitLimitMs / 1000;
    LogInfoFmt(QStringLiteral("Usługa %s jeszcze się nie uruchomiła - czekanie na nią (najwyżej %d s)."),
               {service, limitSeconds});
    const qsizetype dollar = service.indexOf(QLatin1Char('$'));
    TSqlServerWaitWindow window(QStringLiteral("SQL Server (") +
                                (dollar >= 0 ? service.mid(dollar + 1) : service) + QStringLiteral(")"));
    window.show();
    QCoreApplication::processEvents();

    const qint64 start = environment.Now();
    bool attempted = false;
    qint64 lastAttempt = 0;
    for (;;) {
        const qint64 left = ServiceWaitLimitMs + start - environment.Now();
        window.ShowSecondsLeft(int(qMax<qint64>(0, (left + 999) / 1000)));
        QCoreApplication::processEvents();
        if (window.Cancelled()) {
            LogInfoFmt(QStringLiteral("Czekanie na usługę %s przerwane („Nie czekaj”)."), {service});
            return false;
        }
        const TSqlServerServiceStatus status = SqlServerServiceState(service);
        if (status.State != sssRunning) {
            if (!ShouldWaitForService(status, environment.SinceBoot())) {
                LogErrorFmt(QStringLiteral("Usługa %s nie uruchamia się - koniec czekania."), {service});
                return false;
            }
        } else if (!attempted || environment.Now() - lastAttempt >= ServiceAttemptIntervalMs) {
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
        if (environment.Now() - start >= ServiceWaitLimitMs) {
            LogErrorFmt(QStringLiteral("Usługa %s nie była gotowa w ciągu %d s."), {service, limitSeconds});
            return false;
        }
    }
}

void TAppStartup::Detach(TdmDatabase* ADatabase)
{
    SetScalePersistHook(nullptr);
    if (ADatabase && LogConnection() == &ADatabase->UniConnection())
        SetLogConnection(nullptr);
}

void TAppStartup::ReleaseConnections(TdmDatabase* ADatabase, TdmDatabase* AStationDatabase,
                                     TUserSessionLock* AUserLock)
{
    if (AUserLock) {
        try {
            AUserLock->Release();
        } catch (const std::exception&) {
            LogError(QStringLiteral("Nie udało się zwolnić blokady zalogowanego użytkownika: ") +
                     ExceptionMessage(std::current_exception()));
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

void TAppStartup::FreeSession(std::unique_ptr<TUserSessionLock>& AUserLock,
                              std::unique_ptr<TdmDatabase>& AStationDatabase,
                              std::unique_ptr<TdmDatabase>& ADatabase)
{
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
    FInfo = AddLabel(Body(), QString(), false);
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    FInfo->setWordWrap(true);
    FInfo->setMinimumWidth(440);
    FCancelButton = AddFooterButton(QStringLiteral("Nie czekaj"), aiCancel, [this] { FCancelled = true; });
    FCancelButton->setObjectName(QStringLiteral("btnCancel"));
    FCancelButton->setFixedWidth(130);
    SetCancelButton(FCancelButton);
    ShowSecondsLeft(TAppStartup::ServiceWaitLimitMs / 1000);
}

void TSqlServerWaitWindow::ShowSecondsLeft(int ASeconds)
{
    FInfo->setText(
        Format(QStringLiteral("Usługa Windows „%s” uruchamia się po starcie komputera. Program połączy "
                              "się z bazą danych, gdy usługa będzie gotowa (czekam jeszcze najwyżej %d s)."),
               {FServiceCaption, ASeconds}));
}

void TSqlServerWaitWindow::reject()
{
    FCancelled = true;
}

void TSqlServerWaitWindow::closeEvent(QCloseEvent* AEvent)
{
    FCancelled = true;
    AEvent->ignore();
}
