#include "uProjectTaskStore.h"

#include "uProjectBoardStore.h"
#include "uProjectRules.h"
#include "uProjectStoreFrame.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppInputText.h"
#include "foundation/uAppText.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// How a task, a checklist item and a history entry are stored. A task's project, column, number
// and place on the board, its completion and its creation are written when it is inserted; after
// that the moves and the numbering of a column change them with statements of their own. Its
// version counts every update.
const TDbRecordMap<TTask>& TaskMap()
{
    using T = TTask;
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwNever)
                                .Int("id_projekt", &T::ProjectId, dbwOnInsert)
                                .Int("id_projekt_kolumna", &T::ColumnId, dbwOnInsert)
                                .Id("id_zadanie_nadrzedne", &T::ParentId)
                                .Int("numer", &T::Number, dbwOnInsert)
                                .Int("kolejnosc", &T::Position, dbwOnInsert)
                                .TextOrNull("tytul", &T::Title)
                                .TextOrNull("opis", &T::Description)
                                .Enum("priorytet", &T::Priority, TaskPriorityFromDb, TaskPriorityToDb)
                                .Day("termin", &T::DueDate)
                                .Id("id_uzytkownik_wykonawca", &T::AssigneeId)
                                .Id("id_uzytkownik_zglaszajacy", &T::ReporterId)
                                .Flag("wstrzymane", &T::OnHold)
                                .TextOrNull("powod_wstrzymania", &T::HoldReason)
                                .DateTime("data_zakonczenia", &T::CompletedAt, dbwOnInsert)
                                .TextOrNull("utworzyl", &T::CreatedBy, dbwOnInsert)
                                .DateTime("data_utworzenia", &T::CreatedAt, dbwOnInsert)
                                .TextOrNull("zmienil", &T::ModifiedBy)
                                .DateTime("data_modyfikacji", &T::ModifiedAt)
                                .Version("wersja", &T::Version)
                                .Money("godziny_planowane", &T::PlannedHours)
                                .Money("godziny_rzeczywiste", &T::ActualHours)
                                .Flag("do_rozliczenia", &T::Billable)
                                .Money("stawka_klient", &T::ClientRate)
                                .Money("stawka_wewnetrzna", &T::InternalRate)
                                .TextOrNull("opis_dla_klienta", &T::ClientDescription);
    return map;
}

// An item's task and place are given when it is inserted; its text and flag change.
const TDbRecordMap<TTaskChecklistItem>& ChecklistMap()
{
    using T = TTaskChecklistItem;
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwNever)
                                .Int("id_zadanie", &T::TaskId, dbwOnInsert)
                                .Int("kolejnosc", &T::Position, dbwOnInsert)
                                .Text("tresc", &T::Text)
                                .Flag("wykonany", &T::Done);
    return map;
}

// History entries are only ever inserted.
const TDbRecordMap<TTaskEvent>& EventMap()
{
    using T = TTaskEvent;
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwNever)
                                .Int("id_zadanie", &T::TaskId)
                                .TextOrNull("uzytkownik", &T::UserName)
                                .DateTime("czas", &T::Time)
                                .Enum("rodzaj", &T::Kind, TaskEventKindFromDb, TaskEventKindToDb)
                                .TextOrNull("tresc", &T::Text)
                                .TextOrNull("wartosc_przed", &T::OldValue)
                                .TextOrNull("wartosc_po", &T::NewValue);
    return map;
}

// The task query: the task's own columns, then its parent's number and title and its billing,
// joined. The names of the task's project, column and assignee are not among them: a board of
// thousands of tasks names a handful of each, and they are read once per query (TTaskNames)
// rather than converted again for every row. The conditions may name the project (p), the column
// (k) and the billing line (rp); the rows come in no particular order, QueryTasks sorts them.
QString TaskSelectSql()
{
    return QStringLiteral("SELECT ") + TaskMap().SelectList(QStringLiteral("z")) + QStringLiteral(R"(,
                n.numer AS nadrzedne_numer, n.tytul AS nadrzedne_tytul, r.id AS rozliczenie_id,
                r.rok AS rozliczenie_rok, r.numer_kolejny AS rozliczenie_numer
            FROM zadanie z
            INNER JOIN projekt p ON p.id = z.id_projekt
            INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna
            LEFT JOIN zadanie n ON n.id = z.id_zadanie_nadrzedne
            LEFT JOIN projekt_rozliczenie_pozycja rp ON rp.id_zadanie = z.id
            LEFT JOIN projekt_rozliczenie r ON r.id = rp.id_rozliczenie
            WHERE )");
}

const QString TaskSelect = TaskSelectSql();

// What the tasks of one query share: their projects (with the rank of each in the order of the
// project codes), board columns and assignees, each read from the database once.
class TTaskNames
{
public:
    struct TProjectNames
    {
        int CompanyId = 0;
        QString Code;
        QString Name;
        int Rank = 0; // the order of the codes among the projects read
    };
    struct TColumnNames
    {
        QString Name;
        TBoardColumnKind Kind = bckToDo;
        int Position = 0;
    };

    explicit TTaskNames(TProjectStoreFrame& AFrame) : FFrame(AFrame) {}

