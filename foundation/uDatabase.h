#pragma once
// The program's database connection (TdmDatabase) and what the program knows about database
// kinds: which kinds it offers, which the connection layer reaches, which are files, which
// accept Windows authentication, the search for SQL Servers and their databases, and the
// Polish collations and functions every SQLite connection carries.
//
// An instance owns one connection (UniConnection) and belongs to the thread that created it.
// Connect never raises: it answers false and keeps the reason in LastError. The stores and the
// schema steps work on UniConnection directly (see uDbConnection.h for its rules).

#include "uDbConnection.h"
#include "uDbConnectionParams.h"
#include "uSqlServerBrowser.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

class TdmDatabase
{
public:
    TdmDatabase();
    // Disconnects (an open transaction is rolled back).
    ~TdmDatabase();
    TdmDatabase(const TdmDatabase&) = delete;
    TdmDatabase& operator=(const TdmDatabase&) = delete;

    TDbConnection& UniConnection() { return FConnection; }

    // (Re)connects to the described database; false with the reason in LastError. A failed
    // attempt never leaves the previous connection open.
    bool Connect(const TDbConnectionParams& AParams);
    // (Re)connects from a connect string "Provider Name=SQLite;Database=...;Option=Value;..."
    // (keys: Provider Name, Server or Data Source, Port, Database, User ID, Password; any other
    // key is a provider option; a value may be quoted with double quotes).
    bool ConnectByString(const QString& AConnectString);
    void Disconnect();
    bool IsConnected() const { return FConnection.IsConnected(); }
    const QString& LastError() const { return FLastError; }

    void StartTransaction() { FConnection.StartTransaction(); }
    void Commit() { FConnection.Commit(); }
    void Rollback() { FConnection.Rollback(); }
    bool InTransaction() const { return FConnection.InTransaction(); }

    // Statements with parameters given as two lists of the same length (else EDatabaseError
    // "Liczba nazw parametrów różni się od liczby wartości."); names the statement does not use
    // are skipped. Database errors raise EDatabaseError.
    TDbRows OpenQuery(const QString& ASQL, const QStringList& ANames = {}, const QVariantList& AValues = {});
    int ExecSQL(const QString& ASQL, const QStringList& ANames = {}, const QVariantList& AValues = {});
    // First column of the first row; an invalid QVariant (NULL) when there is no row or it is NULL.
    QVariant GetValue(const QString& ASQL, const QStringList& ANames = {}, const QVariantList& AValues = {});

    // A separate, connected connection for work on the calling (background) thread; the caller
    // owns it and destroys it on that thread. Raises EDatabaseError.
    static std::unique_ptr<TDbConnection> NewConnection(const TDbConnectionParams& AParams);
    // The provider option lines for the connection layer: the connection's own lines plus the
    // program's defaults (UseUnicode, SQLite.LockingMode=lmNormal, SQL Server.Authentication=
    // auWindows, SQL Server.Provider=prCompact), one a line, CR LF after each.
    static QString BuildSpecificOptions(const TDbConnectionParams& AParams);
    static void ConfigureConnection(TDbConnection& AConnection, const TDbConnectionParams& AParams);
    static QVariant NormalizeParamValue(const QVariant& AValue) { return ::NormalizeParamValue(AValue); }

    // Provider rules (names compared ignoring case).
    static QStringList GetProviderNames();        // what the connection layer reaches here
    static QStringList GetProgramProviderNames(); // "SQL Server Compact", "SQL Server", "SQLite"
    static QStringList GetAllProviderNames();
    static bool IsProviderAvailable(const QString& AProvider);
    static bool IsFileProvider(const QString& AProvider);
    static bool IsSqlCompactProvider(const QString& AProvider);
    static QString UniProviderName(const QString& AProvider); // "SQL Server Compact" -> "SQL Server"
    static bool SupportsWindowsAuthentication(const QString& AProvider);
    static bool SupportsUnicodeOption(const QString& AProvider);
    static bool SupportsServerList(const QString& AProvider);
    static bool SupportsDatabaseList(const QString& AProvider);
    static QString SystemDatabaseName(const QString& AProvider);

    // The SQL Servers of the network (2000 ms of SQL Server Browser replies), sorted ignoring
    // case, without duplicates; false with AError on failure. Never raises. The second form
    // takes the time-out and the addresses asked.
    static bool GetServerList(const QString& AProvider, QStringList& AList, QString& AError);
    static bool GetServerList(const QString& AProvider, QStringList& AList, QString& AError, int ATimeoutMs,
                              const QList<TSqlBrowserTarget>& ATargets);
    // The databases of a server; false with AError on failure. Never raises.
    static bool GetDatabaseList(const TDbConnectionParams& AParams, QStringList& AList, QString& AError);

    static QString RemovePolishAccents(const QString& AText);
    static int ComparePolish(const QString& AText1, const QString& AText2, bool AIgnoreCase,
                             bool AIgnoreAccents);
    // On a connected SQLite connection (every SQLite connection already has them).
    static void RegisterSQLitePolishCollations(TDbConnection& AConnection);
    static void RegisterSQLitePolishFunctions(TDbConnection& AConnection);

private:
    bool PrepareSqlCompactFile(const TDbConnectionParams& AParams);
    static TDbParams ParamsOf(const QStringList& ANames, const QVariantList& AValues);

    TDbConnection FConnection;
    QString FLastError;
};

// What trying a connection gave: connected, or the error why not.
struct TDbConnectionTry
{
    bool Connected = false;
    QString Error;
};
// Connects to AParams on a connection of its own and closes it again: the program's connections
// are never touched, so it may run on any thread (the windows run it as a background job).
// Never raises.
TDbConnectionTry TryConnection(const TDbConnectionParams& AParams);
