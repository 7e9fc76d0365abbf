/*
 * Keeps a list of numbered schema steps per module and brings a database up to date by running
 * those that table wersja_bazy does not record yet. Registration normalises and checks a step
 * before storing it. A run then reads the recorded steps, stops if the database is ahead of the
 * registered ones, and applies the rest by module and rising version. Each step shares one
 * transaction with the row that records it, so after a failure the next run resumes at the failed
 * step. Steps therefore have to be registered before the run meant to apply them. The free
 * functions at the end create the version table, serialise programs that start together, and add
 * the log table as an ordinary step.
 */
#include "uDbMigrator.h"

#include "uAppEnvironment.h"
#include "uAppFormat.h"
#include "uAppLog.h"
#include "uAppText.h"
#include "uDbSchema.h"

#include <QHash>
#include <algorithm>
#include <atomic>

// Run results (Migrate and MigrateModule answer false with the message):
//   no connection, or not connected   "Aktualizacja struktury bazy danych: brak połączenia z bazą."
//   a transaction open                "Aktualizacja struktury bazy danych nie może być wykonana w otwartej
//   transakcji." MigrateModule with a blank name   "Aktualizacja struktury bazy danych: podaj nazwę modułu."
//   a module without steps            "Aktualizacja struktury bazy danych: moduł %s nie ma zarejestrowanych
//   kroków." wersja_bazy cannot be created     "Nie można utworzyć tabeli wersji bazy danych: " + message
//   (logged) a step fails                      "Aktualizacja struktury bazy danych przerwana na kroku %s: %s"
//   (logged) a module recorded above its highest step   "Baza danych ma nowszą strukturę, niż zna ten
//   program: ..." (logged; nothing applied)
// A failure while reading wersja_bazy propagates as an exception.

namespace {

QString StepKey(const QString& AModule, int AVersion)
{
    // Modules match without regard to case or outer blanks: " Log " with version 1 gives "LOG|1".
    // RunMigrations splits this text at its last bar, so the two must change together.
    return TrimText(AModule).toUpper() + QLatin1Char('|') + QString::number(AVersion);
}

TSqlStatements WithoutBlanks(const TSqlStatements& AStatements)
{
    // Dropping blanks at registration lets a list of nothing but blank statements count as empty,
    // which both the check in Register and the fallbacks in MigrationStatements rely on.
    TSqlStatements result;
    for (const QString& statement : AStatements)
        if (!TrimText(statement).isEmpty())
            result << statement;
    return result;
}

QString ErrorText(const std::exception& AError)
{
    // The program's own exceptions hand over their text as a QString; the bytes of any other
    // what() are decoded with the local 8-bit encoding.
    if (const auto* error = dynamic_cast<const EAppException*>(&AError))
        return error->Message();
    return QString::fromLocal8Bit(AError.what());
}

// The failure as the user reads it, with the database's own words after it for the log.
void LogFailure(const QString& AText, const std::exception& AError)
{
    const QString details = ExceptionDetails(AError);
    LogError(details.isEmpty() ? AText : AText + QStringLiteral(" [") + details + QLatin1Char(']'));
}

} // namespace

TDbMigrator& TDbMigrator::Global()
{
    // Built on the first call; the language guarantees a single construction even when two threads
    // arrive together, but that guarantee covers nothing beyond the construction.
    static TDbMigrator migrator;
    return migrator;
}

TDbMigrator::TDbMigrator()
{
    // The identity in done keys: never reused, unlike an address.
    static std::atomic<quint64> serial{0};
    // The atomic increment gives migrators built on different threads different numbers, starting
    // at 1.
    FSerial = ++serial;
}

TDbMigrator::~TDbMigrator()
{
    // Done keys are kept outside the object and begin with its identity, so they are given up here
    // together with it.
    ForgetMigratorKeys(Identity());
}

QString TDbMigrator::Identity() const
{
    return QStringLiteral("migrator-%1").arg(FSerial);
}

QString TDbMigrator::DoneKey(const QString& AModule) const
{
    // The count is part of the key, so a module marked done under "migrator-3|5|LOG" is examined
    // again once the count is 6.
    return Format(QStringLiteral("%s|%d|%s"), {Identity(), Count(), TrimText(AModule).toUpper()});
}

