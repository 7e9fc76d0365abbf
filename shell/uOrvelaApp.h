#pragma once
// The start-up sequence that fills the application session (session/uOrvelaSession.h), and what the
// program body does with the session: preparing the database, the sign-in, the company, the end.

#include "access/uCompany.h"
#include "access/uUser.h"
#include "foundation/uDbConnectionParams.h"
#include "servicedata/uAppMessageSettings.h"
#include "servicedata/uAppQuestionSettings.h"
#include "session/uOrvelaSession.h"

#include <QString>

class TOrvelaCommands;

class TOrvelaApp
{
public:
    static const QString ProgramTitle;      // "Orvela"
    static const QString ProductCode;       // "VARNO_ORVELA"
    static const QString DefaultAdminLogin; // "Admin"
    static const QString LocalConnectionName;

    // The explicit registrations of the program's start, in this order: the schema modules
    // Log, Uzytkownicy, Firmy, UzytkownicySesje, ParametryProgramu, Projekty and Wiadomosci, the projects
    // function group, the projects' user-usage check, the program's title. Called once per
    // process, by the program body (tests: by their fixture); a second call is a programming error
    // the schema register refuses with EDbMigration.
    static void RegisterModules();
    // The commands of the program's areas for the main window's table: the working windows, the
    // administration, the service channel. The program body installs them into its main window
    // (tests: their fixture).
    static void InstallCommands(TOrvelaCommands& ACommands);

    // The start-up sequence; true when the main window may be shown (the sign-in and the company
    // choice done, no takeover of the session meanwhile).
    static bool StartSession(TOrvelaSession& S);
    // The process's exit code after StartSession: 0 when it went on or the user ended it,
    // ExitFatal after an error that stopped the start, ExitLockedOut after a sign-in locked out.
    static int ExitCode();
    static constexpr int ExitFatal = 1;
    static constexpr int ExitLockedOut = 2;
    // Releases everything the record owns and clears it; any state, any number of times.
    static void EndSession(TOrvelaSession& S);
    // Set by the main window when a restore of the database asks for a new start; read and
    // cleared by RestartIfRequested once the session has ended.
    static bool RestartRequested();
    static void SetRestartRequested(bool ARequested);
    static void RestartIfRequested();
    // Provider check, schema steps, the log's table sink, the stores (the service channel's too)
    // and the default administrator; a failure is logged once, here or by the migrator
    // (created on an empty database with the deployment's InitialAdminPassword or a one-time
    // password that only this start shows; see ApplyDeploymentAdminPassword for later starts).
    static bool PrepareDatabase(TOrvelaSession& S, bool& AAdminCreated, QString& AError);
    // The one-time password stays valid until it is changed and is never made again: a lost one is
    // recovered by an administrator of the computer, who sets InitialAdminPassword in the deployment
    // settings. While "Admin" has no password of its own, that password applies to it (true: it
    // does, and the sign-in says so); once it has one, the line is taken out of the file.
    static bool ApplyDeploymentAdminPassword(TOrvelaSession& S);
    // The session lock (TAppStartup::OpenUserLock) for the session's connection.
    static void OpenUserLock(TOrvelaSession& S);
    // The company to work in: the only one the user may use directly unless AAlwaysAsk, otherwise
    // the company choice window (administrators may add and edit companies there). On success
    // Company is the choice and the user's roles of it are applied.
    static bool SelectCompany(TOrvelaSession& S, bool AAlwaysAsk);
    // The chosen window scale is stored with the signed-in user.
    static void BindWindowScale(TOrvelaSession& S);
    static void SetConnection(TOrvelaSession& S, const TDbConnectionParams& AParams);
    // Frees what the record owns (stores first, the main connection last) and empties it.
    static void ClearSession(TOrvelaSession& S);
    // ApplyDeploymentAdminPassword with a failure logged instead of raised.
    static bool ApplyDeploymentPasswordSafely(TOrvelaSession& S);

    static bool IsConnected(const TOrvelaSession& S);
    static bool IsLoggedIn(const TOrvelaSession& S);
    // The signed-in user is an active administrator, also as the user store has him now (another
    // administrator may have taken the role away since the sign-in) while the store can be asked.
    static bool IsActiveAdministrator(const TOrvelaSession& S);
    static bool HasCompany(const TOrvelaSession& S);
    // What the service channel gets of the signed-in session: the product and title, the
    // service's address, key and access token from the deployment settings, the session's service
    // stores (read when asked: the record outlives every window) and the user.
    static TAppMessageSettings MessageSettings(TOrvelaSession& S);
    // The questions to the maker: the message settings, the user's name, whether he is an
    // administrator and the program's version; the service's own servers and the built-in areas.
    static TAppQuestionSettings QuestionSettings(TOrvelaSession& S);
    // Sets the user's role rights of the chosen company (of no company when none is chosen).
    static void ApplyCompany(TOrvelaSession& S);
    // Every company of the database for the users window: short name and "NIP ..." or e-mail.
    static TUserCompanyInfoArray UserCompanies(TOrvelaSession& S);
    static void SetCompanyKindCaptions();
    static QString ProgramVersion(const QString& AFileName = QString());
    static void RemindBackup(TOrvelaSession& S);
    static void BackupAtClose(TOrvelaSession& S);
    static void ReleaseConnections(TOrvelaSession& S);

    // ---- First start: where the data lives ----

    // The folder of the local database: the program's data folder joined with "Dane" (this
    // platform has no documents folder shared by all users of the computer).
    static QString DataDirectory();
    static QString LocalDatabaseFileName();
    static TDbConnectionParams LocalDatabaseParams(const QString& AFileName);
    // True also when the file cannot be read: the connection step then reports it.
    static bool HasDefaultConnection(const QString& AFileName);
    static bool FindAccountingConnection(TDbConnectionParams& AParams, const QString& AFolder = QString());
    // Adds or replaces the connection, makes it the default and saves the file.
    static bool SaveDefaultConnection(const QString& AFileName, const TDbConnectionParams& AParams,
                                      QString& AError);
    // Makes the local database's folder and (empty) file unless they exist, as its first connection
    // would; false with the error in words for the user.
    static bool CreateLocalDatabase(const TDbConnectionParams& AParams, QString& AError);
    // The first-start question; true when start-up may go on to connect. The local database is
    // created before the choice is saved.
    static bool ChooseFirstDatabase(TOrvelaSession& S);

    TOrvelaApp() = delete;
};
