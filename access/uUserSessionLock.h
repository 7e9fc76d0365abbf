#pragma once
// One live session per user and program: a lock that the database server (an application lock
// on a connection of its own) or the operating system (a computer-wide named lock for a file
// database) releases by itself when the holder ends, and a row per live session in
// uzytkownik_sesja, so a second sign-in can say where the user works, offer to take the session
// over, and administrators can list the sessions and ask a program to log out.
// Times of the session rows are UTC.

#include "access/uUser.h"
#include "foundation/uAppException.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class TDbConnection;
class TDbMigrator;

ORVELA_EXCEPTION(EUserSessionLock, EAppException);

struct TUserSessionInfo
{
    QString ComputerName;
    QDateTime StartedAt; // UTC wall-clock time; null when none
    QString RequestedBy; // the administrator of a logout request; empty for a takeover
};

struct TUserSessionEntry
{
    int UserId = 0;
    QString Login;
    QString UserName;
    QString ComputerName;
    QDateTime StartedAt; // UTC
    bool LogoutRequested = false;
    bool IsCurrent = false;
};

class TUserSessionLock
{
public:
    // AConnection: on SQL Server a connection of the lock's own that stays open for the whole
    // run; otherwise the main connection. An empty AComputerName means this workstation.
    TUserSessionLock(TDbConnection* AConnection, const QString& AProduct, const QString& AComputerName);
    ~TUserSessionLock();
    TUserSessionLock(const TUserSessionLock&) = delete;
    TUserSessionLock& operator=(const TUserSessionLock&) = delete;

    bool Acquire(int AUserId, TUserSessionInfo& AInfo);
    void Release();
    TUserSessionInfo SessionInfo(int AUserId);
    bool RequestTakeover(int AUserId);
    bool RequestLogout(int AUserId, const QString& AAdministrator);
    // Whether another sign-in or an administrator asks for this session. A look for a timer: it
    // never waits for another program's lock of a SQLite file, and a file held at this moment
    // answers false (the next look asks again).
    bool TakeoverRequested(TUserSessionInfo& AInfo);
    bool IsActive(int AUserId);
    QList<TUserSessionEntry> Sessions();
    bool CheckLogin(const TUser& AUser, QString& AMessage);

    static QString BusyMessage(const QString& AUserName, const TUserSessionInfo& AInfo);
    static QString TakeoverQuestion(const QString& AUserName, const TUserSessionInfo& AInfo);

    std::function<bool(const QString&)> ConfirmTakeoverFunc;
    std::function<void()> WaitProc;
    int TakeoverWaitMs = 15000;
    // How the takeover wait pauses between attempts (tests replace it).
    std::function<void(int)> SleepProc;

    int UserId() const { return FUserId; }
    QString Product() const { return FProduct; }
    QString Scope() const { return FScope; }
    QString LockName(int AUserId) const;

    // The statements of the server's application lock, open for tests.
    static const QString SqlServerTryLockSql;
    static const QString SqlServerReleaseLockSql;
    static const QString SqlServerTestLockSql;

private:
    void EnsureSchema();
    bool TryLock(int AUserId, int& AHandle);
    void ReleaseLock(int AUserId, int AHandle);
    void WriteSessionRow(int AUserId);
    void DeleteSessionRow(int AUserId);

    TDbConnection* FConnection;
    QString FProduct;
    QString FComputerName;
    bool FSqlServer = false;
    QString FScope;
    int FUserId = 0;
    int FMutex = 0;
    bool FSchemaReady = false;
};

// The session table's schema module "UzytkownicySesje".
void RegisterUserSessionSchema(TDbMigrator& AMigrator);
// The current UTC time as a plain date-time (how the session table keeps it), and back to local.
QDateTime SessionUtcNow();
QDateTime SessionUtcToLocal(const QDateTime& AUtc);
