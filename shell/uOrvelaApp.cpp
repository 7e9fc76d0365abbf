/*
 * Runs one working session of the program from the choice of a database to the release of its
 * connections. A start goes through the connections file, connection, migration and stores, user
 * lock, sign-in and company, and each step fills the TOrvelaSession that the next one reads. The
 * functions keep almost no state of their own: callers pass the session in, and only the restart
 * request and the exit code live outside it. Modules have to be registered before a session
 * starts, because preparing the database runs the migrator they register with. Ending a session
 * frees the stores first, then the connections under them.
 */
#include "uOrvelaApp.h"

#include "uAccountingConnection.h"
#include "uAppStartup.h"
#include "uCompanyListModel.h"
#include "uDbConnectionForm.h"

#include "access/uPasswordHash.h"
#include "access/uUserSchema.h"
#include "admin/uAdminCommands.h"
#include "admin/uDbAutoBackupForm.h"
#include "admin/uSqlServerSetupForm.h"
#include "foundation/uAppDataFolder.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbLogTable.h"
#include "foundation/uDbMaintenance.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDeploymentSettings.h"
#include "projects/uProjectSchema.h"
#include "screens/uScreensCommands.h"
#include "service/uServiceCommands.h"
#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppQuestionRepository.h"
#include "servicedata/uOrvelaServiceStores.h"
#include "session/uOrvelaSchema.h"
#include "ui/uAppDialog.h"

#include <QDir>
#include <QFileInfo>

const QString TOrvelaApp::ProgramTitle = QStringLiteral("Orvela");
const QString TOrvelaApp::ProductCode = QStringLiteral("VARNO_ORVELA");
// ApplyDeploymentAdminPassword looks the account up by this login and the first-start notice shows
// it. EnsureDefaultAdmin is not given a login, so the account it creates has to carry this same
// one.
const QString TOrvelaApp::DefaultAdminLogin = QStringLiteral("Admin");
const QString TOrvelaApp::LocalConnectionName = QStringLiteral("Orvela - baza lokalna");

namespace {

const QString CrLf = QStringLiteral("\r\n");
// Used to remove the entry, while its value is read through
// TDeploymentSettings::InitialAdminPassword. Both have to mean the same entry, or a password that
// has served would stay in the file.
const QString InitialAdminPasswordKey = QStringLiteral("InitialAdminPassword");

// Kept outside the session on purpose: EndSession resets every field of TOrvelaSession, and both
// values are still needed after that.
bool GRestartRequested = false;
int GExitCode = 0;

} // namespace

// Has to run before StartSession: PrepareDatabase migrates with the same global migrator, and a
// schema registered later would miss that run.
void TOrvelaApp::RegisterModules()
{
    RegisterOrvelaSchema(TDbMigrator::Global());
    RegisterProjectFunctions(QStringLiteral("Projekty"));
    RegisterProjectsUserUsage(&TUserRepository::RegisterUsageCheck);
    InstallSqlServerSetupForm();
    SetApplicationTitle(ProgramTitle);
}

void TOrvelaApp::InstallCommands(TOrvelaCommands& ACommands)
{
    InstallScreensCommands(ACommands);
    InstallAdminCommands(ACommands);
    InstallServiceCommands(ACommands);
}

// The Stores function holds a reference to S, so the settings must not outlive the session object.
// It looks the stores up at each call and gives null once EndSession has reset them. The access
// token is also read per call, whereas UserId is a copy taken now and does not follow a later
// sign-in.
TAppMessageSettings TOrvelaApp::MessageSettings(TOrvelaSession& S)
{
    TAppMessageSettings settings;
    settings.Product = ProductCode;
    settings.ProgramTitle = ProgramTitle;
    settings.PublicKey = TDeploymentSettings::ServicePublicKey();
    settings.ServiceBaseUrl = TDeploymentSettings::ServiceAddress();
    settings.AccessToken = [] { return TDeploymentSettings::ServiceAccessToken(); };
    settings.Stores = [&S] { return S.ServiceStores.get(); };
    settings.UserId = S.User.Id;
    return settings;
}

// The name and the administrator flag are copies of the signed-in user, so build the settings
// after sign-in and again when the user changes.
TAppQuestionSettings TOrvelaApp::QuestionSettings(TOrvelaSession& S)
{
    TAppQuestionSettings settings;
    settings.Messages = MessageSettings(S);
    settings.UserName = S.User.DisplayName();
    settings.IsAdmin = S.User.IsAdmin;
    settings.AppVersion = ProgramVersion();
    return settings;
}

