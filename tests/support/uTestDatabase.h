#pragma once
// A fresh SQLite database file in a temporary folder, for tests of stores and schema steps:
//
//     TTestDatabase db;
//     TDbConnection& connection = db.Connection();
//
// The connection belongs to the thread that created the fixture; OpenAnother gives a second,
// independent connection to the same file (on the calling thread).

#include "foundation/uDatabase.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <sqlite3.h>

// The message of the EAppException the action raises; empty when it raises none.
inline QString ExceptionMessage(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EAppException& e) {
        return e.Message();
    }
    return QString();
}

// The same with the error's details after the message (the database's own words), as the log keeps
// them; empty when it raises none.
inline QString ExceptionLogMessage(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EAppException& e) {
        return ExceptionLogText(e);
    }
    return QString();
}

// A connection that is configured but never connected: enough for whatever reads only its
// settings (column types, dialects, connection strings).
inline std::unique_ptr<TDbConnection> UnconnectedConnection(const QString& AProvider,
                                                            const QStringList& AOptions = {})
{
    auto connection = std::make_unique<TDbConnection>();
    TDbConnectionSetup setup;
    setup.ProviderName = AProvider;
    setup.SpecificOptions = AOptions;
    connection->Configure(setup);
    return connection;
}

// The SQL Server of the live tests: ORVELA_TEST_MSSQL holds an ODBC connection string such as
// "DRIVER={FreeTDS};SERVER=host;PORT=1433;DATABASE=db;UID=user;PWD=secret;". Empty when unset.
inline bool HasTestSqlServer()
{
    return !qEnvironmentVariableIsEmpty("ORVELA_TEST_MSSQL");
}

inline TDbConnectionParams SqlServerParamsFromEnvironment()
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("test");
    params.Provider = QStringLiteral("SQL Server");
    for (const QString& part :
         qEnvironmentVariable("ORVELA_TEST_MSSQL").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = part.left(eq).trimmed().toUpper();
        QString value = part.mid(eq + 1).trimmed();
        if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
            value = value.mid(1, value.size() - 2);
        if (key == QStringLiteral("SERVER"))
            params.Server = value;
        else if (key == QStringLiteral("PORT"))
            params.Port = value.toInt();
        else if (key == QStringLiteral("DATABASE"))
            params.Database = value;
        else if (key == QStringLiteral("UID"))
            params.UserName = value;
        else if (key == QStringLiteral("PWD"))
            params.Password = value;
    }
    return params;
}

class TTestDatabase
{
public:
    explicit TTestDatabase(const QString& AFileName = QStringLiteral("test.db"))
        : FFileName(FFolder.filePath(AFileName))
    {
        TdmDatabase::ConfigureConnection(FConnection, Params());
        FConnection.Connect();
    }

    TDbConnection& Connection() { return FConnection; }
    const QString& FileName() const { return FFileName; }
    QString Folder() const { return FFolder.path(); }

    // What the program's local connection passes: the file, created when missing.
    TDbConnectionParams Params() const
    {
        TDbConnectionParams params;
        params.Name = QStringLiteral("test");
        params.Provider = QStringLiteral("SQLite");
        params.Database = FFileName;
        params.SpecificOptions =
            QStringLiteral("SQLite.ForceCreateDatabase=True\r\nSQLite.ForeignKeys=True\r\n");
        return params;
    }

    std::unique_ptr<TDbConnection> OpenAnother() const { return TdmDatabase::NewConnection(Params()); }

    // The number of rows of a table (or of a WHERE clause over it).
    qint64 Count(const QString& ATable, const QString& AWhere = QString())
    {
        return FConnection
            .Value(QStringLiteral("SELECT COUNT(*) FROM ") + ATable +
                   (AWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + AWhere))
            .toLongLong();
    }

private:
    QTemporaryDir FFolder;
    QString FFileName;
    TDbConnection FConnection;
};

// Calls AHook with the text of every statement a SQLite connection starts ("?" where the
// statement has parameters), as it starts and before it takes any lock of the file: a test can
// see which statements ran, or step in between two of them. AHook must not raise (it runs inside
// SQLite). Ends with the object.
class TSqlTrace
{
public:
    using THook = std::function<void(const QString& ASql)>;
    TSqlTrace(TDbConnection& AConnection, THook AHook)
        : FHandle(static_cast<sqlite3*>(AConnection.SQLiteHandle())), FHook(std::move(AHook))
    {
        sqlite3_trace_v2(FHandle, SQLITE_TRACE_STMT, &TSqlTrace::Callback, this);
    }
    ~TSqlTrace() { sqlite3_trace_v2(FHandle, 0, nullptr, nullptr); }
    TSqlTrace(const TSqlTrace&) = delete;
    TSqlTrace& operator=(const TSqlTrace&) = delete;

private:
    static int Callback(unsigned, void* AContext, void* AStatement, void* AText)
    {
        // Statements of triggers come as "-- name" comments: only the statements themselves count.
        const char* text = static_cast<const char*>(AText);
        if (text && qstrncmp(text, "--", 2) != 0)
            static_cast<TSqlTrace*>(AContext)->FHook(
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(AStatement))));
        return 0;
    }

    sqlite3* FHandle;
    THook FHook;
};
