/*
 * Turns a project's columns and tasks into lanes of cards, answers what a drop on a lane means,
 * and holds the set of tasks that filters narrow in memory. A board builds its lanes once, in its
 * constructor, and its queries then read only those lanes and the copied columns and tasks. The
 * task set is the changing half: tasks and positions are put into it after a write, Sort restores
 * the order, and Filtered yields a task list of the kind a board is built from. Put and
 * SetPositions do not sort, so Sort has to follow them before the order can be relied on.
 */
#include "uTaskBoard.h"

#include "uProjectRules.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QHash>
#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

namespace {

QString CardSeparator()
{
    return QStringLiteral(" · ");
}

} // namespace

// A limit of 0 or less means no limit, and a lane exactly at its limit is not over it: with a
// limit of 3, three tasks pass and the fourth tips it.
bool TBoardLane::IsOverLimit() const
{
    return TaskLimit > 0 && Tasks.size() > TaskLimit;
}

QString TBoardLane::DisplayCaption() const
{
    if (TaskLimit <= 0)
        return Format(QStringLiteral("%s (%d)"), {Caption, int(Tasks.size())});
    return Format(QStringLiteral("%s (%d/%d)"), {Caption, int(Tasks.size()), TaskLimit});
}

int TBoardLane::IndexOfTask(int ATaskId) const
{
    return TaskArrayIndexOf(Tasks, ATaskId);
}

TTaskBoard::TTaskBoard(int AProjectId, const TProjectColumnArray& AColumns, const TTaskArray& ATasks,
                       const QDate& AToday)
    : FProjectId(AProjectId), FColumns(AColumns), FTasks(ATasks), FToday(AToday)
{
    BuildLanes();
}

// The shown lanes and the changed ids are read only while the lanes are built; no pointer to them
// is kept, so the caller may drop them afterwards.
TTaskBoard::TTaskBoard(int AProjectId, const TProjectColumnArray& AColumns, const TTaskArray& ATasks,
                       const QDate& AToday, const TBoardLaneArray& AShownLanes, const QSet<int>& AChanged)
    : FProjectId(AProjectId), FColumns(AColumns), FTasks(ATasks), FToday(AToday)
{
    BuildLanes(&AShownLanes, &AChanged);
}

