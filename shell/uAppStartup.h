#pragma once
// Start-up services a program composes into its start-up sequence: the process set-up (theme,
// scale, the handler of unhandled errors, the data folder, the first log line), the program's
// version, the description of a connection, connecting to the default connection with the
// interactive retry loop (waiting for a local SQL Server that is still starting, offering to
// create a missing database, offering the connections window), and at the end the release of the
// connections and the restart of the program.
//
// Then the sign-in: the one-session-per-user lock, the login window with the lock's check of the
// user, the watch (until the main window is shown) for another sign-in of the same user taking
// the session over, the saving of the chosen window scale with the user, and the company choice.
// Main thread only.

#include "uCompanySelectForm.h"
#include "uLoginForm.h"
#include "uSqlServerService.h"
#include "ui/uAppCommand.h"

#include "access/uCompany.h"
#include "access/uUser.h"
#include "access/uUserSessionLock.h"
#include "foundation/uDbConnectionParams.h"
#include "ui/uAppCodeForm.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class TCompanyRepository;
class TDbConnectionConfig;
class TdmDatabase;
class TUserRepository;

// What the sign-in shows while the default administrator has no password of its own yet: its login, and
// the one-time password this start gave it (held by the caller, which wipes it once the login
// window is gone; none or empty: the password comes from the deployment settings).
struct TFirstStartSignIn
{
    QString Login; // empty: not a first start
    const QString* OneTimePassword = nullptr;
    bool Reissued =
        false; // the administrator existed without a password of its own: the deployment's one applies
};

// Watches, while start-up goes on after the sign-in, whether another sign-in of the same user
// (or an administrator) asks for the session: every 2000 ms until the main window is shown.
class TStartupTakeoverWatch : public QObject
{
    Q_OBJECT
public:
    TStartupTakeoverWatch(TUserSessionLock* ALock, const QString& AUserName, int AIntervalMs);

    // One look at the session row; true when it found a request and ended the start-up.
    bool Check();
    bool TakenOver() const { return FTakenOver; }
    const QTimer& Timer() const { return FTimer; }

private:
    void Tick();

    TUserSessionLock* FLock; // borrowed
    QString FUserName;
    QTimer FTimer;
    bool FTakenOver = false;
};

// The application object of the program: an error that escapes an event handler is logged and
// shown (ReportException) instead of ending the program.
class TAppApplication : public QApplication
{
    Q_OBJECT
public:
    TAppApplication(int& argc, char** argv);
    bool notify(QObject* AReceiver, QEvent* AEvent) override;
};

// What the wait for a starting SQL Server reads and how it pauses; tests replace the parts.
struct TSqlServerWaitEnvironment
{
    std::function<TSqlServerServiceStatus(const QString& AServiceName)> ServiceState;
    std::function<qint64()> Now;       // a monotonic clock, milliseconds
    std::function<qint64()> SinceBoot; // milliseconds since the computer started
    std::function<void(int AMilliseconds)> Sleep;
    std::function<QString()> ComputerName;
};

class TAppStartup
{
public:
    // The wait for a starting service: its limit, the pause of one pass, the least time between
    // two connection attempts, and how long after boot a stopped automatic service is awaited.
    static constexpr int ServiceWaitLimitMs = 60000;
    static constexpr int ServiceWaitPassMs = 200;
    static constexpr int ServiceAttemptIntervalMs = 2000;
    static constexpr qint64 ServiceBootGraceMs = 600000;

    // Theme, scale, data folder (created with its parents) and the first log line; the program's
    // title becomes the title the suggested database and connection names are made from. A data
    // folder that cannot be made or written to is shown to the user ("Folder danych programu")
    // and ends the start with EAbort.
    static void Initialize(const QString& AProgramTitle);

    // Runs ADeliver (an event's delivery) and hands an error it raises to ReportException.
    // A template: it runs for every event, so it must not allocate.
    template <typename TDeliver> static bool GuardedNotify(TDeliver&& ADeliver)
    {
        try {
            return ADeliver();
        } catch (...) {
            ReportException(std::current_exception());
            return false;
        }
    }

    // "major.minor.patch.build" of the running program (the version compiled in) for an empty
    // name or the running program's own file; '' for any other file (no version known).
    static QString ProgramVersion(const QString& AFileName = QString());
    // "SQLite: /path/Orvela.db", "SQL Server: SERWER / Baza", or the provider alone.
    static QString ConnectionDescription(const TDbConnectionParams& AParams);

