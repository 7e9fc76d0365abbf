#pragma once
// The program's connection layer: one database connection over QtSql, and the only way the
// stores, the schema steps and the logger talk to a database.
//
// Providers: "SQLite" (Qt's QSQLITE driver, a file) and "SQL Server" (Qt's QODBC driver over the
// FreeTDS ODBC driver). "SQL Server" with the option Provider=prCompact names a SQL Server
// Compact file, which cannot be opened on this platform.
//
// Rules a caller can rely on:
// - Threads. A connection belongs to the thread that created it; using it from another thread
//   raises EDatabaseError. Background work opens its own connection on its own thread
//   (TdmDatabase::NewConnection) and destroys it there when done.
// - One statement per call. Execute, Query, Value and ExecuteDirect each run exactly one
//   statement to its end; Query fetches the whole result before it returns, so no statement is
//   ever left open on the connection (a FreeTDS connection cannot interleave two results).
//   A text holding several statements is refused by SQLite; write one call per statement.
// - Named parameters only (":nazwa"). A statement may use a name several times; it is given one
//   value. Values whose names the statement does not use are ignored; a name the statement uses
//   without a value, a name given twice, or a positional "?" raises EDatabaseError. Names are
//   matched ignoring case. Colons inside quoted literals, quoted identifiers and comments are
//   not parameters.
// - ExecuteDirect runs a text as it stands, never prepared and without parameters: the form for
//   DDL (schema steps), whose literals may hold colons.
// - Values bound (see BindValue below for the whole list):
//     QVariant()                   NULL (typed as text, which every database converts)
//     DbNull(QMetaType::LongLong)  NULL of that type (what SQL Server needs for some columns)
//     QString                      the text; a null QString is the empty text, never NULL by
//                                  accident (use DbTextOrNull for "empty means NULL")
//     QDateTime / QDate            a null value is NULL; on SQLite the sortable text
//                                  "yyyy-MM-dd HH:mm:ss.zzz" / "yyyy-MM-dd", local time
//     bool                         1 or 0
//     DbDecimal(units, scale)      a decimal given as a count of 1/10000, rounded to the
//                                  column's scale (half away from zero), bound exactly
//     small integers               widened to 32 bits; unsigned 32-bit to 64 bits
// - Reading. Query answers TDbRows; TDbRow reads a column by name (ignoring case) as Text, Int,
//   Int64, Bool, DateTime, Date or Decimal (a count of 1/10000, exact), NULL as "", 0, false or
//   a null date. New identities: Value("INSERT ... OUTPUT INSERTED.id VALUES ...") on SQL
//   Server; Execute the INSERT, then Value("SELECT last_insert_rowid()") on SQLite.
// - Rows affected. Execute answers the rows the statement itself inserted, updated or
//   deleted: 0 for every other statement (SQLite would otherwise repeat an older count).
// - Transactions. StartTransaction/Commit/Rollback work on the connection; TDbTransaction is
//   the guard a store's write uses: it starts a transaction when none is open, or joins the
//   caller's open one without committing it. A failure inside a joined write dooms the whole
//   transaction: the caller's Commit then rolls everything back and raises.
// - Errors. Every failure raises EDatabaseError with the database's own message (and its
//   native error code in NativeCode()). The layer never logs: the logger writes through it.
//   One exception to the database's own message: a SQLite file that another connection holds
//   longer than the busy time-out (SQLITE_BUSY, SQLITE_LOCKED) raises DatabaseBusyText(), in
//   Polish, with the native code kept; IsDatabaseBusy tells it apart. A row refused by a unique
//   key, index or primary key keeps the database's message and is marked so that IsDuplicateKey
//   tells it apart: the store that wrote it says what it means.
// - SQLite connections always enforce foreign keys and carry the Polish collations POLISH,
//   POLISH_CI, POLISH_CI_AI and the functions PL_UPPER, PL_LOWER, PL_UNACCENT.

#include "uDbError.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QThread;

// ---------------------------------------------------------------------------------------------
// Values

// A decimal bound at a column's scale: Units counts 1/10000 (the program's fixed-point money
// and quantities), Scale is the number of decimals the column keeps (DECIMAL(18,2): 2).
struct TDbDecimal
{
    qint64 Units = 0;
    int Scale = 2;
};
Q_DECLARE_METATYPE(TDbDecimal)

// NULL of a given type.
QVariant DbNull(QMetaType::Type AType = QMetaType::QString);
// The text, or NULL (of type text) when it is empty: the stores' rule for optional texts.
QVariant DbTextOrNull(const QString& AText);
// The id, or NULL (64-bit integer) when it is 0: the stores' rule for optional references.
QVariant DbIdOrNull(qint64 AId);
// A decimal given as a count of 1/10000, bound at AScale decimals (0 to 4).
QVariant DbDecimal(qint64 AUnits, int AScale = 2);