int TOrvelaApp::ExitCode()
{
    return GExitCode;
}

// Returns true only with a database, a signed-in user and a company in S. On false, whatever was
// already opened stays in S, as nothing is released here. ExitCode then tells the endings apart:
// ExitFatal for no usable database, ExitLockedOut after too many failed sign-ins, and 0 when the
// user cancelled the sign-in or the company choice.
bool TOrvelaApp::StartSession(TOrvelaSession& S)
{
    GExitCode = 0;
    SetCompanyKindCaptions();
    TAppStartup::Initialize(ProgramTitle);
    if (S.ConfigFileName.isEmpty())
        S.ConfigFileName = TDbConnectionConfig::DefaultFileName();
    // The connections file is read once: the connection step uses what was read here. A file that
    // cannot be read is the connection step's to report (with the connections window on offer),
    // as HasDefaultConnection has it.
    TDbConnectionConfig config;
    // Keeps "cannot be read" apart from "has no default". Only the second may lead to the
    // first-database question; otherwise a damaged file would be treated as a first start.
    bool readable = true;
    try {
        config.LoadFromFile(S.ConfigFileName);
    } catch (const EAppException&) {
        readable = false;
    }
    TDbConnectionParams params;
    // Only the start that chose the database may create its file.
    const bool choosing = readable && !config.GetDefault(params);
    if (choosing && !ChooseFirstDatabase(S))
        return false;
    // Three cases. A default was found: choosing is false, fresh is true, and the config read
    // above is handed on. No default: choosing is true, fresh is false, and null makes the
    // connection step read the file again. Unreadable file: both are false, so nothing is handed
    // on and no file may be created.
    const bool fresh = readable && !choosing; // the choice has written the file since
    if (!TAppStartup::ConnectInteractive(S.Database, S.ConfigFileName, params, choosing,
                                         fresh ? &config : nullptr)) {
        GExitCode = ExitFatal; // ended without a database to work on
        return false;
    }
    // Must come before the wait, which is given ConnectionInfo, and before OpenUserLock, which
    // uses ConnectionParams.
    SetConnection(S, params);
    QString error;
    if (!TAppStartup::WaitForDatabase(S.Database.get(), S.ConnectionInfo, error)) {
        GExitCode = ExitFatal;
        // The wait can fail without a text. Then no dialog appears, but the start still ends with
        // ExitFatal.
        if (!error.isEmpty()) {
            LogError(error);
            ShowError(error, QStringLiteral("Nie można przygotować bazy danych"));
        }
        return false;
    }
    bool adminCreated = false;
    if (!PrepareDatabase(S, adminCreated, error)) {
        // PrepareDatabase has logged it.
        GExitCode = ExitFatal;
        ShowError(error, QStringLiteral("Nie można przygotować bazy danych"));
        return false;
    }
    // From here the database holds the program's data: should its file be emptied later, the
    // next start refuses it rather than taking it for a first start.
    TAppStartup::RecordDatabaseHoldsData(S.ConfigFileName, params);
    // Opened before the sign-in because Login is given the lock to work with.
    OpenUserLock(S);

    // Stays at its defaults on an ordinary start. OneTimePassword points into the session instead
    // of copying the text, so the wipe may only follow once Login has returned.
    TFirstStartSignIn firstStart;
    if (S.AdminCreated || S.AdminPasswordReissued) {
        firstStart.Login = DefaultAdminLogin;
        firstStart.OneTimePassword = &S.InitialAdminPassword;
        firstStart.Reissued = S.AdminPasswordReissued;
    }
    TUser user;
    const bool signedIn =
        TAppStartup::Login(S.Users.get(), S.Database.get(), ProgramTitle, S.UserLock.get(), firstStart, user);
    // Shown or not, the one-time password is not kept past the login window.
    WipeText(S.InitialAdminPassword);
    // A first password changed in the login window leaves the deployment's copy useless.
    if (S.AdminPasswordReissued || S.AdminCreated)
        ApplyDeploymentPasswordSafely(S);
    // Tested only after the wipe and the deployment password step, so both also happen when the
    // sign-in was cancelled. A plain cancel leaves the exit code at 0.
    if (!signedIn) {
        if (TAppStartup::LoginLockedOut())
            GExitCode = ExitLockedOut;
        return false;
    }
    // IsLoggedIn is false until this assignment, and the window scale, the company filter and the
    // backup reminder all depend on it.
    S.User = user;
    BindWindowScale(S);

    if (!SelectCompany(S, false)) {
        // A takeover of the session ended the choice; the watch has said so.
        if (!TAppStartup::StartupTerminated())
            LogInfo(QStringLiteral("Program zamknięty - nie wybrano firmy."));
        return false;
    }
    RemindBackup(S);
    // Asked once more at the end, since the session can be taken over while the backup reminder is
    // open.
    return !TAppStartup::StartupTerminated();
}

