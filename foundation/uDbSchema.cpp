/*
 * Spells table definitions for several databases and remembers, per connection, which tables exist
 * and which modules are up to date. TDbTable collects column and constraint texts, with types
 * chosen for the connection's database, and turns them into CREATE TABLE or ALTER TABLE statements
 * that ExecuteStatements can run. TableExists fills the table cache and AddDoneKeys the module
 * cache; connection events and both ends of a schema change empty them. Code that changes the
 * schema puts its statements between BeginSchemaChange and EndSchemaChange, so that no cached
 * answer from before the change survives it.
 */
#include "uDbSchema.h"

#include "uAppFormat.h"
#include "uAppText.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace {

// The cache of one connection. Every field is guarded by CacheLock(); no query runs while it
// is held, and Generation tells a result computed meanwhile from a stale one.
struct TDbTableCache
{
    // Keys as NormalizeTableKey makes them. A hit is trusted, a miss is checked against the
    // database.
    QSet<QString> Tables;
    QSet<QString> Modules;
    // Separates a database read and found empty from one not read yet.
    bool Loaded = false;
    quint64 Generation = 0;
    // Number of open BeginSchemaChange calls, so changes can nest. Forget leaves it alone, because
    // a change stays open when the connection reports an event.
    int Changing = 0;

    void Forget()
    {
        Loaded = false;
        Tables.clear();
        Modules.clear();
        ++Generation;
    }
};

// Created once and never destroyed, so a migrator destroyed at program end can still use them.
QMutex& CacheLock()
{
    static QMutex* lock = new QMutex;
    return *lock;
}

QHash<const TDbConnection*, TDbTableCache*>& Caches()
{
    static auto* caches = new QHash<const TDbConnection*, TDbTableCache*>;
    return *caches;
}

void ConnectionChanged(const TDbConnection* AConnection, TDbConnectionEvent AEvent)
{
    QMutexLocker locker(&CacheLock());
    auto it = Caches().find(AConnection);
    if (it == Caches().end())
        return;
    // The map is keyed by address, so the entry must go with its connection, or a later connection
    // at the same address would inherit its tables.
    if (AEvent == dceDestroying) {
        delete it.value();
        Caches().erase(it);
    } else {
        it.value()->Forget();
    }
}

// The connection's cache, created when missing. The caller holds the lock and runs on the
// connection's thread (the cache registers itself as a client of the connection).
TDbTableCache* TableCacheOf(TDbConnection& AConnection)
{
    if (TDbTableCache* cache = Caches().value(&AConnection, nullptr))
        return cache;
    const TDbConnection* connection = &AConnection;
    // Registered once per cache, since an existing cache returns above. The lambda uses the
    // address as a map key and does not read the connection through it.
    AConnection.AddClient([connection](TDbConnectionEvent AEvent) { ConnectionChanged(connection, AEvent); });
    auto* cache = new TDbTableCache;
    Caches().insert(&AConnection, cache);
    return cache;
}

TDbTableCache* ExistingCacheOf(const TDbConnection& AConnection)
{
    return Caches().value(&AConnection, nullptr);
}

QSet<QString> ConnectionTableKeys(TDbConnection& AConnection)
{
    QSet<QString> keys;
    for (const QString& name : AConnection.TableNames())
        keys.insert(NormalizeTableKey(name));
    return keys;
}

// AKey must already be normalised, because the SQL compares it with an upper-case name. Views
// count as tables in both SQL branches. For other databases the whole name list is read and
// searched.
bool QueryTableExists(TDbConnection& AConnection, const QString& AKey)
{
    QString sql;
    if (IsSqlServerOrCompact(AConnection))
        sql =
            QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE UPPER(TABLE_NAME) = :nazwa");
    else if (IsSQLiteConnection(AConnection))
        sql = QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view') AND UPPER(name) = :nazwa");
    else
        return ConnectionTableKeys(AConnection).contains(AKey);
    return AConnection.Value(sql, {{QStringLiteral("nazwa"), AKey}}).toLongLong() > 0;
}