    // Every project of the company with its columns, ranked by code as the database orders them.
    void ReadCompany(int ACompanyId) { Read(QStringLiteral("p.id_firma = :id"), ACompanyId); }
    // A project not read before is read with its columns on the first question about it. The
    // answers stay where they are while more are read.
    const TProjectNames& Project(int AProjectId)
    {
        auto it = FProjects.find(AProjectId);
        if (it == FProjects.end()) {
            Read(QStringLiteral("p.id = :id"), AProjectId);
            it = FProjects.find(AProjectId);
            if (it == FProjects.end()) // gone meanwhile: the task was read in the same instant
                it = FProjects.emplace(AProjectId, TProjectNames{0, {}, {}, int(FProjects.size())}).first;
        }
        return it->second;
    }
    const TColumnNames& Column(int AColumnId, int AProjectId)
    {
        auto it = FColumns.find(AColumnId);
        if (it == FColumns.end()) {
            Project(AProjectId);
            it = FColumns.find(AColumnId);
        }
        if (it == FColumns.end()) {
            // A column of another project than the task's own: read alone.
            TColumnNames column;
            const TDbRows rows = FFrame.Connection().Query(
                QStringLiteral("SELECT nazwa, rodzaj, kolejnosc FROM projekt_kolumna WHERE id = :id"),
                {DbParam("id", AColumnId)});
            if (!rows.IsEmpty())
                column = ColumnOf(rows.First(), 0);
            it = FColumns.emplace(AColumnId, column).first;
        }
        return it->second;
    }
    const QString& Assignee(int AUserId)
    {
        auto it = FUsers.find(AUserId);
        if (it == FUsers.end())
            it = FUsers.emplace(AUserId, FFrame.UserDisplayName(AUserId)).first;
        return it->second;
    }

private:
    // The names are read by position: every task read for a write reads its project's names
    // again, and looking each name up in each row made those reads half as dear again.
    static TColumnNames ColumnOf(const TDbRow& ARow, int AFirst)
    {
        TColumnNames column;
        column.Name = ARow.Value(AFirst).toString();
        column.Kind = ColumnKindFromDb(ARow.Value(AFirst + 1).toInt());
        column.Position = ARow.Value(AFirst + 2).toInt();
        return column;
    }
    void Read(const QString& ACondition, int AId)
    {
        for (const TDbRow& row : FFrame.Connection().Query(
                 QStringLiteral(
                     R"(SELECT p.id, p.id_firma, p.kod, p.nazwa, k.id, k.nazwa, k.rodzaj, k.kolejnosc
            FROM projekt p LEFT JOIN projekt_kolumna k ON k.id_projekt = p.id
            WHERE )") +
                     ACondition + QStringLiteral(" ORDER BY p.kod, p.id"),
                 {DbParam("id", AId)})) {
            const int projectId = row.Value(0).toInt();
            if (FProjects.count(projectId) == 0)
                FProjects.emplace(projectId, TProjectNames{row.Value(1).toInt(), row.Value(2).toString(),
                                                           row.Value(3).toString(), int(FProjects.size())});
            if (!row.Value(4).isNull())
                FColumns.insert_or_assign(row.Value(4).toInt(), ColumnOf(row, 5));
        }
    }

    TProjectStoreFrame& FFrame;
    std::unordered_map<int, TProjectNames> FProjects;
    std::unordered_map<int, TColumnNames> FColumns;
    std::unordered_map<int, QString> FUsers;
};

const QString TaskNotFound = QStringLiteral("Nie znaleziono zadania - mogło zostać usunięte.");
const QString ForeignColumn = QStringLiteral("Kolumna tablicy nie należy do projektu zadania.");

// A row of the task query: the task's own columns through the mapping, its parent and billing
// from the joined columns (read only for a subtask or a billed task), each found in the result
// once for the whole query.
class TTaskRowReader
{
public:
    explicit TTaskRowReader(const TDbRow& ARow) : FTask(TaskMap().Reader(ARow.Columns()))
    {
        FParentNumber = ARow.IndexOf(QStringLiteral("nadrzedne_numer"));
        FParentTitle = ARow.IndexOf(QStringLiteral("nadrzedne_tytul"));
        FBillingId = ARow.IndexOf(QStringLiteral("rozliczenie_id"));
        FBillingYear = ARow.IndexOf(QStringLiteral("rozliczenie_rok"));
        FBillingNumber = ARow.IndexOf(QStringLiteral("rozliczenie_numer"));
    }
    TTask Read(const TDbRow& ARow) const
    {
        TTask t = FTask.Read(ARow);
        if (t.ParentId != 0) {
            t.ParentNumber = int(DbInteger(ARow.Value(FParentNumber)));
            t.ParentTitle = DbText(ARow.Value(FParentTitle));
        }
        t.BillingId = int(DbInteger(ARow.Value(FBillingId)));
        if (t.BillingId != 0)
            t.BillingNumber = FormatBillingNumber(int(DbInteger(ARow.Value(FBillingNumber))),
                                                  int(DbInteger(ARow.Value(FBillingYear))));
        return t;
    }

private:
    TDbRecordMap<TTask>::TRowReader FTask;
    int FParentNumber = 0;
    int FParentTitle = 0;
    int FBillingId = 0;
    int FBillingYear = 0;
    int FBillingNumber = 0;
};

// The names of the task's project, column and assignee, from those the query shares.
void NameTask(TTask& ATask, TTaskNames& ANames)
{
    const TTaskNames::TProjectNames& project = ANames.Project(ATask.ProjectId);
    const TTaskNames::TColumnNames& column = ANames.Column(ATask.ColumnId, ATask.ProjectId);
    ATask.ProjectCode = project.Code;
    ATask.ProjectName = project.Name;
    ATask.ColumnName = column.Name;
    ATask.ColumnKind = column.Kind;
    if (ATask.AssigneeId != 0)
        ATask.AssigneeName = ANames.Assignee(ATask.AssigneeId);
}

QString MoveConflictMessage(const TTask& ATask)
{
    return Format(
        QStringLiteral("Zadanie %s zmienił w międzyczasie inny użytkownik - tablica została odświeżona."),
        {ATask.NumberText()});
}

QString SaveConflictMessage(const TTask& ATask)
{
    return Format(
        QStringLiteral("Zadanie %s zmienił w międzyczasie inny użytkownik - odśwież dane i wprowadź "
                       "zmiany ponownie."),
        {ATask.NumberText()});
}

// The values a billing line was made of: fixed while the task is billed.
bool SameBillingValues(const TTask& A, const TTask& B)
{
    return A.PlannedHours == B.PlannedHours && A.ActualHours == B.ActualHours && A.Billable == B.Billable &&
           A.ClientRate == B.ClientRate && A.InternalRate == B.InternalRate &&
           A.ClientDescription == B.ClientDescription;
}

