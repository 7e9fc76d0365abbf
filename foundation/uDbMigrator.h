#pragma once
// Versioned schema steps per module and their runner. Every module that owns tables registers
// its steps once, by an explicit call from the program's start (RegisterLogSchema, ...), with
// the process-wide register TDbMigrator::Global(); the register brings a connected database up
// to date by applying, in module order and then by version, every step the table wersja_bazy
// has not recorded. Each step runs in its own transaction together with its row in wersja_bazy.

#include "uAppException.h"
#include "uDbConnection.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

using TSqlStatements = QStringList;
// A step in code: runs inside its step's transaction and issues its statements on the
// connection it is given.
using TDbMigrationProc = std::function<void(TDbConnection&)>;

struct TDbMigration
{
    QString Module; // trimmed; compared ignoring case
    int Version = 0;
    QString Description;
    TSqlStatements SqlServer;
    TSqlStatements SQLite;
    TSqlStatements SqlServerCompact;
    TSqlStatements Common; // when the database has no list of its own
    TDbMigrationProc Proc; // when set, the lists are not run
};

// Invalid registrations, and a step with nothing to run on the connection's database.
ORVELA_EXCEPTION(EDbMigration, EAppException);

class TDbMigrator
{
public:
    // The register every module uses; created on first use.
    static TDbMigrator& Global();

    TDbMigrator();
    ~TDbMigrator();
    TDbMigrator(const TDbMigrator&) = delete;
    TDbMigrator& operator=(const TDbMigrator&) = delete;

    // Registration; raises EDbMigration for a blank module, a module with "|", a version below
    // 1, a module and version registered before, or a step with nothing to run. Blank
    // statements are dropped.
    void Add(const QString& AModule, int AVersion, const QString& ADescription,
             const TSqlStatements& ASqlServer, const TSqlStatements& ASQLite);
    void Add(const QString& AModule, int AVersion, const QString& ADescription,
             const TSqlStatements& ASqlServer, const TSqlStatements& ASQLite,
             const TSqlStatements& ASqlServerCompact);
    void AddCommon(const QString& AModule, int AVersion, const QString& ADescription,
                   const TSqlStatements& AStatements);
    void AddProc(const QString& AModule, int AVersion, const QString& ADescription, TDbMigrationProc AProc);
    // A deferred module is skipped by Migrate and run only by MigrateModule.
    void DeferModule(const QString& AModule);
    bool IsDeferred(const QString& AModule) const;
    bool HasModule(const QString& AModule) const;
    // The module's highest registered version (0 when it has no steps): a database that records
    // more for it was brought further by a newer program than this one knows.
    int HighestVersion(const QString& AModule) const;
    int Count() const { return int(FMigrations.size()); }
    // Every registered step in run order (module order, then version), and the registration of
    // one such step as the Add functions make it: the schema tests build a database as an earlier
    // step left it from a register that holds the steps up to that one.
    std::vector<TDbMigration> Steps() const { return SortedMigrations(); }
    void AddStep(const TDbMigration& AStep) { Register(AStep); }

    // Apply the missing steps of every module that is not deferred / of one module. True when
    // nothing is left to apply; false with a Polish message otherwise (see the header of the
    // implementation for the cases). A failing step stops the run; the steps before it stay.
    bool Migrate(TDbConnection* AConnection, QString& AError);
    bool MigrateModule(TDbConnection* AConnection, const QString& AModule, QString& AError);
    // The module's highest recorded version, 0 when none; creates wersja_bazy when missing.
    int CurrentVersion(TDbConnection& AConnection, const QString& AModule);
    // "Module vN - Description" of every step not yet applied (deferred modules left out), in
    // run order; creates wersja_bazy when missing.
    QStringList GetPending(TDbConnection& AConnection);

    // The statements of a step for a dialect (ConnectionDialect): its own list, else (Compact)
    // the SQL Server list, else the common one.
    static TSqlStatements MigrationStatements(const TDbMigration& AStep, const QString& ADialect);
    // "Log v1 - Tabela logu programu".
    static QString StepText(const TDbMigration& AStep);

private:
    void Register(TDbMigration AStep);
    bool RunMigrations(TDbConnection* AConnection, const QString& AModule, bool AOneModule, QString& AError);
    // False when another program recorded the step meanwhile (nothing done).
    bool ApplyStep(TDbConnection& AConnection, const TDbMigration& AStep);
    QSet<QString> AppliedSteps(TDbConnection& AConnection);
    std::vector<TDbMigration> SortedMigrations() const;
    QString Identity() const;
    QString DoneKey(const QString& AModule) const;

    std::vector<TDbMigration> FMigrations;
    QStringList FModuleOrder; // upper case, in order of first registration
    QStringList FDeferred;    // upper case
    quint64 FSerial;
};

// The table of applied steps, and its statement for a connection's database.
QString VersionTableSql(const TDbConnection& AConnection);
// Creates wersja_bazy when TableExists says it is missing (outside any step's transaction).
void EnsureVersionTable(TDbConnection& AConnection);
// Serialises one kind of database set-up (schema steps, the first administrator) across the
// programs that share the database, to the end of the open transaction: the second comes after
// the first and finds its work done.
void LockForSetup(TDbConnection& AConnection, const QString& AResource);

// The program's own module "Log": version 1 creates the log table dziennik.
QString LogTableSql(const TDbConnection& AConnection);
QString LogIndexSql();
void RegisterLogSchema(TDbMigrator& AMigrator = TDbMigrator::Global());