enum TDbKind
{
    dkSqlServer,
    dkCompact,
    dkSQLite,
    dkOracle,
    dkPostgreSQL,
    dkMySQL,
    dkOther // InterBase and every other name
};

TDbKind KindOf(const TDbConnection& AConnection)
{
    // Compact must be tested before SQL Server, because IsSqlServerOrCompact is true for both.
    if (IsSqlCompactConnection(AConnection))
        return dkCompact;
    if (IsSqlServerOrCompact(AConnection))
        return dkSqlServer;
    if (IsSQLiteConnection(AConnection))
        return dkSQLite;
    if (IsConnectionProvider(AConnection, QStringLiteral("Oracle")))
        return dkOracle;
    if (IsConnectionProvider(AConnection, QStringLiteral("PostgreSQL")))
        return dkPostgreSQL;
    if (IsConnectionProvider(AConnection, QStringLiteral("MySQL")))
        return dkMySQL;
    return dkOther;
}

} // namespace

bool IsConnectionProvider(const TDbConnection& AConnection, const QString& AProvider)
{
    return AConnection.ProviderName().compare(AProvider, Qt::CaseInsensitive) == 0;
}

bool IsSqlCompactConnection(const TDbConnection& AConnection)
{
    return IsSqlServerOrCompact(AConnection) && IsCompactOptions(AConnection.Setup().SpecificOptions);
}

bool IsSQLiteConnection(const TDbConnection& AConnection)
{
    return AConnection.IsSQLite();
}

QString ConnectionDialect(const TDbConnection& AConnection)
{
    return IsSqlCompactConnection(AConnection) ? QStringLiteral("SQL Server Compact")
                                               : AConnection.ProviderName();
}

QString SqlTextType(const TDbConnection& AConnection, int ALength)
{
    switch (KindOf(AConnection)) {
    case dkSqlServer:
    case dkCompact:
        return Format(QStringLiteral("NVARCHAR(%d)"), {ALength});
    case dkOracle:
        return Format(QStringLiteral("NVARCHAR2(%d)"), {ALength});
    default:
        return Format(QStringLiteral("VARCHAR(%d)"), {ALength});
    }
}

QString SqlLongTextType(const TDbConnection& AConnection)
{
    switch (KindOf(AConnection)) {
    case dkSqlServer:
        return QStringLiteral("NVARCHAR(MAX)");
    case dkCompact:
        return QStringLiteral("NTEXT");
    case dkOracle:
        return QStringLiteral("NCLOB");
    case dkSQLite:
    case dkPostgreSQL:
    case dkMySQL:
        return QStringLiteral("TEXT");
    case dkOther:
        break;
    }
    return IsConnectionProvider(AConnection, QStringLiteral("InterBase"))
               ? QStringLiteral("BLOB SUB_TYPE TEXT")
               : QStringLiteral("TEXT");
}

QString SqlDateTimeType(const TDbConnection& AConnection)
{
    switch (KindOf(AConnection)) {
    case dkSqlServer:
        return QStringLiteral("DATETIME2");
    case dkCompact:
    case dkMySQL:
        return QStringLiteral("DATETIME");
    default:
        return QStringLiteral("TIMESTAMP");
    }
}

QString SqlSmallIntType(const TDbConnection& AConnection)
{
    // Five digits are enough for -32768 to 32767; the 10 and 19 digits used below likewise cover
    // the 32-bit and 64-bit ranges.
    return KindOf(AConnection) == dkOracle ? QStringLiteral("NUMBER(5)") : QStringLiteral("SMALLINT");
}

QString SqlIntegerType(const TDbConnection& AConnection)
{
    return KindOf(AConnection) == dkOracle ? QStringLiteral("NUMBER(10)") : QStringLiteral("INTEGER");
}

QString SqlBigIntType(const TDbConnection& AConnection)
{
    return KindOf(AConnection) == dkOracle ? QStringLiteral("NUMBER(19)") : QStringLiteral("BIGINT");
}