void TTaskBoard::BuildLanes(const TBoardLaneArray* AShownLanes, const QSet<int>* AChanged)
{
    FLanes.clear();
    if (ProjectMode()) {
        for (const TProjectColumn& column : ColumnsOfProject(FColumns, FProjectId)) {
            TBoardLane lane;
            lane.Caption = column.Name;
            lane.Kind = column.Kind;
            lane.ColumnId = column.Id;
            lane.TaskLimit = column.TaskLimit;
            FLanes.append(lane);
        }
    } else {
        for (TBoardColumnKind kind : {bckToDo, bckInProgress, bckDone, bckCancelled}) {
            TBoardLane lane;
            lane.Caption = ColumnKindCaption(kind);
            lane.Kind = kind;
            FLanes.append(lane);
        }
    }
    // Each task finds its lane through a table, and the all-projects board compares project codes
    // by their rank among the distinct codes: the locale's comparison runs once per code, not once
    // per comparison of two cards.
    QHash<int, qsizetype> laneOf;
    // The key is the column id in project mode and the column kind otherwise; the lookup for each
    // task below must choose the same way, or tasks would land in the wrong lanes.
    for (qsizetype i = 0; i < FLanes.size(); ++i)
        laneOf.insert(ProjectMode() ? FLanes.at(i).ColumnId : int(FLanes.at(i).Kind), i);
    // -1 marks a task whose column or kind has no lane. It is left out of every lane but stays in
    // FTasks, so FindTask still finds it while LaneOfTask gives -1.
    QList<qsizetype> laneOfTask(FTasks.size(), -1);
    QList<qsizetype> laneSizes(FLanes.size(), 0);
    for (qsizetype i = 0; i < FTasks.size(); ++i) {
        const TTask& task = FTasks.at(i);
        const auto it = laneOf.constFind(ProjectMode() ? task.ColumnId : int(task.ColumnKind));
        if (it != laneOf.constEnd()) {
            laneOfTask[i] = it.value();
            ++laneSizes[it.value()];
        }
    }
    // A lane shown before with the same tasks in the same order, at the same places and none of
    // them changed, takes the list it had: copying thousands of tasks is what building costs.
    QList<bool> keep(FLanes.size(), false);
    if (AShownLanes && AChanged && AShownLanes->size() == FLanes.size()) {
        QList<qsizetype> next(FLanes.size(), 0);
        for (qsizetype i = 0; i < FLanes.size(); ++i) {
            const TBoardLane& shown = AShownLanes->at(i);
            // The equal size is also what keeps the reading of the shown list below within its
            // bounds: it is advanced once per task of the lane, so never past laneSizes. Caption
            // and limit are not compared, since the new lane has its own and takes over only the
            // task list.
            keep[i] = shown.ColumnId == FLanes.at(i).ColumnId && shown.Kind == FLanes.at(i).Kind &&
                      shown.Tasks.size() == laneSizes.at(i);
        }
        for (qsizetype i = 0; i < FTasks.size(); ++i) {
            const qsizetype lane = laneOfTask.at(i);
            // Skipping a lane already ruled out matters: keep is assigned anew for each task, so a
            // later match would otherwise turn a false back into true.
            if (lane < 0 || !keep.at(lane))
                continue;
            const TTask& task = FTasks.at(i);
            // next counts per lane how many tasks have been matched, so the n-th task of a lane in
            // FTasks is compared with the n-th card shown. A lane whose cards had to be sorted
            // away from the order of FTasks therefore fails here and is built again.
            const TTask& shown = AShownLanes->at(lane).Tasks.at(next[lane]++);
            keep[lane] =
                shown.Id == task.Id && shown.Position == task.Position && !AChanged->contains(task.Id);
        }
        for (qsizetype i = 0; i < FLanes.size(); ++i)
            if (keep.at(i))
                FLanes[i].Tasks = AShownLanes->at(i).Tasks;
    }
    for (qsizetype i = 0; i < FLanes.size(); ++i)
        if (!keep.at(i))
            FLanes[i].Tasks.reserve(laneSizes.at(i));
    // Tasks are appended in the order of FTasks, which is the order the check and the stable sort
    // below start from.
    for (qsizetype i = 0; i < FTasks.size(); ++i)
        if (laneOfTask.at(i) >= 0 && !keep.at(laneOfTask.at(i)))
            FLanes[laneOfTask.at(i)].Tasks.append(FTasks.at(i));
    const bool byProject = !ProjectMode();
    QHash<QString, int> codeRank;
    if (byProject) {
        QStringList codes;
        for (const TTask& task : FTasks)
            if (!codeRank.contains(task.ProjectCode)) {
                // The 0 only marks the code as seen; the real rank is written once the codes are
                // sorted.
                codeRank.insert(task.ProjectCode, 0);
                codes << task.ProjectCode;
            }
        std::stable_sort(codes.begin(), codes.end(),
                         [](const QString& A, const QString& B) { return CompareTextLocale(A, B) < 0; });
        // Codes the locale holds equal share one rank, so the order falls to the positions.
        int rank = 0;
        // The rank rises only where neighbours differ: sorted codes A, B, C with B and C held
        // equal get 0, 1, 1.
        for (qsizetype i = 0; i < codes.size(); ++i) {
            if (i > 0 && CompareTextLocale(codes.at(i - 1), codes.at(i)) != 0)
                ++rank;
            codeRank[codes.at(i)] = rank;
        }
    }
    // The project decides first on the all-projects board, then the position, then the number.
    // Tasks equal in all of these keep their incoming order, because the sort below is stable.
    auto before = [&](const TTask& A, const TTask& B) {
        if (byProject) {
            const int a = codeRank.value(A.ProjectCode);
            const int b = codeRank.value(B.ProjectCode);
            if (a != b)
                return a < b;
        }
        if (A.Position != B.Position)
            return A.Position < B.Position;
        return A.Number < B.Number;
    };
    // The store hands the tasks over in this order already: a lane is then only checked, not
    // sorted, which spares moving thousands of whole tasks around.
    for (qsizetype i = 0; i < FLanes.size(); ++i) {
        TBoardLane& lane = FLanes[i];
        // A kept lane is skipped, as even an untouched sort through begin() would detach its list
        // from the shared one and copy the tasks.
        if (!keep.at(i) && !std::is_sorted(lane.Tasks.cbegin(), lane.Tasks.cend(), before))
            std::stable_sort(lane.Tasks.begin(), lane.Tasks.end(), before);
    }
    // Has one entry per lane, which is what lets LaneKept check only the lane index. Without shown
    // lanes every entry is false.
    FKept = keep;
}