// A DECIMAL column's value as the driver returned it (text, integer or floating point) as an
// exact count of 1/10000; 0 for NULL. Texts are read as Currency reads the database's DECIMAL
// text; floating values through their shortest decimal text, so 0.1 + 0.2 reads as 0.3.
// Raises EDatabaseError for anything that is no number or does not fit.
qint64 DbDecimalUnits(const QVariant& AValue);
// The same for a floating value as SQLite hands it over, for reading values without a QVariant
// (a function of SQL's over many rows): False, and AUnits unchanged, where the QVariant form raises.
bool DbDecimalUnits(double AValue, qint64& AUnits);
// A date-time column's value as the driver returned it (QDateTime, or SQLite's text forms) in
// local time; null for NULL or unreadable text.
QDateTime DbDateTime(const QVariant& AValue);
// A date column's value: SQLite's "yyyy-MM-dd" is read as the day it names, with no time of day
// and so no time zone to work out; any other form as DbDateTime reads it. Null for NULL.
QDate DbDate(const QVariant& AValue);
// A column's value as a whole number, 0 for NULL, and as a text, empty for NULL. The types SQLite
// hands over (64-bit integers, texts) are taken as they are, without QVariant's general
// conversion: a list reads some thirty values of each of thousands of rows.
qint64 DbInteger(const QVariant& AValue);
QString DbText(const QVariant& AValue);

// One named parameter: conn.Execute("... WHERE id = :id", {{"id", AId}}).
struct TDbParam
{
    QString Name; // with or without the leading colon
    QVariant Value;
};
using TDbParams = QList<TDbParam>;
// A parameter named by a literal: DbParam("id", AId).
TDbParam DbParam(const char* AName, const QVariant& AValue);

// ---------------------------------------------------------------------------------------------
// Results

struct TDbColumns
{
    QStringList Names;
    QHash<QString, int> Index; // name as the result spells it -> its first position
};

// One row of a result: values by position or by column name (ignoring case). The typed reads
// turn NULL into the empty text, 0, false or a null date; an unknown column name raises
// EDatabaseError (it is a fault of the statement, not of the data).
class TDbRow
{
public:
    TDbRow() = default;
    TDbRow(std::shared_ptr<const TDbColumns> AColumns, QList<QVariant> AValues);

    int Count() const { return int(FValues.size()); }
    // The result's column names, in their order.
    const QStringList& Columns() const;
    const QVariant& Value(int AIndex) const;
    const QVariant& Value(const QString& AColumn) const;
    // The place of the column (ignoring case): looked up once, it reads every row by position.
    int IndexOf(const QString& AColumn) const;
    bool Has(const QString& AColumn) const; // the result has the column (ignoring case)
    bool IsNull(const QString& AColumn) const;
    QString Text(const QString& AColumn) const;
    int Int(const QString& AColumn) const;
    qint64 Int64(const QString& AColumn) const;
    bool Bool(const QString& AColumn) const;
    double Double(const QString& AColumn) const;
    QDateTime DateTime(const QString& AColumn) const;
    QDate Date(const QString& AColumn) const;
    qint64 Decimal(const QString& AColumn) const; // count of 1/10000

private:
    friend class TDbConnection; // refills one row for each row of QueryEach
    std::shared_ptr<const TDbColumns> FColumns;
    QList<QVariant> FValues;
};

// A whole result, fetched before the statement ended.
class TDbRows
{
public:
    TDbRows() = default;
    TDbRows(std::shared_ptr<const TDbColumns> AColumns, std::vector<TDbRow> ARows);

    const QStringList& Columns() const;
    int Count() const { return int(FRows.size()); }
    bool IsEmpty() const { return FRows.empty(); }
    const TDbRow& operator[](int AIndex) const { return FRows.at(size_t(AIndex)); }
    const TDbRow& First() const; // raises EDatabaseError on an empty result
    std::vector<TDbRow>::const_iterator begin() const { return FRows.begin(); }
    std::vector<TDbRow>::const_iterator end() const { return FRows.end(); }

private:
    std::shared_ptr<const TDbColumns> FColumns;
    std::vector<TDbRow> FRows;
};

// ---------------------------------------------------------------------------------------------
// The connection

// What a connection opens: set with Configure while it is not connected.
struct TDbConnectionSetup
{
    QString ProviderName; // "SQLite" or "SQL Server" (ignoring case)
    QString Server;       // SQL Server: server or server\instance
    int Port = 0;         // 0: the provider's default
    QString Database;     // SQL Server: the database; SQLite: the file (":memory:" for none)
    QString UserName;
    QString Password;
    // Option lines "Name=Value" or "Provider.Name=Value". Honoured here:
    //  SQLite: ForceCreateDatabase=True (else a missing file is refused), LockingMode
    //  (lmNormal / lmExclusive), BusyTimeout (ms, 5000 when absent). Foreign keys are always on.
    //  SQL Server: Authentication=auWindows (integrated login), Encrypt=True (TLS required),
    //  ConnectionTimeout (login time-out in seconds, 15 when absent), Provider=prCompact.
    QStringList SpecificOptions;
};

