#include "uProjectBoardStore.h"

#include "uProjectRules.h"
#include "uProjectStoreFrame.h"
#include "uProjectTaskFigures.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppInputText.h"
#include "foundation/uAppText.h"

#include <QHash>
#include <algorithm>

namespace {

// How a project and a board column are stored. A project's company and creation are written only
// when it is inserted, its version counts every update; a column's project and position are
// given when it is inserted (positions change through WriteColumnPositions).
const TDbRecordMap<TProject>& ProjectMap()
{
    using T = TProject;
    static const auto map =
        TDbRecordMap<T>()
            .Int("id", &T::Id, dbwNever)
            .Int("id_firma", &T::CompanyId, dbwOnInsert)
            .TextOrNull("kod", &T::Code)
            .TextOrNull("nazwa", &T::Name)
            .Enum("rodzaj", &T::Kind, ProjectKindFromDb, ProjectKindToDb)
            .Enum("stan", &T::State, ProjectStateFromDb, ProjectStateToDb)
            .Flag("wewnetrzny", &T::Internal)
            .TextOrNull("klient_nazwa", &T::ClientName)
            .TextOrNull("klient_nip", &T::ClientNip)
            .Day("data_rozpoczecia", &T::StartDate)
            .Day("data_zakonczenia", &T::EndDate)
            .Money("budzet_przychod", &T::RevenueBudget)
            .Money("budzet_koszt", &T::CostBudget)
            .Money("budzet_koszt_zewnetrzny", &T::ExternalBudget)
            .TextOrNull("opis", &T::Description)
            .Money("stawka_klient", &T::ClientRate)
            .Money("stawka_wewnetrzna", &T::InternalRate)
            .TextOrNull("stawka_vat", &T::VatRate)
            .Enum("podstawa_rozliczenia", &T::BillingBasis, BillingBasisFromDb, BillingBasisToDb)
            .Money("narzut", &T::CostMarkup)
            .TextOrNull("utworzyl", &T::CreatedBy, dbwOnInsert)
            .DateTime("data_utworzenia", &T::CreatedAt, dbwOnInsert)
            .TextOrNull("zmienil", &T::ModifiedBy)
            .DateTime("data_modyfikacji", &T::ModifiedAt)
            .Version("wersja", &T::Version);
    return map;
}

const TDbRecordMap<TProjectColumn>& ColumnMap()
{
    using T = TProjectColumn;
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwNever)
                                .Int("id_projekt", &T::ProjectId, dbwOnInsert)
                                .Text("nazwa", &T::Name)
                                .Int("kolejnosc", &T::Position, dbwOnInsert)
                                .Enum("rodzaj", &T::Kind, ColumnKindFromDb, ColumnKindToDb)
                                .Int("limit_zadan", &T::TaskLimit);
    return map;
}

QString ProjectSelect()
{
    return QStringLiteral("SELECT ") + ProjectMap().SelectList() + QStringLiteral(" FROM projekt");
}

QString ColumnSelect()
{
    return QStringLiteral("SELECT ") + ColumnMap().SelectList() + QStringLiteral(" FROM projekt_kolumna");
}

TProject ReadProject(const TDbRow& ARow)
{
    return ProjectMap().Read(ARow);
}

TProjectColumn ReadColumn(const TDbRow& ARow)
{
    return ColumnMap().Read(ARow);
}

void SortByCode(TProjectArray& AProjects)
{
    std::stable_sort(AProjects.begin(), AProjects.end(), [](const TProject& A, const TProject& B) {
        return CompareTextLocale(A.Code, B.Code) < 0;
    });
}

QString ProjectConflictMessage(const QString& ACode)
{
    return Format(
        QStringLiteral("Projekt %s zmienił w międzyczasie inny użytkownik - odśwież dane i wprowadź "
                       "zmiany ponownie."),
        {ACode});
}

// A sum the database made of whole numbers. SQLite turns a product that leaves the 64-bit range
// into a floating value, so a sum that is not whole is one that did not fit.
qint64 WholeSum(const TDbRow& ARow, const char* AColumn)
{
    const QVariant& value = ARow.Value(QString::fromLatin1(AColumn));
    if (value.isNull() || !value.isValid())
        return 0;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return DbInteger(value);
    case QMetaType::QString: { // as some drivers hand over a BIGINT
        bool whole = false;
        const qint64 number = value.toString().toLongLong(&whole);
        if (whole)
            return number;
        break;
    }
    default:
        break;
    }
    Currency::RaiseOutOfRange();
}

