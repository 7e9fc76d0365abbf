/*
 * Runs the task, checklist, comment, history, cost and revenue calls of the project store against
 * a fresh database for each test, and compares what comes back with literal expectations. The
 * fixture writes projects, tasks and billings; the calls under test then go through Tasks() or
 * Billings() of the same store. Most expectations are ordered lists, so a changed sort order fails
 * as surely as a missing row. The filter cases are also answered from a TBoardTaskSet in memory,
 * which has to agree with the database read. Host costs and revenues come from fakes that are
 * handed to the store before it is asked.
 */
#include "uTestSupport.h"

#include "uProjectStoreFixture.h"

#include "projects/uTaskBoard.h"

namespace {

// Keeps the order of the tasks, so comparing the result checks the sorting as well as the
// selection.
QStringList Titles(const TTaskArray& ATasks)
{
    QStringList titles;
    for (const TTask& task : ATasks)
        titles << task.Title;
    return titles;
}

// Two projects of the company (WWW active, ZAM finished) and one of another company, with tasks
// of every kind the filters tell apart.
class TTaskBoardDatabase : public TProjectStoreDatabase
{
public:
    // The tasks are added in an order that fixes their numbers: "Druga" is the second task of WWW,
    // which is why the search for "www-2" in filters_data finds it. Adding a task in front of it
    // would break that case.
    TTaskBoardDatabase()
    {
        AddUser(1, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        AddUser(2, QStringLiteral("ewa"), QString());
        Project = AddProject(QStringLiteral("WWW"));
        // The index picks the kind of column in a new project: 0 is to do, 1 in progress, 3 done
        // and 4 cancelled. The tests below rely on the same places.
        const TProjectColumnArray k = Columns(Project.Id);
        TTaskRow row;
        row.ColumnId = k[0].Id;
        row.Title = QStringLiteral("Łódź projekt");
        row.AssigneeId = 1;
        row.Position = 1;
        First = AddTask(Project.Id, row);
        // A fresh row drops the assignee and the place of the first task. Without it "Druga" would
        // be assigned to user 1 and turn up in the "one user" case.
        row = TTaskRow();
        row.ColumnId = k[1].Id;
        row.Title = QStringLiteral("Druga");
        row.Description = QStringLiteral("Opis z hasłem Żuraw");
        Second = AddTask(Project.Id, row);
        row = TTaskRow();
        row.ColumnId = k[0].Id;
        row.Title = QStringLiteral("Pod");
        // The only subtask of the fixture. Its parent has to be stored first, because the row
        // refers to it by id.
        row.ParentId = First;
        row.Position = 3;
        AddTask(Project.Id, row);
        row = TTaskRow();
        row.ColumnId = k[3].Id;
        row.Title = QStringLiteral("Stare");
        row.CompletedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
        AddTask(Project.Id, row);
        // The row is reused on purpose: "Nowe" stays in the done column and differs from "Stare"
        // in its title and completion day alone. The "closed since" case needs one day on each
        // side of 1 February 2026.
        row.Title = QStringLiteral("Nowe");
        row.CompletedAt = QDateTime(QDate(2026, 2, 20), QTime(12, 0));
        AddTask(Project.Id, row);

        // The project is saved as cancelled, so its task appears in the filter cases only when
        // closed projects are asked for.
        TProject closed = NewProject(QStringLiteral("ZAM"));
        closed.State = pstCancelled;
        Store->Board().SaveProject(closed, QStringLiteral("x"));
        AddTask(closed.Id, Columns(closed.Id)[0].Id, QStringLiteral("Zamknięty projekt"));
        Closed = closed.Id;
        // The tasks of this other company appear in no expected list; a read that forgot the
        // company would show "Obca".
        const TProject foreign = AddProject(QStringLiteral("OBCY"),
                                            AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246")));
        AddTask(foreign.Id, Columns(foreign.Id)[0].Id, QStringLiteral("Obca"));
    }
    // Ids the tests and the constructor refer to; the project is kept whole because filters()
    // takes its id from it.
    TProject Project;
    int First = 0;
    int Second = 0;
    int Closed = 0;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one with the same name. Every test builds its own database, so none depends on what another left
// behind or on the order they run in.
class TestProjectTasks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneTaskWithItsJoinedFields()
    {
        TProjectStoreDatabase db;
        db.AddUser(1, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const TProjectColumnArray k = db.Columns(project.Id);
        // The parent is added first and takes number 1 in the project, so the subtask becomes
        // number 2, shown as WWW-2.
        const int parent = db.AddTask(project.Id, k[0].Id, QStringLiteral("Rodzic"));
        TTaskRow row;
        row.ColumnId = k[3].Id;
        row.Title = QStringLiteral("Strona");
        row.ParentId = parent;
        row.AssigneeId = 1;
        row.DueDate = QDate(2026, 4, 30);
        row.PlannedHours = C("1,25");
        row.ActualHours = C("0,1");
        // The 250 milliseconds are there to show that the completion time survives storing and
        // reading without being rounded to seconds.
        row.CompletedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 30, 250));
        const int id = db.AddTask(project.Id, row);
        db.BillTask(db.AddBilling(12, 2026), id, C("100"));

        TTask task;
        QVERIFY(db.Store->Tasks().FindTask(id, task));
        QCOMPARE(task.Number, 2);
        QCOMPARE(task.NumberText(), QStringLiteral("WWW-2"));
        QCOMPARE(task.ProjectName, QStringLiteral("Projekt WWW"));
        QCOMPARE(task.ColumnName, QStringLiteral("Zrobione"));
        QCOMPARE(task.ColumnKind, bckDone);
        QCOMPARE(task.AssigneeName, QStringLiteral("Jan Kowalski (jan)"));
        QCOMPARE(task.ParentId, parent);
        QCOMPARE(task.ParentNumber, 1);
        QCOMPARE(task.ParentTitle, QStringLiteral("Rodzic"));
        QVERIFY(task.BillingId > 0);
        QCOMPARE(task.BillingNumber, QStringLiteral("12/2026"));
        QCOMPARE(task.DueDate, QDate(2026, 4, 30));
        QCOMPARE(task.CompletedAt, row.CompletedAt);
        QCOMPARE(task.PlannedHours, C("1,25"));
        QCOMPARE(task.ActualHours, C("0,1"));
        QCOMPARE(task.Priority, tprNormal); // the column's default
        QVERIFY(task.Billable);

        // A task without assignee, parent or billing must still be found: the joined fields come
        // back empty or zero instead of the row dropping out.
        TTask top;
        QVERIFY(db.Store->Tasks().FindTask(parent, top));
        QCOMPARE(top.AssigneeName, QString());
        QCOMPARE(top.ParentNumber, 0);
        QCOMPARE(top.BillingNumber, QString());
        // The task variable still holds the values of the first read, so the two checks after this
        // prove that a failed search clears it and does not leave the old title and id behind.
        QVERIFY(!db.Store->Tasks().FindTask(id + 100, task));
        QCOMPARE(task.Title, QString());
        QCOMPARE(task.Id, 0);
    }

    void listsInBoardOrderWithTheirNames()
    {
        // Project codes, board columns and places each in another order than the rows were
        // stored in: a list follows the codes, then the columns' places, the tasks' places and
        // their numbers, and every task carries the names of its project, column and assignee.
        TProjectStoreDatabase db;
        db.AddUser(1, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        const TProject www = db.AddProject(QStringLiteral("WWW"));
        const TProject aaa = db.AddProject(QStringLiteral("AAA"));
        // The columns are read before the move, so k[0] stays "Do zrobienia" and k[1] "W toku"
        // although their places on the board are swapped afterwards.
        const TProjectColumnArray k = db.Columns(www.Id);
        db.Store->Board().MoveColumn(k[1].Id, -1); // "W toku" before "Do zrobienia"
        auto add = [&](int AColumnId, const char* ATitle, int APosition, int AAssigneeId = 0) {
            TTaskRow row;
            row.ColumnId = AColumnId;
            row.Title = QString::fromUtf8(ATitle);
            row.Position = APosition;
            row.AssigneeId = AAssigneeId;
            db.AddTask(www.Id, row);
        };
        add(k[0].Id, "W-a", 2, 1);
        add(k[0].Id, "W-b", 1);
        add(k[0].Id, "W-c", 1); // the same place: after W-b by its number
        // Place 9 is the highest of all, yet W-d leads the WWW tasks, since the column's place
        // counts before the task's.
        add(k[1].Id, "W-d", 9);
        db.AddTask(aaa.Id, db.Columns(aaa.Id)[3].Id, QStringLiteral("A-a"));
        // Joins the fields of each task into one line, so that one comparison covers both the
        // order and the names. Project 0 means all projects of the company; a task without an
        // assignee ends with a bare separator.
        auto list = [&](int AProjectId) {
            TTaskFilter filter;
            InitTaskFilter(filter, db.CompanyId);
            filter.ProjectId = AProjectId;
            QStringList seen;
            for (const TTask& task : db.Store->Tasks().GetTasks(filter))
                seen << QStringList{task.Title,
                                    task.ProjectCode,
                                    task.ProjectName,
                                    task.ColumnName,
                                    QString::number(int(task.ColumnKind)),
                                    task.AssigneeName}
                            .join(QLatin1Char('|'));
            return seen;
        };
        const QString done = QString::number(int(bckDone));
        const QString toDo = QString::number(int(bckToDo));
        const QString inProgress = QString::number(int(bckInProgress));
        QCOMPARE(list(0), (QStringList{"A-a|AAA|Projekt AAA|Zrobione|" + done + "|",
                                       "W-d|WWW|Projekt WWW|W toku|" + inProgress + "|",
                                       "W-b|WWW|Projekt WWW|Do zrobienia|" + toDo + "|",
                                       "W-c|WWW|Projekt WWW|Do zrobienia|" + toDo + "|",
                                       "W-a|WWW|Projekt WWW|Do zrobienia|" + toDo + "|Jan Kowalski (jan)"}));
        QCOMPARE(list(www.Id).size(), 4);
        QVERIFY(list(www.Id).first().startsWith(QStringLiteral("W-d|")));

        // Names are read with every list, so a renamed column shows its new name at once.
        TProjectColumn renamed = db.Columns(www.Id)[1];
        renamed.Name = QStringLiteral("Pomysły");
        db.Store->Board().SaveColumn(renamed);
        QCOMPARE(list(www.Id).last(), "W-a|WWW|Projekt WWW|Pomysły|" + toDo + "|Jan Kowalski (jan)");
    }

    void countsOfSubtasksChecklistAndComments()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const TProjectColumnArray k = db.Columns(project.Id);
        const int parent = db.AddTask(project.Id, k[0].Id);
        // Collected in the order of creation, so subtasks[1] is the one in the done column, not
        // the second one in the order GetSubtasks returns.
        QList<int> subtasks;
        // One subtask each in to do, done, cancelled and in progress. That gives 3 that count, 1
        // of them done and 2 open, while the list of subtasks still holds all 4.
        for (int column : {0, 3, 4, 1}) {
            TTaskRow row;
            row.ColumnId = k[column].Id;
            row.ParentId = parent;
            subtasks << db.AddTask(project.Id, row);
        }
        // Counts of other tasks, also of another company, must not leak into these.
        const int other = db.AddTask(project.Id, k[0].Id);
        const TProject foreign = db.AddProject(
            QStringLiteral("OBCY"), db.AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246")));
        const int foreignTask = db.AddTask(foreign.Id, db.Columns(foreign.Id)[0].Id);
        // Gives a checklist item and a comment to an unrelated task, a task of another company and
        // the done subtask. If the parent's counts took in any of them, its 3 items and 2 comments
        // would come out higher.
        for (int id : {other, foreignTask, subtasks[1]}) {
            TTaskChecklistItem item;
            item.TaskId = id;
            item.Text = QStringLiteral("cudzy punkt");
            db.Store->Tasks().SaveChecklistItem(item);
            db.Store->Tasks().AddComment(id, QStringLiteral("cudzy"), QStringLiteral("Ewa"));
        }
        // A subtask of the other task; counting subtasks without regard to their parent would
        // raise the expected 3.
        TTaskRow otherSubtask;
        otherSubtask.ColumnId = k[0].Id;
        otherSubtask.ParentId = other;
        db.AddTask(project.Id, otherSubtask);
        for (bool done : {true, false, true}) {
            TTaskChecklistItem item;
            item.TaskId = parent;
            item.Text = QStringLiteral("punkt");
            item.Done = done;
            db.Store->Tasks().SaveChecklistItem(item);
        }
        db.Store->Tasks().AddComment(parent, QStringLiteral("pierwszy"), QStringLiteral("Ewa"));
        db.Store->Tasks().AddComment(parent, QStringLiteral("drugi"), QStringLiteral("Ewa"));
        // A move is an event in the same history as the comments, but it must not raise the
        // comment count above 2.
        db.Store->Tasks().AddEvent(parent, tekMoved, QStringLiteral("Ewa"), QString(), QStringLiteral("A"),
                                   QStringLiteral("B"));

        TTask task;
        QVERIFY(db.Store->Tasks().FindTask(parent, task));
        QCOMPARE(task.SubtaskCount, 3); // the cancelled one counts nowhere
        QCOMPARE(task.SubtaskDoneCount, 1);
        QCOMPARE(task.ChecklistCount, 3);
        QCOMPARE(task.ChecklistDoneCount, 2);
        QCOMPARE(task.CommentCount, 2);
        QCOMPARE(db.Store->Tasks().OpenSubtaskCount(parent), 2);
        // The list keeps the cancelled subtask that the counts leave out, so its size and
        // SubtaskCount differ by design.
        QCOMPARE(db.Store->Tasks().GetSubtasks(parent).size(), 4);
        QCOMPARE(db.Store->Tasks().GetSubtasks(parent)[0].ColumnKind, bckToDo); // column order
        QCOMPARE(db.Store->Tasks().GetSubtasks(parent)[3].ColumnKind, bckCancelled);
        // Each subtask adds "checklist/comments/subtasks". The list follows the columns, to do, in
        // progress, done, cancelled, so the done one with its item and comment stands third.
        QString subtaskCounts;
        for (const TTask& subtask : db.Store->Tasks().GetSubtasks(parent))
            subtaskCounts += QStringLiteral("%1/%2/%3 ")
                                 .arg(subtask.ChecklistCount)
                                 .arg(subtask.CommentCount)
                                 .arg(subtask.SubtaskCount);
        QCOMPARE(subtaskCounts,
                 QStringLiteral("0/0/0 0/0/0 1/1/0 0/0/0 ")); // subtasks[1] is in the done column
        // The lists count the same, for the whole company.
        TTaskFilter filter;
        filter.CompanyId = project.CompanyId;
        // With subtasks included the list holds the parent next to its children and the unrelated
        // tasks, so each row has to pick up its own counts.
        filter.IncludeSubtasks = true;
        const TTaskArray listed = db.Store->Tasks().GetTasks(filter);
        const auto listedParent = std::find_if(listed.begin(), listed.end(),
                                               [&](const TTask& ATask) { return ATask.Id == parent; });
        QVERIFY(listedParent != listed.end());
        QCOMPARE(listedParent->SubtaskCount, 3);
        QCOMPARE(listedParent->ChecklistCount, 3);
        QCOMPARE(listedParent->CommentCount, 2);
    }

    // Reading one task, or the subtasks of one, counts only those tasks; the single-row writes
    // of comments and checklist items count nothing.
    void singleTaskReadsCountOnlyThatTask()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int parent = db.AddTask(project.Id, db.Columns(project.Id)[0].Id);
        TTaskRow subtask;
        subtask.ColumnId = db.Columns(project.Id)[0].Id;
        subtask.ParentId = parent;
        db.AddTask(project.Id, subtask);
        QStringList counted;
        // Records the grouped statements run from here on; the setup above is left out because it
        // runs before the trace exists. The object needs a name, since a temporary would be gone
        // at the end of this statement.
        const TSqlTrace trace(db.Connection(), [&](const QString& ASql) {
            if (ASql.contains(QStringLiteral("GROUP BY")))
                counted << ASql;
        });
        TTaskChecklistItem item;
        item.TaskId = parent;
        item.Text = QStringLiteral("punkt");
        db.Store->Tasks().SaveChecklistItem(item);
        db.Store->Tasks().AddComment(parent, QStringLiteral("komentarz"), QStringLiteral("Ewa"));
        // The id is known here because saving the item wrote it back into the variable.
        db.Store->Tasks().DeleteChecklistItem(item.Id);
        // Checked before the first read, as FindTask below adds its own grouped statements to the
        // same list.
        QCOMPARE(counted, QStringList());

        TTask task;
        QVERIFY(db.Store->Tasks().FindTask(parent, task));
        QCOMPARE(task.CommentCount, 1);
        QCOMPARE(db.Store->Tasks().GetSubtasks(parent).size(), 1);
        // The total for both reads together, FindTask and GetSubtasks. A new count added to either
        // of them changes this number.
        QCOMPARE(counted.size(), 6);
        // A count limited by company would name this column. The reads of one task must be limited
        // by task instead, so that their cost does not grow with the company's data.
        for (const QString& sql : std::as_const(counted))
            QVERIFY2(!sql.contains(QStringLiteral("id_firma")), qPrintable(sql));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("project"); // "", "WWW" or "ZAM"
        // 0 stands for anyone, -1 for tasks without an assignee, and a positive value for that
        // user.
        QTest::addColumn<int>("assignee");
        QTest::addColumn<bool>("subtasks");
        // A null day sets no limit, so finished tasks of any age are listed.
        QTest::addColumn<QDate>("closedSince");
        QTest::addColumn<bool>("closedProjects");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("titles");
        // The board order of the fixture: to do by place (1, then 3), then in progress, then done
        // by number.
        const QStringList all{"Łódź projekt", "Pod", "Druga", "Stare", "Nowe"};
        QTest::newRow("everything open") << "" << 0 << true << QDate() << false << "" << all;
        QTest::newRow("unassigned") << "" << -1 << true << QDate() << false << ""
                                    << QStringList{"Pod", "Druga", "Stare", "Nowe"};
        QTest::newRow("one user") << "" << 1 << true << QDate() << false << "" << QStringList{"Łódź projekt"};
        QTest::newRow("top level") << "" << 0 << false << QDate() << false << ""
                                   << QStringList{"Łódź projekt", "Druga", "Stare", "Nowe"};
        // The limit touches finished tasks only: "Stare" from 1 January falls out, "Nowe" from 20
        // February stays, and the open tasks stay although they have no completion time.
        QTest::newRow("closed since") << "" << 0 << true << QDate(2026, 2, 1) << false << ""
                                      << QStringList{"Łódź projekt", "Pod", "Druga", "Nowe"};
        QTest::newRow("closed projects")
            << "" << 0 << true << QDate() << true << "" << all + QStringList{"Zamknięty projekt"};
        QTest::newRow("one project") << "ZAM" << 0 << true << QDate() << true << ""
                                     << QStringList{"Zamknięty projekt"};
        // Blanks alone mean no search, not a search for a space.
        QTest::newRow("blank search") << "" << 0 << true << QDate() << false << "   " << all;
        // Matching ignores both case and Polish diacritics, so "LODZ" finds "Łódź", including the
        // letter Ł.
        QTest::newRow("search without Polish letters")
            << "" << 0 << true << QDate() << false << "LODZ" << QStringList{"Łódź projekt"};
        // The blanks around the text are trimmed and the code matches in any case; the number is
        // searched together with the project code.
        QTest::newRow("search a number")
            << "" << 0 << true << QDate() << false << " www-2 " << QStringList{"Druga"};
        QTest::newRow("search a description")
            << "" << 0 << true << QDate() << false << "zuraw" << QStringList{"Druga"};
        QTest::newRow("search an assignee")
            << "" << 0 << true << QDate() << false << "kowalski" << QStringList{"Łódź projekt"};
    }
    void filters()
    {
        QFETCH(QString, project);
        QFETCH(int, assignee);
        QFETCH(bool, subtasks);
        QFETCH(QDate, closedSince);
        QFETCH(bool, closedProjects);
        QFETCH(QString, search);
        QFETCH(QStringList, titles);
        TTaskBoardDatabase db;
        TTaskFilter filter;
        InitTaskFilter(filter, db.CompanyId);
        // An empty name becomes 0, meaning every project; otherwise the name picks one of the
        // fixture's two projects of this company.
        filter.ProjectId = project.isEmpty()                  ? 0
                           : project == QStringLiteral("WWW") ? db.Project.Id
                                                              : db.Closed;
        filter.AssigneeId = assignee;
        filter.IncludeSubtasks = subtasks;
        filter.ClosedSince = closedSince;
        filter.IncludeClosedProjects = closedProjects;
        filter.Search = search;
        QCOMPARE(Titles(db.Store->Tasks().GetTasks(filter)), titles);

        // The board's tasks read once, widest and as the filter's own closed day asks, answer the
        // filter in memory with the same tasks in the same order.
        for (const QDate& readSince : {QDate(), closedSince}) {
            // The board reads with a widened filter and narrows the result in memory. Both paths
            // must give the same titles in the same order, or the board would change depending on
            // whether it had to read again.
            TTaskFilter read = TBoardTaskSet::ReadFilter(filter);
            read.ClosedSince = readSince;
            const TBoardTaskSet set(read, db.Store->Tasks().GetTasks(read));
            // Checked before Filtered, since a set can answer only a filter that its own read
            // covers.
            QVERIFY(set.Answers(filter));
            QCOMPARE(Titles(set.Filtered(filter)), titles);
        }
    }

    void unbilledTasks()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const TProjectColumnArray k = db.Columns(project.Id);
        const int done = db.AddTask(project.Id, k[3].Id, QStringLiteral("Zrobione"));
        TTaskRow row;
        row.ColumnId = k[3].Id;
        row.Title = QStringLiteral("Nie do rozliczenia");
        row.Billable = false;
        db.AddTask(project.Id, row);
        // Resets Billable to its default; otherwise the subtask would inherit false from the row
        // above and be left out.
        row = TTaskRow();
        row.ColumnId = k[3].Id;
        row.Title = QStringLiteral("Podzadanie");
        // The parent is in progress and so not listed itself, but its finished subtask can be
        // billed on its own.
        row.ParentId = db.AddTask(project.Id, k[1].Id, QStringLiteral("W toku"));
        db.AddTask(project.Id, row);
        db.AddTask(project.Id, k[4].Id, QStringLiteral("Anulowane"));
        const TProject other = db.AddProject(QStringLiteral("INNY"));
        db.AddTask(other.Id, db.Columns(other.Id)[3].Id, QStringLiteral("Inny projekt"));

        QCOMPARE(Titles(db.Store->Tasks().GetUnbilledTasks(db.CompanyId, project.Id)),
                 (QStringList{"Zrobione", "Podzadanie"}));
        // Project 0 covers the whole company: the two from WWW and the one from INNY.
        QCOMPARE(db.Store->Tasks().GetUnbilledTasks(db.CompanyId, 0).size(), 3);
        const int billing = db.AddBilling(1, 2026);
        db.BillTask(billing, done, C("10"));
        QCOMPARE(Titles(db.Store->Tasks().GetUnbilledTasks(db.CompanyId, project.Id)),
                 QStringList{"Podzadanie"});
        db.Connection().Execute(QStringLiteral("DELETE FROM projekt_rozliczenie")); // its lines go with it
        // Both tasks are back, because a task counts as billed only while a billing line refers to
        // it.
        QCOMPARE(db.Store->Tasks().GetUnbilledTasks(db.CompanyId, project.Id).size(), 2);
    }

