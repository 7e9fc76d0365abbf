#include "projects/uTaskBoard.h"
#include "uTestCurrency.h"
#include "uTestSupport.h"

namespace {

const QDate Today(2026, 3, 10);

TProjectColumn Column(int AProjectId, int AId, int APosition, TBoardColumnKind AKind, const QString& AName,
                      int ALimit = 0)
{
    TProjectColumn column = MakeProjectColumn(AName, AKind, ALimit);
    column.ProjectId = AProjectId;
    column.Id = AId;
    column.Position = APosition;
    return column;
}

// Project 1 "WWW" has the default board (the in-progress column limited to one task); project 2
// "ABC" has only a to-do and a done column.
TProjectColumnArray Columns()
{
    return {Column(1, 11, 1, bckToDo, QStringLiteral("Do zrobienia")),
            Column(1, 12, 2, bckInProgress, QStringLiteral("W toku"), 1),
            Column(1, 13, 3, bckInProgress, QStringLiteral("Do sprawdzenia")),
            Column(1, 14, 4, bckDone, QStringLiteral("Zrobione")),
            Column(1, 15, 5, bckCancelled, QStringLiteral("Anulowane")),
            Column(2, 21, 1, bckToDo, QStringLiteral("Nowe")),
            Column(2, 22, 2, bckDone, QStringLiteral("Gotowe"))};
}

TTask Task(int AId, int AProjectId, int AColumnId, TBoardColumnKind AKind, int APosition, int ANumber)
{
    TTask task;
    InitTask(task, AProjectId, AColumnId);
    task.Id = AId;
    task.ColumnKind = AKind;
    task.Position = APosition;
    task.Number = ANumber;
    task.ProjectCode = AProjectId == 1 ? QStringLiteral("WWW") : QStringLiteral("abc");
    task.ProjectName = AProjectId == 1 ? QStringLiteral("Strona") : QStringLiteral("Aplikacja");
    task.Title = QStringLiteral("Zadanie %1").arg(ANumber);
    return task;
}

TTaskArray Tasks()
{
    TTask t1 = Task(1, 1, 12, bckInProgress, 1, 1);
    t1.Title = QStringLiteral("Projekt strony");
    TTask t3 = Task(3, 1, 14, bckDone, 1, 3);
    t3.Title = QStringLiteral("Wdrożenie");
    TTask t4 = Task(4, 1, 11, bckToDo, 1, 4); // a subtask of the done task 3
    t4.ParentId = 3;
    t4.ParentNumber = 3;
    t4.ParentTitle = QStringLiteral("Wdrożenie");
    return {Task(2, 1, 12, bckInProgress, 2, 2),
            t4,
            t1,
            t3,
            Task(5, 2, 21, bckToDo, 1, 1),
            Task(6, 1, 13, bckInProgress, 1, 5),
            Task(7, 1, 99, bckToDo, 2, 6), // its column was deleted
            Task(8, 2, 22, bckDone, 1, 2)};
}

QList<int> IdsOf(const TBoardLane& ALane)
{
    QList<int> ids;
    for (const TTask& task : ALane.Tasks)
        ids.append(task.Id);
    return ids;
}

TTask Find(const TTaskBoard& ABoard, int AId)
{
    TTask task;
    if (!ABoard.FindTask(AId, task))
        qFatal("no task %d on the board", AId);
    return task;
}

} // namespace