// A billed task goes only into done columns.
void CheckBilledTaskMove(const TTask& ATask, const TProjectColumn& ATarget)
{
    if (ATask.BillingId != 0 && ATarget.Kind != bckDone)
        throw EProjectError(
            Format(QStringLiteral("Zadanie %s jest rozliczone z klientem (rozliczenie %s) - zostaje wśród "
                                  "zakończonych (nie można go otworzyć ponownie ani anulować). Najpierw usuń "
                                  "rozliczenie."),
                   {ATask.NumberText(), ATask.BillingNumber}));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading tasks

TTaskArray TProjectTaskStore::QueryTasks(const QString& ACondition, const TTaskFilter& AFilter, int AId,
                                         TTaskCounts ACounts)
{
    TTaskNames names(FFrame);
    if (AFilter.ProjectId == 0 && AFilter.CompanyId != 0)
        names.ReadCompany(AFilter.CompanyId);

    // The board's order: by project code, the column's place on the board, the task's place in
    // its column, then its number. The tasks are read as the rows come, straight into records,
    // the sort runs on these four numbers of each, and the tasks are then moved into the list in
    // that order.
    struct TOrder
    {
        int ProjectRank;
        int ColumnPosition;
        int Position;
        int Number;
        int Row;
    };
    // The rows become records as they come; the names are looked up after the query has ended,
    // as a lookup may read the database itself.
    std::optional<TTaskRowReader> reader;
    std::vector<TTask> read;
    FFrame.Connection().QueryEach(TaskSelect + ACondition,
                                  {DbParam("id", AId), DbParam("id_firma", AFilter.CompanyId),
                                   DbParam("id_projekt", AFilter.ProjectId),
                                   DbParam("id_uzytkownik_wykonawca", AFilter.AssigneeId),
                                   DbParam("data_od", DbDay(AFilter.ClosedSince))},
                                  [&](const TDbRow& ARow) {
                                      if (!reader)
                                          reader.emplace(ARow);
                                      read.push_back(reader->Read(ARow));
                                  });
    std::vector<TOrder> order;
    order.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        TTask& task = read[i];
        NameTask(task, names);
        order.push_back({names.Project(task.ProjectId).Rank,
                         names.Column(task.ColumnId, task.ProjectId).Position, task.Position, task.Number,
                         int(i)});
    }
    std::sort(order.begin(), order.end(), [](const TOrder& A, const TOrder& B) {
        return std::tie(A.ProjectRank, A.ColumnPosition, A.Position, A.Number, A.Row) <
               std::tie(B.ProjectRank, B.ColumnPosition, B.Position, B.Number, B.Row);
    });

    TTaskArray tasks;
    tasks.reserve(qsizetype(read.size()));
    for (const TOrder& item : order)
        tasks.append(std::move(read[size_t(item.Row)]));
    if (ACounts != tcNone && !tasks.isEmpty())
        LoadTaskCounts(tasks, ACounts, AId, names.Project(tasks.first().ProjectId).CompanyId,
                       AFilter.ProjectId);
    return tasks;
}

void TProjectTaskStore::LoadTaskCounts(TTaskArray& ATasks, TTaskCounts ACounts, int AId, int ACompanyId,
                                       int AProjectId)
{
    QHash<int, qsizetype> indexOf;
    for (qsizetype i = 0; i < ATasks.size(); ++i)
        indexOf.insert(ATasks[i].Id, i);
    // Each count query names the task in its first column and gives its figures after it; they
    // are read by position, as the rows of a board are many.
    auto number = [](const TDbRow& ARow, int AColumn) { return int(DbInteger(ARow.Value(AColumn))); };
    auto task = [&](const TDbRow& ARow) -> TTask* {
        const auto it = indexOf.constFind(number(ARow, 0));
        return it == indexOf.constEnd() ? nullptr : &ATasks[it.value()];
    };
    // Which tasks are counted: every task of the company (or of the one project the list shows),
    // through the joins to its project, or those the query's own condition named, as a condition
    // on a task id. A subtask always belongs to its parent's project.
    const bool company = ACounts == tcCompany;
    const QString ofCompany =
        QStringLiteral(" INNER JOIN projekt p ON p.id = z.id_projekt WHERE p.id_firma = :id_firma") +
        (AProjectId != 0 ? QStringLiteral(" AND z.id_projekt = :id_projekt") : QString());
    const QString ofTask = QStringLiteral(" INNER JOIN zadanie z ON z.id = ");
    const QString named =
        ACounts == tcTask
            ? QStringLiteral(" = :id")
            : QStringLiteral(" IN (SELECT s.id FROM zadanie s WHERE s.id_zadanie_nadrzedne = :id)");
    const TDbParams params{DbParam("id_firma", ACompanyId), DbParam("id_projekt", AProjectId),
                           DbParam("id", AId), DbParam("rodzaj", TaskEventKindToDb(tekComment))};

    for (const TDbRow& row : FFrame.Connection().Query(
             QStringLiteral(R"(SELECT z.id_zadanie_nadrzedne AS id_zadanie, k.rodzaj, COUNT(*) AS liczba
                     FROM zadanie z
                     INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna)") +
                 (company ? ofCompany + QStringLiteral(" AND z.id_zadanie_nadrzedne IS NOT NULL")
                          : QStringLiteral(" WHERE z.id_zadanie_nadrzedne") + named) +
                 QStringLiteral(" GROUP BY z.id_zadanie_nadrzedne, k.rodzaj"),
             params))
        if (TTask* parent = task(row)) {
            const TBoardColumnKind kind = ColumnKindFromDb(number(row, 1));
            const int count = number(row, 2);
            if (kind != bckCancelled)
                parent->SubtaskCount += count;
            if (kind == bckDone)
                parent->SubtaskDoneCount += count;
        }
    for (const TDbRow& row : FFrame.Connection().Query(
             QStringLiteral(R"(SELECT t.id_zadanie, COUNT(*) AS liczba, SUM(t.wykonany) AS wykonane
                     FROM zadanie_punkt t)") +
                 (company ? ofTask + QStringLiteral("t.id_zadanie") + ofCompany
                          : QStringLiteral(" WHERE t.id_zadanie") + named) +
                 QStringLiteral(" GROUP BY t.id_zadanie"),
             params))
        if (TTask* item = task(row)) {
            item->ChecklistCount = number(row, 1);
            item->ChecklistDoneCount = number(row, 2);
        }
    for (const TDbRow& row : FFrame.Connection().Query(
             QStringLiteral("SELECT e.id_zadanie, COUNT(*) AS liczba FROM zadanie_zdarzenie e") +
                 (company ? ofTask + QStringLiteral("e.id_zadanie") + ofCompany
                          : QStringLiteral(" WHERE e.id_zadanie") + named) +
                 QStringLiteral(" AND e.rodzaj = :rodzaj GROUP BY e.id_zadanie"),
             params))
        if (TTask* item = task(row))
            item->CommentCount = number(row, 1);
}

