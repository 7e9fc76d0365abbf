/*
 * Supplies the checks and look-ups that project writes share, on one connection. Construction
 * refuses an unsupported database, and CreateSchema brings the tables up to date. The cost checks
 * run after a write's own statements in the same transaction: RequireTaskCostsFit weighs one task
 * by an SQL bound and hands a heavy one to RequireProjectCostsFit, which bounds the whole project
 * before it sums exactly in Currency. Refusals leave as exceptions with a text for the user, which
 * is what makes the surrounding transaction roll back.
 */
#include "uProjectStoreFrame.h"

#include "uProjectSchema.h"

#include "access/uUser.h"
#include "access/uUserSchema.h"
#include "foundation/uAppFormat.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

QString FormatBillingNumber(int ASequence, int AYear)
{
    // Only the sequence decides whether there is a number; the year is printed unchecked, so 3 and
    // 0 give "3/0".
    return ASequence > 0 ? Format(QStringLiteral("%d/%d"), {ASequence, AYear}) : QString();
}

QString UserDisplayText(const QString& ALogin, const QString& AFullName)
{
    // A temporary user carries just the two names, which keeps the naming rule in TUser alone.
    TUser user;
    user.Login = ALogin;
    user.FullName = AFullName;
    return user.DisplayName();
}