class TestTaskBoard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Which filters the tasks read can answer without the store.
    void taskSetAnswers_data()
    {
        QTest::addColumn<QDate>("readSince");
        QTest::addColumn<int>("project");
        QTest::addColumn<QDate>("since");
        QTest::addColumn<bool>("closedProjects");
        QTest::addColumn<int>("company");
        QTest::addColumn<bool>("answers");
        const QDate day(2026, 2, 1);
        QTest::newRow("the same") << day << 1 << day << false << 7 << true;
        QTest::newRow("fewer closed tasks") << day << 1 << day.addDays(5) << false << 7 << true;
        QTest::newRow("every closed task read") << QDate() << 1 << day << false << 7 << true;
        QTest::newRow("older closed tasks") << day << 1 << day.addDays(-1) << false << 7 << false;
        QTest::newRow("every closed task asked") << day << 1 << QDate() << false << 7 << false;
        QTest::newRow("another project") << day << 2 << day << false << 7 << false;
        QTest::newRow("every project") << day << 0 << day << false << 7 << false;
        QTest::newRow("closed projects") << day << 1 << day << true << 7 << false;
        QTest::newRow("another company") << day << 1 << day << false << 8 << false;
    }
    void taskSetAnswers()
    {
        QFETCH(QDate, readSince);
        QFETCH(int, project);
        QFETCH(QDate, since);
        QFETCH(bool, closedProjects);
        QFETCH(int, company);
        QFETCH(bool, answers);
        TTaskFilter read;
        InitTaskFilter(read, 7);
        read.ProjectId = 1;
        read.ClosedSince = readSince;
        read.AssigneeId = 3;               // a read asks for every assignee,
        read.Search = QStringLiteral("x"); // no search
        read.IncludeSubtasks = false;      // and subtasks, whatever the filter shows
        const TBoardTaskSet set(read, Tasks());
        QCOMPARE(set.Filter().AssigneeId, 0);
        QVERIFY(set.Filter().Search.isEmpty());
        QVERIFY(set.Filter().IncludeSubtasks);
        TTaskFilter asked;
        InitTaskFilter(asked, company);
        asked.ProjectId = project;
        asked.ClosedSince = since;
        asked.IncludeClosedProjects = closedProjects;
        asked.AssigneeId = -1;
        asked.Search = QStringLiteral("strony");
        QCOMPARE(set.Answers(asked), answers);
        QVERIFY(!TBoardTaskSet().Answers(asked));
    }

    // What a write brings back goes in: a task changed, one that joins, one that leaves the read's
    // conditions, one deleted, positions renumbered; the set is then in the store's order again.
    void taskSetTakesWritesBack()
    {
        TTaskFilter read;
        InitTaskFilter(read, 7);
        read.ClosedSince = QDate(2026, 2, 1);
        TBoardTaskSet set(read, Tasks());
        TTask moved = Task(2, 1, 11, bckToDo, 1, 2); // from "W toku" to the top of "Do zrobienia"
        moved.Title = QStringLiteral("Przeniesione");
        set.Put(moved);
        set.Put(Task(9, 1, 11, bckToDo, 3, 9)); // new
        TTask old = Find(TTaskBoard(1, Columns(), Tasks(), Today), 3);
        old.CompletedAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0)); // closed before the read's day
        set.Put(old);
        set.Remove(5);
        set.SetPositions({{4, 2}, {1, 1}});
        set.Sort(Columns());
        QList<int> ids;
        for (const TTask& task : set.Tasks())
            ids << task.Id;
        // WWW by column (11, 12, 13, 99 unknown first, 14), then abc.
        QCOMPARE(ids, (QList<int>{7, 2, 4, 9, 1, 6, 8}));
        TTaskFilter search = read;
        search.Search = QStringLiteral("przeniesione");
        QCOMPARE(set.Filtered(search).size(), 1);
        QCOMPARE(set.Filtered(search).first().Id, 2);
        search.Search = QStringLiteral("zadanie 9");
        QCOMPARE(set.Filtered(search).first().Id, 9);
    }

    // Whichever tasks a write left out of place, the set comes back in the store's order with
    // each task whole: one ahead of its place, one behind, two swapped, all reversed.
    void taskSetSortsWhateverIsOutOfPlace_data()
    {
        QTest::addColumn<QList<int>>("given");
        QTest::newRow("in order") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("a task ahead of its place") << QList<int>{9, 1, 2, 3, 4, 5, 6, 7, 8, 10};
        QTest::newRow("a task behind its place") << QList<int>{2, 3, 4, 5, 6, 7, 8, 1, 9, 10};
        QTest::newRow("moved within the middle") << QList<int>{1, 2, 6, 3, 4, 5, 7, 8, 9, 10};
        QTest::newRow("two swapped") << QList<int>{1, 8, 3, 4, 5, 6, 7, 2, 9, 10};
        QTest::newRow("the last two swapped") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
        QTest::newRow("reversed") << QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    }
    void taskSetSortsWhateverIsOutOfPlace()
    {
        QFETCH(QList<int>, given);
        // The store's order: WWW by column and position (number last), then abc.
        const TTaskArray ordered{Task(1, 1, 11, bckToDo, 1, 7),       Task(2, 1, 11, bckToDo, 2, 3),
                                 Task(3, 1, 11, bckToDo, 2, 4),       Task(4, 1, 12, bckInProgress, 1, 1),
                                 Task(5, 1, 13, bckInProgress, 1, 2), Task(6, 1, 13, bckInProgress, 2, 5),
                                 Task(7, 1, 14, bckDone, 1, 6),       Task(8, 2, 21, bckToDo, 1, 1),
                                 Task(9, 2, 21, bckToDo, 2, 3),       Task(10, 2, 22, bckDone, 1, 2)};
        TTaskArray tasks;
        for (const int id : given)
            tasks.append(ordered.at(id - 1));
        TTaskFilter read;
        InitTaskFilter(read, 7);
        TBoardTaskSet set(read, tasks);
        set.Sort(Columns());
        QList<int> ids;
        for (const TTask& task : set.Tasks()) {
            ids << task.Id;
            QCOMPARE(task.Title, ordered.at(task.Id - 1).Title);
            QCOMPARE(task.Position, ordered.at(task.Id - 1).Position);
        }
        QCOMPARE(ids, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }

    void projectModeLanes()
    {
        const TTaskBoard board(1, Columns(), Tasks(), Today);
        QVERIFY(board.ProjectMode());
        const TBoardLaneArray& lanes = board.Lanes();
        QCOMPARE(lanes.size(), 5);
        QCOMPARE(lanes.at(1).Caption, QStringLiteral("W toku"));
        QCOMPARE(lanes.at(1).ColumnId, 12);
        QCOMPARE(lanes.at(1).TaskLimit, 1);
        QCOMPARE(IdsOf(lanes.at(0)), QList<int>{4});
        QCOMPARE(IdsOf(lanes.at(1)), (QList<int>{1, 2}));
        QCOMPARE(IdsOf(lanes.at(2)), QList<int>{6});
        QCOMPARE(IdsOf(lanes.at(3)), QList<int>{3});
        QVERIFY(lanes.at(4).Tasks.isEmpty());
        QVERIFY(lanes.at(1).IsOverLimit());
        QCOMPARE(lanes.at(1).DisplayCaption(), QStringLiteral("W toku (2/1)"));
        QCOMPARE(lanes.at(0).DisplayCaption(), QStringLiteral("Do zrobienia (1)"));

        // A task of a deleted column or of another project stands in no lane but is found.
        QCOMPARE(board.LaneOfTask(7), -1);
        QCOMPARE(board.LaneOfTask(5), -1);
        QCOMPARE(board.LaneOfTask(2), 1);
        TTask task;
        QVERIFY(board.FindTask(7, task));
        QCOMPARE(task.ColumnId, 99);
        QVERIFY(!board.FindTask(42, task));
        QCOMPARE(task.Id, 0);
    }

    // A board built again after a write keeps the lists of the lanes that show the same tasks at
    // the same places, none of them changed; every other lane is built from the new records. The
    // lanes are those of a board built anew either way.
    void lanesShownBeforeAreKept_data()
    {
        QTest::addColumn<int>("projectId");
        QTest::addColumn<int>("changedTask");   // 0: none
        QTest::addColumn<int>("movedToColumn"); // 0: the task stays in its column
        QTest::addColumn<int>("shiftedTask");   // a task whose position changed, 0: none
        QTest::addColumn<QList<bool>>("kept");
        QTest::newRow("nothing changed") << 1 << 0 << 0 << 0 << QList<bool>{true, true, true, true, true};
        QTest::newRow("a task changed") << 1 << 2 << 0 << 0 << QList<bool>{true, false, true, true, true};
        QTest::newRow("a task moved") << 1 << 6 << 14 << 0 << QList<bool>{true, true, false, false, true};
        QTest::newRow("a position changed") << 1 << 0 << 0 << 4 << QList<bool>{false, true, true, true, true};
        QTest::newRow("all projects, a task moved")
            << 0 << 6 << 14 << 0 << QList<bool>{true, false, false, true};
    }
    void lanesShownBeforeAreKept()
    {
        QFETCH(int, projectId);
        QFETCH(int, changedTask);
        QFETCH(int, movedToColumn);
        QFETCH(int, shiftedTask);
        QFETCH(QList<bool>, kept);
        const TTaskBoard before(projectId, Columns(), Tasks(), Today);
        // In the board's order, as the window keeps them.
        TTaskArray tasks;
        for (const TBoardLane& lane : before.Lanes())
            tasks += lane.Tasks;
        for (const TTask& task : Tasks())
            if (before.LaneOfTask(task.Id) < 0)
                tasks.append(task);
        QSet<int> changed;
        for (TTask& task : tasks) {
            if (task.Id == changedTask) {
                task.Title = QStringLiteral("Po zmianie");
                if (movedToColumn != 0) {
                    task.ColumnId = movedToColumn;
                    task.ColumnKind = bckDone;
                    task.Position = 2;
                }
                changed.insert(task.Id);
            }
            if (task.Id == shiftedTask)
                task.Position += 1;
        }
        const TTaskBoard after(projectId, Columns(), tasks, Today, before.Lanes(), changed);
        const TTaskBoard anew(projectId, Columns(), tasks, Today);
        QCOMPARE(after.Lanes().size(), kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const TBoardLane& lane = after.Lanes().at(i);
            QCOMPARE(lane.Tasks.isSharedWith(before.Lanes().at(i).Tasks), kept.at(i));
            QCOMPARE(after.LaneKept(int(i)), kept.at(i));
            QVERIFY(!anew.LaneKept(int(i)));
            QCOMPARE(IdsOf(lane), IdsOf(anew.Lanes().at(i)));
            for (qsizetype t = 0; t < lane.Tasks.size(); ++t) {
                QCOMPARE(lane.Tasks.at(t).Title, anew.Lanes().at(i).Tasks.at(t).Title);
                QCOMPARE(lane.Tasks.at(t).Position, anew.Lanes().at(i).Tasks.at(t).Position);
            }
        }
    }

    void allProjectsModeLanes()
    {
        const TTaskBoard board(0, Columns(), Tasks(), Today);
        QVERIFY(!board.ProjectMode());
        const TBoardLaneArray& lanes = board.Lanes();
        QCOMPARE(lanes.size(), 4);
        const QStringList captions = {QStringLiteral("Do zrobienia"), QStringLiteral("W toku"),
                                      QStringLiteral("Zakończone"), QStringLiteral("Anulowane")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(lanes.at(i).Caption, captions.at(i));
            QCOMPARE(lanes.at(i).ColumnId, 0);
            QCOMPARE(lanes.at(i).TaskLimit, 0);
        }
        // By project code ignoring case, then position, then number.
        QCOMPARE(IdsOf(lanes.at(0)), (QList<int>{5, 4, 7}));
        QCOMPARE(IdsOf(lanes.at(1)), (QList<int>{1, 6, 2}));
        QCOMPARE(IdsOf(lanes.at(2)), (QList<int>{8, 3}));
        QCOMPARE(lanes.at(1).DisplayCaption(), QStringLiteral("W toku (3)"));
    }

    void allProjectsModeOrdersCodesInPolish()
    {
        // Codes equal but for the case count as one project code: their cards go by position.
        TTaskArray tasks;
        const QStringList codes = {QStringLiteral("MAX"), QStringLiteral("ŁAD"), QStringLiteral("ABC"),
                                   QStringLiteral("LAB"), QStringLiteral("abc")};
        for (int i = 0; i < codes.size(); ++i) {
            TTask task =
                Task(i + 1, 10 + i, 100 + i, bckToDo, codes.at(i) == QStringLiteral("ABC") ? 2 : 1, 1);
            task.ProjectCode = codes.at(i);
            tasks << task;
        }
        const TTaskBoard board(0, Columns(), tasks, Today);
        QCOMPARE(IdsOf(board.Lanes().at(0)), (QList<int>{5, 3, 4, 2, 1}));
    }

    void targetColumns()
    {
        const TTaskBoard project(1, Columns(), Tasks(), Today);
        TProjectColumn column;
        QVERIFY(project.TargetColumn(Find(project, 1), 2, column));
        QCOMPARE(column.Id, 13);
        QVERIFY(!project.TargetColumn(Find(project, 1), 5, column));
        QCOMPARE(column.Id, 0);
        QVERIFY(!project.TargetColumn(Find(project, 1), -1, column));

        const TTaskBoard all(0, Columns(), Tasks(), Today);
        // A drop on the lane of its own kind keeps the column, although it is not the first.
        QVERIFY(all.TargetColumn(Find(all, 6), 1, column));
        QCOMPARE(column.Id, 13);
        QVERIFY(all.TargetColumn(Find(all, 4), 1, column));
        QCOMPARE(column.Id, 12);
        QVERIFY(all.TargetColumn(Find(all, 5), 2, column));
        QCOMPARE(column.Id, 22);
        QCOMPARE(column.Name, QStringLiteral("Gotowe"));
        // The other project has no in-progress column.
        QVERIFY(!all.TargetColumn(Find(all, 5), 1, column));
    }

    void beforeTaskInProjectMode()
    {
        const TTaskBoard board(1, Columns(), Tasks(), Today);
        QCOMPARE(board.BeforeTaskId(1, 0, 1), 2); // at its own place: the next task
        QCOMPARE(board.BeforeTaskId(1, 1, 2), 0); // the last one stays last
        QCOMPARE(board.BeforeTaskId(1, 0, 6), 1);
        QCOMPARE(board.BeforeTaskId(1, -3, 6), 1);
        QCOMPARE(board.BeforeTaskId(1, 1, 6), 2);
        QCOMPARE(board.BeforeTaskId(1, 2, 6), 0);
        QCOMPARE(board.BeforeTaskId(1, 9, 6), 0);
        QCOMPARE(board.BeforeTaskId(7, 0, 6), 0);
    }

    void beforeTaskNamesOnlyTasksOfTheTargetColumn()
    {
        const TTaskBoard board(0, Columns(), Tasks(), Today);
        // The in-progress lane shows 1 (W toku), 6 (Do sprawdzenia), 2 (W toku). Task 4 dropped
        // above task 6 goes to "W toku": before task 2, not before a task of another column.
        QCOMPARE(board.BeforeTaskId(1, 1, 4), 2);
        QCOMPARE(board.BeforeTaskId(1, 0, 4), 1);
        QCOMPARE(board.BeforeTaskId(1, 3, 4), 0);
        // Task 6 keeps its own column, which holds no other card: the end of that column.
        QCOMPARE(board.BeforeTaskId(1, 0, 6), 0);
        // The to-do lane begins with a task of project ABC; task 1 goes before task 4 of its own
        // project's to-do column.
        QCOMPARE(board.BeforeTaskId(0, 0, 1), 4);
        // A task the board does not know, or with no column of the lane's kind, goes nowhere.
        QCOMPARE(board.BeforeTaskId(1, 0, 42), 0);
        QCOMPARE(board.BeforeTaskId(1, 0, 5), 0);
    }

    void moveWarnings()
    {
        const TTaskBoard board(1, Columns(), Tasks(), Today);
        const QString limitOf2 =
            QStringLiteral("Limit zadań kolumny „W toku” (1) jest przekroczony - zadań w kolumnie: 2.");
        QCOMPARE(board.MoveWarning(Find(board, 1), 1), limitOf2); // already in the lane
        QCOMPARE(board.MoveWarning(Find(board, 6), 1),
                 QStringLiteral("Limit zadań kolumny „W toku” (1) jest przekroczony - zadań w kolumnie: 3."));
        QCOMPARE(board.MoveWarning(Find(board, 6), 0), QString());
        QCOMPARE(board.MoveWarning(Find(board, 4), 1),
                 QStringLiteral("Limit zadań kolumny „W toku” (1) jest przekroczony - zadań w kolumnie: 3. "
                                "Zadanie nadrzędne WWW-3 jest zamknięte."));
        QCOMPARE(board.MoveWarning(Find(board, 4), 2),
                 QStringLiteral("Zadanie nadrzędne WWW-3 jest zamknięte."));
        QCOMPARE(board.MoveWarning(Find(board, 4), 3), QString()); // into a closed lane
        QCOMPARE(board.MoveWarning(Find(board, 4), 9), QString());

        // A limit of 3 with 3 tasks warns only for a task coming from elsewhere.
        TProjectColumnArray columns = Columns();
        columns[1].TaskLimit = 3;
        TTaskArray tasks = Tasks();
        tasks.append(Task(9, 1, 12, bckInProgress, 3, 9));
        const TTaskBoard full(1, columns, tasks, Today);
        QCOMPARE(full.MoveWarning(Find(full, 9), 1), QString());
        QCOMPARE(full.MoveWarning(Find(full, 6), 1),
                 QStringLiteral("Limit zadań kolumny „W toku” (3) jest przekroczony - zadań w kolumnie: 4."));

        // All-projects lanes have no limit; the closed parent still counts.
        const TTaskBoard all(0, Columns(), Tasks(), Today);
        QCOMPARE(all.MoveWarning(Find(all, 6), 1), QString());
        QCOMPARE(all.MoveWarning(Find(all, 4), 1), QStringLiteral("Zadanie nadrzędne WWW-3 jest zamknięte."));
    }

    void subtaskQuestion()
    {
        const TTaskBoard board(1, Columns(), Tasks(), Today);
        TTask task = Find(board, 1);
        task.SubtaskCount = 2;
        task.SubtaskDoneCount = 1;
        QVERIFY(board.NeedsSubtaskQuestion(task, 3));
        QVERIFY(board.NeedsSubtaskQuestion(task, 4));
        QVERIFY(!board.NeedsSubtaskQuestion(task, 2));
        QVERIFY(!board.NeedsSubtaskQuestion(task, 5));
        task.SubtaskDoneCount = 2;
        QVERIFY(!board.NeedsSubtaskQuestion(task, 3));
        task.SubtaskDoneCount = 0;
        task.ColumnKind = bckDone;
        QVERIFY(!board.NeedsSubtaskQuestion(task, 4));
    }

    void cardTexts()
    {
        const TTaskBoard board(1, Columns(), Tasks(), Today);
        QCOMPARE(TTaskBoard::CardTitle(Find(board, 1)), QStringLiteral("WWW-1 Projekt strony"));
        QCOMPARE(TTaskBoard::CardInfo(Find(board, 4), true),
                 QStringLiteral("Strona · (nieprzypisane) · ↳ WWW-3 Wdrożenie"));
        TTask task = Find(board, 1);
        task.AssigneeName = QStringLiteral("Jan Kowalski (jan)");
        QCOMPARE(TTaskBoard::CardInfo(task, false), QStringLiteral("Jan Kowalski (jan)"));
        task.ProjectName.clear();
        QCOMPARE(TTaskBoard::CardInfo(task, true), QStringLiteral("Jan Kowalski (jan)"));
    }

    void dueTexts_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("two days late") << -2 << QStringLiteral("po terminie 2 dni");
        QTest::newRow("one day late") << -1 << QStringLiteral("po terminie 1 dzień");
        QTest::newRow("today") << 0 << QStringLiteral("dziś");
        QTest::newRow("tomorrow") << 1 << QStringLiteral("jutro");
        QTest::newRow("in two days") << 2 << QStringLiteral("za 2 dni");
    }
    void dueTexts()
    {
        QFETCH(int, days);
        QFETCH(QString, text);
        QCOMPARE(TTaskBoard::DueText(Today.addDays(days), Today), text);
    }

    void cardDetails()
    {
        TTask task = Task(1, 1, 12, bckInProgress, 1, 1);
        QCOMPARE(TTaskBoard::CardDetails(task, Today), QString());
        task.DueDate = QDate(2026, 3, 12);
        task.ActualHours = C("1,25");
        task.PlannedHours = C("2");
        task.SubtaskCount = 2;
        task.SubtaskDoneCount = 1;
        task.ChecklistCount = 4;
        task.ChecklistDoneCount = 3;
        task.CommentCount = 5;
        task.OnHold = true;
        task.HoldReason = QStringLiteral("czeka na klienta");
        task.Priority = tprUrgent;
        task.BillingId = 7;
        task.BillingNumber = QStringLiteral("3/2026");
        QCOMPARE(TTaskBoard::CardDetails(task, Today),
                 QStringLiteral(
                     "Termin 12.03.2026 (za 2 dni) · Czas 1,25\u00A0h / plan 2,00\u00A0h · Podzadania 1/2 · "
                     "Lista 3/4 · Komentarze: 5 · Wstrzymane: czeka na klienta · Priorytet: pilny · "
                     "Rozliczone 3/2026"));

        TTask closed = Task(3, 1, 14, bckDone, 1, 3);
        closed.DueDate = QDate(2026, 3, 9);
        closed.PlannedHours = C("2");
        closed.Priority = tprHigh;
        QCOMPARE(TTaskBoard::CardDetails(closed, Today),
                 QStringLiteral("Termin 09.03.2026 · Plan 2,00\u00A0h · Priorytet: wysoki"));
        closed.PlannedHours = C("0");
        closed.ActualHours = C("0,5");
        closed.Priority = tprNormal;
        closed.DueDate = QDate();
        QCOMPARE(TTaskBoard::CardDetails(closed, Today), QStringLiteral("Czas 0,50\u00A0h"));
    }
};

ORVELA_TEST_MAIN(TestTaskBoard)
#include "tst_uTaskBoard.moc"