QString TDbMigrator::StepText(const TDbMigration& AStep)
{
    // For the log table's step this gives "Log v1 - Tabela logu programu"; the same text serves
    // the log, the error message and the pending list.
    return Format(QStringLiteral("%s v%d - %s"), {AStep.Module, AStep.Version, AStep.Description});
}

void TDbMigrator::Register(TDbMigration AStep)
{
    // Normalising comes first because the checks below compare the cleaned values. Each check
    // throws before FModuleOrder or FMigrations is touched, so a refused step leaves the registry
    // as it was.
    AStep.Module = TrimText(AStep.Module);
    AStep.SqlServer = WithoutBlanks(AStep.SqlServer);
    AStep.SQLite = WithoutBlanks(AStep.SQLite);
    AStep.SqlServerCompact = WithoutBlanks(AStep.SqlServerCompact);
    AStep.Common = WithoutBlanks(AStep.Common);
    if (AStep.Module.isEmpty())
        throw EDbMigration(QStringLiteral("Podaj nazwę modułu kroku migracji."));
    // The bar separates the parts of step keys and done keys, so a module name may not contain it.
    if (AStep.Module.contains(QLatin1Char('|')))
        throw EDbMigration(Format(QStringLiteral("Nazwa modułu \"%s\" nie może zawierać znaku \"%s\"."),
                                  {AStep.Module, QStringLiteral("|")}));
    if (AStep.Version <= 0)
        throw EDbMigration(
            Format(QStringLiteral("Moduł %s: numer wersji kroku musi być większy od zera (podano %d)."),
                   {AStep.Module, AStep.Version}));
    // The key ignores case, so "log" version 1 is refused once "Log" version 1 is registered.
    const QString key = StepKey(AStep.Module, AStep.Version);
    for (const TDbMigration& step : FMigrations)
        if (StepKey(step.Module, step.Version) == key)
            throw EDbMigration(Format(QStringLiteral("Moduł %s: krok w wersji %d jest już zarejestrowany."),
                                      {AStep.Module, AStep.Version}));
    // One filled list is enough here. A step written for a single dialect passes, and ApplyStep
    // raises only when it meets a database for which no list applies.
    if (!AStep.Proc && AStep.SqlServer.isEmpty() && AStep.SQLite.isEmpty() &&
        AStep.SqlServerCompact.isEmpty() && AStep.Common.isEmpty())
        throw EDbMigration(Format(QStringLiteral("Moduł %s v%d: krok nie zawiera instrukcji."),
                                  {AStep.Module, AStep.Version}));
    // The first step of a module fixes that module's place in the run order; later steps do not
    // move it. The name has to be read before AStep is moved away below.
    const QString upper = AStep.Module.toUpper();
    if (!FModuleOrder.contains(upper))
        FModuleOrder << upper;
    FMigrations.push_back(std::move(AStep));
}

void TDbMigrator::Add(const QString& AModule, int AVersion, const QString& ADescription,
                      const TSqlStatements& ASqlServer, const TSqlStatements& ASQLite)
{
    // The braces fill the step by position: module, version, description, SQL Server, SQLite,
    // Compact, common, procedure. The four statement lists share one type, so a swapped pair would
    // still compile.
    Register({AModule, AVersion, ADescription, ASqlServer, ASQLite, {}, {}, {}});
}

void TDbMigrator::Add(const QString& AModule, int AVersion, const QString& ADescription,
                      const TSqlStatements& ASqlServer, const TSqlStatements& ASQLite,
                      const TSqlStatements& ASqlServerCompact)
{
    // An empty Compact list is allowed: MigrationStatements then falls back to the SQL Server
    // list.
    Register({AModule, AVersion, ADescription, ASqlServer, ASQLite, ASqlServerCompact, {}, {}});
}

void TDbMigrator::AddCommon(const QString& AModule, int AVersion, const QString& ADescription,
                            const TSqlStatements& AStatements)
{
    // The common list is what MigrationStatements answers for a dialect without statements of its
    // own, so here it serves every database type.
    Register({AModule, AVersion, ADescription, {}, {}, {}, AStatements, {}});
}