class TDbConnection;

// The two providers by name, the case of A to Z ignored: the one place their names are compared.
// "SQL Server" is asked in two ways, the name saying whether a Compact file counts: the provider
// name alone cannot tell a Compact file from a server, so it counts it; a configured connection
// can, and the server's own facilities (application locks, a second connection, backups on the
// server) need the server itself.
bool IsSQLiteProvider(const QString& AProvider);
bool IsSqlServerOrCompact(const QString& AProvider);
bool IsSqlServerOrCompact(const TDbConnection& AConnection);
bool IsSqlServerNotCompact(const TDbConnection& AConnection);

enum TDbConnectionEvent
{
    dceConnected,
    dceDisconnected,
    dceDestroying
};

class TDbConnection
{
public:
    // Not connected; belongs to the calling thread.
    TDbConnection();
    // Rolls back an open transaction, closes the connection and removes its QtSql connection.
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    void Configure(const TDbConnectionSetup& ASetup); // raises while connected
    const TDbConnectionSetup& Setup() const { return FSetup; }
    const QString& ProviderName() const { return FSetup.ProviderName; }
    // The trimmed value of "<provider>.<AName>", else of "<AName>"; empty when neither is set.
    QString SpecificOption(const QString& AName) const;
    bool IsSQLite() const; // provider "SQLite"

    // Opens the configured database; raises EDatabaseError with the reason. A connected
    // connection is first disconnected.
    void Connect();
    // Rolls back an open transaction and closes; nothing when not connected.
    void Disconnect();
    bool IsConnected() const { return FConnected; }

    void StartTransaction(); // raises when a transaction is already open
    // Commits an open transaction, nothing when none is open. When a joined write failed
    // (rollback-only), rolls the whole transaction back and raises instead.
    void Commit();
    void Rollback(); // nothing when no transaction is open
    bool InTransaction() const;
    void SetRollbackOnly();
    bool IsRollbackOnly() const { return FRollbackOnly; }

    // One statement with named parameters; answers the rows it inserted, updated or deleted.
    int Execute(const QString& ASql, const TDbParams& AParams = {});
    // One query; the whole result.
    TDbRows Query(const QString& ASql, const TDbParams& AParams = {});
    // The same rows handed to ARow one at a time as they are fetched, in one TDbRow filled again
    // for each (valid only during the call): a read of thousands of rows into records keeps no
    // copy of the rows. Answers the number of rows.
    int QueryEach(const QString& ASql, const TDbParams& AParams,
                  const std::function<void(const TDbRow&)>& ARow);
    // The first column of the first row; an invalid QVariant (NULL) when there is no row.
    QVariant Value(const QString& ASql, const TDbParams& AParams = {});
    // One statement as plain text: no parameters, never prepared (DDL).
    void ExecuteDirect(const QString& ASql);
    // One statement with named parameters whose every result and message is read to its end
    // before the call returns. SQL Server's BACKUP and RESTORE report their progress as a
    // series of informational results: a statement closed before the last of them may stop
    // the work, and an error reported late would be missed.
    void ExecuteToEnd(const QString& ASql, const TDbParams& AParams = {});

    // Names of the tables and views, as the driver lists them.
    QStringList TableNames();

    // Runs AWork with SQLite's wait for another connection's lock turned off: a statement that
    // meets the lock fails at once as busy (IsDatabaseBusy) instead of waiting up to the busy
    // time-out. For looks on a timer of the main thread, which must never freeze the window and
    // may simply look again at the next tick. The wait is given back afterwards, also when AWork
    // raises. On other databases AWork runs as it is.
    void RunWithoutBusyWait(const std::function<void()>& AWork);

    // The raw sqlite3* of a SQLite connection (null otherwise), for registering functions.
    void* SQLiteHandle() const;
    // SQL functions an upper layer's store brings for its own queries, installed on this SQLite
    // connection by AInstall (given the raw sqlite3*; raises EDatabaseError when SQLite refuses)
    // the first time the store asks for them after the connection opened, so no list of them
    // must be complete before any connection opens. Answers whether the connection is SQLite and
    // so has them; on other databases nothing is installed and the store keeps to portable SQL.
    using TSQLiteInstall = void (*)(void* ASQLiteHandle);
    bool UseSQLiteFunctions(TSQLiteInstall AInstall);
    QThread* OwnerThread() const { return FOwnerThread; }
    // Statements run so far (tests use it to see that a cache spared a query).
    quint64 StatementCount() const { return FStatementCount; }