// Returns type, generator and key in one text, so a column built from it needs no further options.
QString SqlIdentityPrimaryKey(const TDbConnection& AConnection, bool ABig)
{
    const QString generated = QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY");
    switch (KindOf(AConnection)) {
    case dkSqlServer:
    case dkCompact:
        return (ABig ? QStringLiteral("BIGINT") : QStringLiteral("INT")) +
               QStringLiteral(" IDENTITY(1,1) NOT NULL PRIMARY KEY");
    // SQLite accepts AUTOINCREMENT only on a column typed exactly INTEGER, so ABig is ignored;
    // such a key holds 64 bits anyway.
    case dkSQLite:
        return QStringLiteral("INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    case dkOracle:
        return (ABig ? QStringLiteral("NUMBER(19)") : QStringLiteral("NUMBER(10)")) + generated;
    case dkPostgreSQL:
        return (ABig ? QStringLiteral("BIGSERIAL") : QStringLiteral("SERIAL")) +
               QStringLiteral(" NOT NULL PRIMARY KEY");
    case dkMySQL:
        return (ABig ? QStringLiteral("BIGINT") : QStringLiteral("INT")) +
               QStringLiteral(" NOT NULL AUTO_INCREMENT PRIMARY KEY");
    case dkOther:
        break;
    }
    return (ABig ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER")) + generated;
}

TDbColumnOptions DbNotNull()
{
    return {QStringLiteral(" NOT NULL")};
}

TDbColumnOptions DbDefault(int AValue)
{
    return DbDefault(QString::number(AValue));
}

// ASqlValue goes into the statement as SQL, so a text default brings its own quotes: 'PLN' gives
// DEFAULT 'PLN' NOT NULL. DEFAULT stands before NOT NULL because Oracle demands that order.
TDbColumnOptions DbDefault(const QString& ASqlValue)
{
    return {QStringLiteral(" DEFAULT ") + ASqlValue + QStringLiteral(" NOT NULL")};
}

// The empty suffix leaves the column nullable, so it can be added to a table that already has
// rows.
TDbColumnOptions DbSince(int AVersion)
{
    return {QString(), AVersion};
}

TDbColumnOptions DbPrimaryKey()
{
    return {QStringLiteral(" NOT NULL PRIMARY KEY")};
}

// Keeps a pointer to the connection, which must outlive this object: column types and the ALTER
// TABLE form are looked up through it.
TDbTable::TDbTable(const TDbConnection& AConnection, const QString& AName)
    : FConnection(&AConnection), FName(AName)
{
}

// The definition text is fixed here: nazwa, VARCHAR(50) and DbNotNull() give "nazwa VARCHAR(50)
// NOT NULL". The suffix has to bring its own leading space.
TDbTable& TDbTable::Add(const QString& AName, const QString& AType, const TDbColumnOptions& AOptions)
{
    FColumns.append({AName, AName + QLatin1Char(' ') + AType + AOptions.Suffix, AOptions.Version});
    return *this;
}

TDbTable& TDbTable::IdentityKey(bool ABig)
{
    return Add(QStringLiteral("id"), SqlIdentityPrimaryKey(*FConnection, ABig), {});
}

TDbTable& TDbTable::IntegerKey()
{
    return Add(QStringLiteral("id"), SqlIntegerType(*FConnection), DbPrimaryKey());
}

TDbTable& TDbTable::Text(const QString& AName, int ALength, const TDbColumnOptions& AOptions)
{
    return Add(AName, SqlTextType(*FConnection, ALength), AOptions);
}

TDbTable& TDbTable::LongText(const QString& AName, const TDbColumnOptions& AOptions)
{
    return Add(AName, SqlLongTextType(*FConnection), AOptions);
}

TDbTable& TDbTable::DateTime(const QString& AName, const TDbColumnOptions& AOptions)
{
    return Add(AName, SqlDateTimeType(*FConnection), AOptions);
}

TDbTable& TDbTable::Integer(const QString& AName, const TDbColumnOptions& AOptions)
{
    return Add(AName, SqlIntegerType(*FConnection), AOptions);
}

TDbTable& TDbTable::BigInt(const QString& AName, const TDbColumnOptions& AOptions)
{
    return Add(AName, SqlBigIntType(*FConnection), AOptions);
}

TDbTable& TDbTable::SmallInt(const QString& AName, const TDbColumnOptions& AOptions)
{
    return Add(AName, SqlSmallIntType(*FConnection), AOptions);
}

TDbTable& TDbTable::Decimal(const QString& AName, int APrecision, int AScale,
                            const TDbColumnOptions& AOptions)
{
    return Add(AName, QStringLiteral("DECIMAL(%1,%2)").arg(APrecision).arg(AScale), AOptions);
}

TDbTable& TDbTable::PrimaryKey(const QString& AName, const QString& AColumns)
{
    FConstraints << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(AName, AColumns);
    return *this;
}

TDbTable& TDbTable::Unique(const QString& AName, const QString& AColumns)
{
    FConstraints << QStringLiteral("CONSTRAINT %1 UNIQUE (%2)").arg(AName, AColumns);
    return *this;
}

TDbTable& TDbTable::ForeignKey(const QString& AName, const QString& AColumn, const QString& ATable,
                               bool ACascade)
{
    // The reference goes to the column id of ATable, so that table must have one. With ACascade,
    // deleting the parent row also deletes the rows that refer to it.
    FConstraints
        << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (id)").arg(AName, AColumn, ATable) +
               (ACascade ? QStringLiteral(" ON DELETE CASCADE") : QString());
    return *this;
}

TDbTable& TDbTable::Check(const QString& AName, const QString& ACondition)
{
    FConstraints << QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(AName, ACondition);
    return *this;
}

QStringList TDbTable::ColumnNames() const
{
    QStringList names;
    for (const TColumn& column : FColumns)
        names << column.Name;
    return names;
}

QString TDbTable::CreateSql() const
{
    QStringList parts;
    // Columns with a version are left out, so a new table gets them from AddColumnsSql, just as an
    // old one does.
    for (const TColumn& column : FColumns)
        if (column.Version == 0)
            parts << column.Definition;
    // Constraints carry no version and all go in here, so they should name columns of version 0.
    parts << FConstraints;
    return QStringLiteral("CREATE TABLE ") + FName + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// Gives one statement per column: uwagi marked DbSince(2) appears for AVersion 2 as ALTER TABLE
// klient ADD COLUMN uwagi TEXT on SQLite. The list is empty when no column has that version.
QStringList TDbTable::AddColumnsSql(int AVersion) const
{
    // SQL Server knows no COLUMN after ADD; SQLite takes either form.
    const QString head =
        QStringLiteral("ALTER TABLE ") + FName +
        (IsSqlServerOrCompact(*FConnection) ? QStringLiteral(" ADD ") : QStringLiteral(" ADD COLUMN "));
    QStringList statements;
    for (const TColumn& column : FColumns)
        if (column.Version == AVersion)
            statements << head + column.Definition;
    return statements;
}

QString CreateIndexSql(const QString& AName, const QString& ATable, const QString& AColumns)
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(AName, ATable, AColumns);
}

// Runs in list order and opens no transaction itself; if a statement throws, the rest are not run
// and undoing the earlier ones is up to the caller.
void ExecuteStatements(TDbConnection& AConnection, const QStringList& AStatements)
{
    for (const QString& statement : AStatements)
        AConnection.ExecuteDirect(statement);
}

// [dbo].[Klient] loses its brackets, then everything up to the last dot, and becomes KLIENT, so
// differently written names of one table share a key. The schema plays no part in it.
QString NormalizeTableKey(const QString& AName)
{
    QString name = AName;
    name.remove(QLatin1Char('"')).remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('`'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.mid(dot + 1);
    return TrimText(name).toUpper();
}

bool TableExists(TDbConnection* AConnection, const QString& AName)
{
    if (!AConnection)
        throw EArgumentNilException(QStringLiteral("Sprawdzenie tabeli wymaga połączenia z bazą danych."));
    const QString key = NormalizeTableKey(AName);
    bool loaded = false;
    bool changing = false;
    quint64 generation = 0;
    {
        QMutexLocker locker(&CacheLock());
        TDbTableCache* cache = TableCacheOf(*AConnection);
        loaded = cache->Loaded;
        changing = cache->Changing > 0;
        generation = cache->Generation;
        if (loaded && !changing && cache->Tables.contains(key))
            return true;
    }
    // During a change the database is asked each time and nothing is stored, since a rollback
    // could undo what was seen.
    if (changing)
        return QueryTableExists(*AConnection, key);
    // A miss in a loaded cache is not final, as another program may have created the table since.
    // A negative answer is not stored.
    if (loaded) {
        const bool exists = QueryTableExists(*AConnection, key);
        if (exists) {
            QMutexLocker locker(&CacheLock());
            TDbTableCache* cache = ExistingCacheOf(*AConnection);
            // Generation 5 at the start and 6 now means Forget ran during the query, so the answer
            // may be out of date and is not kept.
            if (cache && cache->Loaded && cache->Generation == generation)
                cache->Tables.insert(key);
        }
        return exists;
    }
    const QSet<QString> keys = ConnectionTableKeys(*AConnection);
    {
        QMutexLocker locker(&CacheLock());
        TDbTableCache* cache = ExistingCacheOf(*AConnection);
        if (cache && cache->Generation == generation) {
            cache->Tables = keys;
            cache->Loaded = true;
        }
    }
    return keys.contains(key);
}

// Creates the cache if needed, because the count must be kept even before the first TableExists.
// Every call needs its EndSchemaChange, also when the change fails; otherwise TableExists keeps
// bypassing the cache.
void BeginSchemaChange(TDbConnection& AConnection)
{
    QMutexLocker locker(&CacheLock());
    TDbTableCache* cache = TableCacheOf(AConnection);
    ++cache->Changing;
    cache->Forget();
}

void EndSchemaChange(TDbConnection& AConnection)
{
    QMutexLocker locker(&CacheLock());
    if (TDbTableCache* cache = ExistingCacheOf(AConnection)) {
        if (cache->Changing > 0)
            --cache->Changing;
        // Also drops module keys added during the change, so AddDoneKeys has to come after the
        // last EndSchemaChange.
        cache->Forget();
    }
}

// False while a change is open, even for a recorded key. False can simply mean unknown, so the
// caller then has to look in the database.
bool IsModuleDone(TDbConnection& AConnection, const QString& AKey)
{
    QMutexLocker locker(&CacheLock());
    const TDbTableCache* cache = ExistingCacheOf(AConnection);
    return cache && cache->Changing == 0 && cache->Modules.contains(AKey);
}

// ForgetMigratorKeys finds keys by their start, so each should begin with the migrator's identity
// and "|".
void AddDoneKeys(TDbConnection& AConnection, const QStringList& AKeys)
{
    QMutexLocker locker(&CacheLock());
    TDbTableCache* cache = TableCacheOf(AConnection);
    for (const QString& key : AKeys)
        cache->Modules.insert(key);
}

void ForgetMigratorKeys(const QString& AIdentity)
{
    // The separator stops identity 1 from also matching the keys of identity 12.
    const QString prefix = AIdentity + QLatin1Char('|');
    QMutexLocker locker(&CacheLock());
    // Goes through the caches of all connections, as one migrator may have served several. The
    // as_const keeps the loop from detaching the hash.
    for (TDbTableCache* cache : std::as_const(Caches()))
        cache->Modules.removeIf([&prefix](const QString& AKey) { return AKey.startsWith(prefix); });
}