// Detach comes first, while the connection still exists, then the stores that use the connection,
// then the lock and both connections. ClearSession repeats the resets on fields that are already
// empty, which does nothing, and returns the remaining fields to their initial values. A restart
// request survives all this.
void TOrvelaApp::EndSession(TOrvelaSession& S)
{
    TAppStartup::Detach(S.Database.get());
    // unique_ptr::reset empties the field before the object is destroyed.
    S.ServiceStores.reset();
    S.Projects.reset();
    S.Users.reset();
    S.Parameters.reset();
    S.Companies.reset();
    TAppStartup::FreeSession(S.UserLock, S.StationDatabase, S.Database);
    ClearSession(S);
}

bool TOrvelaApp::RestartRequested()
{
    return GRestartRequested;
}

void TOrvelaApp::SetRestartRequested(bool ARequested)
{
    GRestartRequested = ARequested;
}

// The flag is cleared before the restart, so a second call in the same process does not start the
// program twice.
void TOrvelaApp::RestartIfRequested()
{
    if (!GRestartRequested)
        return;
    GRestartRequested = false;
    TAppStartup::Restart(ProgramTitle);
}

// Assigning a new session alone would free the old objects in the order the fields are declared,
// hence the explicit resets. The password is overwritten first because the assignment would merely
// drop its text. ConfigFileName is reset as well, so a caller using its own connections file has
// to set it again before the next start.
void TOrvelaApp::ClearSession(TOrvelaSession& S)
{
    // Whatever is still owned goes in the order of its dependencies: the stores and the lock
    // before the connections they use.
    S.ServiceStores.reset();
    S.Projects.reset();
    S.Companies.reset();
    S.Parameters.reset();
    S.Users.reset();
    S.UserLock.reset();
    S.StationDatabase.reset();
    S.Database.reset();
    WipeText(S.InitialAdminPassword);
    S = TOrvelaSession();
}

// Brings the schema up to date, then opens the stores on the session's connection. A store that
// already exists is kept, so a repeated call does not replace objects others point to. On failure
// AError holds the reason and the stores made so far remain in S for EndSession to free.
bool TOrvelaApp::PrepareDatabase(TOrvelaSession& S, bool& AAdminCreated, QString& AError)
{
    AAdminCreated = false;
    AError.clear();
    if (!IsConnected(S)) {
        AError = QStringLiteral("Brak połączenia z bazą danych.");
        LogError(AError);
        return false;
    }
    TDbConnection& connection = S.Database->UniConnection();
    // Checked before the migration, so a database of an unsupported kind is refused without being
    // changed.
    const QString provider = connection.ProviderName();
    if (!TProjectRepository::IsSupportedProvider(provider)) {
        AError =
            Format(QStringLiteral("Program Orvela działa na bazach SQL Server i SQLite (wybrana baza: %s). "
                                  "Wybierz inne połączenie w ustawieniach połączenia z bazą danych."),
                   {provider});
        LogError(AError);
        return false;
    }
    if (!TDbMigrator::Global().Migrate(&connection, AError))
        return false; // logged by the migrator
    // From here on log lines also go to the log table.
    SetLogConnection(&connection);
    SetLogToTable(true);

    try {
        if (!S.Users)
            S.Users = std::make_unique<TUserRepository>(&connection);
        QString generated;
        AAdminCreated = S.Users->EnsureDefaultAdmin(generated);
        // The swap hands the generated password to the session without leaving a second copy.
        // Afterwards generated holds the old text, already wiped; the wipe below covers the case
        // where no account was created.
        if (AAdminCreated) {
            WipeText(S.InitialAdminPassword);
            S.InitialAdminPassword.swap(generated);
        }
        WipeText(generated);
        if (!S.Parameters)
            S.Parameters = std::make_unique<TProgramParameters>(&connection);
    } catch (const std::exception&) {
        AError = QStringLiteral("Nie można przygotować kont użytkowników: ") +
                 ExceptionText(std::current_exception());
        LogError(AError);
        return false;
    }
    try {
        if (!S.Companies)
            S.Companies = std::make_unique<TCompanyRepository>(&connection);
        if (!S.Projects)
            S.Projects = std::make_unique<TProjectRepository>(&connection);
    } catch (const std::exception&) {
        AError = QStringLiteral("Nie można przygotować firm i projektów: ") +
                 ExceptionText(std::current_exception());
        LogError(AError);
        return false;
    }
    // The service channel's stores, whose schema the migrator has just brought up to date. They
    // touch no table when opened, and the provider was checked above.
    if (!S.ServiceStores)
        S.ServiceStores = OpenServiceStores(&connection, ProductCode);
    S.AdminCreated = AAdminCreated;
    // A new account skips the deployment password here. StartSession runs that step after the
    // login window, when the password may already have been changed.
    if (AAdminCreated) {
        LogWarningFmt(
            QStringLiteral("Utworzono konto administratora %s - hasło trzeba zmienić przy pierwszym "
                           "logowaniu."),
            {DefaultAdminLogin});
        return true;
    }
    S.AdminPasswordReissued = ApplyDeploymentPasswordSafely(S);
    return true;
}