int TTaskBoard::LaneOfTask(int ATaskId) const
{
    for (int i = 0; i < FLanes.size(); ++i)
        if (FLanes.at(i).IndexOfTask(ATaskId) >= 0)
            return i;
    return -1;
}

bool TTaskBoard::FindTask(int ATaskId, TTask& ATask) const
{
    const int i = TaskArrayIndexOf(FTasks, ATaskId);
    ATask = i >= 0 ? FTasks.at(i) : TTask();
    return i >= 0;
}

bool TTaskBoard::TargetColumn(const TTask& ATask, int ALaneIndex, TProjectColumn& AColumn) const
{
    // Cleared first, so that each return of false leaves the caller an empty record and not a
    // column from an earlier call.
    AColumn = TProjectColumn();
    if (!IsLaneIndex(ALaneIndex))
        return false;
    const TBoardLane& lane = FLanes.at(ALaneIndex);
    // Only columns of the task's own project are searched, so a lane column of another project is
    // not found and the answer is false.
    const TProjectColumnArray columns = ColumnsOfProject(FColumns, ATask.ProjectId);
    int index = -1;
    if (lane.ColumnId != 0)
        index = ColumnArrayIndexOf(columns, lane.ColumnId);
    else if (ATask.ColumnKind == lane.Kind)
        index = ColumnArrayIndexOf(columns, ATask.ColumnId);
    else
        index = FirstColumnOfKind(columns, lane.Kind);
    if (index < 0)
        return false;
    AColumn = columns.at(index);
    return true;
}

int TTaskBoard::BeforeTaskId(int ALaneIndex, int AIndex, int AMovingTaskId) const
{
    if (!IsLaneIndex(ALaneIndex))
        return 0;
    const TBoardLane& lane = FLanes.at(ALaneIndex);
    // The store places the task within one column: only a card of that column can be the one it
    // goes before. In project mode every card of the lane is in the lane's column.
    int columnId = lane.ColumnId;
    // Column id 0 means the lane mixes projects, so the column comes from the moving task itself.
    // A task not on the board, or without a target column, gives 0.
    if (columnId == 0) {
        TTask moving;
        TProjectColumn target;
        if (!FindTask(AMovingTaskId, moving) || !TargetColumn(moving, ALaneIndex, target))
            return 0;
        columnId = target.Id;
    }
    // A negative index starts at the first card and one past the end finds nothing, giving 0. With
    // cards of columns 5, 9, 5 and target column 5, a drop at index 1 passes over the card of
    // column 9 and names the third card.
    for (int i = qMax(AIndex, 0); i < lane.Tasks.size(); ++i) {
        const TTask& task = lane.Tasks.at(i);
        if (task.Id != AMovingTaskId && task.ColumnId == columnId)
            return task.Id;
    }
    return 0;
}

QString TTaskBoard::MoveWarning(const TTask& ATask, int ALaneIndex) const
{
    if (!IsLaneIndex(ALaneIndex))
        return QString();
    const TBoardLane& lane = FLanes.at(ALaneIndex);
    QString warning;
    // Counts the lane as it will be after the move: a card from elsewhere adds one, a card already
    // there does not. With a limit of 3 and three cards, a newcomer makes 4 and warns, while
    // reordering within the lane stays silent.
    const int count = int(lane.Tasks.size()) + (lane.IndexOfTask(ATask.Id) < 0 ? 1 : 0);
    if (lane.TaskLimit > 0 && lane.TaskLimit < count)
        warning =
            Format(QStringLiteral("Limit zadań kolumny „%s” (%d) jest przekroczony - zadań w kolumnie: %d."),
                   {lane.Caption, lane.TaskLimit, count});
    TTask parent;
    // The parent is looked up among the board's own tasks, so a subtask whose parent was not
    // passed in gets no warning about it.
    if (ATask.IsSubtask() && !IsClosedColumnKind(lane.Kind) && FindTask(ATask.ParentId, parent) &&
        parent.IsClosed()) {
        if (!warning.isEmpty())
            warning += QLatin1Char(' ');
        warning += Format(QStringLiteral("Zadanie nadrzędne %s jest zamknięte."), {parent.NumberText()});
    }
    return warning;
}