void TDbMigrator::AddProc(const QString& AModule, int AVersion, const QString& ADescription,
                          TDbMigrationProc AProc)
{
    Register({AModule, AVersion, ADescription, {}, {}, {}, {}, std::move(AProc)});
}

void TDbMigrator::DeferModule(const QString& AModule)
{
    // Deferring only notes the name and needs no registered step, so it may come before or after
    // registration. Migrate and GetPending then pass the module over, while MigrateModule still
    // runs it. A blank or repeated name changes nothing.
    const QString upper = TrimText(AModule).toUpper();
    if (!upper.isEmpty() && !FDeferred.contains(upper))
        FDeferred << upper;
}

bool TDbMigrator::IsDeferred(const QString& AModule) const
{
    return FDeferred.contains(TrimText(AModule).toUpper());
}

bool TDbMigrator::HasModule(const QString& AModule) const
{
    return FModuleOrder.contains(TrimText(AModule).toUpper());
}

int TDbMigrator::HighestVersion(const QString& AModule) const
{
    const QString name = TrimText(AModule).toUpper();
    // Register refuses versions below 1, so an answer of 0 can only mean that the module has no
    // steps.
    int highest = 0;
    for (const TDbMigration& step : FMigrations)
        if (step.Module.toUpper() == name)
            highest = qMax(highest, step.Version);
    return highest;
}

TSqlStatements TDbMigrator::MigrationStatements(const TDbMigration& AStep, const QString& ADialect)
{
    // Dialect names are compared whole, ignoring case, so "SQL Server Compact" does not match "SQL
    // Server".
    auto is = [&](const char* AName) {
        return ADialect.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
    };
    // Compact tries its own list, then SQL Server's, then the common one. The first non-empty list
    // is used alone; lists are not joined.
    if (is("SQL Server Compact")) {
        if (!AStep.SqlServerCompact.isEmpty())
            return AStep.SqlServerCompact;
        return AStep.SqlServer.isEmpty() ? AStep.Common : AStep.SqlServer;
    }
    if (is("SQL Server"))
        return AStep.SqlServer.isEmpty() ? AStep.Common : AStep.SqlServer;
    if (is("SQLite"))
        return AStep.SQLite.isEmpty() ? AStep.Common : AStep.SQLite;
    // A dialect not named above gets the common list. An empty answer is no error here; ApplyStep
    // decides whether it matters.
    return AStep.Common;
}

std::vector<TDbMigration> TDbMigrator::SortedMigrations() const
{
    // A copy is sorted, so the registration order stays intact. With Log registered before a
    // module X, the result is Log v1, Log v2, X v1, whatever order the steps were added in. A
    // module has each version once, so there are no ties and the sort need not be stable.
    std::vector<TDbMigration> steps = FMigrations;
    std::sort(steps.begin(), steps.end(), [this](const TDbMigration& A, const TDbMigration& B) {
        const qsizetype moduleA = FModuleOrder.indexOf(A.Module.toUpper());
        const qsizetype moduleB = FModuleOrder.indexOf(B.Module.toUpper());
        return moduleA != moduleB ? moduleA < moduleB : A.Version < B.Version;
    });
    return steps;
}

QSet<QString> TDbMigrator::AppliedSteps(TDbConnection& AConnection)
{
    // Rows go through StepKey like the registered steps, so a module recorded in another letter
    // case is still recognised.
    QSet<QString> applied;
    for (const TDbRow& row : AConnection.Query(QStringLiteral("SELECT modul, wersja FROM wersja_bazy")))
        applied.insert(StepKey(row.Text(QStringLiteral("modul")), row.Int(QStringLiteral("wersja"))));
    return applied;
}