    // One attempt to connect to the file's default connection; creates ADatabase when missing and
    // fills an empty AConfigFileName with the program's connections file. A SQLite file that does
    // not exist is reported with its path unless AMayCreateFile (the start that chose the
    // database): a moved data folder must not silently get a new, empty database. AConfig, when
    // given, is the file as the caller has just read it, so that it is not read again.
    static bool ConnectDefault(std::unique_ptr<TdmDatabase>& ADatabase, QString& AConfigFileName,
                               TDbConnectionParams& AParams, QString& AError, bool AMayCreateFile = false,
                               const TDbConnectionConfig* AConfig = nullptr);
    // A SQLite file that held the program's data (TDbHeldData, beside the connections file) but is empty now
    // (no bytes, or no table) is refused as well unless AMayCreateFile, with EmptiedDatabaseText:
    // nothing is made in it.
    static QString EmptiedDatabaseText(const QString& AConnectionName, const QString& AFileName);
    // Once a start has prepared the database of AParams (tables and administrator made): records
    // its SQLite file as holding the program's data (TDbHeldData, beside AConfigFileName). A
    // failure is logged only.
    static void RecordDatabaseHoldsData(const QString& AConfigFileName, const TDbConnectionParams& AParams);
    // The default connection names a SQL Server database that the server says does not exist.
    static bool IsDatabaseMissing(const QString& AConfigFileName, TDbConnectionParams& AParams);
    // Connects, with the wait for a starting server, the offer to create a missing database and
    // the connections window, until connected (true) or the user ends the program (false). AConfig
    // (the file as the caller has just read it) serves the first attempt; every later one reads
    // the file again, which the connections window may have changed.
    static bool ConnectInteractive(std::unique_ptr<TdmDatabase>& ADatabase, QString& AConfigFileName,
                                   TDbConnectionParams& AParams, bool AMayCreateFile = false,
                                   const TDbConnectionConfig* AConfig = nullptr);
    // Before anything is written: a SQLite database that another program holds is waited for in
    // the window "Oczekiwanie na bazę danych" (looked at again every DatabaseWaitIntervalMs, the
    // window closing itself once the database is free, "Spróbuj ponownie" at once); one that
    // cannot be written is an error. False with AError empty when the user ended the program
    // while waiting, with the error otherwise.
    static bool WaitForDatabase(TdmDatabase* ADatabase, const QString& ADescription, QString& AError);
    // Whether another connection holds the SQLite database (SQL Server: never); AError gets any
    // other failure of the look (a database that cannot be written, a damaged file).
    static bool IsDatabaseHeld(TDbConnection& AConnection, QString& AError);
    static constexpr int DatabaseWaitIntervalMs = 1000;
    // The warning that the log cannot be written: over the active window, not modal.
    static void ShowLogFailure(const QString& AText);
    // Set by Login: the last sign-in ended at the limit of attempts.
    static bool LoginLockedOut();

    // Waits (at most 60 s, with a window) for the local SQL Server of AParams whose service is
    // starting, calling AAttempt at most every 2 s while it runs; true once AAttempt succeeds.
    static bool WaitForSqlServer(const TDbConnectionParams& AParams, const std::function<bool()>& AAttempt);
    // The service of a local server ("MSSQLSERVER", "MSSQL$INSTANCE"); '' when not local.
    static QString SqlServerServiceName(const QString& AServer, const QString& AComputerName);
    static TSqlServerServiceStatus SqlServerServiceState(const QString& AServiceName);
    // Whether a service in this state is worth waiting for, ASinceBootMs after the computer started.
    static bool ShouldWaitForService(const TSqlServerServiceStatus& AStatus, qint64 ASinceBootMs);
    static TSqlServerWaitEnvironment& WaitEnvironment();
    static void ResetWaitEnvironment();

    // Clears the window-scale persistence and the log's table sink when it uses ADatabase.
    static void Detach(TdmDatabase* ADatabase);
    // Before a restore: stops the takeover watch, releases the session lock, detaches the log and
    // disconnects both connections (the objects stay).
    static void ReleaseConnections(TdmDatabase* ADatabase, TdmDatabase* AStationDatabase,
                                   TUserSessionLock* AUserLock);
    // The end of a session: stops the takeover watch, frees the lock, then the second and the main
    // connection; each ends empty; each may be empty already.
    static void FreeSession(std::unique_ptr<TUserSessionLock>& AUserLock,
                            std::unique_ptr<TdmDatabase>& AStationDatabase,
                            std::unique_ptr<TdmDatabase>& ADatabase);

    // ---- Session lock, sign-in and company choice ----

    static constexpr int TakeoverWatchIntervalMs = 2000;