// False covers both a failure, which is logged, and the ordinary case of nothing to apply. Callers
// use the result only to decide whether the first-start notice is due.
bool TOrvelaApp::ApplyDeploymentPasswordSafely(TOrvelaSession& S)
{
    try {
        return ApplyDeploymentAdminPassword(S);
    } catch (const std::exception&) {
        // Not a reason to stop: everybody else can still sign in.
        LogError(QStringLiteral("Nie udało się zastosować hasła początkowego administratora: ") +
                 ExceptionText(std::current_exception()));
    }
    return false;
}

// True means the configured password is in force for an administrator who must still set an own
// one. It runs twice in such a start. Before the sign-in MustChangePassword is set, so the
// password is applied and the result is true; if the login window then clears the flag, the second
// run removes the entry from the file and returns false.
bool TOrvelaApp::ApplyDeploymentAdminPassword(TOrvelaSession& S)
{
    if (!S.Users)
        return false;
    QString configured = TDeploymentSettings::InitialAdminPassword();
    // Declared after configured, so it is destroyed first and wipes the text on each way out,
    // including the throw below.
    const TWipeOnExit wipeConfigured(configured);
    if (configured.isEmpty())
        return false;
    TUser admin;
    if (!S.Users->FindByLogin(DefaultAdminLogin, admin) || !admin.IsAdmin || !admin.MustChangePassword) {
        // The account has a password of its own (or is gone): the one in the file has served.
        if (TDeploymentSettings::RemoveValue(InitialAdminPasswordKey))
            LogInfoFmt(QStringLiteral("Usunięto hasło początkowe administratora (%s) z pliku %s - konto ma "
                                      "już własne hasło."),
                       {InitialAdminPasswordKey, TDeploymentSettings::FileName()});
        return false;
    }
    // Already applied by an earlier start. Without this test each start would hash and save the
    // same password again and log the warning.
    if (admin.CheckPassword(configured))
        return true;
    QString refused;
    // A refused password leaves the account as it was. ApplyDeploymentPasswordSafely catches the
    // exception and logs its text, and the start goes on.
    if (!ValidatePassword(configured, refused))
        throw EUserError(Format(QStringLiteral("Hasło początkowe administratora (InitialAdminPassword w "
                                               "pliku %s) jest niedozwolone: %s"),
                                {TDeploymentSettings::FileName(), refused}));
    admin.SetPassword(configured);
    S.Users->Save(admin);
    LogWarningFmt(QStringLiteral("Administrator %s nie ustawił jeszcze własnego hasła - obowiązuje hasło "
                                 "początkowe z pliku %s."),
                  {admin.Login, TDeploymentSettings::FileName()});
    return true;
}

// Needs ConnectionParams from SetConnection. The station connection and the lock are handed over
// as session fields, so EndSession can free them.
void TOrvelaApp::OpenUserLock(TOrvelaSession& S)
{
    TAppStartup::OpenUserLock(S.Database.get(), S.StationDatabase, S.ConnectionParams, ProductCode,
                              S.UserLock);
}

