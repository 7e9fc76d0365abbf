#pragma once
// The application session and the start-up sequence that fills it.
//
// TOrvelaSession is the one record of a run: the program body owns it from start to end, the
// start-up sequence (TOrvelaApp::StartSession) fills it, and EndSession frees everything it holds
// and clears it. The record owns the main connection, the stores over it, the session lock with
// its second connection, and holds the signed-in user and the chosen company as values. Windows
// borrow the record (a reference to the program body's one) and never free what it holds.
//
// A session passes through: empty; connected (Database, ConnectionParams, ConnectionName,
// ConnectionInfo); prepared (schema current, Users, Parameters, Companies, Projects); locked
// (UserLock, on SQL Server over StationDatabase; empty when the lock could not be prepared);
// signed in (User, the window scale bound to the user); company chosen (Company, the user's
// roles of that company). Only the last reaches the main window. EndSession returns any of
// them to empty. Main thread only.

#include "access/uCompany.h"
#include "access/uCompanyRepository.h"
#include "access/uUser.h"
#include "access/uUserRepository.h"
#include "access/uUserSessionLock.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbConnectionParams.h"
#include "foundation/uProgramParameters.h"
#include "projects/uProjectAccess.h"
#include "projects/uProjectRepository.h"
#include "service/uAppMessageSettings.h"

#include <QString>
#include <memory>

struct TOrvelaSession
{
    std::unique_ptr<TdmDatabase> Database;          // the main connection
    std::unique_ptr<TUserRepository> Users;         // over the main connection
    std::unique_ptr<TProgramParameters> Parameters; // over the main connection
    TDbConnectionParams ConnectionParams;           // the connection in use
    std::unique_ptr<TProjectRepository> Projects;   // over the main connection
    std::unique_ptr<TdmDatabase> StationDatabase;   // the session lock's own connection (SQL Server)
    std::unique_ptr<TUserSessionLock> UserLock;     // empty when preparing it failed
    std::unique_ptr<TCompanyRepository> Companies;  // over the main connection
    TCompany Company;                               // Id 0 while none is chosen
    TUser User;                                     // Id 0 while nobody is signed in
    QString ConfigFileName;                         // empty: the program's own connections file
    QString ConnectionName;
    QString ConnectionInfo; // TAppStartup::ConnectionDescription of the connection in use

    // The default administrator was created by this start, or (AdminPasswordReissued) it had
    // not set a password of its own yet and this start gave it a new one-time password. When the deployment
    // configures no initial password, InitialAdminPassword holds the generated one: the sign-in
    // shows it once and start-up wipes it (WipeText) when the login window is gone. It is never
    // logged or stored.
    bool AdminCreated = false;
    bool AdminPasswordReissued = false;
    QString InitialAdminPassword;
};

// Set by the main window when a restore of the database asks for a restart; read and cleared by
// TOrvelaApp::RestartIfRequested once the session has ended.
extern bool RestartRequested;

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

    // The start-up sequence; true when the main window may be shown (the sign-in and the company
    // choice done, no takeover of the session meanwhile).
    static bool StartSession(TOrvelaSession& S);
    // Releases everything the record owns and clears it; any state, any number of times.
    static void EndSession(TOrvelaSession& S);
    static void RestartIfRequested();
    // Provider check, schema steps, the log's table sink, the stores and the default administrator
    // (created on an empty database, or given a new one-time password: ReissueAdminPassword).
    static bool PrepareDatabase(TOrvelaSession& S, bool& AAdminCreated, QString& AError);
    // The one-time password of the first start is kept nowhere, so a first password change that
    // never happened (no sign-in, or the change cancelled) would lock everybody out. While the
    // deployment configures no initial password and the only active administrator is "Admin", who
    // must still change the password, it gets a new one-time password (into InitialAdminPassword; the log
    // says so, without the password). True when it did.
    static bool ReissueAdminPassword(TOrvelaSession& S);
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

    static bool IsConnected(const TOrvelaSession& S);
    static bool IsLoggedIn(const TOrvelaSession& S);
    static bool HasCompany(const TOrvelaSession& S);
    static TProjectAccess ProjectAccess(const TOrvelaSession& S);
    // What the service channel gets of the signed-in session: the product and title, the
    // service's address, key and access token from the deployment settings, the session's main
    // connection (read when asked: the record outlives every window) and the user.
    static TAppMessageSettings MessageSettings(TOrvelaSession& S);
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
    // The first-start question; true when start-up may go on to connect.
    static bool ChooseFirstDatabase(TOrvelaSession& S);

    TOrvelaApp() = delete;
};