    // The one-session-per-user lock: on SQL Server over a second connection (AStationDatabase,
    // created and connected with AParams), otherwise over the main connection. Nothing unless
    // ADatabase is connected and AUserLock is still empty. A lock that cannot be prepared is
    // logged and the program works without it (AUserLock stays empty).
    static void OpenUserLock(TdmDatabase* ADatabase, std::unique_ptr<TdmDatabase>& AStationDatabase,
                             const TDbConnectionParams& AParams, const QString& AProduct,
                             std::unique_ptr<TUserSessionLock>& AUserLock);
    // The login window's check of an accepted user against the lock; none without a lock.
    static TCheckUserFunc UserCheck(TUserSessionLock* AUserLock);
    // The remembered login of this computer for the program AProgramKey and the database of
    // ADatabase (registry key RememberedLoginRegistryKey, workstation ComputerName()); none
    // without a store or a database.
    static TLoginConfigureProc RememberedLoginSetup(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                                    const QString& AProgramKey);
    // "Nie pamiętam hasła": the reset window over the user store, its mail sent with the first
    // account of the program settings the user may use; none without a store or a database.
    static TResetPasswordFunc PasswordResetFunc(TUserRepository* AUsers, TdmDatabase* ADatabase);
    // The configuration of the login window: the lock's check; on a first start the default
    // administrator's login with its notice and one-time password, otherwise the password reset,
    // the two-factor stage (in front of the lock's check) and the remembered login as well.
    static TLoginConfigureProc LoginSetup(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                          const QString& AProgramKey, TUserSessionLock* AUserLock,
                                          const TFirstStartSignIn& AFirstStart);
    // Shows the login window; on success remembers the current login and administrator flag.
    // The program title is also the key of what the program keeps for the user on this computer.
    static TLoginOutcome LoginDialog(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                     const QString& AProgramTitle, TUserSessionLock* AUserLock,
                                     const TFirstStartSignIn& AFirstStart, TUser& AUser);
    // The start-up sign-in: the window, the log line of a sign-in that did not happen, and the
    // takeover watch after one that did.
    static bool Login(TUserRepository* AUsers, TdmDatabase* ADatabase, const QString& AProgramTitle,
                      TUserSessionLock* AUserLock, const TFirstStartSignIn& AFirstStart, TUser& AUser);

    // Replaces the running watch by one for AUserLock (none without a lock).
    static void StartTakeoverWatch(TUserSessionLock* AUserLock, const QString& AUserName);
    static void StopTakeoverWatch();
    // Runs the watch's check now; true when it found a takeover.
    static bool CheckTakeoverNow();
    static TStartupTakeoverWatch* TakeoverWatch();
    // A takeover ended the start-up: no main window is to be shown. Cleared by the next Login or
    // watch.
    static bool StartupTerminated();
    // The main window once it exists: the watch stops when it is shown.
    static void SetMainWindow(QWidget* AWindow);
    // The watch's period (tests shorten it); TakeoverWatchIntervalMs by default.
    static void SetTakeoverWatchInterval(int AMilliseconds);
    // One look at the session row: whether another sign-in or an administrator asks for the
    // session; false without a lock or a signed-in user, and when the database cannot be asked
    // now (the next look tries again).
    static bool TakeoverRequested(TUserSessionLock* ALock, TUserSessionInfo& AInfo);
    // The texts of a takeover: the log warning ("<AWhatEnded> - administrator ... wylogował ..." or
    // "<AWhatEnded> - użytkownik ... zalogował się ...") and the dialog's message.
    static QString TakeoverLogText(const QString& AUserName, const TUserSessionInfo& AInfo,
                                   const QString& AWhatEnded);
    static QString TakeoverDialogText(const QString& AUserName, const TUserSessionInfo& AInfo);

    // The login and administrator flag of the latest successful sign-in (the settings windows
    // read them).
    static QString CurrentLogin();
    static bool CurrentUserIsAdmin();

    // The chosen window scale is stored with the signed-in user; cleared without a store or user.
    static void BindWindowScale(TUserRepository* AUsers, const TUser& AUser);

    // The company to work in: the only company AFilter admits directly unless AAlwaysAsk,
    // otherwise the company choice window (adding and editing companies when ACanManage). True
    // with ACompany the choice; false (ACompany unchanged) when none was chosen.
    static bool SelectCompany(TCompanyRepository* ACompanies, TCompany& ACompany, bool AAlwaysAsk,
                              const TCompanyRegistryLookupFunc& ARegistryLookup,
                              const TCompanyFilterFunc& AFilter, bool ACanManage);

    // The shared part of ending a session another sign-in (or an administrator) took over: the
    // lock is released (a failure is logged), ALogText is logged as a warning and every modal
    // window is cancelled. Returns the message to show the user (TakeoverDialogText).
    static QString EndTakenOverSession(TUserSessionLock* ALock, const QString& AUserName,
                                       const TUserSessionInfo& AInfo, const QString& ALogText);

    // Starts the running program again (no arguments, its own folder as working folder).
    static bool Restart(const QString& AProgramTitle);
    using TStartDetachedFunc = std::function<bool(const QString& AProgram, const QString& AWorkingFolder)>;
    // Replaces how Restart starts a program (tests); an empty function restores QProcess.
    static void SetStartDetachedFunc(TStartDetachedFunc AFunc);

    TAppStartup() = delete;
};

// The window shown while start-up waits for a starting SQL Server: a countdown and "Nie czekaj".
// It is not modal; the wait loop keeps it painted. Closing it is refused and counts as
// "Nie czekaj".
class TSqlServerWaitWindow : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TSqlServerWaitWindow(const QString& AServiceCaption);

    void ShowSecondsLeft(int ASeconds);
    bool Cancelled() const { return FCancelled; }
    QLabel* InfoLabel() const { return FInfo; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    QLabel* FInfo = nullptr;
    QPushButton* FCancelButton = nullptr;
    QString FServiceCaption;
    bool FCancelled = false;
};