TTaskArray TProjectTaskStore::GetTasks(const TTaskFilter& AFilter)
{
    QString condition = QStringLiteral("p.id_firma = :id_firma");
    if (AFilter.ProjectId != 0)
        condition += QStringLiteral(" AND z.id_projekt = :id_projekt");
    if (AFilter.AssigneeId == -1)
        condition += QStringLiteral(" AND z.id_uzytkownik_wykonawca IS NULL");
    else if (AFilter.AssigneeId != 0)
        condition += QStringLiteral(" AND z.id_uzytkownik_wykonawca = :id_uzytkownik_wykonawca");
    if (!AFilter.IncludeSubtasks)
        condition += QStringLiteral(" AND z.id_zadanie_nadrzedne IS NULL");
    if (AFilter.ClosedSince.isValid())
        condition += QStringLiteral(" AND (z.data_zakonczenia IS NULL OR z.data_zakonczenia >= :data_od)");
    if (!AFilter.IncludeClosedProjects)
        condition += QStringLiteral(" AND p.stan IN (1, 2)");
    TTaskArray tasks = QueryTasks(condition, AFilter);

    const QString needle = FoldSearchText(TrimText(AFilter.Search));
    if (needle.isEmpty())
        return tasks;
    TTaskArray found;
    for (const TTask& task : std::as_const(tasks)) {
        if (TaskSearchKey(task).contains(needle))
            found.append(task);
    }
    return found;
}

bool TProjectTaskStore::FindTask(int AId, TTask& ATask)
{
    const TTaskArray tasks = QueryTasks(QStringLiteral("z.id = :id"), TTaskFilter(), AId, tcTask);
    ATask = tasks.isEmpty() ? TTask() : tasks.first();
    return !tasks.isEmpty();
}

bool TProjectTaskStore::ReadTaskForWrite(int AId, TTask& ATask)
{
    const TTaskArray tasks = QueryTasks(QStringLiteral("z.id = :id"), TTaskFilter(), AId, tcNone);
    ATask = tasks.isEmpty() ? TTask() : tasks.first();
    return !tasks.isEmpty();
}

QHash<int, int> TProjectTaskStore::GetTaskPositions(int AColumnId)
{
    QHash<int, int> positions;
    FFrame.Connection().QueryEach(
        QStringLiteral("SELECT id, kolejnosc FROM zadanie WHERE id_projekt_kolumna = :id"),
        {DbParam("id", AColumnId)}, [&](const TDbRow& ARow) {
            positions.insert(int(DbInteger(ARow.Value(0))), int(DbInteger(ARow.Value(1))));
        });
    return positions;
}

TTaskArray TProjectTaskStore::GetSubtasks(int AParentId)
{
    return QueryTasks(QStringLiteral("z.id_zadanie_nadrzedne = :id"), TTaskFilter(), AParentId, tcSubtasksOf);
}

int TProjectTaskStore::OpenSubtaskCount(int ATaskId)
{
    return FFrame.ScalarInteger(QStringLiteral(R"(SELECT COUNT(*)
        FROM zadanie z INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna
        WHERE z.id_zadanie_nadrzedne = :id AND k.rodzaj IN (1, 2))"),
                                {DbParam("id", ATaskId)});
}

TTaskArray TProjectTaskStore::GetUnbilledTasks(int ACompanyId, int AProjectId)
{
    TTaskFilter filter;
    filter.CompanyId = ACompanyId;
    filter.ProjectId = AProjectId;
    QString condition = QStringLiteral("p.id_firma = :id_firma");
    if (AProjectId != 0)
        condition += QStringLiteral(" AND z.id_projekt = :id_projekt");
    condition += Format(QStringLiteral(" AND k.rodzaj = %d AND z.do_rozliczenia = 1 AND rp.id IS NULL"),
                        {ColumnKindToDb(bckDone)});
    return QueryTasks(condition, filter);
}

int TProjectTaskStore::OverdueTaskCount(int ACompanyId, int AUserId, const QDate& AToday)
{
    const QDate today = AToday.isValid() ? AToday : FFrame.Now().date();
    int count = 0;
    for (const TDbRow& row : FFrame.Connection().Query(
             QStringLiteral(R"(SELECT z.termin
        FROM zadanie z INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna
            INNER JOIN projekt p ON p.id = z.id_projekt
        WHERE p.id_firma = :id_firma AND z.id_uzytkownik_wykonawca = :id_uzytkownik_wykonawca
            AND k.rodzaj IN (1, 2) AND z.termin IS NOT NULL)"),
             {DbParam("id_firma", ACompanyId), DbParam("id_uzytkownik_wykonawca", AUserId)}))
        if (row.Date(QStringLiteral("termin")) < today)
            ++count;
    return count;
}

int TProjectTaskStore::UserTaskCount(int AUserId)
{
    return FFrame.ScalarInteger(
        QStringLiteral(
            R"(SELECT COUNT(*) FROM zadanie WHERE id_uzytkownik_wykonawca = :id OR id_uzytkownik_zglaszajacy = :id)"),
        {DbParam("id", AUserId)});
}