    void overdueTasksOfAUser()
    {
        TProjectStoreDatabase db;
        db.AddUser(1, QStringLiteral("jan"), QString());
        db.AddUser(2, QStringLiteral("ewa"), QString());
        TProject project = db.AddProject(QStringLiteral("WWW"));
        const TProjectColumnArray k = db.Columns(project.Id);
        // Taken from the fixture's clock rather than the system's, so the result does not depend
        // on the day the tests run.
        const QDate today = db.Clock.date();
        auto add = [&](int AColumn, int AUser, const QDate& ADue) {
            TTaskRow row;
            row.ColumnId = k[AColumn].Id;
            row.AssigneeId = AUser;
            row.DueDate = ADue;
            db.AddTask(project.Id, row);
        };
        // Of the seven tasks only the first two count for user 1. The others are due today, done,
        // cancelled, assigned to another user, or without a due date.
        add(0, 1, today.addDays(-1));
        add(1, 1, today.addDays(-3));
        add(0, 1, today);
        add(3, 1, today.addDays(-1));
        add(4, 1, today.addDays(-1));
        add(0, 2, today.addDays(-1));
        add(0, 1, QDate());
        project.State = pstFinished; // counted in a project of any state
        db.Store->Board().SaveProject(project, QStringLiteral("x"));
        QCOMPARE(db.Store->Tasks().OverdueTaskCount(db.CompanyId, 1, today), 2);
        // Without a day the count equals the one for the clock's today.
        QCOMPARE(db.Store->Tasks().OverdueTaskCount(db.CompanyId, 1, QDate()), 2);
        // A task is overdue only when its date lies before the given day: with yesterday as that
        // day, the task due yesterday drops out and the one from three days ago remains.
        QCOMPARE(db.Store->Tasks().OverdueTaskCount(db.CompanyId, 1, today.addDays(-1)), 1);
        QCOMPARE(db.Store->Tasks().OverdueTaskCount(db.CompanyId + 1, 1, today), 0);
    }

