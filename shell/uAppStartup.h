#pragma once
// Start-up services a program composes into its start-up sequence: the process set-up (theme,
// scale, the handler of unhandled errors, the data folder, the first log line), the program's
// version, the description of a connection, connecting to the default connection with the
// interactive retry loop (waiting for a local SQL Server that is still starting, offering to
// create a missing database, offering the connections window), and at the end the release of the
// connections and the restart of the program. Main thread only.

#include "uSqlServerService.h"

#include "foundation/uDbConnectionParams.h"
#include "ui/uAppCodeForm.h"

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class TdmDatabase;
class TUserSessionLock;

// The application object of the program: an error that escapes an event handler is logged and
// shown (TAppStartup::HandleException) instead of ending the program.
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
    // title becomes the title the suggested database and connection names are made from.
    static void Initialize(const QString& AProgramTitle);

    // The handler of errors that escape an event handler: ShowException.
    static void HandleException(std::exception_ptr AException);
    // Logs "Nieobsłużony błąd (<class>): <message>" and shows the error titled "Wystąpił błąd";
    // nothing for no error and for EAbort.
    static void ShowException(std::exception_ptr AException);
    // Runs ADeliver (an event's delivery) and hands an error it raises to HandleException.
    // A template: it runs for every event, so it must not allocate.
    template <typename TDeliver> static bool GuardedNotify(TDeliver&& ADeliver)
    {
        try {
            return ADeliver();
        } catch (...) {
            HandleException(std::current_exception());
            return false;
        }
    }
    static QString ExceptionClassName(std::exception_ptr AException);
    static QString ExceptionMessage(std::exception_ptr AException);

    // "major.minor.patch.build" of the running program (the version compiled in) for an empty
    // name or the running program's own file; '' for any other file (no version known).
    static QString ProgramVersion(const QString& AFileName = QString());
    // "SQLite: /path/Orvela.db", "SQL Server: SERWER / Baza", or the provider alone.
    static QString ConnectionDescription(const TDbConnectionParams& AParams);

    // One attempt to connect to the file's default connection; creates ADatabase when missing and
    // fills an empty AConfigFileName with the program's connections file.
    static bool ConnectDefault(std::unique_ptr<TdmDatabase>& ADatabase, QString& AConfigFileName,
                               TDbConnectionParams& AParams, QString& AError);
    // The default connection names a SQL Server database that the server says does not exist.
    static bool IsDatabaseMissing(const QString& AConfigFileName, TDbConnectionParams& AParams);
    // Connects, with the wait for a starting server, the offer to create a missing database and
    // the connections window, until connected (true) or the user ends the program (false).
    static bool ConnectInteractive(std::unique_ptr<TdmDatabase>& ADatabase, QString& AConfigFileName,
                                   TDbConnectionParams& AParams);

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
    // Before a restore: releases the session lock, detaches the log and disconnects both
    // connections (the objects stay).
    static void ReleaseConnections(TdmDatabase* ADatabase, TdmDatabase* AStationDatabase,
                                   TUserSessionLock* AUserLock);
    // The end of a session: frees the lock, then the second and the main connection; each ends
    // empty; each may be empty already.
    static void FreeSession(std::unique_ptr<TUserSessionLock>& AUserLock,
                            std::unique_ptr<TdmDatabase>& AStationDatabase,
                            std::unique_ptr<TdmDatabase>& ADatabase);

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
    QPushButton* CancelWaitButton() const { return FCancelButton; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    QLabel* FInfo = nullptr;
    QPushButton* FCancelButton = nullptr;
    QString FServiceCaption;
    bool FCancelled = false;
};