// ---------------------------------------------------------------------------------------------
// Moving, saving and deleting tasks

TProjectTaskStore::TColumnPlace TProjectTaskStore::PlaceInColumn(int AColumnId, int ATaskId, bool APlaced,
                                                                 int ABeforeTaskId)
{
    // The figures of the column's other tasks and, in the same pass, the place of the task the
    // placed one goes before (NULL when that task is not in the column), read through the
    // column's index.
    const int before = APlaced && ABeforeTaskId != ATaskId ? ABeforeTaskId : 0;
    const TDbRow others =
        FFrame.Connection()
            .Query(
                QStringLiteral(R"(SELECT COUNT(*), COUNT(DISTINCT kolejnosc), MIN(kolejnosc), MAX(kolejnosc),
                    SUM(kolejnosc), MAX(CASE WHEN id = :przed THEN kolejnosc END)
                FROM zadanie WHERE id_projekt_kolumna = :id_projekt_kolumna AND id <> :id)"),
                {DbParam("id_projekt_kolumna", AColumnId), DbParam("id", ATaskId), DbParam("przed", before)})
            .First();
    TColumnPlace place;
    place.ColumnId = AColumnId;
    place.TaskId = ATaskId;
    place.Placed = APlaced;
    place.BeforeTaskId = before;
    const qint64 count = others.Value(0).toLongLong();
    // The usual column: the others hold distinct positions within 1..count + 1, one of them free
    // where the task was (or none, count + 1). Positions that differ order the tasks alone.
    place.Numbered =
        others.Value(1).toLongLong() == count &&
        (count == 0 || (others.Value(2).toLongLong() >= 1 && others.Value(3).toLongLong() <= count + 1));
    place.Gap = (count + 1) * (count + 2) / 2 - others.Value(4).toLongLong();
    place.Place = count + 1; // at the end; nothing placed: nothing moves up
    const QVariant& position = others.Value(5);
    if (APlaced && before != 0 && !position.isNull())
        place.Place = position.toLongLong() - (position.toLongLong() > place.Gap ? 1 : 0);
    return place;
}

void TProjectTaskStore::NumberColumn(const TColumnPlace& APlace)
{
    const int placed = APlace.Placed ? APlace.TaskId : 0;
    if (APlace.Numbered) {
        // Between the free place and the new one the others move one place: down when the free
        // place lies before the new one, up otherwise. The rest keep theirs. The placed task has
        // its place already, written with its version.
        if (APlace.Gap == APlace.Place)
            return;
        const bool down = APlace.Gap < APlace.Place;
        FFrame.Connection().Execute(
            QStringLiteral(R"(UPDATE zadanie SET kolejnosc = kolejnosc + :krok
            WHERE id_projekt_kolumna = :id_projekt_kolumna AND kolejnosc BETWEEN :od AND :do AND id <> :id)"),
            {DbParam("krok", down ? -1 : 1), DbParam("od", down ? APlace.Gap + 1 : APlace.Place),
             DbParam("do", down ? APlace.Place : APlace.Gap - 1),
             DbParam("id_projekt_kolumna", APlace.ColumnId), DbParam("id", APlace.TaskId)});
        return;
    }

    // Equal positions or gaps, as deletes and concurrent inserts of older versions left them: the
    // whole column is numbered by its order in one statement, the placed task just before the
    // task it goes before (or after every other).
    QVariant beforePosition = std::numeric_limits<int>::max();
    QVariant beforeNumber = 0;
    if (placed != 0 && APlace.BeforeTaskId != 0) {
        const TDbRows row = FFrame.Connection().Query(
            QStringLiteral("SELECT kolejnosc, numer FROM zadanie WHERE id = :id AND id_projekt_kolumna = "
                           ":id_projekt_kolumna"),
            {DbParam("id", APlace.BeforeTaskId), DbParam("id_projekt_kolumna", APlace.ColumnId)});
        if (!row.IsEmpty()) {
            beforePosition = row.First().Value(0).toInt();
            beforeNumber = row.First().Value(1).toInt();
        }
    }
    FFrame.Connection().Execute(QStringLiteral(R"(UPDATE zadanie SET kolejnosc = n.nowa
        FROM (SELECT id, ROW_NUMBER() OVER (ORDER BY
                    CASE WHEN id = :id THEN :przed_kolejnosc ELSE kolejnosc END,
                    CASE WHEN id = :id THEN :przed_numer ELSE numer END,
                    CASE WHEN id = :id THEN 0 ELSE 1 END) AS nowa
                FROM zadanie WHERE id_projekt_kolumna = :id_projekt_kolumna) n
        WHERE zadanie.id = n.id AND zadanie.kolejnosc <> n.nowa)"),
                                {DbParam("id", placed), DbParam("przed_kolejnosc", beforePosition),
                                 DbParam("przed_numer", beforeNumber),
                                 DbParam("id_projekt_kolumna", APlace.ColumnId)});
}