// Hundredths (of an hour or of a złoty) as the four-decimal value.
Currency Hundredths(qint64 AHundredths)
{
    return Currency::FromRaw(AHundredths) * (Currency::Scale / 100);
}

constexpr qint64 GroszeSplit = 100000000; // the divisor of the two parts of a summed cost

Currency SplitGroszeSum(const TDbRow& ARow, const char* AHigh, const char* ALow)
{
    return Hundredths(WholeSum(ARow, AHigh)) * GroszeSplit + Hundredths(WholeSum(ARow, ALow));
}

// The projects of a list by id, for the figures read by project.
class TProjectsById
{
public:
    explicit TProjectsById(TProjectArray& AProjects) : FProjects(AProjects)
    {
        for (qsizetype i = 0; i < AProjects.size(); ++i)
            FIndexOf.insert(AProjects[i].Id, i);
    }
    // Null for a project not in the list.
    TProject* Find(int AProjectId)
    {
        const auto it = FIndexOf.constFind(AProjectId);
        return it == FIndexOf.constEnd() ? nullptr : &FProjects[it.value()];
    }

private:
    TProjectArray& FProjects;
    QHash<int, qsizetype> FIndexOf;
};

// Sets one summed figure of a project in the list. A sum that leaves the range of money marks
// that figure of that project (TProject::FiguresOutOfRange), so that the list still loads and
// says which project it cannot show.
template <class TSum> void SetFigure(TProject& AProject, TProjectFigure AFigure, Currency& AField, TSum ASum)
{
    try {
        AField = ASum();
    } catch (const ECurrencyOverflow&) {
        AField = Currency();
        AProject.FiguresOutOfRange |= AFigure;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Projects

TProjectArray TProjectBoardStore::ReadProjects(int ACompanyId, bool AIncludeClosed)
{
    TProjectArray projects;
    const QString sql = ProjectSelect() + QStringLiteral(" WHERE id_firma = :id_firma") +
                        (AIncludeClosed ? QString() : QStringLiteral(" AND stan IN (1, 2)"));
    for (const TDbRow& row : FFrame.Connection().Query(sql, {DbParam("id_firma", ACompanyId)}))
        projects.append(ReadProject(row));
    return projects;
}

TProjectArray TProjectBoardStore::GetProjectList(int ACompanyId, bool AIncludeClosed)
{
    TProjectArray projects = ReadProjects(ACompanyId, AIncludeClosed);
    SortByCode(projects);
    return projects;
}

TProjectArray TProjectBoardStore::GetProjects(int ACompanyId, bool AIncludeClosed, const QDate& AToday)
{
    TProjectArray projects = ReadProjects(ACompanyId, AIncludeClosed);
    const QDate today = AToday.isValid() ? AToday : FFrame.Now().date();
    ReadTaskFigures(FFrame.Connection(), ACompanyId, today, projects);
    TProjectsById byId(projects);
    const TDbParams company{DbParam("id_firma", ACompanyId)};

    // What the billings invoiced: their task lines, then their re-invoiced costs, summed as whole
    // grosze (a sum of stored decimals would be a floating sum on SQLite).
    for (const QString& sql :
         {QStringLiteral(R"(SELECT z.id_projekt, SUM(CAST(ROUND(rp.netto * 100, 0) AS BIGINT)) AS netto
                FROM projekt_rozliczenie_pozycja rp CROSS JOIN zadanie z CROSS JOIN projekt p
            WHERE z.id = rp.id_zadanie AND p.id = z.id_projekt AND p.id_firma = :id_firma
            GROUP BY z.id_projekt)"),
          QStringLiteral(R"(SELECT rk.id_projekt, SUM(CAST(ROUND(rk.netto * 100, 0) AS BIGINT)) AS netto
                FROM projekt_rozliczenie_koszt rk
                INNER JOIN projekt p ON p.id = rk.id_projekt
            WHERE p.id_firma = :id_firma GROUP BY rk.id_projekt)")})
        for (const TDbRow& row : FFrame.Connection().Query(sql, company))
            if (TProject* project = byId.Find(row.Int(QStringLiteral("id_projekt"))))
                SetFigure(*project, pfBilled, project->BilledAmount,
                          [&] { return project->BilledAmount + Hundredths(WholeSum(row, "netto")); });

    if (IProjectCosts* costs = FFrame.Costs())
        for (const TProjectCost& cost : costs->GetCosts(ACompanyId, 0))
            if (TProject* project = byId.Find(cost.ProjectId))
                SetFigure(*project, pfExternalCost, project->ExternalCost,
                          [&] { return project->ExternalCost + cost.Amount; });
    if (IProjectRevenues* revenues = FFrame.Revenues())
        for (const TProjectRevenue& revenue : revenues->GetRevenues(ACompanyId, 0))
            if (TProject* project = byId.Find(revenue.ProjectId))
                SetFigure(*project, pfInvoiced, project->InvoicedAmount,
                          [&] { return project->InvoicedAmount + revenue.Amount; });

    SortByCode(projects);
    return projects;
}

void ReadTaskFigures(TDbConnection& AConnection, int ACompanyId, const QDate& AToday,
                     TProjectArray& AProjects, TTaskFiguresQuery AQuery)
{
    // The task figures of every project in one pass of the database. The tasks are read from the
    // index of the project list's figures in project order: the company's projects are a list the
    // index is searched with, so the rows come grouped by project and are summed as they come,
    // with no sorting of every task. The counts are plain sums on every database.
    static const QString counts = QStringLiteral(R"(SELECT z.id_projekt, COUNT(*) AS zadania,
                SUM(CASE WHEN k.rodzaj IN (1, 2) THEN 1 ELSE 0 END) AS otwarte,
                SUM(CASE WHEN k.rodzaj IN (1, 2) AND z.termin < :dzis THEN 1 ELSE 0 END) AS po_terminie)");
    static const QString tasks = QStringLiteral(R"(
            FROM zadanie z INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna
                INNER JOIN projekt p ON p.id = z.id_projekt
            WHERE z.id_projekt IN (SELECT id FROM projekt WHERE id_firma = :id_firma)
            GROUP BY z.id_projekt)");

    // On SQLite the program's own function sums the hours and costs with the task record's rules
    // (uProjectTaskFigures.h): the expressions below cost SQLite's interpreter several times what
    // reading the tasks costs.
    static const QString functionSql = counts + QStringLiteral(R"(,
                ORVELA_TASK_FIGURES(k.rodzaj, z.godziny_planowane, z.godziny_rzeczywiste,
                    z.stawka_wewnetrzna, p.stawka_wewnetrzna) AS sumy)") +
                                       tasks;

    // Elsewhere each task's hours and labour cost are rounded in SQL as TTask::HoursToBill and
    // TTask::LabourCost round them: hours (in 1/100 h) up to whole quarters, a done task at least
    // a quarter; the cost of a task is its hours times its own internal rate, else the project's
    // (in 1/100 zł), rounded to whole grosze half up. Hours and rates are stored with two decimals,
    // so taking them in hundredths changes none of them, and they are never negative as the store
    // writes them (hours below zero count as none). Cancelled tasks count in the actual
    // figures only. A cost within the rules fits 64 bits, but the costs of many tasks need not:
    // they are summed in two parts, whole hundred-millions of grosze and the rest, and put
    // together with checked arithmetic. The cost of a task of at most 1,000 hours at rates of at
    // most 10,000 zł is at most 10^9 grosze: it goes whole into the second part, so the usual
    // task is costed once and not once for each part (a project would need billions of such
    // tasks to leave that part's range). Each figure is written out in full rather than named in
    // a nested select: a nested select's expressions are put into every sum that uses them, so
    // the nesting saved nothing and hid what is computed.
    static const QString portableSql = [] {
        // A task's hours in 1/100 h, rounded up to quarters; the usual task (a quarter of an hour
        // or more) is decided by its first test.
        const auto hours = [](const QString& AColumn) {
            return QStringLiteral(
                       "(CASE WHEN z.%1 >= 0.25 THEN (CAST(z.%1 * 100 + 0.5 AS BIGINT) + 24) / 25 * 25 "
                       "WHEN k.rodzaj = 3 AND z.%1 < 0.25 THEN 25 WHEN z.%1 <= 0 THEN 0 "
                       "ELSE (CAST(z.%1 * 100 + 0.5 AS BIGINT) + 24) / 25 * 25 END)")
                .arg(AColumn);
        };
        const QString rate = QStringLiteral("CAST(CASE WHEN z.stawka_wewnetrzna = 0 THEN p.stawka_wewnetrzna "
                                            "ELSE z.stawka_wewnetrzna END * 100 + 0.5 AS BIGINT)");
        const auto cost = [&](const QString& AColumn) {
            return QStringLiteral("((%1 * %2 + 50) / 100)").arg(hours(AColumn), rate);
        };
        const auto small = [](const QString& AColumn) {
            return QStringLiteral(
                       "(z.%1 <= 1000 AND z.stawka_wewnetrzna <= 10000 AND p.stawka_wewnetrzna <= 10000)")
                .arg(AColumn);
        };
        const QString planned = QStringLiteral("godziny_planowane");
        const QString actual = QStringLiteral("godziny_rzeczywiste");
        return counts +
               QStringLiteral(R"(,
                SUM(CASE WHEN k.rodzaj = 4 THEN 0 ELSE %1 END) AS godziny_planowane,
                SUM(%2) AS godziny_rzeczywiste,
                SUM(CASE WHEN k.rodzaj = 4 OR %3 THEN 0 ELSE %4 / 100000000 END) AS koszt_planowany_wyzszy,
                SUM(CASE WHEN k.rodzaj = 4 THEN 0 WHEN %3 THEN %4 ELSE %4 % 100000000 END)
                    AS koszt_planowany_nizszy,
                SUM(CASE WHEN %5 THEN 0 ELSE %6 / 100000000 END) AS koszt_rzeczywisty_wyzszy,
                SUM(CASE WHEN %5 THEN %6 ELSE %6 % 100000000 END) AS koszt_rzeczywisty_nizszy)")
                   .arg(hours(planned), hours(actual), small(planned), cost(planned), small(actual),
                        cost(actual)) +
               tasks;
    }();

    const bool function = AQuery == tfqFastest && AConnection.UseSQLiteFunctions(InstallTaskFiguresFunction);
    TProjectsById byId(AProjects);
    for (const TDbRow& row :
         AConnection.Query(function ? functionSql : portableSql,
                           {DbParam("id_firma", ACompanyId), DbParam("dzis", DbDay(AToday))})) {
        TProject* found = byId.Find(row.Int(QStringLiteral("id_projekt")));
        if (!found)
            continue;
        TProject& project = *found;
        project.TaskCount = row.Int(QStringLiteral("zadania"));
        project.OpenTaskCount = row.Int(QStringLiteral("otwarte"));
        project.OverdueTaskCount = row.Int(QStringLiteral("po_terminie"));
        if (function) {
            const TTaskFigureSums sums = TaskFigureSums(row.Value(QStringLiteral("sumy")));
            project.PlannedHours = sums.PlannedHours;
            project.ActualHours = sums.ActualHours;
            project.PlannedCost = sums.PlannedCost;
            project.ActualCost = sums.ActualCost;
            project.FiguresOutOfRange |= sums.OutOfRange;
            continue;
        }
        SetFigure(project, pfPlannedHours, project.PlannedHours,
                  [&] { return Hundredths(WholeSum(row, "godziny_planowane")); });
        SetFigure(project, pfActualHours, project.ActualHours,
                  [&] { return Hundredths(WholeSum(row, "godziny_rzeczywiste")); });
        SetFigure(project, pfPlannedCost, project.PlannedCost,
                  [&] { return SplitGroszeSum(row, "koszt_planowany_wyzszy", "koszt_planowany_nizszy"); });
        SetFigure(project, pfActualCost, project.ActualCost, [&] {
            return SplitGroszeSum(row, "koszt_rzeczywisty_wyzszy", "koszt_rzeczywisty_nizszy");
        });
    }
}

bool TProjectBoardStore::FindProject(int AId, TProject& AProject)
{
    return FFrame.ReadFirst(ProjectSelect() + QStringLiteral(" WHERE id = :id"), {DbParam("id", AId)},
                            AProject, ReadProject);
}

void TProjectBoardStore::SaveProject(TProject& AProject, const QString& AUser)
{
    TProject p = NormalizeProject(AProject);
    const TProjectValidationResult validation = ValidateProject(p);
    if (!validation.IsValid())
        throw EProjectError(validation.Message);
    // The id is bound as the number it is: a new project's 0 must compare with every stored id.
    const int id = p.Id;
    auto checkCode = [&] {
        if (FFrame.ScalarInteger(
                QStringLiteral(
                    "SELECT COUNT(*) FROM projekt WHERE id_firma = :id_firma AND kod = :kod AND id <> :id"),
                {DbParam("id_firma", p.CompanyId), DbParam("kod", p.Code), DbParam("id", id)}) > 0)
            throw EProjectError(
                Format(QStringLiteral("Projekt o kodzie %s już istnieje w firmie."), {p.Code}));
    };

    const QDateTime now = FFrame.Now();
    FFrame.RunInTransaction(
        [&] {
            FFrame.RequireEditable(p.CompanyId);
            checkCode();
            TProject stored;
            if (p.Id != 0) {
                if (!FindProject(p.Id, stored))
                    throw EProjectError(Format(
                        QStringLiteral("Nie znaleziono projektu %s - mógł zostać usunięty."), {p.Code}));
                if (stored.CompanyId != p.CompanyId)
                    throw EProjectError(QStringLiteral("Projektu nie można przenieść do innej firmy."));
                p.CreatedBy = stored.CreatedBy;
                p.CreatedAt = stored.CreatedAt;
            } else {
                p.CreatedBy = AUser;
                p.CreatedAt = now;
            }
            p.ModifiedBy = AUser;
            p.ModifiedAt = now;

            // A new project numbers its tasks from 1.
            TDbRecord record = ProjectMap().Write(p);
            record.Sql("nastepny_numer_zadania", "1", QString()).Param("id", p.Id).Param("wersja", p.Version);
            if (p.Id != 0) {
                if (FFrame.Update(QStringLiteral("projekt"), record,
                                  QStringLiteral("id = :id AND wersja = :wersja")) == 0)
                    throw EProjectConflictError(ProjectConflictMessage(p.Code));
                // The project's rate is the cost of every task without its own.
                if (p.InternalRate > stored.InternalRate)
                    FFrame.RequireProjectCostsFit(p.Id);
                return;
            }
            p.Id = FFrame.Insert(QStringLiteral("projekt"), record);
            for (TProjectColumn column : DefaultColumns()) {
                column.ProjectId = p.Id;
                InsertColumn(column);
            }
        },
        checkCode);

    FindProject(p.Id, AProject); // as stored
}

void TProjectBoardStore::DeleteProject(int AId)
{
    // What keeps a project is checked inside the delete's transaction: a task added by another
    // user a moment ago keeps it as well.
    FFrame.RunInTransaction([&] {
        TProject project;
        if (!FindProject(AId, project))
            return;
        FFrame.RequireEditable(project.CompanyId);
        const int tasks = FFrame.ScalarInteger(
            QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_projekt = :id_projekt"),
            {DbParam("id_projekt", AId)});
        if (tasks > 0)
            throw EProjectError(
                Format(QStringLiteral("Projekt %s ma zadania (%d) - zamiast usuwać, oznacz go jako "
                                      "zakończony albo anulowany."),
                       {project.Code, tasks}));
        const int costs = FFrame.Costs() ? int(FFrame.Costs()->GetCosts(project.CompanyId, AId).size()) : 0;
        if (costs > 0)
            throw EProjectError(
                Format(QStringLiteral("Do projektu %s przypisano koszty (%d) - zamiast usuwać, "
                                      "oznacz go jako zakończony albo anulowany."),
                       {project.Code, costs}));
        const int revenues =
            FFrame.Revenues() ? int(FFrame.Revenues()->GetRevenues(project.CompanyId, AId).size()) : 0;
        if (revenues > 0)
            throw EProjectError(
                Format(QStringLiteral("Do projektu %s przypisano faktury sprzedaży (%d) - zamiast "
                                      "usuwać, oznacz go jako zakończony albo anulowany."),
                       {project.Code, revenues}));
        FFrame.Connection().Execute(
            QStringLiteral("DELETE FROM projekt_kolumna WHERE id_projekt = :id_projekt"),
            {DbParam("id_projekt", AId)});
        FFrame.Connection().Execute(QStringLiteral("DELETE FROM projekt WHERE id = :id"),
                                    {DbParam("id", AId)});
    });
}

// ---------------------------------------------------------------------------------------------
// Board columns

TProjectColumnArray TProjectBoardStore::GetColumns(int AProjectId)
{
    TProjectColumnArray columns;
    for (const TDbRow& row : FFrame.Connection().Query(
             ColumnSelect() + QStringLiteral(" WHERE id_projekt = :id_projekt ORDER BY kolejnosc, id"),
             {DbParam("id_projekt", AProjectId)}))
        columns.append(ReadColumn(row));
    return columns;
}

TProjectColumnArray TProjectBoardStore::GetCompanyColumns(int ACompanyId)
{
    TProjectColumnArray columns;
    for (const TDbRow& row : FFrame.Connection().Query(
             QStringLiteral("SELECT ") + ColumnMap().SelectList(QStringLiteral("k")) + QStringLiteral(R"(
            FROM projekt_kolumna k INNER JOIN projekt p ON p.id = k.id_projekt
            WHERE p.id_firma = :id_firma ORDER BY k.id_projekt, k.kolejnosc, k.id)"),
             {DbParam("id_firma", ACompanyId)}))
        columns.append(ReadColumn(row));
    return columns;
}

bool TProjectBoardStore::FindColumn(int AId, TProjectColumn& AColumn)
{
    return FFrame.ReadFirst(ColumnSelect() + QStringLiteral(" WHERE id = :id"), {DbParam("id", AId)}, AColumn,
                            ReadColumn);
}

int TProjectBoardStore::ColumnTaskCount(int AColumnId)
{
    return FFrame.ScalarInteger(
        QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_projekt_kolumna = :id_projekt_kolumna"),
        {DbParam("id_projekt_kolumna", AColumnId)});
}

void TProjectBoardStore::InsertColumn(TProjectColumn& AColumn)
{
    TProjectColumn column = AColumn;
    column.Name = OneLineText(column.Name);
    AColumn.Id = FFrame.Insert(QStringLiteral("projekt_kolumna"), ColumnMap().Write(column));
}

bool TProjectBoardStore::FindBilledTaskInColumn(int AColumnId, TTask& ATask)
{
    const TDbRows rows =
        FFrame.Connection().Query(QStringLiteral(R"(SELECT z.numer, p.kod, r.rok, r.numer_kolejny
            FROM zadanie z INNER JOIN projekt p ON p.id = z.id_projekt
                INNER JOIN projekt_rozliczenie_pozycja rp ON rp.id_zadanie = z.id
                INNER JOIN projekt_rozliczenie r ON r.id = rp.id_rozliczenie
            WHERE z.id_projekt_kolumna = :id_projekt_kolumna ORDER BY z.kolejnosc, z.numer)"),
                                  {DbParam("id_projekt_kolumna", AColumnId)});
    ATask = TTask();
    if (rows.IsEmpty())
        return false;
    const TDbRow& row = rows.First();
    ATask.Number = row.Int(QStringLiteral("numer"));
    ATask.ProjectCode = row.Text(QStringLiteral("kod"));
    ATask.BillingNumber =
        FormatBillingNumber(row.Int(QStringLiteral("numer_kolejny")), row.Int(QStringLiteral("rok")));
    return true;
}

void TProjectBoardStore::SaveColumn(TProjectColumn& AColumn)
{
    TProjectColumn c = AColumn;
    c.Name = OneLineText(c.Name);
    QString error = ValidateColumn(c);
    if (!error.isEmpty())
        throw EProjectError(error);
    // The board is read and judged inside the write's transaction: a column another user added
    // or a task moved in a moment ago counts.
    FFrame.RunInTransaction([&] {
        FFrame.RequireEditable(FFrame.ProjectCompanyId(c.ProjectId));
        TProjectColumnArray board = GetColumns(c.ProjectId);
        bool kindChanged = false;
        if (c.Id != 0) {
            const int index = ColumnArrayIndexOf(board, c.Id);
            if (index < 0)
                throw EProjectError(QStringLiteral("Nie znaleziono kolumny - mogła zostać usunięta."));
            const TProjectColumn stored = board[index];
            if (IsClosedColumnKind(stored.Kind) != IsClosedColumnKind(c.Kind) && ColumnTaskCount(c.Id) > 0)
                throw EProjectError(
                    Format(QStringLiteral("Kolumna „%s” ma zadania - nie można zmienić jej rodzaju na %s. "
                                          "Przenieś najpierw zadania do innej kolumny."),
                           {stored.Name, IsClosedColumnKind(c.Kind) ? QStringLiteral("zamknięty")
                                                                    : QStringLiteral("otwarty")}));
            // Billed tasks stay among the finished ones: a done column holding one keeps its kind.
            TTask billed;
            if (stored.Kind == bckDone && c.Kind != bckDone && FindBilledTaskInColumn(c.Id, billed))
                throw EProjectError(Format(
                    QStringLiteral("Zadanie %s w kolumnie „%s” jest rozliczone z klientem "
                                   "(rozliczenie %s) - zostaje wśród zakończonych, więc kolumna "
                                   "nie może zmienić rodzaju na „%s”. Najpierw usuń rozliczenie."),
                    {billed.NumberText(), stored.Name, billed.BillingNumber, ColumnKindCaption(c.Kind)}));
            kindChanged = stored.Kind != c.Kind;
            c.Position = stored.Position;
            board[index] = c;
        } else {
            int highest = 0;
            for (const TProjectColumn& column : std::as_const(board))
                highest = std::max(highest, column.Position);
            c.Position = highest + 1;
            board.append(c);
        }
        error = ValidateColumns(board);
        if (!error.isEmpty())
            throw EProjectError(error);

        if (c.Id != 0)
            FFrame.Update(QStringLiteral("projekt_kolumna"), ColumnMap().Write(c).Param("id", c.Id),
                          QStringLiteral("id = :id"));
        else
            InsertColumn(c);
        // Its tasks' costs follow the column's kind (cancelled ones count in the actual figures
        // only, done ones at least a quarter of an hour).
        if (kindChanged)
            FFrame.RequireProjectCostsFit(c.ProjectId);
    });
    AColumn = c;
}

void TProjectBoardStore::WriteColumnPositions(const TProjectColumnArray& AColumns)
{
    for (qsizetype i = 0; i < AColumns.size(); ++i)
        FFrame.Connection().Execute(
            QStringLiteral("UPDATE projekt_kolumna SET kolejnosc = :kolejnosc WHERE id = :id"),
            {DbParam("kolejnosc", int(i + 1)), DbParam("id", AColumns[i].Id)});
}

void TProjectBoardStore::DeleteColumn(int AId)
{
    FFrame.RunInTransaction([&] {
        TProjectColumn column;
        if (!FindColumn(AId, column))
            return;
        FFrame.RequireEditable(FFrame.ProjectCompanyId(column.ProjectId));
        const int tasks = ColumnTaskCount(AId);
        if (tasks > 0)
            throw EProjectError(Format(QStringLiteral("Kolumna „%s” ma zadania (%d) - przenieś je do innej "
                                                      "kolumny przed usunięciem."),
                                       {column.Name, tasks}));
        TProjectColumnArray rest = GetColumns(column.ProjectId);
        const int index = ColumnArrayIndexOf(rest, AId);
        if (index >= 0)
            ColumnArrayDelete(rest, index);
        const QString error = ValidateColumns(rest);
        if (!error.isEmpty())
            throw EProjectError(error);
        FFrame.Connection().Execute(QStringLiteral("DELETE FROM projekt_kolumna WHERE id = :id"),
                                    {DbParam("id", AId)});
        WriteColumnPositions(rest);
    });
}

void TProjectBoardStore::MoveColumn(int AId, int ADelta)
{
    FFrame.RunInTransaction([&] {
        TProjectColumn column;
        if (!FindColumn(AId, column))
            return;
        FFrame.RequireEditable(FFrame.ProjectCompanyId(column.ProjectId));
        TProjectColumnArray board = GetColumns(column.ProjectId);
        const int from = ColumnArrayIndexOf(board, AId);
        const qint64 to = qint64(from) + ADelta;
        if (from < 0 || ADelta == 0 || to < 0 || to >= board.size())
            return;
        board.move(from, qsizetype(to));
        WriteColumnPositions(board);
    });
}

QList<TDbMappedTable> BoardMappedTables()
{
    return {{QStringLiteral("projekt"), ProjectMap().Columns(), {QStringLiteral("nastepny_numer_zadania")}},
            {QStringLiteral("projekt_kolumna"), ColumnMap().Columns(), {}}};
}