bool TTaskBoard::NeedsSubtaskQuestion(const TTask& ATask, int ALaneIndex) const
{
    // The question is for the step from open to closed only: a task already closed can move
    // between closed lanes without it.
    return IsLaneIndex(ALaneIndex) && IsClosedColumnKind(FLanes.at(ALaneIndex).Kind) && !ATask.IsClosed() &&
           ATask.SubtaskDoneCount < ATask.SubtaskCount;
}

QString TTaskBoard::CardTitle(const TTask& ATask)
{
    return ATask.NumberAndTitle();
}

QString TTaskBoard::CardInfo(const TTask& ATask, bool AShowProject)
{
    QStringList parts;
    if (AShowProject && !ATask.ProjectName.isEmpty())
        parts.append(ATask.ProjectName);
    // This part is always added, so the line has text even for a task with no project name shown
    // and no parent.
    parts.append(ATask.AssigneeName.isEmpty() ? QStringLiteral("(nieprzypisane)") : ATask.AssigneeName);
    if (ATask.IsSubtask())
        parts.append(
            Format(QStringLiteral("↳ %s-%d %s"), {ATask.ProjectCode, ATask.ParentNumber, ATask.ParentTitle}));
    return parts.join(CardSeparator());
}

QString TTaskBoard::DueText(const QDate& ADueDate, const QDate& AToday)
{
    if (!ADueDate.isValid() || !AToday.isValid())
        return QString();
    // Days count from today to the due date, so a past date is negative: due on the 8th with today
    // the 10th gives -2, shown as "po terminie 2 dni". The plural in the last line is right for
    // all that reach it, as they are 2 or more.
    const qint64 days = AToday.daysTo(ADueDate);
    if (days < 0)
        return Format(QStringLiteral("po terminie %d %s"),
                      {-days, days == -1 ? QStringLiteral("dzień") : QStringLiteral("dni")});
    if (days == 0)
        return QStringLiteral("dziś");
    if (days == 1)
        return QStringLiteral("jutro");
    return Format(QStringLiteral("za %d dni"), {days});
}

QString TTaskBoard::CardDetails(const TTask& ATask, const QDate& AToday)
{
    QStringList parts;
    if (ATask.DueDate.isValid()) {
        QString due = QStringLiteral("Termin ") + DateText(ATask.DueDate);
        // A closed task shows its date alone, since being overdue or due soon no longer applies to
        // it.
        if (!ATask.IsClosed())
            due += QStringLiteral(" (") + DueText(ATask.DueDate, AToday) + QLatin1Char(')');
        parts.append(due);
    }
    // With both values at zero the hours are left off the card altogether.
    const bool actual = !ATask.ActualHours.IsZero();
    const bool planned = !ATask.PlannedHours.IsZero();
    if (actual && planned)
        parts.append(Format(QStringLiteral("Czas %s / plan %s"),
                            {FormatHours(ATask.ActualHours), FormatHours(ATask.PlannedHours)}));
    else if (actual)
        parts.append(QStringLiteral("Czas ") + FormatHours(ATask.ActualHours));
    else if (planned)
        parts.append(QStringLiteral("Plan ") + FormatHours(ATask.PlannedHours));
    if (ATask.SubtaskCount > 0)
        parts.append(
            Format(QStringLiteral("Podzadania %d/%d"), {ATask.SubtaskDoneCount, ATask.SubtaskCount}));
    if (ATask.ChecklistCount > 0)
        parts.append(Format(QStringLiteral("Lista %d/%d"), {ATask.ChecklistDoneCount, ATask.ChecklistCount}));
    if (ATask.CommentCount > 0)
        parts.append(Format(QStringLiteral("Komentarze: %d"), {ATask.CommentCount}));
    if (ATask.OnHold)
        parts.append(QStringLiteral("Wstrzymane: ") + ATask.HoldReason);
    if (ATask.Priority == tprHigh || ATask.Priority == tprUrgent)
        parts.append(QStringLiteral("Priorytet: ") + LowerLocale(TaskPriorityCaption(ATask.Priority)));
    if (ATask.BillingId != 0)
        parts.append(QStringLiteral("Rozliczone ") + ATask.BillingNumber);
    return parts.join(CardSeparator());
}

// ---- The tasks read ----

TBoardTaskSet::TBoardTaskSet(const TTaskFilter& AFilter, const TTaskArray& ATasks)
    : FRead(true), FFilter(ReadFilter(AFilter)), FTasks(ATasks)
{
}

