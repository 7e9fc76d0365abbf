#pragma once
// What lets one schema step serve every database: the kind of database a connection reaches,
// the column type texts for it, and TableExists, answered from a per-connection cache of table
// names that follows schema steps and the connection's state. The cache also keeps the
// migrator's "module done" keys. None of these opens or closes the connection.

#include "uAppException.h"
#include "uDbConnection.h"

#include <QString>
#include <QStringList>

// Kinds of database. Provider names are compared ignoring case. A SQL Server Compact
// connection is the provider "SQL Server" with the option Provider=prCompact.
bool IsConnectionProvider(const TDbConnection& AConnection, const QString& AProvider);
bool IsSqlCompactConnection(const TDbConnection& AConnection);
bool IsSqlServerConnection(const TDbConnection& AConnection); // SQL Server, not Compact
bool IsSQLiteConnection(const TDbConnection& AConnection);
// "SQL Server Compact" for a Compact connection, otherwise the provider name as configured.
QString ConnectionDialect(const TDbConnection& AConnection);

// Column types. SQL Server: NVARCHAR(n), NVARCHAR(MAX), DATETIME2, SMALLINT, INTEGER,
// INT/BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY. SQLite: VARCHAR(n), TEXT, TIMESTAMP, SMALLINT,
// INTEGER, INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT. Compact as SQL Server but NTEXT and
// DATETIME. SqlSmallIntType serves every yes/no column (1 or 0). SqlIdentityPrimaryKey is the
// whole column definition after the column's name.
QString SqlTextType(const TDbConnection& AConnection, int ALength);
QString SqlLongTextType(const TDbConnection& AConnection);
QString SqlDateTimeType(const TDbConnection& AConnection);
QString SqlSmallIntType(const TDbConnection& AConnection);
QString SqlIntegerType(const TDbConnection& AConnection);
QString SqlIdentityPrimaryKey(const TDbConnection& AConnection, bool ABig = false);

// The key of a table name: quotes, brackets and backquotes removed, a schema prefix dropped,
// trimmed, upper case ("[dbo].[Firma]" -> "FIRMA").
QString NormalizeTableKey(const QString& AName);

// Whether the table (or view) exists. A table found once is answered from memory afterwards;
// a missing table is looked up in the database at every call. Raises EArgumentNilException for
// a null connection; database errors propagate.
bool TableExists(TDbConnection* AConnection, const QString& AName);

// Used by the migrator: while a schema step runs on a connection, TableExists goes to the
// database every time; the cache is emptied when a step begins and when it ends.
void BeginSchemaChange(TDbConnection& AConnection);
void EndSchemaChange(TDbConnection& AConnection);
bool IsModuleDone(TDbConnection& AConnection, const QString& AKey);
void AddDoneKeys(TDbConnection& AConnection, const QStringList& AKeys);
// Drops, from every connection's cache, the done keys beginning with AIdentity and "|".
void ForgetMigratorKeys(const QString& AIdentity);