    // ---- Checklist ----

    void checklistPositions()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int task = db.AddTask(project.Id, db.Columns(project.Id)[0].Id);
        QList<TTaskChecklistItem> items;
        for (const char* text : {"jeden", "  dwa \t i   pół ", "trzy"}) {
            TTaskChecklistItem item;
            item.TaskId = task;
            item.Text = QString::fromUtf8(text);
            // Saving writes the id, the position and the cleaned text back into the item, so the
            // copy appended below holds the stored values.
            db.Store->Tasks().SaveChecklistItem(item);
            items << item;
        }
        QCOMPARE(items[0].Position, 1);
        QCOMPARE(items[1].Text, QStringLiteral("dwa i pół"));
        QCOMPARE(items[2].Position, 3);
        db.Store->Tasks().DeleteChecklistItem(items[1].Id);
        db.Store->Tasks().DeleteChecklistItem(items[1].Id); // gone: nothing happens
        TTaskChecklistItem fourth;
        fourth.TaskId = task;
        fourth.Text = QStringLiteral("cztery");
        db.Store->Tasks().SaveChecklistItem(fourth);
        // The next position follows the highest one in use, not the number of items. After the
        // deletion 1 and 3 remain; counting them would give 3 again and clash with "trzy".
        QCOMPARE(fourth.Position, 4);