void TProjectTaskStore::PlaceTask(const TTask& ATask, const TProjectColumn& ATarget, int ABeforeTaskId,
                                  const QString& AUser, const QDateTime& ATime)
{
    const bool across = ATarget.Id != ATask.ColumnId;
    // Both columns are measured before anything changes, each without the task.
    const TColumnPlace target = PlaceInColumn(ATarget.Id, ATask.Id, true, ABeforeTaskId);
    const std::optional<TColumnPlace> source =
        across ? std::optional(PlaceInColumn(ATask.ColumnId, ATask.Id, false, 0)) : std::nullopt;

    // The task itself under its version, with its new place: one row, the check of the move.
    if (across) {
        QDateTime completedAt; // an open column: none
        if (IsClosedColumnKind(ATarget.Kind))
            completedAt = IsClosedColumnKind(ATask.ColumnKind) ? ATask.CompletedAt : ATime;
        if (FFrame.Connection().Execute(
                QStringLiteral(R"(UPDATE zadanie
        SET id_projekt_kolumna = :id_projekt_kolumna, kolejnosc = :kolejnosc, data_zakonczenia = :data_zakonczenia,
            zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1
        WHERE id = :id AND wersja = :wersja)"),
                {DbParam("id_projekt_kolumna", ATarget.Id), DbParam("kolejnosc", target.Place),
                 DbParam("data_zakonczenia", completedAt), DbParam("zmienil", DbTextOrNull(AUser)),
                 DbParam("data_modyfikacji", ATime), DbParam("id", ATask.Id),
                 DbParam("wersja", ATask.Version)}) == 0)
            throw EProjectConflictError(MoveConflictMessage(ATask));
        AddEvent(ATask.Id, tekMoved, AUser, QString(), ATask.ColumnName, ATarget.Name);
    } else if (FFrame.Connection().Execute(QStringLiteral(R"(UPDATE zadanie
        SET kolejnosc = :kolejnosc, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1
        WHERE id = :id AND wersja = :wersja)"),
                                           {DbParam("kolejnosc", target.Place),
                                            DbParam("zmienil", DbTextOrNull(AUser)),
                                            DbParam("data_modyfikacji", ATime), DbParam("id", ATask.Id),
                                            DbParam("wersja", ATask.Version)}) == 0) {
        // A reorder within the column: the version guards it, the history does not record it.
        throw EProjectConflictError(Format(
            QStringLiteral("Zadanie %s zmienił w międzyczasie inny użytkownik."), {ATask.NumberText()}));
    }
    // Then one statement for each column: the target makes room, the column left closes its gap,
    // so both keep their positions 1..n.
    NumberColumn(target);
    if (source)
        NumberColumn(*source);
}

void TProjectTaskStore::MoveOpenSubtasks(int AParentId, const TProjectColumn& ATarget, const QString& AUser,
                                         const QDateTime& ATime)
{
    const TTaskArray subtasks =
        QueryTasks(QStringLiteral("z.id_zadanie_nadrzedne = :id"), TTaskFilter(), AParentId, tcNone);
    for (const TTask& subtask : subtasks)
        if (!subtask.IsClosed())
            PlaceTask(subtask, ATarget, 0, AUser, ATime);
}

void TProjectTaskStore::MoveTask(int ATaskId, int ATargetColumnId, int ABeforeTaskId, int AExpectedVersion,
                                 const QString& AUser, bool ACloseSubtasks)
{
    const QDateTime now = FFrame.Now();
    // The task and the board are read and judged inside the move's transaction, so a move
    // another user made a moment ago is seen, not overwritten.
    FFrame.RunInTransaction([&] {
        TTask task;
        if (!ReadTaskForWrite(ATaskId, task))
            throw EProjectError(TaskNotFound);
        if (AExpectedVersion >= 0 && AExpectedVersion != task.Version)
            throw EProjectConflictError(MoveConflictMessage(task));
        TProjectColumn target;
        if (!FBoard.FindColumn(ATargetColumnId, target) || target.ProjectId != task.ProjectId)
            throw EProjectError(ForeignColumn);
        CheckBilledTaskMove(task, target);
        FFrame.RequireEditable(FFrame.ProjectCompanyId(task.ProjectId));

        PlaceTask(task, target, ABeforeTaskId, AUser, now);
        if (IsClosedColumnKind(target.Kind) && ACloseSubtasks)
            MoveOpenSubtasks(task.Id, target, AUser, now);
        // A move changes a cost only when the task counts again (out of cancelled) or is done
        // (at least a quarter of an hour).
        if (target.Id != task.ColumnId && (task.ColumnKind == bckCancelled || target.Kind == bckDone))
            FFrame.RequireTaskCostsFit(task.Id);
    });
}