// The choice is made on a copy, so a cancelled choice leaves S.Company and the rights applied for
// it untouched.
bool TOrvelaApp::SelectCompany(TOrvelaSession& S, bool AAlwaysAsk)
{
    TCompanyFilterFunc filter;
    // The user is captured by value, so the filter does not depend on S.User staying unchanged
    // while the choice is open. CanAccessCompany decides on each company offered.
    if (IsLoggedIn(S))
        filter = [user = S.User](const TCompany& ACompany) { return user.CanAccessCompany(ACompany.Id); };
    TCompany company = S.Company;
    const bool canManage = IsLoggedIn(S) && S.User.IsAdmin;
    if (!TAppStartup::SelectCompany(S.Companies.get(), company, AAlwaysAsk, TCompanyRegistryLookupFunc(),
                                    filter, canManage))
        return false;
    S.Company = company;
    ApplyCompany(S);
    return true;
}

// Call it after S.User is set. Without a signed-in user a null store is passed, so there is
// nowhere to save a scale.
void TOrvelaApp::BindWindowScale(TOrvelaSession& S)
{
    TAppStartup::BindWindowScale(IsLoggedIn(S) ? S.Users.get() : nullptr, S.User);
}

// The three fields describe the same connection and are set together here; changing one alone
// would let the messages name a different database than the one in use.
void TOrvelaApp::SetConnection(TOrvelaSession& S, const TDbConnectionParams& AParams)
{
    S.ConnectionName = AParams.Name;
    S.ConnectionParams = AParams;
    S.ConnectionInfo = TAppStartup::ConnectionDescription(AParams);
}

bool TOrvelaApp::IsConnected(const TOrvelaSession& S)
{
    return S.Database && S.Database->IsConnected();
}

// Needs a live connection too, so it can be false while S.User still holds the user who signed in.
bool TOrvelaApp::IsLoggedIn(const TOrvelaSession& S)
{
    return IsConnected(S) && S.Users && S.User.Id != 0;
}

// The session's copy of the user dates from the sign-in, so a positive answer is confirmed in the
// store. If another administrator has since taken the right away, S.User.IsAdmin is still true but
// stored.IsAdmin is false, and the result is false.
bool TOrvelaApp::IsActiveAdministrator(const TOrvelaSession& S)
{
    const TUser& user = S.User;
    if (user.Id == 0 || !user.IsAdmin || !user.IsActive)
        return false;
    // With no connection there is no record to ask, so the session's copy decides. Callers that
    // need the confirmed answer test IsLoggedIn as well, as the backup functions do.
    if (!IsLoggedIn(S))
        return true;
    TUser stored;
    return S.Users->FindById(user.Id, stored) && stored.IsAdmin && stored.IsActive;
}

bool TOrvelaApp::HasCompany(const TOrvelaSession& S)
{
    return S.Company.Id != 0;
}

// Hands the user store the chosen company, with 0 standing for none. SelectCompany calls it after
// every successful choice.
void TOrvelaApp::ApplyCompany(TOrvelaSession& S)
{
    if (IsLoggedIn(S))
        S.Users->ApplyCompany(S.User, HasCompany(S) ? S.Company.Id : 0);
}

// Lists what the company store returns, without the access filter SelectCompany applies for the
// signed-in user. Without a store the list is empty.
TUserCompanyInfoArray TOrvelaApp::UserCompanies(TOrvelaSession& S)
{
    TUserCompanyInfoArray result;
    if (!S.Companies)
        return result;
    for (const TCompany& company : S.Companies->GetCompanies()) {
        TUserCompanyInfo info;
        info.Id = company.Id;
        info.Name = company.ShortName;
        info.Identity = TCompanyListModel::IdentityText(company);
        result << info;
    }
    return result;
}

// The leading :: in the body reaches the free function; a plain name would find this member, which
// takes no arguments.
void TOrvelaApp::SetCompanyKindCaptions()
{
    ::SetCompanyKindCaptions({QStringLiteral("Firma (identyfikowana numerem NIP)"),
                              QStringLiteral("Osoba prywatna (bez NIP, identyfikowana adresem e-mail)")});
}

QString TOrvelaApp::ProgramVersion(const QString& AFileName)
{
    return TAppStartup::ProgramVersion(AFileName);
}