        TTaskChecklistItem changed = items[2];
        changed.Done = true;
        changed.Text = QStringLiteral("trzy!");
        changed.Position = 1; // positions are kept as stored
        db.Store->Tasks().SaveChecklistItem(changed);
        // The stored position wins over the 1 set by the caller and is written back into the item.
        QCOMPARE(changed.Position, 3);
        const TTaskChecklistArray list = db.Store->Tasks().GetChecklist(task);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[1].Text, QStringLiteral("trzy!"));
        QVERIFY(list[1].Done);
        QCOMPARE(list[2].Position, 4);
        TTask stored;
        QVERIFY(db.Store->Tasks().FindTask(task, stored));
        QCOMPARE(stored.Version, 0); // checklist writes leave the task as it was

        const int other = db.AddTask(project.Id, db.Columns(project.Id)[0].Id);
        // The item exists, but under the first task. An item is looked up together with its task,
        // so a save cannot move it to another one.
        changed.TaskId = other;
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().SaveChecklistItem(changed); }),
                 QStringLiteral("Nie znaleziono punktu listy kontrolnej - mógł zostać usunięty."));
    }

    void checklistTexts_data()
    {
        QTest::addColumn<QString>("text");
        // An empty message means that the save is expected to succeed.
        QTest::addColumn<QString>("message");
        QTest::newRow("blanks") << " \t \n"
                                << "Podaj treść punktu listy kontrolnej.";
        QTest::newRow("200") << QString(200, QLatin1Char('a')) << "";
        QTest::newRow("201") << QString(201, QLatin1Char('a'))
                             << "Punkt listy kontrolnej może mieć najwyżej 200 znaków.";
        // The limit applies to the cleaned text: 204 characters go in, 200 are left once the outer
        // blanks are gone.
        QTest::newRow("200 after collapsing")
            << QStringLiteral("  ") + QString(200, QLatin1Char('a')) + QStringLiteral("  ") << "";
        // 199 characters, one of them outside the basic plane: 200 UTF-16 units.
        QTest::newRow("units") << QString(198, QLatin1Char('a')) + QStringLiteral("\U0001F600") << "";
        // 199 letters and a surrogate pair make 201 UTF-16 units, over the limit although they are
        // only 200 characters.
        QTest::newRow("units over") << QString(199, QLatin1Char('a')) + QStringLiteral("\U0001F600")
                                    << "Punkt listy kontrolnej może mieć najwyżej 200 znaków.";
    }
    void checklistTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        TTaskChecklistItem item;
        item.TaskId = db.AddTask(project.Id, db.Columns(project.Id)[0].Id);
        item.Text = text;
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().SaveChecklistItem(item); }), message);
        // A refused text must leave no row behind.
        QCOMPARE(db.Count(QStringLiteral("zadanie_punkt")), qint64(message.isEmpty() ? 1 : 0));
        // In the rows that succeeded the item already has an id, yet the message is about the
        // task: the task is checked before the item is looked up.
        item.TaskId += 100;
        item.Text = QStringLiteral("a");
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().SaveChecklistItem(item); }),
                 QStringLiteral("Nie znaleziono zadania - mogło zostać usunięte."));
    }

    // ---- Comments and history ----

    void comments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks") << "  \r\n "
                                << "Wpisz treść komentarza."
                                << "";
        QTest::newRow("trimmed") << "  Zrobione.\n"
                                 << ""
                                 << "Zrobione.";
        // Comments are trimmed before they are measured, so 1002 characters with a blank at each
        // end still fit.
        QTest::newRow("1000 after trimming")
            << QStringLiteral(" ") + QString(1000, QLatin1Char('x')) + QStringLiteral(" ") << ""
            << QString(1000, QLatin1Char('x'));
        QTest::newRow("1001") << QString(1001, QLatin1Char('x'))
                              << "Komentarz może mieć najwyżej 1000 znaków."
                              << "";
    }
    void comments()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int task = db.AddTask(project.Id, db.Columns(project.Id)[0].Id);
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().AddComment(task, text, QStringLiteral("Ewa")); }),
                 message);
        const TTaskEventArray events = db.Store->Tasks().GetEvents(task);
        // A refused comment must not appear in the history either.
        QCOMPARE(events.size(), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty()) {
            QCOMPARE(events[0].Text, stored);
            QCOMPARE(events[0].Kind, tekComment);
            QCOMPARE(events[0].UserName, QStringLiteral("Ewa"));
            QCOMPARE(events[0].Time, db.Clock);
        }
        // The database holds a single task, so the next id belongs to none.
        QCOMPARE(ExceptionMessage([&] {
                     db.Store->Tasks().AddComment(task + 1, QStringLiteral("x"), QStringLiteral("Ewa"));
                 }),
                 QStringLiteral("Nie znaleziono zadania - mogło zostać usunięte."));
    }

    void historyOrderAndLengths()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int task = db.AddTask(project.Id, db.Columns(project.Id)[0].Id);
        db.Store->Tasks().AddEvent(task, tekMoved, QStringLiteral("Ewa"), QString(),
                                   QStringLiteral("Do zrobienia"), QStringLiteral("W toku"));
        db.Store->Tasks().AddComment(task, QStringLiteral("w tej samej chwili"), QStringLiteral("Ewa"));
        // Setting the clock back makes the event stored last the oldest one. It has to come third,
        // which shows that time is compared before the id.
        db.Clock = db.Clock.addSecs(-60);
        db.Store->Tasks().AddEvent(task, tekDueDate, QString(150, QLatin1Char('u')),
                                   QString(1005, QLatin1Char('t')), QString(105, QLatin1Char('p')),
                                   QString());

        const TTaskEventArray events = db.Store->Tasks().GetEvents(task);
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].Kind, tekComment); // same time: the newer id first
        QCOMPARE(events[1].DisplayText(), QStringLiteral("Przeniesiono: Do zrobienia → W toku"));
        QCOMPARE(events[2].Kind, tekDueDate); // an earlier time
        // Events cut texts that are too long, 150 to 100 for the user name and 1005 to 1000 for
        // the text, where AddComment refuses them. The history is written by the program, so a
        // long value must not stop the action it records.
        QCOMPARE(events[2].UserName.size(), 100);
        QCOMPARE(events[2].Text.size(), 1000);
        QCOMPARE(events[2].OldValue.size(), 100);
        // The missing new value is stored as NULL, not as an empty text.
        QCOMPARE(db.Count(QStringLiteral("zadanie_zdarzenie"),
                          QStringLiteral("rodzaj = 5 AND wartosc_po IS NULL")),
                 qint64(1));
    }

    // ---- Costs and sales invoices of the host ----

    void withoutTheHostEverythingIsEmpty()
    {
        // No costs or revenues are handed to this store. Reads then give empty results and do not
        // fail, so callers need no check of their own.
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        QVERIFY(db.Store->Billings().GetCosts(db.CompanyId, 0).isEmpty());
        QVERIFY(db.Store->Billings().GetUnbilledCosts(db.CompanyId, project.Id).isEmpty());
        QVERIFY(db.Store->Billings().GetRevenues(db.CompanyId, 0).isEmpty());
        QCOMPARE(db.Store->Billings().BilledCostNumbers(pcsPurchase, 1), QString());
    }

    void hostCostsWithTheirBillings()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const QDate day(2026, 2, 1);
        auto costs = std::make_shared<TFakeCosts>();
        TProjectCost labelled = HostCost(project.Id, 5, 2, day, QStringLiteral("FZ/2"), C("10"));
        // This line stays unbilled in the results below: the store replaces the id and number from
        // the host with what its own billing lines say.
        labelled.BillingId = 99; // the host's values are not trusted
        labelled.BillingNumber = QStringLiteral("99/2099");
        costs->Costs = {HostCost(project.Id, 5, 1, day, QStringLiteral("FZ/2"), C("30")), labelled,
                        HostCost(project.Id, 4, 0, day, QStringLiteral("fz/1"), C("0")),
                        HostCost(project.Id, 3, 0, day.addDays(-1), QStringLiteral("FZ/9"), C("20")),
                        HostCost(project.Id, 6, 0, day, QStringLiteral("FZ/3"), C("40"))};
        db.Store->SetCosts(costs);
        // Billed for 33 while the host reports 30. The label depends on the kind, document and
        // line, so a different amount does not break the match.
        db.BillCost(db.AddBilling(3, 2026), project.Id, pcsPurchase, 5, 1, C("33"));
        db.BillCost(db.AddBilling(1, 2025), project.Id, pcsPurchase, 5, 3, C("1"));
        // A billing of another company does not label this company's costs.
        const int otherCompany = db.AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246"));
        const TProject foreign = db.AddProject(QStringLiteral("OBCY"), otherCompany);
        // Refers to the same document and line as FZ/3, so only the company keeps that cost
        // unbilled here.
        db.BillCost(db.AddBilling(7, 2026, otherCompany), foreign.Id, pcsPurchase, 6, 0, C("1"));

        QStringList order;
        for (const TProjectCost& cost : db.Store->Billings().GetCosts(db.CompanyId, project.Id))
            order << cost.DocumentNo + QLatin1Char('/') + QString::number(cost.LineNo) + QLatin1Char(' ') +
                         cost.BillingNumber;
        // Sorted by date, then by number without regard to case, then by line. Comparing with case
        // would put "fz/1" after FZ/3.
        QCOMPARE(order, (QStringList{"FZ/9/0 ", "fz/1/0 ", "FZ/2/1 3/2026", "FZ/2/2 ", "FZ/3/0 "}));
        QCOMPARE(db.Store->Billings().GetCosts(db.CompanyId, project.Id)[2].BillingId, 1);
        QCOMPARE(db.Store->Billings().GetCosts(db.CompanyId, project.Id)[3].BillingId, 0);

        QStringList unbilled; // neither billed nor without an amount
        for (const TProjectCost& cost : db.Store->Billings().GetUnbilledCosts(db.CompanyId, project.Id))
            unbilled << cost.DocumentNo + QLatin1Char('/') + QString::number(cost.LineNo);
        QCOMPARE(unbilled, (QStringList{"FZ/9/0", "FZ/2/2", "FZ/3/0"}));
        // Both billings of document 5 are named, from whichever of its lines, and 1/2025 comes
        // first although it was stored second.
        QCOMPARE(db.Store->Billings().BilledCostNumbers(pcsPurchase, 5), QStringLiteral("1/2025, 3/2026"));
        // The kind belongs to the key: an expense with the same id is another document.
        QCOMPARE(db.Store->Billings().BilledCostNumbers(pcsExpense, 5), QString());
    }

    void hostRevenuesInOrder()
    {
        TProjectStoreDatabase db;
        auto revenues = std::make_shared<TFakeRevenues>();
        // Given out of order on purpose. The date decides first, and on 2 January "fv/1" precedes
        // "FV/2" only because case is ignored.
        const QList<std::pair<int, QString>> invoices{{2, "FV/2"}, {1, "FV/9"}, {2, "fv/1"}};
        for (const auto& [day, number] : invoices) {
            TProjectRevenue revenue;
            revenue.ProjectId = 1;
            revenue.Date = QDate(2026, 1, day);
            revenue.DocumentNo = number;
            revenues->Revenues.append(revenue);
        }
        db.Store->SetRevenues(revenues);
        QStringList order;
        for (const TProjectRevenue& revenue : db.Store->Billings().GetRevenues(db.CompanyId, 0))
            order << revenue.DocumentNo;
        QCOMPARE(order, (QStringList{"FV/9", "fv/1", "FV/2"}));
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class.
ORVELA_TEST_MAIN(TestProjectTasks)
#include "tst_uProjectTasks.moc"