bool TDbMigrator::ApplyStep(TDbConnection& AConnection, const TDbMigration& AStep)
{
    // True means the step was run and recorded here, false that another program had already
    // recorded it; a failure raises after the rollback. The statements are chosen before anything
    // is opened, so a missing list needs no clean-up.
    const QString dialect = ConnectionDialect(AConnection);
    const TSqlStatements statements = MigrationStatements(AStep, dialect);
    if (!AStep.Proc && statements.isEmpty())
        throw EDbMigration(Format(QStringLiteral("Brak instrukcji dla typu bazy \"%s\"."), {dialect}));
    // Opened before the transaction and closed after it has ended. Each way out below, the early
    // return, the failure and the normal end, has to reach EndSchemaChange.
    BeginSchemaChange(AConnection);
    try {
        AConnection.StartTransaction();
        try {
            // Another program started at the same moment may have run the step since the list
            // was read: under the lock, what is recorded is final.
            LockForSetup(AConnection, QStringLiteral("wersja_bazy"));
            if (AConnection
                    .Value(
                        QStringLiteral("SELECT COUNT(*) FROM wersja_bazy WHERE modul = :modul AND wersja = "
                                       ":wersja"),
                        {{QStringLiteral("modul"), AStep.Module}, {QStringLiteral("wersja"), AStep.Version}})
                    .toInt() > 0) {
                // Nothing has been written yet; the rollback just ends the transaction and with it
                // the setup lock.
                AConnection.Rollback();
                EndSchemaChange(AConnection);
                return false;
            }
            // A procedure takes precedence over statement lists. It works inside the open
            // transaction and must not end it, because the recording row and the commit still
            // follow.
            if (AStep.Proc) {
                AStep.Proc(AConnection);
            } else {
                for (const QString& statement : statements)
                    AConnection.ExecuteDirect(statement);
            }
            // Written in the same transaction as the change itself, so a step is not recorded
            // without its changes, nor its changes committed without the record.
            AConnection.Execute(
                QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania, wykonal) "
                               "VALUES (:modul, :wersja, :opis, :data_wykonania, :wykonal)"),
                {{QStringLiteral("modul"), AStep.Module},
                 {QStringLiteral("wersja"), AStep.Version},
                 {QStringLiteral("opis"), AStep.Description},
                 {QStringLiteral("data_wykonania"), QDateTime::currentDateTime()},
                 {QStringLiteral("wykonal"), QString(UserDomain() + QLatin1Char('\\') + WindowsUserName())}});
            AConnection.Commit();
        } catch (...) {
            try {
                // A rollback that fails as well, for instance on a broken connection, is swallowed
                // so that the caller sees the original error.
                AConnection.Rollback();
            } catch (...) {
            }
            throw;
        }
    } catch (...) {
        EndSchemaChange(AConnection);
        throw;
    }
    EndSchemaChange(AConnection);
    LogInfo(QStringLiteral("Zaktualizowano strukturę bazy danych: ") + StepText(AStep));
    return true;
}

bool TDbMigrator::Migrate(TDbConnection* AConnection, QString& AError)
{
    // The module name is ignored when the flag is false: every module that is not deferred takes
    // part.
    return RunMigrations(AConnection, QString(), false, AError);
}

bool TDbMigrator::MigrateModule(TDbConnection* AConnection, const QString& AModule, QString& AError)
{
    return RunMigrations(AConnection, AModule, true, AError);
}