void TOrvelaApp::RemindBackup(TOrvelaSession& S)
{
    if (IsLoggedIn(S) && IsActiveAdministrator(S))
        TDbAutoBackupUI::RemindBackup(S.ConnectionParams, S.Parameters.get());
}

// Has to run before EndSession, while the connection and the parameters exist. Unlike the reminder
// it runs for every user, and the last argument tells it whether an administrator is signed in.
void TOrvelaApp::BackupAtClose(TOrvelaSession& S)
{
    if (IsConnected(S))
        TDbAutoBackupUI::BackupAtClose(S.ConnectionParams, S.Parameters.get(),
                                       IsLoggedIn(S) && IsActiveAdministrator(S));
}

// The objects stay owned by the session and its fields stay set; only raw pointers are passed.
// EndSession is what destroys them.
void TOrvelaApp::ReleaseConnections(TOrvelaSession& S)
{
    TAppStartup::ReleaseConnections(S.Database.get(), S.StationDatabase.get(), S.UserLock.get());
}

// ---- First start ----

QString TOrvelaApp::DataDirectory()
{
    return QDir(AppDataDirectory()).filePath(QStringLiteral("Dane"));
}

// Only composes the path. CreateLocalDatabase makes the folder and the file.
QString TOrvelaApp::LocalDatabaseFileName()
{
    return QDir(DataDirectory()).filePath(QStringLiteral("Orvela.db"));
}

// ForceCreateDatabase lets a connection create a missing file, which is how CreateLocalDatabase
// makes the database. ForeignKeys matters because SQLite does not normally enforce foreign keys
// unless a connection turns them on.
TDbConnectionParams TOrvelaApp::LocalDatabaseParams(const QString& AFileName)
{
    TDbConnectionParams params;
    params.Name = LocalConnectionName;
    params.Provider = QStringLiteral("SQLite");
    params.Database = AFileName;
    params.SpecificOptions = QStringLiteral("SQLite.Direct=True\r\nSQLite.ForceCreateDatabase=True\r\n"
                                            "SQLite.UseUnicode=True\r\nSQLite.ForeignKeys=True");
    return params;
}

// A file that cannot be read counts as having a default, so a caller does not take it for a first
// start and ask for a new database.
bool TOrvelaApp::HasDefaultConnection(const QString& AFileName)
{
    TDbConnectionConfig config;
    try {
        config.LoadFromFile(AFileName);
    } catch (const EAppException&) {
        return true;
    }
    TDbConnectionParams params;
    return config.GetDefault(params);
}

bool TOrvelaApp::FindAccountingConnection(TDbConnectionParams& AParams, const QString& AFolder)
{
    QString fileName;
    return FindAccountingDefault(AParams, fileName, AFolder);
}

// The file is loaded before the entry is added, so the other saved connections are kept. If
// loading throws, SaveToFile is never reached and the existing file is not replaced by one holding
// a single entry.
bool TOrvelaApp::SaveDefaultConnection(const QString& AFileName, const TDbConnectionParams& AParams,
                                       QString& AError)
{
    AError.clear();
    try {
        TDbConnectionConfig config;
        config.LoadFromFile(AFileName);
        config.AddOrUpdate(AParams);
        config.SetDefaultName(AParams.Name);
        const QString folder = QFileInfo(AFileName).absolutePath();
        if (!CreateOwnerOnlyFolder(folder))
            throw EDbConnectionConfig(
                Format(QStringLiteral("Nie można utworzyć katalogu \"%s\"."), {folder}));
        config.SaveToFile(AFileName);
    } catch (const std::exception&) {
        AError = QStringLiteral("Nie można zapisać pliku połączeń z bazą danych: ") +
                 ExceptionText(std::current_exception());
        return false;
    }
    return true;
}

// Connects once and disconnects; the connection itself creates the file. A database that is
// already there is opened and kept, and this also returns true.
bool TOrvelaApp::CreateLocalDatabase(const TDbConnectionParams& AParams, QString& AError)
{
    AError.clear();
    const QString file = AParams.Database;
    const QString folder = QFileInfo(file).absolutePath();
    if (!CreateOwnerOnlyFolder(folder)) {
        AError = Format(QStringLiteral("Nie można utworzyć folderu bazy danych programu: %s%sSprawdź "
                                       "uprawnienia do folderu danych programu."),
                        {folder, CrLf});
        return false;
    }
    // Has to be asked before connecting, since afterwards the file exists either way and the log
    // would not know whether it was created now.
    const bool existed = QFileInfo::exists(file);
    TdmDatabase database;
    if (!database.Connect(AParams)) {
        AError = Format(QStringLiteral("Nie można utworzyć pliku bazy danych programu %s: %s"),
                        {file, database.LastError()});
        return false;
    }
    database.Disconnect();
    if (!existed)
        LogInfoFmt(QStringLiteral("Utworzono plik bazy danych programu %s."), {file});
    return true;
}

