/*
 * Tests the writes of the task store on a real database: creating, editing, moving and deleting
 * tasks, with the positions, versions, completion times and history that go with them. A fixture
 * sets up one project with five board columns; tests write through the store, then read back
 * through it or with plain SQL. Several tests open a second connection or trace the SQL to check
 * behaviour under concurrent use and the number of statements. Time comes from the fixture's
 * Clock, so tests move it forward by hand whenever two times have to differ.
 */
#include "uTestSupport.h"

#include "uProjectStoreFixture.h"

namespace {

// The name passed as the writing user by NewTask and most direct calls, so it reappears in the
// expected history lines. Tests use "Ewa" where a second user has to be told apart.
const QString Anna = QStringLiteral("Anna Nowak");

// Project WWW with its default board: to do, in progress, review, done, cancelled; tasks are
// written through the store.
class TBoardDatabase : public TProjectStoreDatabase
{
public:
    // The project comes first because its id is needed to fetch the columns.
    TBoardDatabase()
    {
        Project = AddProject(QStringLiteral("WWW"));
        K = Columns(Project.Id);
    }

    // AColumn is an index into K, not a column id. SaveTask fills in the task it is given, so the
    // returned copy already carries the id, number, position and version that tests go on to use.
    TTask NewTask(const QString& ATitle, int AColumn, int AParentId = 0)
    {
        TTask task;
        // Title and parent are set after InitTask, so whatever it fills in cannot replace them.
        InitTask(task, Project.Id, K[AColumn].Id);
        task.Title = ATitle;
        task.ParentId = AParentId;
        Store->Tasks().SaveTask(task, Anna, false);
        return task;
    }

    // Fetches the stored state instead of relying on a copy held by the test, which a later write
    // has made stale.
    TTask Read(int AId)
    {
        TTask task;
        // qFatal is used because QVERIFY returns without a value and so cannot stand in a function
        // that returns a task. A missing task therefore ends the whole test program.
        if (!Store->Tasks().FindTask(AId, task))
            qFatal("task %d is gone", AId);
        return task;
    }

    // "1:a 2:b": the titles of a column's tasks with their stored positions, in board order.
    QString Lane(int AColumn)
    {
        // Plain SQL keeps the check independent of the store's own reading code. Tasks with equal
        // positions are ordered by task number, which makes the result definite even for the
        // damaged columns some tests prepare.
        QStringList items;
        for (const TDbRow& row : Connection().Query(
                 QStringLiteral("SELECT kolejnosc, tytul FROM zadanie WHERE id_projekt_kolumna = "
                                ":k ORDER BY kolejnosc, numer"),
                 {{QStringLiteral("k"), K[AColumn].Id}}))
            items << QStringLiteral("%1:%2")
                         .arg(row.Int(QStringLiteral("kolejnosc")))
                         .arg(row.Text(QStringLiteral("tytul")));
        return items.join(QLatin1Char(' '));
    }

    // The project as it was when created; later writes do not refresh this copy.
    TProject Project;
    // Indexes 0 to 4 follow the board order given above the class. Columns 3 and 4 are the closed
    // ones, where a task has a completion time.
    TProjectColumnArray K;
};

// Gives kind|text|old value|new value|user, so a move reads "3||Do zrobienia|Zrobione|Ewa". The
// four texts go into one arg call, which replaces their markers in a single pass; a percent sign
// followed by a digit in one text is then not taken for the marker of the next.
QString EventLine(const TTaskEvent& AEvent)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(TaskEventKindToDb(AEvent.Kind))
        .arg(AEvent.Text, AEvent.OldValue, AEvent.NewValue, AEvent.UserName);
}

// The history oldest first.
QStringList History(TProjectStoreDatabase& ADb, int ATaskId)
{
    // GetEvents returns the newest event first, so prepending each line turns the order round.
    QStringList lines;
    for (const TTaskEvent& event : ADb.Store->Tasks().GetEvents(ATaskId))
        lines.prepend(EventLine(event));
    return lines;
}

// Every field a task keeps in its own row, one "name=value" line each.
QStringList StoredFields(const TTask& A)
{
    // Milliseconds are kept, so a time cut to whole seconds on its way through the database shows
    // up as a difference.
    const auto time = [](const QDateTime& ATime) { return ATime.toString(Qt::ISODateWithMs); };
    // The raw number shows the stored amount without any rounding that a formatted text might
    // bring.
    const auto money = [](Currency AValue) { return QString::number(AValue.Raw()); };
    // The round trip test compares tasks through this list, so a new stored field is not covered
    // until it is added here. Joined texts such as ColumnName and AssigneeName are left out, since
    // they do not belong to the task's own row.
    return {QStringLiteral("Id=%1").arg(A.Id),
            QStringLiteral("ProjectId=%1").arg(A.ProjectId),
            QStringLiteral("ColumnId=%1").arg(A.ColumnId),
            QStringLiteral("ParentId=%1").arg(A.ParentId),
            QStringLiteral("Number=%1").arg(A.Number),
            QStringLiteral("Position=%1").arg(A.Position),
            QStringLiteral("Title=") + A.Title,
            QStringLiteral("Description=") + A.Description,
            QStringLiteral("Priority=%1").arg(int(A.Priority)),
            QStringLiteral("DueDate=") + A.DueDate.toString(Qt::ISODate),
            QStringLiteral("AssigneeId=%1").arg(A.AssigneeId),
            QStringLiteral("ReporterId=%1").arg(A.ReporterId),
            QStringLiteral("OnHold=%1").arg(A.OnHold),
            QStringLiteral("HoldReason=") + A.HoldReason,
            QStringLiteral("CompletedAt=") + time(A.CompletedAt),
            QStringLiteral("PlannedHours=") + money(A.PlannedHours),
            QStringLiteral("ActualHours=") + money(A.ActualHours),
            QStringLiteral("Billable=%1").arg(A.Billable),
            QStringLiteral("ClientRate=") + money(A.ClientRate),
            QStringLiteral("InternalRate=") + money(A.InternalRate),
            QStringLiteral("ClientDescription=") + A.ClientDescription,
            QStringLiteral("CreatedBy=") + A.CreatedBy,
            QStringLiteral("CreatedAt=") + time(A.CreatedAt),
            QStringLiteral("ModifiedBy=") + A.ModifiedBy,
            QStringLiteral("ModifiedAt=") + time(A.ModifiedAt),
            QStringLiteral("Version=%1").arg(A.Version)};
}

} // namespace