bool TDbMigrator::RunMigrations(TDbConnection* AConnection, const QString& AModule, bool AOneModule,
                                QString& AError)
{
    AError.clear();
    if (!AConnection || !AConnection->IsConnected()) {
        AError = QStringLiteral("Aktualizacja struktury bazy danych: brak połączenia z bazą.");
        return false;
    }
    if (AConnection->InTransaction()) {
        AError =
            QStringLiteral("Aktualizacja struktury bazy danych nie może być wykonana w otwartej transakcji.");
        return false;
    }
    const QString module = TrimText(AModule);
    if (AOneModule) {
        if (module.isEmpty()) {
            AError = QStringLiteral("Aktualizacja struktury bazy danych: podaj nazwę modułu.");
            return false;
        }
        if (!HasModule(module)) {
            AError =
                Format(QStringLiteral(
                           "Aktualizacja struktury bazy danych: moduł %s nie ma zarejestrowanych kroków."),
                       {module});
            return false;
        }
        // This shortcut comes before any work on wersja_bazy, which keeps repeated calls for a
        // finished module cheap. A whole run does not use it and reads the table each time.
        if (IsModuleDone(*AConnection, DoneKey(module)))
            return true;
    }
    try {
        EnsureVersionTable(*AConnection);
    } catch (const std::exception& e) {
        AError = QStringLiteral("Nie można utworzyć tabeli wersji bazy danych: ") + ErrorText(e);
        LogFailure(AError, e);
        return false;
    }
    const QSet<QString> applied = AppliedSteps(*AConnection);
    const QString moduleUpper = module.toUpper();
    // A database that a newer program has brought further than this one knows would be damaged
    // by this program's writes: nothing is done on it.
    QHash<QString, int> recorded;
    for (const QString& key : applied) {
        // "LOG|3" splits into "LOG" and 3. A new entry starts at 0, so versions 1 and 3 leave 3 as
        // the highest. The last bar is used because a name read from the table has not passed
        // Register's check.
        const qsizetype bar = key.lastIndexOf(QLatin1Char('|'));
        int& highest = recorded[key.left(bar)];
        highest = qMax(highest, key.mid(bar + 1).toInt());
    }
    for (const QString& name : std::as_const(FModuleOrder)) {
        // A single-module run looks at its own module only, even a deferred one; a whole run
        // leaves deferred modules out. The same choice is repeated for the steps below.
        if (AOneModule ? name != moduleUpper : FDeferred.contains(name))
            continue;
        const int known = HighestVersion(name);
        QString spelling;
        for (const TDbMigration& step : FMigrations)
            if (step.Module.toUpper() == name)
                spelling = step.Module;
        // Recorded 5 against known 3 stops the run; recorded 3, or nothing recorded (0), lets it
        // go on. All modules in scope are checked before the first step is applied, so a refusal
        // leaves no module half updated.
        if (recorded.value(name) > known) {
            AError =
                Format(QStringLiteral("Baza danych ma nowszą strukturę, niż zna ten program: moduł %s ma "
                                      "w bazie wersję %d, a program zna najwyżej wersję %d. Zainstaluj "
                                      "nowszą wersję programu - baza nie została zmieniona."),
                       {spelling, recorded.value(name), known});
            LogError(AError);
            return false;
        }
    }
    for (const TDbMigration& step : SortedMigrations()) {
        const QString stepModule = step.Module.toUpper();
        if (AOneModule && stepModule != moduleUpper)
            continue;
        if (!AOneModule && FDeferred.contains(stepModule))
            continue;
        // Each version is looked up by itself rather than compared with the highest one: with 1
        // and 3 recorded, a step 2 registered later still runs.
        if (applied.contains(StepKey(step.Module, step.Version)))
            continue;
        try {
            // The answer is not needed: a step that another program has just recorded is as good
            // as applied.
            ApplyStep(*AConnection, step);
        } catch (const std::exception& e) {
            // The run ends at the first failure, since later steps may build on this one. Steps
            // committed earlier stay, and no done key is added.
            AError = Format(QStringLiteral("Aktualizacja struktury bazy danych przerwana na kroku %s: %s"),
                            {StepText(step), ErrorText(e)});
            LogFailure(AError, e);
            return false;
        }
    }
    // Reached only when each step in scope is recorded. A whole run marks its modules one by one,
    // so a later MigrateModule for any of them can return at once.
    QStringList keys;
    if (AOneModule) {
        keys << DoneKey(module);
    } else {
        for (const QString& name : std::as_const(FModuleOrder))
            if (!FDeferred.contains(name))
                keys << DoneKey(name);
    }
    AddDoneKeys(*AConnection, keys);
    return true;
}

int TDbMigrator::CurrentVersion(TDbConnection& AConnection, const QString& AModule)
{
    // Creates the table when it is missing, so even this question may change the database. Without
    // a row for the module MAX gives NULL, which reads as 0.
    EnsureVersionTable(AConnection);
    return AConnection
        .Value(QStringLiteral("SELECT MAX(wersja) FROM wersja_bazy WHERE modul = :modul"),
               {{QStringLiteral("modul"), TrimText(AModule)}})
        .toInt();
}