    // Clients are told on the owner thread when the connection connects, disconnects or is
    // about to be destroyed. AddClient answers the id RemoveClient takes.
    using TClient = std::function<void(TDbConnectionEvent)>;
    int AddClient(TClient AClient);
    void RemoveClient(int AId);

private:
    void CheckThread() const;
    void CheckConnected() const;
    void OpenSQLite();
    void OpenSqlServer();
    void AfterOpenSQLite();
    void CloseDatabase();
    void Notify(TDbConnectionEvent AEvent);
    // Runs a statement; the caller resets it with FinishQuery when done with its rows.
    QSqlQuery Run(const QString& ASql, const TDbParams& AParams);
    // A statement with parameters, prepared: on SQLite the one kept for its text, if any.
    QSqlQuery PreparedQuery(const QString& ASql);
    // Resets a statement, so that it holds no lock and can run again; AError is raised after.
    [[noreturn]] void FinishAndRaise(QSqlQuery& AQuery, const QSqlError& AError) const;
    [[noreturn]] void Raise(const QSqlError& AError) const;

    TDbConnectionSetup FSetup;
    QSqlDatabase FDatabase;
    QString FConnectionName;
    QThread* FOwnerThread = nullptr;
    bool FConnected = false;
    bool FOdbcInTransaction = false;
    bool FRollbackOnly = false;
    int FBusyTimeoutMs = 0; // SQLite: the wait for another connection's lock, as opened
    quint64 FStatementCount = 0;
    // SQLite compiles a statement anew at every prepare, which costs more than running most of
    // the program's statements: the prepared ones are kept by their text while connected.
    QHash<QString, QSqlQuery> FPrepared;
    QList<TSQLiteInstall> FSQLiteFunctions; // installed on the SQLite connection now open
    int FNextClientId = 1;
    std::vector<std::pair<int, TClient>> FClients;
};

// The transaction of one store write:
//
//     TDbTransaction transaction(FConnection);
//     FConnection.Execute(...);
//     FConnection.Execute(...);
//     transaction.Commit();
//
// With no transaction open on the connection, the guard starts one, Commit() commits it, and
// leaving the scope without Commit() (an exception) rolls it back. With the caller's
// transaction open, the guard joins it: Commit() leaves it open for the caller, and leaving
// the scope without Commit() marks the caller's transaction rollback-only, so its Commit()
// rolls the whole transaction back and raises.
class TDbTransaction
{
public:
    explicit TDbTransaction(TDbConnection& AConnection);
    ~TDbTransaction();
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;

    void Commit();
    bool Owns() const { return FOwns; }

private:
    TDbConnection& FConnection;
    bool FOwns = false;
    bool FDone = false;
};

// ---------------------------------------------------------------------------------------------
// The pieces the connection is built of, open for tests and for the SQL Server tools.

// A statement with its named parameters turned into positional ones: Sql holds "?" where the
// text had ":name", Names the names in order of appearance (a name used twice appears twice).
struct TDbStatement
{
    QString Sql;
    QStringList Names;
};
// Raises EDatabaseError for a positional "?" outside literals and comments.
TDbStatement ParseNamedParams(const QString& ASql);

// Small integers widened before binding: 8- and 16-bit values to 32-bit, unsigned 32-bit to
// 64-bit; every other value unchanged.
QVariant NormalizeParamValue(const QVariant& AValue);
// The value as the connection binds it on SQLite (ASQLite) or SQL Server.
QVariant BindValue(const QVariant& AValue, bool ASQLite);

// The trimmed value of the first option line named AName ("Name=Value", names compared ignoring
// case and surrounding blanks); a null text when there is none.
QString OptionLineValue(const QStringList& ALines, const QString& AName);
// The option lines select the SQL Server Compact provider: "SQL Server.Provider" or "Provider",
// trimmed, equals "prCompact" ignoring case.
bool IsCompactOptions(const QStringList& AOptionLines);

// The ODBC connection string of a SQL Server setup, every value in braces ("}" doubled):
// DRIVER={FreeTDS};SERVER={...};PORT={...};DATABASE={...};UID={...};PWD={...};TDS_Version=7.4;...
QString OdbcConnectionString(const TDbConnectionSetup& ASetup);
// What every SQL Server connection sets right after it opens: the session options the server
// requires for writes to tables with filtered indexes (ANSI_NULLS, QUOTED_IDENTIFIER, ANSI_PADDING,
// ANSI_WARNINGS, ARITHABORT, CONCAT_NULL_YIELDS_NULL on; NUMERIC_ROUNDABORT off), which an ODBC
// driver does not all set by itself. One statement per entry.
QStringList SqlServerSessionOptionsSql();
// The login time-out in seconds the connection gives the ODBC driver.
int OdbcLoginTimeout(const TDbConnectionSetup& ASetup);