class TestProjectTaskWrites : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Follows one task through four writes: created in column 0, then moved to 3, 4 and 1. The
    // version goes from 0 to 3, one step for each move, and the history ends with four entries.
    void firstTaskMovedToDoneAndBack()
    {
        TBoardDatabase db;
        TTask task = db.NewTask(QStringLiteral("  Projekt   strony "), 0);
        // Outer spaces are trimmed and runs of spaces inside the title shrink to one.
        QCOMPARE(task.Title, QStringLiteral("Projekt strony"));
        QCOMPARE(task.Number, 1);
        QCOMPARE(task.Position, 1);
        QCOMPARE(task.Version, 0);
        QCOMPARE(task.NumberText(), QStringLiteral("WWW-1"));
        QCOMPARE(task.ColumnName, QStringLiteral("Do zrobienia"));
        QVERIFY(task.CompletedAt.isNull());
        QCOMPARE(task.CreatedBy, Anna);
        QCOMPARE(task.CreatedAt, db.Clock);
        // The project hands out the numbers: its counter started at 1, the task took 1 and left 2
        // for the next.
        QCOMPARE(db.Connection().Value(QStringLiteral("SELECT nastepny_numer_zadania FROM projekt")).toInt(),
                 2);
        // Kind 2 records the creation. It carries a text and no old or new value, hence the three
        // bars in a row.
        QCOMPARE(History(db, task.Id),
                 QStringList{QStringLiteral("2|w kolumnie „Do zrobienia”|||Anna Nowak")});

        // Moved an hour on, so the completion time cannot be mistaken for the creation time.
        const QDateTime doneAt = db.Clock.addSecs(3600);
        db.Clock = doneAt;
        // 0 as the task to stand before means the end of the column. The version passed is the one
        // the user last saw, here 0.
        db.Store->Tasks().MoveTask(task.Id, db.K[3].Id, 0, task.Version, QStringLiteral("Ewa"), false);
        task = db.Read(task.Id);
        QCOMPARE(task.Version, 1);
        QCOMPARE(task.ColumnName, QStringLiteral("Zrobione"));
        QCOMPARE(task.CompletedAt, doneAt);
        QCOMPARE(task.ModifiedBy, QStringLiteral("Ewa"));
        QCOMPARE(db.Store->Tasks().GetEvents(task.Id).first().DisplayText(),
                 QStringLiteral("Przeniesiono: Do zrobienia → Zrobione"));
        QCOMPARE(History(db, task.Id).last(), QStringLiteral("3||Do zrobienia|Zrobione|Ewa"));

        // Between closed columns the completion time stays; an open column clears it.
        db.Clock = doneAt.addDays(1);
        // The clock is a day later by now, so a completion time set again by this move would
        // differ from doneAt.
        db.Store->Tasks().MoveTask(task.Id, db.K[4].Id, 0, task.Version, Anna, false);
        QCOMPARE(db.Read(task.Id).CompletedAt, doneAt);
        // The local copy still holds version 1 while the stored one is 2. Passing -1 skips the
        // version check, so the move goes through.
        db.Store->Tasks().MoveTask(task.Id, db.K[1].Id, 0, -1, Anna, false);
        task = db.Read(task.Id);
        QCOMPARE(task.ColumnName, QStringLiteral("W toku"));
        QVERIFY(task.CompletedAt.isNull());
        QCOMPARE(task.Version, 3);
        // One entry for the creation and one for each of the three moves.
        QCOMPARE(History(db, task.Id).size(), 4);
    }

    // Each row names the task to move, the index of the target column, the title it should stand
    // before (empty for the end), an SQL statement that disturbs the positions first, and the
    // expected contents of column 0 and of the target.
    void placesInTheTargetColumn_data()
    {
        QTest::addColumn<QString>("moving");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        // Gaps and equal positions, as deletes and concurrent inserts leave them.
        const QString gaps = QStringLiteral("UPDATE zadanie SET kolejnosc = 7 WHERE tytul IN ('a2', 'a3')");
        // After the preparation a1 is at 1 while a2 and a3 share 7. Taking a2 away leaves a1 and
        // a3, renumbered 1 and 2; in the target a2 takes place 2 and pushes b2 to 3.
        QTest::newRow("before a task") << "a2" << 1 << "b2" << gaps << "1:a1 2:a3"
                                       << "1:b1 2:a2 3:b2";
        QTest::newRow("before the first task") << "a3" << 1 << "b1" << gaps << "1:a1 2:a2"
                                               << "1:a3 2:b1 3:b2";
        QTest::newRow("at the end") << "a2" << 1 << "" << gaps << "1:a1 2:a3"
                                    << "1:b1 2:b2 3:a2";
        // a1 is not in column 1, so it cannot mark a place there and the task goes to the end
        // instead of being refused.
        QTest::newRow("before a task of another column") << "a2" << 1 << "a1" << gaps << "1:a1 2:a3"
                                                         << "1:b1 2:b2 3:a2";
        // A task cannot stand before itself; in another column this also ends up as the last
        // place.
        QTest::newRow("before itself") << "a2" << 1 << "a2" << gaps << "1:a1 2:a3"
                                       << "1:b1 2:b2 3:a2";
        // In a reorder the source and the target are the same column, so both expected texts have
        // to be equal.
        QTest::newRow("reorder to the front") << "a3" << 0 << "a1" << gaps << "1:a3 2:a1 3:a2"
                                              << "1:a3 2:a1 3:a2";
        QTest::newRow("reorder to the end") << "a1" << 0 << "" << gaps << "1:a2 2:a3 3:a1"
                                            << "1:a2 2:a3 3:a1";
        QTest::newRow("reorder back into the middle") << "a3" << 0 << "a2" << gaps << "1:a1 2:a3 3:a2"
                                                      << "1:a1 2:a3 3:a2";
        // a1 leaves the front and lands just before a3. The tie at 7 is settled by task number, so
        // a2 counts as standing before a3 and the result is a2, a1, a3.
        QTest::newRow("reorder forward into the middle") << "a1" << 0 << "a3" << gaps << "1:a2 2:a1 3:a3"
                                                         << "1:a2 2:a1 3:a3";
        // a2 already stands before a3, so the positions stay as they are; the test still expects
        // the version to go up by one.
        QTest::newRow("reorder onto its own place") << "a2" << 0 << "a3" << QString() << "1:a1 2:a2 3:a3"
                                                    << "1:a1 2:a2 3:a3";
        // Columns numbered 1..n, as the store leaves them.
        QTest::newRow("numbered, before a task") << "a1" << 1 << "b2" << QString() << "1:a2 2:a3"
                                                 << "1:b1 2:a1 3:b2";
        QTest::newRow("numbered, before the first task") << "a3" << 1 << "b1" << QString() << "1:a1 2:a2"
                                                         << "1:a3 2:b1 3:b2";
        QTest::newRow("numbered, at the end") << "a2" << 1 << "" << QString() << "1:a1 2:a3"
                                              << "1:b1 2:b2 3:a2";
        QTest::newRow("numbered, reorder back") << "a3" << 0 << "a1" << QString() << "1:a3 2:a1 3:a2"
                                                << "1:a3 2:a1 3:a2";
        QTest::newRow("numbered, reorder forward") << "a1" << 0 << "a3" << QString() << "1:a2 2:a1 3:a3"
                                                   << "1:a2 2:a1 3:a3";
        QTest::newRow("numbered, reorder to the end") << "a1" << 0 << "" << QString() << "1:a2 2:a3 3:a1"
                                                      << "1:a2 2:a3 3:a1";
        // Column 2 has no tasks, so the moved one starts its numbering at 1.
        QTest::newRow("numbered, into an empty column") << "a2" << 2 << "" << QString() << "1:a1 2:a3"
                                                        << "1:a2";
        // A gap alone (a task deleted) is numbered away as well.
        const QString gap = QStringLiteral("UPDATE zadanie SET kolejnosc = kolejnosc + 1 WHERE tytul = 'a3'");
        // The positions are 1, 2 and 4 before the move. Afterwards a2 is at 1, a1 at 2, and a3
        // drops from 4 to 3, although only places in front of it changed.
        QTest::newRow("a gap, reorder forward") << "a1" << 0 << "a3" << gap << "1:a2 2:a1 3:a3"
                                                << "1:a2 2:a1 3:a3";
        // Here the source column expected first is column 0 again, because that is also the
        // target: b1 comes in at 3 and a3 keeps its 4.
        QTest::newRow("a gap, into the column") << "b1" << 0 << "a3" << gap << "1:a1 2:a2 3:b1 4:a3"
                                                << "1:a1 2:a2 3:b1 4:a3";
    }

    // Builds a1 to a3 in column 0 and b1, b2 in column 1, disturbs the positions if asked, then
    // makes one move and checks both columns, the version and the history.
    void placesInTheTargetColumn()
    {
        QFETCH(QString, moving);
        QFETCH(int, column);
        QFETCH(QString, before);
        QFETCH(QString, prepare);
        QFETCH(QString, source);
        QFETCH(QString, target);
        TBoardDatabase db;
        QHash<QString, int> ids;
        for (const char* title : {"a1", "a2", "a3"})
            ids.insert(QLatin1String(title), db.NewTask(QLatin1String(title), 0).Id);
        for (const char* title : {"b1", "b2"})
            ids.insert(QLatin1String(title), db.NewTask(QLatin1String(title), 1).Id);
        // Runs after the tasks are created, since saving them assigns positions, and before the
        // task is read, so the copy matches the stored row.
        if (!prepare.isEmpty())
            db.Connection().Execute(prepare);
        const TTask task = db.Read(ids.value(moving));
        const int events = db.Store->Tasks().GetEvents(task.Id).size();

        // An empty title is not among the ids, so value() returns 0, which asks for the end of the
        // column.
        db.Store->Tasks().MoveTask(task.Id, db.K[column].Id, ids.value(before), task.Version, Anna, false);
        QCOMPARE(db.Lane(0), source);
        QCOMPARE(db.Lane(column), target);
        const TTask moved = db.Read(task.Id);
        // The version rises by exactly one, also when the task lands where it was.
        QCOMPARE(moved.Version, task.Version + 1);
        // A reorder within the column writes no history.
        QCOMPARE(db.Store->Tasks().GetEvents(task.Id).size(),
                 events + (task.ColumnId == db.K[column].Id ? 0 : 1));
    }

    // Columns numbered 1..n keep 1..n after every move, the tasks in the order the move asks for;
    // the task is written with its place under its version, and each column takes one statement
    // for the tasks that make room or close the gap (none when no task moves up or down).
    void numberedColumnsShiftBetweenTheOldAndNewPlace_data()
    {
        // The texts list titles without positions, since here the positions have to be 1 to n. The
        // last value is the expected number of UPDATE statements on the task table.
        QTest::addColumn<QString>("moving");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("updates");
        // a2 moves from place 2 to 4: one statement shifts a3 and a4 down to 2 and 3, the other
        // writes a2 itself. Tasks outside places 2 to 4 are not affected.
        QTest::newRow("down the column") << "a2" << 0 << "a5"
                                         << "a1 a3 a4 a2 a5 a6"
                                         << "b1 b2 b3 b4" << 2;
        // The opposite direction: a2, a3 and a4 go from 2-4 to 3-5 in one statement and a5 is
        // written at 2.
        QTest::newRow("up the column") << "a5" << 0 << "a2"
                                       << "a1 a5 a2 a3 a4 a6"
                                       << "b1 b2 b3 b4" << 2;
        QTest::newRow("to the top") << "a4" << 0 << "a1"
                                    << "a4 a1 a2 a3 a5 a6"
                                    << "b1 b2 b3 b4" << 2;
        QTest::newRow("to the end of its column") << "a2" << 0 << ""
                                                  << "a1 a3 a4 a5 a6 a2"
                                                  << "b1 b2 b3 b4" << 2;
        // No neighbour changes its place, so the single statement left is the one that writes the
        // task and raises its version.
        QTest::newRow("onto its own place") << "a3" << 0 << "a4"
                                            << "a1 a2 a3 a4 a5 a6"
                                            << "b1 b2 b3 b4" << 1;
        QTest::newRow("the last to the end") << "a6" << 0 << ""
                                             << "a1 a2 a3 a4 a5 a6"
                                             << "b1 b2 b3 b4" << 1;
        // The full case with three statements: a4 to a6 close the gap, b2 to b4 make room, and a3
        // is written with its new column and place 2.
        QTest::newRow("into another column") << "a3" << 1 << "b2"
                                             << "a1 a2 a4 a5 a6"
                                             << "b1 a3 b2 b3 b4" << 3;
        // Nothing stands after the new last place, so the target needs no shift; the two
        // statements are the closed gap in the source and the task.
        QTest::newRow("to the end of another") << "a1" << 1 << ""
                                               << "a2 a3 a4 a5 a6"
                                               << "b1 b2 b3 b4 a1" << 2;
        // The mirror case: a6 leaves no gap behind, while all four tasks in the target make room.
        QTest::newRow("the last to the top of another") << "a6" << 1 << "b1"
                                                        << "a1 a2 a3 a4 a5"
                                                        << "a6 b1 b2 b3 b4" << 2;
        // No gap and nothing to push aside, so writing the task is enough even though it changes
        // column.
        QTest::newRow("the last into an empty column") << "a6" << 2 << ""
                                                       << "a1 a2 a3 a4 a5"
                                                       << "a6" << 1;
    }
    void numberedColumnsShiftBetweenTheOldAndNewPlace()
    {
        QFETCH(QString, moving);
        QFETCH(int, column);
        QFETCH(QString, before);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, updates);
        TBoardDatabase db;
        QHash<QString, int> ids;
        for (int i = 1; i <= 6; ++i)
            ids.insert(QStringLiteral("a%1").arg(i), db.NewTask(QStringLiteral("a%1").arg(i), 0).Id);
        for (int i = 1; i <= 4; ++i)
            ids.insert(QStringLiteral("b%1").arg(i), db.NewTask(QStringLiteral("b%1").arg(i), 1).Id);
        // Read after all ten tasks exist, because its version is passed on to the move.
        const TTask task = db.Read(ids.value(moving));
        // "a1 a2" as the lane of positions 1..n reads.
        auto numbered = [](const QString& ATitles) {
            // The size is read before the new item is appended, so the first title gets 1: "a1 a2"
            // becomes "1:a1 2:a2".
            QStringList items;
            for (const QString& title : ATitles.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                items << QStringLiteral("%1:%2").arg(items.size() + 1).arg(title);
            return items.join(QLatin1Char(' '));
        };
        int written = 0;
        {
            // The trace lives in its own block, so the queries made by Lane and Read afterwards
            // are not seen by it.
            TSqlTrace trace(db.Connection(), [&](const QString& ASql) {
                // The space or line break after the name is part of the match; without it, updates
                // of tables such as zadanie_punkt would be counted too.
                if (ASql.trimmed().startsWith(QStringLiteral("UPDATE zadanie ")) ||
                    ASql.trimmed().startsWith(QStringLiteral("UPDATE zadanie\n")))
                    ++written;
            });
            db.Store->Tasks().MoveTask(task.Id, db.K[column].Id, ids.value(before), task.Version, Anna, false);
        }
        QCOMPARE(db.Lane(0), numbered(source));
        // For a reorder in column 0 this looks at column 1 instead, which checks that the
        // bystander column b1 to b4 stays as it was.
        QCOMPARE(db.Lane(column == 0 ? 1 : column), numbered(target));
        QCOMPARE(written, updates);
        QCOMPARE(db.Read(task.Id).Version, task.Version + 1);
    }

    // Makes the same move in columns of 3 and of 40 tasks and compares the number of statements
    // with each other, not with a fixed figure, so the test survives a change in how many
    // statements a move takes.
    void moveStatementsDoNotGrowWithTheColumns()
    {
        // Numbering a column is one statement, however many tasks it holds.
        TBoardDatabase db;
        QList<int> counts;
        for (const int length : {3, 40}) {
            QList<int> ids;
            // Each round starts with an empty board, so positions begin at 1 again. Task numbers
            // go on from the previous round, which does not matter because the lanes show titles
            // and positions.
            db.Connection().Execute(QStringLiteral("DELETE FROM zadanie_zdarzenie"));
            db.Connection().Execute(QStringLiteral("DELETE FROM zadanie"));
            for (int i = 0; i < length; ++i) {
                // Ids alternate between the columns: a0, b0, a1, b1 and so on. Index 2 is
                // therefore a1 and index 3 is b1.
                ids << db.NewTask(QStringLiteral("a%1").arg(i), 0).Id;
                ids << db.NewTask(QStringLiteral("b%1").arg(i), 1).Id;
            }
            int statements = 0;
            {
                TSqlTrace trace(db.Connection(), [&](const QString&) { ++statements; });
                db.Store->Tasks().MoveTask(ids.at(2), db.K[1].Id, ids.at(3), -1, Anna, false);
            }
            counts << statements;
            // The first three entries are enough to show that a1 went in before b1, whatever the
            // length of the column.
            QCOMPARE(db.Lane(1).section(QLatin1Char(' '), 0, 2), QStringLiteral("1:b0 2:a1 3:b1"));
        }
        QCOMPARE(counts.at(1), counts.at(0));
    }

    // Each refusal is checked by its message, and at the end the task has to be as it was created:
    // same column, version 0 and one history entry.
    void refusedMoves()
    {
        TBoardDatabase db;
        const TTask task = db.NewTask(QStringLiteral("Zadanie"), 0);
        const TProject other = db.AddProject(QStringLiteral("INNY"));
        auto move = [&](int AColumnId, int AVersion) {
            return ExceptionMessage(
                [&] { db.Store->Tasks().MoveTask(task.Id, AColumnId, 0, AVersion, Anna, false); });
        };
        // The id lies beyond the two tasks' worth of ids in use, so the task is missing while the
        // target column is valid. The move skips the version check, leaving the missing task as
        // the reason.
        QCOMPARE(ExceptionMessage(
                     [&] { db.Store->Tasks().MoveTask(task.Id + 50, db.K[1].Id, 0, -1, Anna, false); }),
                 QStringLiteral("Nie znaleziono zadania - mogło zostać usunięte."));
        // A column of another project and a column that does not exist get the same message,
        // because in both cases it is not a column of the task's project.
        QCOMPARE(move(db.Columns(other.Id)[1].Id, -1),
                 QStringLiteral("Kolumna tablicy nie należy do projektu zadania."));
        QCOMPARE(move(999, -1), QStringLiteral("Kolumna tablicy nie należy do projektu zadania."));
        // The type is checked apart from the text, since ExceptionMessage gives the text alone.
        // The same call can be made twice because a refused move leaves the task at version 0.
        QVERIFY_THROWS_EXCEPTION(EProjectConflictError,
                                 db.Store->Tasks().MoveTask(task.Id, db.K[1].Id, 0, 5, Anna, false));
        QCOMPARE(move(db.K[1].Id, 5),
                 QStringLiteral(
                     "Zadanie WWW-1 zmienił w międzyczasie inny użytkownik - tablica została odświeżona."));
        const TTask unchanged = db.Read(task.Id);
        QCOMPARE(unchanged.ColumnId, db.K[0].Id);
        QCOMPARE(unchanged.Version, 0);
        QCOMPARE(db.Store->Tasks().GetEvents(task.Id).size(), 1);
    }

    // Another user's move committed while this store was about to move the task: the move reads
    // the task inside its own transaction, sees that it is no longer the version the user was
    // shown, and nothing of it remains.
    void anotherStoreMovedTheTaskMeanwhile_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("other column") << 3;
        // Reordering inside the column the user still sees has to be refused too, as the task is
        // no longer in that column.
        QTest::newRow("same column") << 0;
    }
    // Puts Ewa's move between the moment Anna's move is called and the moment it reads the task.
    // Both were shown version 0; Ewa's write makes it 1, so Anna's has to be refused.
    void anotherStoreMovedTheTaskMeanwhile()
    {
        QFETCH(int, column);
        TBoardDatabase db;
        const TTask task = db.NewTask(QStringLiteral("Projekt strony"), 0);
        db.NewTask(QStringLiteral("Drugie"), 0);
        // The stale store works on its own connection to the same database. Declared after the
        // fixture, both are destroyed before it.
        const std::unique_ptr<TDbConnection> second = db.OpenAnother();
        TProjectRepository stale(second.get());
        bool interfered = false;
        // The clock serves as the hook, which works because MoveTask asks for the time before it
        // reads the task. The flag is set before the inner move, so Ewa's move runs once however
        // often the time is asked for.
        stale.SetClock([&] {
            if (!interfered) {
                interfered = true;
                db.Store->Tasks().MoveTask(task.Id, db.K[1].Id, 0, 0, QStringLiteral("Ewa"), false);
            }
            return db.Clock;
        });

        QCOMPARE(
            ExceptionMessage([&] { stale.Tasks().MoveTask(task.Id, db.K[column].Id, 0, 0, Anna, true); }),
            QStringLiteral(
                "Zadanie WWW-1 zmienił w międzyczasie inny użytkownik - tablica została odświeżona."));
        // Confirms that the other move really took place, so the refusal cannot have another
        // origin.
        QVERIFY(interfered);
        const TTask stored = db.Read(task.Id);
        QCOMPARE(stored.ColumnName, QStringLiteral("W toku"));
        // One step above 0, which is Ewa's move; a trace of the refused one would show as 2 or as
        // a later history entry.
        QCOMPARE(stored.Version, 1);
        QVERIFY(stored.CompletedAt.isNull());
        QCOMPARE(History(db, task.Id).last(), QStringLiteral("3||Do zrobienia|W toku|Ewa"));
        QCOMPARE(db.Lane(0), QStringLiteral("1:Drugie"));
        QCOMPARE(db.Lane(1), QStringLiteral("1:Projekt strony"));
    }

    // A SQLite file held by another workstation's write: the move is reported as a conflict,
    // not as a database failure, and writes nothing.
    void lockedDatabaseIsAConflict()
    {
        TBoardDatabase db;
        const TTask task = db.NewTask(QStringLiteral("Projekt strony"), 0);
        TDbConnectionParams params = db.Params();
        // The option line is appended, so the other options of the fixture stay in force. With a
        // timeout of 0 a blocked connection gives up at once instead of making the test wait.
        params.SpecificOptions += QStringLiteral("SQLite.BusyTimeout=0\r\n");
        const std::unique_ptr<TDbConnection> impatient = TdmDatabase::NewConnection(params);
        TProjectRepository store(impatient.get());
        // The fixture's connection plays the other workstation. It writes nothing in this
        // transaction, so merely starting it has to be enough to keep a second writer out.
        db.Connection().StartTransaction();
        QVERIFY_THROWS_EXCEPTION(EProjectConflictError,
                                 store.Tasks().MoveTask(task.Id, db.K[1].Id, 0, task.Version, Anna, false));
        QCOMPARE(
            ExceptionMessage(
                [&] { store.Tasks().MoveTask(task.Id, db.K[1].Id, 0, task.Version, Anna, false); }),
            QStringLiteral("Baza danych jest chwilowo zajęta przez innego użytkownika - nic nie zapisano, "
                           "spróbuj ponownie."));
        // The refused move must not leave a transaction open on its own connection, or the retry
        // below would run inside it.
        QVERIFY(!impatient->InTransaction());
        // Gives up the lock; it has to come before the retry.
        db.Connection().Rollback();

        QCOMPARE(db.Read(task.Id).Version, 0);
        // The same store, connection and version as in the refused calls, which shows that nothing
        // needs to be reopened or read again before trying once more.
        store.Tasks().MoveTask(task.Id, db.K[1].Id, 0, task.Version, Anna,
                               false); // free again: it goes through
        QCOMPARE(db.Read(task.Id).ColumnName, QStringLiteral("W toku"));
    }

    // The expected texts are the done column (index 3) and the to do column (index 0) after the
    // move of the parent.
    void openSubtasksFollowIntoAClosedColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("closeSubtasks");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("toDo");
        // The parent goes to the end, behind the task already there, and its two open subtasks
        // follow it in their own order at places 3 and 4.
        QTest::newRow("asked") << 3 << true << "1:Stare 2:Rodzic 3:Pierwsze 4:Drugie"
                               << "";
        QTest::newRow("not asked") << 3 << false << "1:Stare 2:Rodzic"
                                   << "1:Pierwsze 2:Drugie";
        // The wish to close subtasks has no effect when the target column is an open one.
        QTest::newRow("open column") << 1 << true << "1:Stare"
                                     << "1:Pierwsze 2:Drugie";
    }
    void openSubtasksFollowIntoAClosedColumn()
    {
        QFETCH(int, column);
        QFETCH(bool, closeSubtasks);
        QFETCH(QString, done);
        QFETCH(QString, toDo);
        TBoardDatabase db;
        db.NewTask(QStringLiteral("Stare"), 3);
        const TTask parent = db.NewTask(QStringLiteral("Rodzic"), 1);
        const TTask first = db.NewTask(QStringLiteral("Pierwsze"), 0, parent.Id);
        db.NewTask(QStringLiteral("Drugie"), 0, parent.Id);
        // Already in a closed column, so it is not an open subtask: it keeps its column and
        // version in all three cases.
        const TTask cancelled = db.NewTask(QStringLiteral("Anulowane"), 4, parent.Id);
        // Separates the completion time from the creation time, so the comparison below shows that
        // the move set it.
        db.Clock = db.Clock.addSecs(60);

        db.Store->Tasks().MoveTask(parent.Id, db.K[column].Id, 0, parent.Version, Anna, closeSubtasks);
        QCOMPARE(db.Lane(3), done);
        QCOMPARE(db.Lane(0), toDo);
        QCOMPARE(db.Lane(4), QStringLiteral("1:Anulowane"));
        QCOMPARE(db.Read(cancelled.Id).Version, 0);
        const TTask subtask = db.Read(first.Id);
        if (closeSubtasks && column == 3) {
            // A subtask that follows is moved like any other task: version up by one, completion
            // time set, and a history entry of its own under the same user.
            QCOMPARE(subtask.Version, 1);
            QCOMPARE(subtask.CompletedAt, db.Clock);
            QCOMPARE(History(db, first.Id).last(), QStringLiteral("3||Do zrobienia|Zrobione|Anna Nowak"));
        } else {
            // Version 0 and the creation entry alone show that the subtask was not written at all.
            QCOMPARE(subtask.Version, 0);
            QCOMPARE(History(db, first.Id).size(), 1);
        }
    }

    // Hours and rates each within the rules, whose costs summed over the project's tasks would not
    // fit a money value: the write that would make them so is refused in its transaction, naming
    // the project, and nothing of it stays; the project list keeps showing every figure.
    void writesThatWouldOverflowTheProjectCostsAreRefused()
    {
        TBoardDatabase db;
        TProject project = db.Project;
        // Tasks without a rate of their own use this one. At the 9,999.75 hours a task may have,
        // each costs 49,998,750,000,000, so a limited number of tasks comes near the top of the
        // money range.
        project.InternalRate = C("5000000000");
        db.Store->Board().SaveProject(project, Anna);
        // Builds a task without saving it, so that the caller can expect the save to succeed or to
        // be refused.
        auto newTask = [&](int AColumn, Currency APlanned, Currency AActual) {
            TTask task;
            InitTask(task, project.Id, db.K[AColumn].Id);
            task.Title = QStringLiteral("Zadanie");
            task.PlannedHours = APlanned;
            task.ActualHours = AActual;
            return task;
        };
        for (int i = 0; i < 10; ++i) {
            TTask task = newTask(1, MaxTaskHours, MaxTaskHours);
            db.Store->Tasks().SaveTask(task, Anna, false);
        }
        const QString refusal = QStringLiteral(
            "Koszt pracy zadań projektu WWW przekroczyłby największą kwotę, jaką program może pokazać - "
            "zmniejsz roboczogodziny albo stawkę wewnętrzną. Zmiana nie została zapisana.");

        // The project's rate doubled: every task without its own rate would cost twice as much.
        TProject dearer = project;
        // No task changes here; the new rate alone raises the sums, so saving a project has to
        // check the costs of its existing tasks as well.
        dearer.InternalRate = MaxProjectAmount;
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveProject(dearer, Anna); }), refusal);

        // Nine more such tasks fit; the tenth does not, whether new or raised to those hours.
        for (int i = 0; i < 8; ++i) {
            // With the ten from before, this makes 18 full tasks, about 899.98 trillion in both
            // planned and actual costs. That still fits, while a nineteenth would bring it to
            // about 949.98 trillion.
            TTask task = newTask(1, MaxTaskHours, MaxTaskHours);
            db.Store->Tasks().SaveTask(task, Anna, false);
        }
        // One hour adds 5,000,000,000, little enough to fit on top of the 18 full tasks.
        TTask small = newTask(1, C("1"), C("1"));
        db.Store->Tasks().SaveTask(small, Anna, false);
        TTask tooMany = newTask(1, MaxTaskHours, MaxTaskHours);
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().SaveTask(tooMany, Anna, false); }), refusal);
        // Covers the update of an existing task. The actual hours alone are raised, so the planned
        // sum stays within range and the actual sum has to trigger the refusal by itself.
        TTask raised = small;
        raised.ActualHours = MaxTaskHours;
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().SaveTask(raised, Anna, false); }), refusal);

        // A cancelled task counts in the actual costs only: planned hours alone are taken, but the
        // task cannot come back to be counted.
        TTask cancelled = newTask(4, MaxTaskHours, Currency());
        // Its planned hours would be the nineteenth full amount, yet the save is accepted because
        // the task stands in the cancelled column and its actual hours are zero.
        db.Store->Tasks().SaveTask(cancelled, Anna, false);
        // Moving to an open column makes the planned hours count, so a move needs the same check
        // although it changes neither hours nor rates.
        QCOMPARE(ExceptionMessage([&] {
                     db.Store->Tasks().MoveTask(cancelled.Id, db.K[0].Id, 0, cancelled.Version, Anna, false);
                 }),
                 refusal);

        const TProject listed = db.Store->Board().GetProjects(db.CompanyId, true, QDate()).first();
        QCOMPARE(listed.FiguresOutOfRange, 0);
        // 10 and 8 full tasks, the small one and the cancelled one. The refused new task is not
        // among them.
        QCOMPARE(listed.TaskCount, 20);
        QCOMPARE(listed.InternalRate, C("5000000000"));
        // The cancelled task adds nothing, and the small one still counts with 1 hour, so the
        // refused raise left no trace in the sum.
        QCOMPARE(listed.ActualHours, MaxTaskHours * 18 + C("1"));
        TTask stored;
        QVERIFY(db.Store->Tasks().FindTask(cancelled.Id, stored));
        QCOMPARE(stored.ColumnId, db.K[4].Id);
        QVERIFY(db.Store->Tasks().FindTask(small.Id, stored));
        QCOMPARE(stored.ActualHours, C("1"));
    }

    // A broken paste and direction overrides never reach the database: the task's one-line texts
    // lose them with their line breaks, its description keeps its lines, and the project's name
    // is kept as the task's title is.
    void hostileCharactersAreNotStored()
    {
        TBoardDatabase db;
        // U+202E, the right-to-left override, makes the text after it display in reverse order.
        const QString override = QString::fromUtf16(u"\x202E");
        // The first half of a surrogate pair with no second half, which is not a valid character
        // by itself.
        const QString lonelyHalf = QString::fromUtf16(u"\xD83D");
        TTask task;
        InitTask(task, db.Project.Id, db.K[0].Id);
        // Both characters vanish without leaving a space, so "x", the lone half and "y" come out
        // as "xy".
        task.Title = QStringLiteral("faktura ") + override + QStringLiteral("fdp.exe x") + lonelyHalf +
                     QStringLiteral("y");
        // The line break becomes one space and the override after it is dropped, which gives
        // "Wdrożenie strony" with a single space.
        task.ClientDescription = QStringLiteral("Wdrożenie\r\n") + override + QStringLiteral("strony");
        task.Description = QStringLiteral("Linia 1\n") + lonelyHalf + QStringLiteral("Linia ") + override +
                           QStringLiteral("2");
        db.Store->Tasks().SaveTask(task, Anna, false);
        TTask stored;
        // The texts are compared as read back from the database, not as left in the task that was
        // saved.
        QVERIFY(db.Store->Tasks().FindTask(task.Id, stored));
        QCOMPARE(stored.Title, QStringLiteral("faktura fdp.exe xy"));
        QCOMPARE(stored.ClientDescription, QStringLiteral("Wdrożenie strony"));
        QCOMPARE(stored.Description, QStringLiteral("Linia 1\nLinia 2"));

        TProject project = db.Project;
        // U+2067 starts a right-to-left isolate, a different control character from the override,
        // and is removed in the same way.
        project.Name = QString::fromUtf16(u"Sklep \x2067") + lonelyHalf + QStringLiteral("tpircs");
        // U+2028 is the Unicode line separator; like an ordinary line break it turns into a space.
        project.ClientName = QStringLiteral("Alfa\u2028") + override + QStringLiteral("Beta");
        db.Store->Board().SaveProject(project, Anna);
        TProject storedProject;
        QVERIFY(db.Store->Board().FindProject(project.Id, storedProject));
        QCOMPARE(storedProject.Name, QStringLiteral("Sklep tpircs"));
        QCOMPARE(storedProject.ClientName, QStringLiteral("Alfa Beta"));
    }

    // Covers what the store assigns to a new task: number, position, rounded hours, cleaned texts
    // and the first history entries.
    void newTasks()
    {
        TBoardDatabase db;
        db.AddUser(1, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        TTask first = db.NewTask(QStringLiteral("Pierwsze"), 0);
        // Leaves the column empty but the number used, so the next task shows that the position
        // starts again at 1 while the number goes on to 2.
        db.Store->Tasks().DeleteTask(first.Id);
        TTask task;
        InitTask(task, db.Project.Id, db.K[0].Id);
        task.Title = QStringLiteral("Drugie");
        task.AssigneeId = 1;
        task.ReporterId = 1;
        task.OnHold = true;
        task.HoldReason = QStringLiteral(" czeka  na klienta ");
        task.PlannedHours = C("1,1");
        task.DueDate = QDate(2026, 3, 20);
        db.Store->Tasks().SaveTask(task, Anna, false);
        QCOMPARE(task.Number, 2); // numbers are never reused
        QCOMPARE(task.Position, 1);
        // 1.1 hours are rounded up to the next quarter of an hour; rounding to the nearest quarter
        // would have given 1.
        QCOMPARE(task.PlannedHours, C("1,25"));
        QCOMPARE(task.HoldReason, QStringLiteral("czeka na klienta"));
        QCOMPARE(task.AssigneeName, QStringLiteral("Jan Kowalski (jan)"));
        QCOMPARE(task.DueDate, QDate(2026, 3, 20));
        // One save writes three entries here: created, assigned and put on hold. The due date set
        // at creation gets none.
        QCOMPARE(History(db, task.Id),
                 (QStringList{QStringLiteral("2|w kolumnie „Do zrobienia”|||Anna Nowak"),
                              QStringLiteral("4|||Jan Kowalski (jan)|Anna Nowak"),
                              QStringLiteral("6|czeka na klienta|||Anna Nowak")}));

        const TTask done = db.NewTask(QStringLiteral("Od razu zrobione"), 3);
        // A task created directly in a closed column is completed at once, without a move.
        QCOMPARE(done.CompletedAt, db.Clock);
        QCOMPARE(done.Number, 3);
        QCOMPARE(db.NewTask(QStringLiteral("Kolejne"), 0).Position, 2);
    }

    // Every field a task stores comes back as written, inserted and updated, through each read of
    // the store: the write's own read, the task alone, the lists and the subtasks of its parent.
    void everyStoredFieldRoundTrips()
    {
        TBoardDatabase db;
        db.AddUser(1, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        db.AddUser(2, QStringLiteral("ewa"), QString());
        const TTask parent = db.NewTask(QStringLiteral("Rodzic"), 0);
        // The values are chosen to differ from each other and from zero or empty where the field
        // allows it, so that two fields swapped in a statement would be noticed.
        TTask task;
        InitTask(task, db.Project.Id, db.K[3].Id);
        task.ParentId = parent.Id;
        task.Title = QStringLiteral("Strona główna");
        task.Description = QStringLiteral("Opis\nw dwóch wierszach");
        task.Priority = tprUrgent;
        task.DueDate = QDate(2026, 4, 30);
        task.AssigneeId = 1;
        task.ReporterId = 2;
        task.OnHold = true;
        task.HoldReason = QStringLiteral("czeka na klienta");
        task.PlannedHours = C("12,5");
        task.ActualHours = C("3,25");
        task.Billable = false;
        task.ClientRate = C("150,55");
        task.InternalRate = C("80,25");
        task.ClientDescription = QStringLiteral("Wdrożenie strony");
        // Copied before the save, so nothing the store writes into the task can slip into the
        // expected values. What the store assigns is then filled in by hand.
        TTask expected = task;
        // The odd 250 milliseconds make sure that the times are stored with their fraction.
        db.Clock = db.Clock.addMSecs(1250);
        db.Store->Tasks().SaveTask(task, Anna, false);
        expected.Id = task.Id;
        // The parent took number 1. The position is 1 all the same, since the parent is in another
        // column.
        expected.Number = 2;
        expected.Position = 1;
        expected.CompletedAt = db.Clock; // entered a done column
        expected.CreatedBy = Anna;
        expected.CreatedAt = db.Clock;
        expected.ModifiedBy = Anna;
        expected.ModifiedAt = db.Clock;
        expected.Version = 0;

        // Takes the task by reference, so on each call the first comparison sees it as the latest
        // save left it. The other two read it again, alone and through the list.
        auto checkEveryRead = [&](const TTask& AExpected) {
            QCOMPARE(StoredFields(task), StoredFields(AExpected)); // as SaveTask hands it back
            QCOMPARE(StoredFields(db.Read(AExpected.Id)), StoredFields(AExpected));
            TTaskFilter filter;
            InitTaskFilter(filter, db.CompanyId);
            // The task is a subtask at the first check, so the list has to be asked to include
            // such tasks.
            filter.IncludeSubtasks = true;
            const TTaskArray listed = db.Store->Tasks().GetTasks(filter);
            // Searched by id because the list holds the parent as well.
            const auto it = std::find_if(listed.begin(), listed.end(),
                                         [&](const TTask& A) { return A.Id == AExpected.Id; });
            QVERIFY(it != listed.end());
            QCOMPARE(StoredFields(*it), StoredFields(AExpected));
        };
        checkEveryRead(expected);
        // Checked after the first save only, as the next one takes the task away from its parent.
        const TTaskArray subtasks = db.Store->Tasks().GetSubtasks(parent.Id);
        QCOMPARE(subtasks.size(), 1);
        QCOMPARE(StoredFields(subtasks.first()), StoredFields(expected));

        // Every field the editor changes, to another value or to none.
        task.ParentId = 0;
        task.Title = QStringLiteral("Sklep");
        task.Description = QString();
        task.Priority = tprLow;
        task.DueDate = QDate();
        task.AssigneeId = 2;
        task.ReporterId = 0;
        task.OnHold = false;
        task.HoldReason = QString();
        task.PlannedHours = C("0,25");
        task.ActualHours = C("0");
        task.Billable = true;
        task.ClientRate = C("0");
        task.InternalRate = C("99,99");
        task.ClientDescription = QString();
        const TTask created = expected;
        // Taken from the edited task before it is saved. Its column does not change, so the
        // completion time of the first save has to stay.
        expected = task;
        expected.ModifiedBy = QStringLiteral("Ewa");
        db.Clock = db.Clock.addDays(1);
        expected.ModifiedAt = db.Clock;
        expected.Version = 1;
        // Creation data has to survive an update by another user on another day.
        expected.CreatedBy = created.CreatedBy;
        expected.CreatedAt = created.CreatedAt;
        db.Store->Tasks().SaveTask(task, QStringLiteral("Ewa"), false);
        checkEveryRead(expected);
        // Empty texts, dates and references are expected as NULL. The field comparison cannot show
        // this, because an empty text or a 0 written to the row could read back as the same value.
        QCOMPARE(db.Count(QStringLiteral("zadanie"),
                          QStringLiteral(
                              "id = %1 AND opis IS NULL AND termin IS NULL AND id_uzytkownik_zglaszajacy "
                              "IS NULL AND id_zadanie_nadrzedne IS NULL AND opis_dla_klienta IS NULL")
                              .arg(task.Id)),
                 qint64(1));
    }

    // Follows the history of one task through several edits; the list grows to eight entries by
    // the end.
    void updatesWithTheirHistory()
    {
        TBoardDatabase db;
        db.AddUser(1, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        db.AddUser(2, QStringLiteral("ewa"), QString());
        // Occupies the first place of the done column, so the later move can be seen to go to the
        // end.
        db.NewTask(QStringLiteral("Inne"), 3);
        TTask task = db.NewTask(QStringLiteral("Zadanie"), 0);
        task.AssigneeId = 1;
        task.DueDate = QDate(2026, 3, 10);
        task.OnHold = true;
        task.HoldReason = QStringLiteral("czeka");
        // Three changes in one save raise the version once but leave three history entries:
        // assignee, due date and hold.
        db.Store->Tasks().SaveTask(task, Anna, false);
        QCOMPARE(task.Version, 1);

        task.HoldReason = QStringLiteral("czeka dalej"); // the reason alone writes nothing
        db.Store->Tasks().SaveTask(task, Anna, false);
        // Changes the assignee and clears the due date and the hold together. The old assignee and
        // date go into the entries as previous values.
        task.AssigneeId = 2;
        task.DueDate = QDate();
        task.OnHold = false;
        db.Store->Tasks().SaveTask(task, Anna, false);
        // The reason was not cleared by the test; the store drops it when the hold ends.
        QCOMPARE(task.HoldReason, QString());
        // mid(1) skips the creation entry. Kinds 4 and 5 carry old and new values for assignee and
        // due date, 6 starts a hold with its reason and 7 ends it. There is no second entry of
        // kind 6 for the changed reason.
        QCOMPARE(
            History(db, task.Id).mid(1),
            (QStringList{QStringLiteral("4|||Jan Kowalski (jan)|Anna Nowak"),
                         QStringLiteral("5|||2026-03-10|Anna Nowak"), QStringLiteral("6|czeka|||Anna Nowak"),
                         QStringLiteral("4||Jan Kowalski (jan)|ewa|Anna Nowak"),
                         QStringLiteral("5||2026-03-10||Anna Nowak"), QStringLiteral("7||||Anna Nowak")}));

        // A change of column alone: a move to the end of the new column, two versions up.
        const int version = task.Version;
        task.ColumnId = db.K[3].Id;
        db.Store->Tasks().SaveTask(task, QStringLiteral("Ewa"), false);
        // The save raises the version once and the move it leads to raises it again.
        QCOMPARE(task.Version, version + 2);
        QCOMPARE(task.CompletedAt, db.Clock);
        QCOMPARE(db.Lane(3), QStringLiteral("1:Inne 2:Zadanie"));
        QCOMPARE(History(db, task.Id).last(), QStringLiteral("3||Do zrobienia|Zrobione|Ewa"));
        // The creation, the six entries compared above and the move.
        QCOMPARE(History(db, task.Id).size(), 8);
    }

    // The first value is a keyword that the test turns into one wrong field; the second is the
    // full message expected for it.
    void refusedSaves_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative hours") << "hours"
                                        << "Roboczogodziny: od 0 do 9 999,75 (co 15 minut).";
        // The task is the second one created in the project, after the parent, so the message
        // calls it WWW-2.
        QTest::newRow("stale version")
            << "version"
            << "Zadanie WWW-2 zmienił w międzyczasie inny użytkownik - odśwież dane i wprowadź zmiany "
               "ponownie.";
        QTest::newRow("another project") << "project"
                                         << "Zadania nie można przenieść do innego projektu.";
        QTest::newRow("column of another project") << "column"
                                                   << "Kolumna tablicy nie należy do projektu zadania.";
        QTest::newRow("missing project") << "no project"
                                         << "Nie znaleziono projektu zadania - mógł zostać usunięty.";
        QTest::newRow("missing parent") << "no parent"
                                        << "Nie znaleziono zadania nadrzędnego - mogło zostać usunięte.";
        QTest::newRow("parent of another project")
            << "foreign parent"
            << "Podzadanie musi należeć do projektu zadania nadrzędnego.";
        QTest::newRow("subtask of a subtask")
            << "grandparent"
            << "Podzadanie nie może mieć własnych podzadań (jeden poziom podzadań).";
        QTest::newRow("a parent made a subtask")
            << "parent below"
            << "Zadanie ma podzadania - nie może samo zostać podzadaniem.";
        QTest::newRow("missing user")
            << "user"
            << "Nie znaleziono użytkownika wybranego w zadaniu - mógł zostać usunięty.";
        QTest::newRow("missing task") << "gone"
                                      << "Nie znaleziono zadania - mogło zostać usunięte.";
    }
    // Applies a single kind of mistake to an otherwise valid task and checks that the refused save
    // changed neither the rows nor the history.
    void refusedSaves()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        TBoardDatabase db;
        const TTask parent = db.NewTask(QStringLiteral("Rodzic"), 0);
        TTask task = db.NewTask(QStringLiteral("Zadanie"), 0);
        const TTask subtask = db.NewTask(QStringLiteral("Podzadanie"), 0, parent.Id);
        const TProject other = db.AddProject(QStringLiteral("INNY"));
        const int otherColumn = db.Columns(other.Id)[0].Id;
        // A copy, so the original ids stay at hand for the checks at the end.
        TTask target = task;
        // For another project the column is changed along with it, so that the mismatch of column
        // and project is not what gets refused. For a parent made a subtask, the target is the
        // parent itself, placed under the second task.
        if (change == QStringLiteral("hours"))
            target.ActualHours = C("-0,5");
        else if (change == QStringLiteral("version"))
            target.Version = 7;
        else if (change == QStringLiteral("project"))
            target.ProjectId = other.Id, target.ColumnId = otherColumn;
        else if (change == QStringLiteral("column"))
            target.ColumnId = otherColumn;
        else if (change == QStringLiteral("no project"))
            target.ProjectId = 999;
        else if (change == QStringLiteral("no parent"))
            target.ParentId = 999;
        else if (change == QStringLiteral("foreign parent"))
            target.ParentId = db.AddTask(other.Id, otherColumn);
        else if (change == QStringLiteral("grandparent"))
            target.ParentId = subtask.Id;
        else if (change == QStringLiteral("parent below"))
            target = parent, target.ParentId = task.Id;
        else if (change == QStringLiteral("user"))
            target.ReporterId = 42;
        else if (change == QStringLiteral("gone"))
            target.Id = 999;
        // Counted after the wrong field is set, because one of the cases creates an extra task on
        // the way.
        const qint64 events = db.Count(QStringLiteral("zadanie_zdarzenie"));
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().SaveTask(target, Anna, false); }), message);
        QCOMPARE(db.Read(task.Id).Version, 0);
        QCOMPARE(db.Read(parent.Id).ParentId, 0);
        QCOMPARE(db.Count(QStringLiteral("zadanie_zdarzenie")), events);
    }

    // Deleting a parent has to take its subtasks with it, together with the checklist items and
    // history of them all, and leave the neighbouring task alone.
    void deletesWithSubtasksChecklistsAndHistory()
    {
        TBoardDatabase db;
        const TTask parent = db.NewTask(QStringLiteral("Rodzic"), 0);
        const TTask kept = db.NewTask(QStringLiteral("Zostaje"), 0);
        for (const char* title : {"Pierwsze", "Drugie"}) {
            const TTask subtask = db.NewTask(QLatin1String(title), 0, parent.Id);
            TTaskChecklistItem item;
            // The checklist items hang on the subtasks, not on the deleted parent, so they go only
            // if the delete reaches the second level.
            item.TaskId = subtask.Id;
            item.Text = QStringLiteral("punkt");
            db.Store->Tasks().SaveChecklistItem(item);
        }
        db.Store->Tasks().AddComment(parent.Id, QStringLiteral("uwaga"), Anna);

        db.Store->Tasks().DeleteTask(parent.Id);
        QCOMPARE(db.Count(QStringLiteral("zadanie")), qint64(1));
        QCOMPARE(db.Count(QStringLiteral("zadanie_punkt")), qint64(0));
        QCOMPARE(db.Count(QStringLiteral("zadanie_zdarzenie")),
                 qint64(1)); // the created entry of the kept task
        QCOMPARE(db.Read(kept.Id).Title, QStringLiteral("Zostaje"));
        db.Store->Tasks().DeleteTask(parent.Id); // gone: nothing happens
        QCOMPARE(db.Count(QStringLiteral("zadanie")), qint64(1));
    }

    // A subtask billed to the client protects its parent too, and the refusal has to come before
    // anything is deleted.
    void deleteRefusedForABilledSubtask()
    {
        TBoardDatabase db;
        const TTask parent = db.NewTask(QStringLiteral("Rodzic"), 0);
        db.NewTask(QStringLiteral("Pierwsze"), 0, parent.Id);
        const TTask billed = db.NewTask(QStringLiteral("Drugie"), 3, parent.Id);
        db.BillTask(db.AddBilling(4, 2026), billed.Id, C("10"));
        // The message names the billed subtask, third in the project, and its billing 4/2026, not
        // the parent that was to be deleted.
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().DeleteTask(parent.Id); }),
                 QStringLiteral(
                     "Zadanie WWW-3 jest rozliczone z klientem (rozliczenie 4/2026) - nie można go usunąć. "
                     "Najpierw usuń rozliczenie."));
        // The parent and both subtasks are still there, including the first one, which is not
        // billed. The three history entries are their creation entries.
        QCOMPARE(db.Count(QStringLiteral("zadanie")), qint64(3));
        QCOMPARE(db.Count(QStringLiteral("zadanie_zdarzenie")), qint64(3));
    }

    // Writes called inside a transaction the caller has opened must take part in it and leave its
    // end to the caller.
    void writesJoinTheCallersTransaction()
    {
        TBoardDatabase db;
        db.Connection().StartTransaction();
        const TTask task = db.NewTask(QStringLiteral("Zadanie"), 0);
        db.Store->Tasks().MoveTask(task.Id, db.K[1].Id, 0, task.Version, Anna, false);
        // Neither the save nor the move may commit or close the outer transaction; if one did, the
        // rollback below could not undo it.
        QVERIFY(db.Connection().InTransaction());
        db.Connection().Rollback();
        QCOMPARE(db.Count(QStringLiteral("zadanie")), qint64(0));
        // The number counter returns to 1 with everything else, so a number taken in a cancelled
        // transaction is given out again.
        QCOMPARE(db.Connection().Value(QStringLiteral("SELECT nastepny_numer_zadania FROM projekt")).toInt(),
                 1);
    }
};

// As in other tests declared in a source file, the moc output included next supplies the
// meta-object code for the class.
ORVELA_TEST_MAIN(TestProjectTaskWrites)
#include "tst_uProjectTaskWrites.moc"