// True means the start may go on to the connection step, not that a default was saved: after the
// connections window it is returned whatever the user did there. False ends the start.
bool TOrvelaApp::ChooseFirstDatabase(TOrvelaSession& S)
{
    const QString file = LocalDatabaseFileName();
    TDbConnectionParams accountingParams;
    const bool accounting = FindAccountingConnection(accountingParams);

    QStringList lines{
        QStringLiteral("Program Orvela nie ma jeszcze bazy danych. Wybierz, gdzie zapisywać projekty, "
                       "zadania i rozliczenia:"),
        QString(),
        QStringLiteral("- Baza lokalna - nowa baza na tym komputerze, bez serwera SQL (plik ") + file +
            QStringLiteral(").")};
    if (accounting)
        lines << QStringLiteral("- Baza Tallemo - wspólna z księgowością (") +
                     TAppStartup::ConnectionDescription(accountingParams) +
                     QStringLiteral("): ci sami użytkownicy, firmy i projekty.");
    lines << QStringLiteral("- Inna baza - okno połączeń (np. SQL Server w sieci).") << QString()
          << QStringLiteral("Bazę można później zmienić w oknie „Połączenia z bazą”.");

    TAppDialogOptions options;
    InitDialogOptions(options, dkConfirmation, lines.join(CrLf), QStringLiteral("Baza danych programu"));
    options.DefaultButton = dbYes;
    options.Buttons = {dbYes, dbNo, dbCancel};
    options.Captions[dbYes] = QStringLiteral("Baza lokalna");
    options.Captions[dbNo] = QStringLiteral("Inna baza...");
    options.Captions[dbCancel] = QStringLiteral("Zakończ program");
    SetDialogButtonIcon(options, dbYes, aiDatabase);
    SetDialogButtonIcon(options, dbNo, aiServer);
    SetDialogButtonIcon(options, dbCancel, aiExit);
    // The button exists only when an accounting connection was found, so the mrOk branch below
    // never works with empty parameters.
    if (accounting) {
        options.Buttons.Include(dbOk);
        options.Captions[dbOk] = QStringLiteral("Baza Tallemo");
        SetDialogButtonIcon(options, dbOk, aiContractor);
    }

    TDbConnectionParams params;
    QString error;
    switch (ShowAppDialog(options)) {
    case mrYes:
        params = LocalDatabaseParams(file);
        // The choice is saved only once its database exists. A start ended in between leaves
        // either no choice (the next start asks again) or a choice whose file is there; never a
        // choice of a file that was not made, which the next start would take for a moved data
        // folder and refuse.
        if (!CreateLocalDatabase(params, error)) {
            LogError(error);
            ShowError(error, QStringLiteral("Baza danych programu"));
            return false;
        }
        break;
    case mrOk:
        params = accountingParams;
        // Saved under the program's own name for it, while the provider, database and other
        // settings stay those of the accounting connection.
        params.Name = AccountingProgramName;
        break;
    case mrNo:
        // Whatever default the user saves there is what the connection step uses.
        TfrmDbConnection::Execute(S.ConfigFileName);
        return true;
    // Closing the dialog without choosing lands here together with the exit button.
    default:
        LogInfo(QStringLiteral("Program zamknięty - nie wybrano bazy danych."));
        return false;
    }
    // Reached only for the local and the accounting database; the connections window does its own
    // saving. Until this succeeds no default exists, so a failed save makes the next start ask
    // again.
    if (!SaveDefaultConnection(S.ConfigFileName, params, error)) {
        LogError(error);
        ShowError(error, QStringLiteral("Baza danych programu"));
        return false;
    }
    LogInfoFmt(QStringLiteral("Wybrano bazę danych programu: %s (%s)."),
               {params.Name, TAppStartup::ConnectionDescription(params)});
    return true;
}