// Fields not reset here pass through unchanged; they are the ones Answers has to compare.
TTaskFilter TBoardTaskSet::ReadFilter(const TTaskFilter& AFilter)
{
    TTaskFilter filter = AFilter;
    filter.AssigneeId = 0;
    filter.IncludeSubtasks = true;
    filter.Search.clear();
    return filter;
}

// Assignee, subtasks and search are not compared, because the read never narrows by them. A read
// without a closed day answers any; one from 1 March answers a filter from 10 March, but not one
// from 1 February or one with no day at all.
bool TBoardTaskSet::Answers(const TTaskFilter& AFilter) const
{
    return FRead && AFilter.CompanyId == FFilter.CompanyId && AFilter.ProjectId == FFilter.ProjectId &&
           AFilter.IncludeClosedProjects == FFilter.IncludeClosedProjects &&
           (!FFilter.ClosedSince.isValid() ||
            (AFilter.ClosedSince.isValid() && AFilter.ClosedSince >= FFilter.ClosedSince));
}

TTaskArray TBoardTaskSet::Filtered(const TTaskFilter& AFilter) const
{
    // The search text is trimmed and folded once here and then looked for inside keys made by
    // TaskSearchKey, so a text of blanks counts as no search.
    const QString needle = FoldSearchText(TrimText(AFilter.Search));
    const bool narrowed = AFilter.AssigneeId != 0 || !AFilter.IncludeSubtasks || !needle.isEmpty() ||
                          AFilter.ClosedSince != FFilter.ClosedSince;
    // The whole set is shared, not copied.
    if (!narrowed)
        return FTasks;
    // Unequal sizes mean the keys were not made yet. Once made, they stay in step through Put and
    // Remove, so any new way of changing FTasks must update them too.
    if (!needle.isEmpty() && FSearchKeys.size() != FTasks.size()) {
        FSearchKeys.clear();
        FSearchKeys.reserve(FTasks.size());
        for (const TTask& task : FTasks)
            FSearchKeys.insert(task.Id, TaskSearchKey(task));
    }
    // The places of the tasks shown first: when every task passes, the set itself is shared.
    QList<qsizetype> shown;
    shown.reserve(FTasks.size());
    for (qsizetype i = 0; i < FTasks.size(); ++i) {
        const TTask& task = FTasks.at(i);
        if (TaskPassesFilter(task, AFilter) &&
            (needle.isEmpty() || FSearchKeys.value(task.Id).contains(needle)))
            shown.append(i);
    }
    if (shown.size() == FTasks.size())
        return FTasks;
    TTaskArray tasks;
    tasks.reserve(shown.size());
    for (const qsizetype i : std::as_const(shown))
        tasks.append(FTasks.at(i));
    return tasks;
}

// Replaces in place or appends at the end, whatever the position says; the order is right again
// only after Sort.
void TBoardTaskSet::Put(const TTask& ATask)
{
    const int index = TaskArrayIndexOf(FTasks, ATask.Id);
    // Every condition of the read but the company and the project's state, which a write on the
    // board does not change.
    if (!TaskPassesFilter(ATask, FFilter)) {
        // Goes through Remove so that the search key leaves together with the task.
        if (index >= 0)
            Remove(ATask.Id);
        return;
    }
    if (index >= 0)
        FTasks[index] = ATask;
    else
        FTasks.append(ATask);
    // An empty table means no search has needed the keys so far; the first one will make them for
    // the whole set.
    if (!FSearchKeys.isEmpty())
        FSearchKeys.insert(ATask.Id, TaskSearchKey(ATask));
}

void TBoardTaskSet::Remove(int ATaskId)
{
    const int index = TaskArrayIndexOf(FTasks, ATaskId);
    if (index >= 0)
        FTasks.removeAt(index);
    FSearchKeys.remove(ATaskId);
}

void TBoardTaskSet::SetPositions(const QHash<int, int>& APositions)
{
    // Leaving early also avoids the loop over a non-const list, which would detach it from copies
    // handed out by Filtered even with nothing to write.
    if (APositions.isEmpty())
        return;
    for (TTask& task : FTasks) {
        const auto it = APositions.constFind(task.Id);
        if (it != APositions.constEnd())
            task.Position = it.value();
    }
}