QString IsoDateText(const QDate& ADate)
{
    // SaveTask stores both sides of a due-date change through this, so a date removed reads
    // "2025-12-31" before and an empty text after.
    return ADate.isValid() ? ADate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

TProjectStoreFrame::TProjectStoreFrame(TDbConnection* AConnection)
    : TDbStore(AConnection, QStringLiteral("Repozytorium projektów wymaga połączenia z bazą danych."))
{
    // The base constructor has already refused a null connection, so it can be dereferenced here.
    if (!IsSupportedConnection(*AConnection))
        throw EProjectError(
            Format(QStringLiteral("Projekty są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                   {AConnection->ProviderName()}));
    FCompanies = std::make_unique<TCompanyRepository>(AConnection);
}

TProjectStoreFrame::~TProjectStoreFrame() = default;

void TProjectStoreFrame::RaiseBusy(const EDatabaseError&)
{
    throw EProjectConflictError(
        QStringLiteral("Baza danych jest chwilowo zajęta przez innego użytkownika - nic nie zapisano, "
                       "spróbuj ponownie."));
}

void TProjectStoreFrame::RaiseDuplicate(const EDatabaseError&)
{
    throw EProjectConflictError(DuplicateDataText());
}

bool TProjectStoreFrame::SchemaExists()
{
    // One table is tested, so true does not mean that the later schema steps have run.
    return TableExists(&Connection(), QStringLiteral("zadanie"));
}

void TProjectStoreFrame::CreateSchema()
{
    // Companies come first, then users, then projects, because project tables hold foreign keys to
    // both.
    FCompanies->CreateSchema();
    for (const QString& module : {UserSchemaModule, QString::fromLatin1(ProjectsModuleName)}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(&Connection(), module, error))
            throw EProjectError(error);
    }
}

void TProjectStoreFrame::RequireEditable(int ACompanyId)
{
    // Existence is the whole test: the record read is dropped and nothing in it is judged.
    TCompany company;
    if (!FCompanies->FindById(ACompanyId, company))
        throw EProjectError(Format(QStringLiteral("Nie znaleziono firmy (id %d)."), {ACompanyId}));
}

int TProjectStoreFrame::ProjectCompanyId(int AProjectId)
{
    const int companyId = ScalarInteger(QStringLiteral("SELECT id_firma FROM projekt WHERE id = :id"),
                                        {DbParam("id", AProjectId)});
    if (companyId == 0)
        throw EProjectError(
            Format(QStringLiteral("Nie znaleziono projektu (id %d) - mógł zostać usunięty."), {AProjectId}));
    return companyId;
}

void TProjectStoreFrame::RequireProjectCostsFit(int AProjectId)
{
    // A bound of the project's costs first, in one aggregate over its tasks: every task's hours,
    // planned and actual together and an hour over for the rounding up, at the larger of its own
    // rate and the project's. Far below the money range (the usual case by many orders), no sum
    // can overflow and the tasks need not be read one by one; a large project's save stays cheap.
    const QVariant bound = Connection().Value(
        QStringLiteral(R"(SELECT SUM(CAST(ABS(z.godziny_planowane) + ABS(z.godziny_rzeczywiste) + 1 AS FLOAT)
                * CAST(CASE WHEN ABS(z.stawka_wewnetrzna) > ABS(p.stawka_wewnetrzna)
                    THEN ABS(z.stawka_wewnetrzna) ELSE ABS(p.stawka_wewnetrzna) END AS FLOAT))
            FROM zadanie z INNER JOIN projekt p ON p.id = z.id_projekt WHERE z.id_projekt = :id)"),
        {DbParam("id", AProjectId)});
    // For 10 planned and 12 actual hours at rates 80 and 100 the bound is (10 + 12 + 1) * 100 =
    // 2300. The limit lies some ninety times below the money range, which leaves ample room for
    // the rounding of FLOAT.
    constexpr double SafeBound = 1e13; // zł; a money value holds over 9e14
    // The sum is NULL when the project has no tasks, and then there is no cost to check.
    if (bound.isNull() || bound.toDouble() < SafeBound)
        return;
    // Declared outside the try block so that the refusal can name the project; each row sets the
    // code before any cost is worked out.
    TProject project;
    Currency planned;
    Currency actual;
    try {
        const TDbRows rows = Connection().Query(
            QStringLiteral(R"(SELECT p.kod, p.stawka_wewnetrzna AS stawka_projektu, z.godziny_planowane,
                z.godziny_rzeczywiste, z.stawka_wewnetrzna, k.rodzaj
            FROM projekt p LEFT JOIN zadanie z ON z.id_projekt = p.id
                LEFT JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna
            WHERE p.id = :id)"),
            {DbParam("id", AProjectId)});
        for (const TDbRow& row : rows) {
            project.Code = row.Text(QStringLiteral("kod"));
            project.InternalRate = DbMoneyField(row, QStringLiteral("stawka_projektu"));
            if (row.Value(QStringLiteral("rodzaj")).isNull())
                continue; // a project without tasks
            // Only hours, rate and column kind are filled. If LabourCost came to use another
            // field, it would have to be added here and to the query.
            TTask task;
            task.PlannedHours = DbMoneyField(row, QStringLiteral("godziny_planowane"));
            task.ActualHours = DbMoneyField(row, QStringLiteral("godziny_rzeczywiste"));
            task.InternalRate = DbMoneyField(row, QStringLiteral("stawka_wewnetrzna"));
            task.ColumnKind = ColumnKindFromDb(row.Int(QStringLiteral("rodzaj")));
            // Cancelled tasks count in the actual figures only, as in the project list.
            if (task.ColumnKind != bckCancelled)
                planned += task.LabourCost(project, bbPlanned);
            actual += task.LabourCost(project, bbActual);
        }
    } catch (const ECurrencyOverflow&) {
        throw EProjectError(Format(
            QStringLiteral("Koszt pracy zadań projektu %s przekroczyłby największą kwotę, jaką program może "
                           "pokazać - zmniejsz roboczogodziny albo stawkę wewnętrzną. Zmiana nie została "
                           "zapisana."),
            {project.Code}));
    }
}

void TProjectStoreFrame::RequireTaskCostsFit(int ATaskId)
{
    const TDbRows rows = Connection().Query(
        QStringLiteral(
            R"(SELECT z.id_projekt, CAST(ABS(z.godziny_planowane) + ABS(z.godziny_rzeczywiste) + 1 AS FLOAT)
                * CAST(CASE WHEN ABS(z.stawka_wewnetrzna) > ABS(p.stawka_wewnetrzna)
                    THEN ABS(z.stawka_wewnetrzna) ELSE ABS(p.stawka_wewnetrzna) END AS FLOAT) AS granica
            FROM zadanie z INNER JOIN projekt p ON p.id = z.id_projekt WHERE z.id = :id)"),
        {DbParam("id", ATaskId)});
    constexpr double SmallTaskCost = 1e8; // zł
    // With 40 planned and 60 actual hours at a rate of 200 the bound is 101 * 200 = 20200, so the
    // check ends here. A task that no longer exists passes as well.
    if (rows.IsEmpty() || rows[0].Value(QStringLiteral("granica")).toDouble() < SmallTaskCost)
        return;
    RequireProjectCostsFit(rows[0].Int(QStringLiteral("id_projekt")));
}

QString TProjectStoreFrame::UserDisplayName(int AUserId)
{
    if (AUserId == 0)
        return QString();
    const TDbRows rows =
        Connection().Query(QStringLiteral("SELECT login, imie_nazwisko FROM uzytkownik WHERE id = :id"),
                           {DbParam("id", AUserId)});
    // A missing user gives an empty name instead of an error, so a history entry can still be
    // written.
    if (rows.IsEmpty())
        return QString();
    return UserDisplayText(rows.First().Text(QStringLiteral("login")),
                           rows.First().Text(QStringLiteral("imie_nazwisko")));
}