QStringList TDbMigrator::GetPending(TDbConnection& AConnection)
{
    // The table has to exist before AppliedSteps can query it. The answer lists steps in the order
    // a run would take them and applies none.
    EnsureVersionTable(AConnection);
    const QSet<QString> applied = AppliedSteps(AConnection);
    QStringList pending;
    for (const TDbMigration& step : SortedMigrations())
        if (!IsDeferred(step.Module) && !applied.contains(StepKey(step.Module, step.Version)))
            pending << StepText(step);
    return pending;
}

QString VersionTableSql(const TDbConnection& AConnection)
{
    // The unique pair of module and version makes the database itself refuse a second record of
    // the same step.
    return TDbTable(AConnection, "wersja_bazy")
        .IdentityKey()
        .Text("modul", 50, DbNotNull())
        .Integer("wersja", DbNotNull())
        .Text("opis", 200)
        .DateTime("data_wykonania", DbNotNull())
        .Text("wykonal", 100)
        .Unique("uq_wersja_bazy_modul_wersja", "modul, wersja")
        .CreateSql();
}

void EnsureVersionTable(TDbConnection& AConnection)
{
    if (TableExists(&AConnection, QStringLiteral("wersja_bazy")))
        return;
    try {
        AConnection.ExecuteDirect(VersionTableSql(AConnection));
    } catch (const EDatabaseError&) {
        // Another program starting at the same moment may have created it first.
        if (!TableExists(&AConnection, QStringLiteral("wersja_bazy")))
            throw;
    }
}

void LockForSetup(TDbConnection& AConnection, const QString& AResource)
{
    // The lock belongs to the transaction and ends with its commit or rollback, which is why there
    // is no matching unlock call.
    if (!AConnection.InTransaction())
        throw EDbMigration(QStringLiteral("Blokada przygotowania bazy wymaga otwartej transakcji."));
    // SQLite: the transaction began with the database's write lock (BEGIN IMMEDIATE) already.
    if (!IsSqlServerOrCompact(AConnection))
        return;
    // Programs that pass the same resource name queue up here; ApplyStep's is
    // "orvela:wersja_bazy". The wait is limited to 60000 ms, and a negative result, such as -1 for
    // a timeout, means the lock was not obtained.
    const int result =
        AConnection
            .Value(
                QStringLiteral("DECLARE @wynik int; EXEC @wynik = sp_getapplock @Resource = :zasob, "
                               "@LockMode = 'Exclusive', @LockOwner = 'Transaction', @LockTimeout = 60000; "
                               "SELECT @wynik"),
                {{QStringLiteral("zasob"), QStringLiteral("orvela:") + AResource}})
            .toInt();
    if (result < 0)
        throw EDbMigration(
            Format(QStringLiteral(
                       "Nie można zablokować przygotowania bazy danych (%s) - inny program trzyma blokadę."),
                   {AResource}));
}

QString LogTableSql(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "dziennik")
        .IdentityKey(true)
        .DateTime("czas", DbNotNull())
        .Text("poziom", 20, DbNotNull())
        .Text("program", 100)
        .Text("komputer", 100)
        .Text("uzytkownik_windows", 100)
        .LongText("tresc")
        .CreateSql();
}

QString LogIndexSql()
{
    return CreateIndexSql("ix_dziennik_czas", "dziennik", "czas");
}

void RegisterLogSchema(TDbMigrator& AMigrator)
{
    // A procedure is used because the SQL is built for the connection at hand, which is not known
    // at registration.
    AMigrator.AddProc(QStringLiteral("Log"), 1, QStringLiteral("Tabela logu programu"),
                      [](TDbConnection& AConnection) {
                          // An existing table ends the step without a statement; ApplyStep still
                          // records version 1, so the check is not repeated on later runs.
                          if (TableExists(&AConnection, QStringLiteral("dziennik")))
                              return;
                          AConnection.ExecuteDirect(LogTableSql(AConnection));
                          AConnection.ExecuteDirect(LogIndexSql());
                      });
}