void TBoardTaskSet::Sort(const TProjectColumnArray& AColumns)
{
    // The store orders the projects by code, then id; the sort runs on five numbers of each task
    // and only the tasks out of place are then moved, once. The tasks come grouped by project and
    // column: each id is looked up once per run of them.
    QHash<int, QString> codes;
    int lastProject = 0;
    // The test for an empty table makes sure the first task is recorded even if its project id
    // equals the starting 0.
    for (const TTask& task : std::as_const(FTasks))
        if (task.ProjectId != lastProject || codes.isEmpty()) {
            lastProject = task.ProjectId;
            if (!codes.contains(lastProject))
                codes.insert(lastProject, task.ProjectCode);
        }
    std::vector<std::pair<QString, int>> projects;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        projects.emplace_back(it.value(), it.key());
    // Pairs compare by code, then id, so two projects with one code still get separate ranks:
    // (ABC, 7), (ABC, 9), (WWW, 2) become 0, 1, 2. This is the plain string comparison, not the
    // locale's one used in BuildLanes, so the two orders can differ.
    std::sort(projects.begin(), projects.end());
    QHash<int, int> projectRank;
    for (size_t i = 0; i < projects.size(); ++i)
        projectRank.insert(projects[i].second, int(i));
    QHash<int, int> columnPosition;
    for (const TProjectColumn& column : AColumns)
        columnPosition.insert(column.Id, column.Position);
    struct TOrder
    {
        int ProjectRank;
        int ColumnPosition;
        int Position;
        int Number;
        // The task's place before sorting: it breaks ties and later tells where to fetch the task
        // from.
        qsizetype Index;
    };
    std::vector<TOrder> order;
    order.reserve(size_t(FTasks.size()));
    int projectId = 0;
    int columnId = 0;
    int rank = 0;
    int columnPlace = 0;
    for (qsizetype i = 0; i < FTasks.size(); ++i) {
        const TTask& task = FTasks.at(i);
        // The test for the first task is needed because an id of 0 would match the starting value
        // and leave the rank unset from the table.
        if (i == 0 || task.ProjectId != projectId) {
            projectId = task.ProjectId;
            rank = projectRank.value(projectId);
        }
        if (i == 0 || task.ColumnId != columnId) {
            columnId = task.ColumnId;
            // A column missing from AColumns counts as position 0.
            columnPlace = columnPosition.value(columnId);
        }
        order.push_back({rank, columnPlace, task.Position, task.Number, i});
    }
    const auto key = [](const TOrder& A) {
        return std::tie(A.ProjectRank, A.ColumnPosition, A.Position, A.Number, A.Index);
    };
    const auto less = [&](const TOrder& A, const TOrder& B) { return key(A) < key(B); };
    // After a write only a few tasks are out of place (the one moved, its subtasks): the tasks in
    // order are kept as they stand, only the others are sorted and merged back in. The keys are
    // unique (the place in the list decides last), so the order is the one a full sort gives.
    std::vector<TOrder> kept;
    std::vector<TOrder> misplaced;
    kept.reserve(order.size());
    // Keeps a rising run from the front: keys 1, 2, 9, 3, 4 keep 1, 2, 9 and put 3, 4 aside. The
    // run need not be the longest one; a high key early on only means more to sort, and the result
    // is the same.
    for (const TOrder& item : order) {
        if (kept.empty() || less(kept.back(), item))
            kept.push_back(item);
        else
            misplaced.push_back(item);
    }
    if (misplaced.empty())
        return;
    std::sort(misplaced.begin(), misplaced.end(), less);
    // Can be emptied and refilled because kept and misplaced hold their own copies of the entries.
    order.clear();
    std::merge(kept.begin(), kept.end(), misplaced.begin(), misplaced.end(), std::back_inserter(order), less);
    // Only the span between the first and the last task that changed place is moved.
    qsizetype first = 0;
    // For the example above the merged places are 0, 1, 3, 4, 2, so the span runs from 2 to 4.
    // Tasks outside it stay put, hence the span only trades places within itself.
    while (first < qsizetype(order.size()) && order[size_t(first)].Index == first)
        ++first;
    qsizetype last = qsizetype(order.size()) - 1;
    while (last > first && order[size_t(last)].Index == last)
        --last;
    std::vector<TTask> span;
    span.reserve(size_t(last - first + 1));
    // All tasks of the span are moved out before any is put back; writing straight into FTasks
    // would overwrite tasks still waiting to be moved.
    for (qsizetype i = first; i <= last; ++i)
        span.push_back(std::move(FTasks[order[size_t(i)].Index]));
    for (qsizetype i = first; i <= last; ++i)
        FTasks[i] = std::move(span[size_t(i - first)]);
}