void TProjectTaskStore::SaveTask(TTask& ATask, const QString& AUser, bool ACloseSubtasks)
{
    // The caller's values are judged, so hours below zero are refused rather than normalised
    // away; the normalised copy is what gets written.
    const TTaskValidationResult validation = ValidateTask(ATask);
    if (!validation.IsValid())
        throw EProjectError(validation.Message);
    TTask t = NormalizeTask(ATask);
    const bool inserted = t.Id == 0;
    const QDateTime now = FFrame.Now();
    // Everything the task is checked against (its project, column, parent, people, stored
    // version and billing) is read inside the write's transaction: what another user changed a
    // moment ago counts.
    FFrame.RunInTransaction([&] {
        // Only the project's company is needed here: not the whole project read for every task saved.
        const int companyId = FFrame.ScalarInteger(
            QStringLiteral("SELECT id_firma FROM projekt WHERE id = :id"), {DbParam("id", t.ProjectId)});
        if (companyId == 0)
            throw EProjectError(QStringLiteral("Nie znaleziono projektu zadania - mógł zostać usunięty."));
        FFrame.RequireEditable(companyId);
        TProjectColumn column;
        if (!FBoard.FindColumn(t.ColumnId, column) || column.ProjectId != t.ProjectId)
            throw EProjectError(ForeignColumn);
        if (t.ParentId != 0) {
            TTask parent;
            if (!ReadTaskForWrite(t.ParentId, parent))
                throw EProjectError(
                    QStringLiteral("Nie znaleziono zadania nadrzędnego - mogło zostać usunięte."));
            if (parent.ProjectId != t.ProjectId)
                throw EProjectError(
                    QStringLiteral("Podzadanie musi należeć do projektu zadania nadrzędnego."));
            if (parent.ParentId != 0)
                throw EProjectError(
                    QStringLiteral("Podzadanie nie może mieć własnych podzadań (jeden poziom podzadań)."));
            if (t.Id != 0 &&
                FFrame.ScalarInteger(
                    QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_zadanie_nadrzedne = :id"),
                    {DbParam("id", t.Id)}) > 0)
                throw EProjectError(
                    QStringLiteral("Zadanie ma podzadania - nie może samo zostać podzadaniem."));
        }
        for (const int userId : {t.AssigneeId, t.ReporterId})
            if (userId != 0 &&
                FFrame.ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM uzytkownik WHERE id = :id"),
                                     {DbParam("id", userId)}) == 0)
                throw EProjectError(
                    QStringLiteral("Nie znaleziono użytkownika wybranego w zadaniu - mógł zostać usunięty."));

        TTask stored;
        if (t.Id != 0) {
            if (!ReadTaskForWrite(t.Id, stored))
                throw EProjectError(TaskNotFound);
            if (stored.ProjectId != t.ProjectId)
                throw EProjectError(QStringLiteral("Zadania nie można przenieść do innego projektu."));
            if (stored.Version != t.Version)
                throw EProjectConflictError(SaveConflictMessage(stored));
            if (stored.BillingId != 0) {
                if (t.ColumnId != stored.ColumnId)
                    CheckBilledTaskMove(stored, column);
                if (!SameBillingValues(t, stored))
                    throw EProjectError(Format(
                        QStringLiteral("Zadanie %s jest rozliczone z klientem (rozliczenie %s) - "
                                       "roboczogodzin, stawek i opisu dla klienta nie można już zmienić. "
                                       "Najpierw usuń rozliczenie."),
                        {stored.NumberText(), stored.BillingNumber}));
            }
        }

        t.ModifiedBy = AUser;
        t.ModifiedAt = now;
        if (t.Id == 0) {
            // The counter is raised before it is read: concurrent inserts never share a number.
            FFrame.Connection().Execute(
                QStringLiteral(
                    "UPDATE projekt SET nastepny_numer_zadania = nastepny_numer_zadania + 1 WHERE id = :id"),
                {DbParam("id", t.ProjectId)});
            t.Number = FFrame.ScalarInteger(
                QStringLiteral("SELECT nastepny_numer_zadania - 1 FROM projekt WHERE id = :id"),
                {DbParam("id", t.ProjectId)});
            t.Position =
                FFrame.ScalarInteger(
                    QStringLiteral(
                        "SELECT MAX(kolejnosc) FROM zadanie WHERE id_projekt_kolumna = :id_projekt_kolumna"),
                    {DbParam("id_projekt_kolumna", column.Id)}) +
                1;
            t.CompletedAt = IsClosedColumnKind(column.Kind) ? now : QDateTime();
            t.CreatedBy = AUser;
            t.CreatedAt = now;
            t.Id = FFrame.Insert(QStringLiteral("zadanie"), TaskMap().Write(t));
            AddEvent(t.Id, tekCreated, AUser, Format(QStringLiteral("w kolumnie „%s”"), {column.Name}));
            if (t.AssigneeId != 0)
                AddEvent(t.Id, tekAssigned, AUser, QString(), QString(),
                         FFrame.UserDisplayName(t.AssigneeId));
            if (t.OnHold)
                AddEvent(t.Id, tekOnHold, AUser, t.HoldReason);
            if (!t.PlannedHours.IsZero() || !t.ActualHours.IsZero() || column.Kind == bckDone)
                FFrame.RequireTaskCostsFit(t.Id);
            return;
        }

        int version = stored.Version;
        if (t.ColumnId != stored.ColumnId) {
            PlaceTask(stored, column, 0, AUser, now);
            ++version;
            if (IsClosedColumnKind(column.Kind) && ACloseSubtasks)
                MoveOpenSubtasks(stored.Id, column, AUser, now);
        }
        if (FFrame.Update(QStringLiteral("zadanie"),
                          TaskMap().Write(t).Param("id", t.Id).Param("wersja", version),
                          QStringLiteral("id = :id AND wersja = :wersja")) == 0)
            throw EProjectConflictError(SaveConflictMessage(stored));
        if (t.AssigneeId != stored.AssigneeId)
            AddEvent(t.Id, tekAssigned, AUser, QString(), FFrame.UserDisplayName(stored.AssigneeId),
                     FFrame.UserDisplayName(t.AssigneeId));
        if (t.DueDate != stored.DueDate)
            AddEvent(t.Id, tekDueDate, AUser, QString(), IsoDateText(stored.DueDate), IsoDateText(t.DueDate));
        if (t.OnHold && !stored.OnHold)
            AddEvent(t.Id, tekOnHold, AUser, t.HoldReason);
        else if (!t.OnHold && stored.OnHold)
            AddEvent(t.Id, tekResumed, AUser, QString());
        if (t.PlannedHours != stored.PlannedHours || t.ActualHours != stored.ActualHours ||
            t.InternalRate != stored.InternalRate || t.ColumnId != stored.ColumnId)
            FFrame.RequireTaskCostsFit(t.Id);
    });

    // As stored, with its joined names and counts; a task just inserted has nothing to count yet.
    if (inserted)
        ReadTaskForWrite(t.Id, ATask);
    else
        FindTask(t.Id, ATask);
}

void TProjectTaskStore::DeleteTask(int AId)
{
    // The billing of the task and its subtasks is checked inside the delete's transaction: a
    // billing saved by another user a moment ago keeps them.
    FFrame.RunInTransaction([&] {
        TTask task;
        if (!ReadTaskForWrite(AId, task))
            return; // nothing to delete
        FFrame.RequireEditable(FFrame.ProjectCompanyId(task.ProjectId));
        TTaskArray doomed =
            QueryTasks(QStringLiteral("z.id_zadanie_nadrzedne = :id"), TTaskFilter(), AId, tcNone);
        doomed.append(task); // subtasks go before their parent
        for (const TTask& item : std::as_const(doomed))
            if (item.BillingId != 0)
                throw EProjectError(
                    Format(QStringLiteral("Zadanie %s jest rozliczone z klientem (rozliczenie %s) - "
                                          "nie można go usunąć. Najpierw usuń rozliczenie."),
                           {item.NumberText(), item.BillingNumber}));
        for (const TTask& item : std::as_const(doomed))
            for (const QString& table :
                 {QStringLiteral("zadanie_punkt"), QStringLiteral("zadanie_zdarzenie")})
                FFrame.Connection().Execute(QStringLiteral("DELETE FROM ") + table +
                                                QStringLiteral(" WHERE id_zadanie = :id_zadanie"),
                                            {DbParam("id_zadanie", item.Id)});
        for (const TTask& item : std::as_const(doomed))
            FFrame.Connection().Execute(QStringLiteral("DELETE FROM zadanie WHERE id = :id"),
                                        {DbParam("id", item.Id)});
    });
}

