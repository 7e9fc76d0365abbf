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