// ---------------------------------------------------------------------------------------------
// Checklist, comments and history

void TProjectTaskStore::AddEvent(int ATaskId, TTaskEventKind AKind, const QString& AUser,
                                 const QString& AText, const QString& AOldValue, const QString& ANewValue)
{
    TTaskEvent event;
    event.TaskId = ATaskId;
    event.UserName = CutText(AUser, 100);
    event.Time = FFrame.Now();
    event.Kind = AKind;
    event.Text = CutText(AText, TTaskEvent::MaxTextLength);
    event.OldValue = CutText(AOldValue, 100);
    event.NewValue = CutText(ANewValue, 100);
    FFrame.InsertRow(QStringLiteral("zadanie_zdarzenie"), EventMap().Write(event));
}

TTaskEventArray TProjectTaskStore::GetEvents(int ATaskId)
{
    return EventMap().ReadAll(FFrame.Connection().Query(
        QStringLiteral("SELECT ") + EventMap().SelectList() +
            QStringLiteral(
                " FROM zadanie_zdarzenie WHERE id_zadanie = :id_zadanie ORDER BY czas DESC, id DESC"),
        {DbParam("id_zadanie", ATaskId)}));
}

void TProjectTaskStore::AddComment(int ATaskId, const QString& AText, const QString& AUser)
{
    const QString text = TrimText(AText);
    if (text.isEmpty())
        throw EProjectError(QStringLiteral("Wpisz treść komentarza."));
    if (text.size() > TTaskEvent::MaxTextLength)
        throw EProjectError(
            Format(QStringLiteral("Komentarz może mieć najwyżej %d znaków."), {TTaskEvent::MaxTextLength}));
    // The task is looked up in the comment's transaction: one deleted a moment ago is reported
    // as such, not as a refusal of the database.
    FFrame.RunInTransaction([&] {
        TTask task;
        if (!ReadTaskForWrite(ATaskId, task))
            throw EProjectError(TaskNotFound);
        FFrame.RequireEditable(FFrame.ProjectCompanyId(task.ProjectId));
        AddEvent(ATaskId, tekComment, AUser, text);
    });
}

TTaskChecklistArray TProjectTaskStore::GetChecklist(int ATaskId)
{
    return ChecklistMap().ReadAll(FFrame.Connection().Query(
        QStringLiteral("SELECT ") + ChecklistMap().SelectList() +
            QStringLiteral(" FROM zadanie_punkt WHERE id_zadanie = :id_zadanie ORDER BY kolejnosc, id"),
        {DbParam("id_zadanie", ATaskId)}));
}

void TProjectTaskStore::SaveChecklistItem(TTaskChecklistItem& AItem)
{
    TTaskChecklistItem item = AItem;
    item.Text = OneLineText(item.Text);
    if (item.Text.isEmpty())
        throw EProjectError(QStringLiteral("Podaj treść punktu listy kontrolnej."));
    if (item.Text.size() > TTaskChecklistItem::MaxTextLength)
        throw EProjectError(Format(QStringLiteral("Punkt listy kontrolnej może mieć najwyżej %d znaków."),
                                   {TTaskChecklistItem::MaxTextLength}));
    FFrame.RunInTransaction([&] {
        TTask task;
        if (!ReadTaskForWrite(item.TaskId, task))
            throw EProjectError(TaskNotFound);
        FFrame.RequireEditable(FFrame.ProjectCompanyId(task.ProjectId));

        if (item.Id != 0) {
            if (FFrame.Update(QStringLiteral("zadanie_punkt"),
                              ChecklistMap().Write(item).Param("id", item.Id),
                              QStringLiteral("id = :id AND id_zadanie = :id_zadanie")) == 0)
                throw EProjectError(
                    QStringLiteral("Nie znaleziono punktu listy kontrolnej - mógł zostać usunięty."));
            // The position stays as stored.
            item.Position =
                FFrame.ScalarInteger(QStringLiteral("SELECT kolejnosc FROM zadanie_punkt WHERE id = :id"),
                                     {DbParam("id", item.Id)});
        } else {
            item.Position =
                FFrame.ScalarInteger(
                    QStringLiteral("SELECT MAX(kolejnosc) FROM zadanie_punkt WHERE id_zadanie = :id_zadanie"),
                    {DbParam("id_zadanie", item.TaskId)}) +
                1;
            item.Id = FFrame.Insert(QStringLiteral("zadanie_punkt"), ChecklistMap().Write(item));
        }
    });
    AItem = item;
}

void TProjectTaskStore::DeleteChecklistItem(int AId)
{
    FFrame.RunInTransaction([&] {
        const int taskId = FFrame.ScalarInteger(
            QStringLiteral("SELECT id_zadanie FROM zadanie_punkt WHERE id = :id"), {DbParam("id", AId)});
        if (taskId == 0)
            return;
        TTask task;
        if (ReadTaskForWrite(taskId, task))
            FFrame.RequireEditable(FFrame.ProjectCompanyId(task.ProjectId));
        FFrame.Connection().Execute(QStringLiteral("DELETE FROM zadanie_punkt WHERE id = :id"),
                                    {DbParam("id", AId)});
    });
}

QList<TDbMappedTable> TaskMappedTables()
{
    return {{QStringLiteral("zadanie"), TaskMap().Columns(), {}},
            {QStringLiteral("zadanie_punkt"), ChecklistMap().Columns(), {}},
            {QStringLiteral("zadanie_zdarzenie"), EventMap().Columns(), {}}};
}
