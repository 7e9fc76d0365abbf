#include "uTestSupport.h"

#include "uTestControls.h"

#include "screens/uTaskBoardLanes.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace {

const QDate Today(2026, 3, 10);
const QString BoardMark = QStringLiteral("board");

TTaskArray LaneTasks(int AFirstId, int ACount)
{
    TTaskArray tasks;
    for (int i = 0; i < ACount; ++i) {
        TTask task;
        InitTask(task, 1, 10);
        task.Id = AFirstId + i;
        task.Number = AFirstId + i;
        task.Position = i + 1;
        task.ProjectCode = QStringLiteral("WWW");
        task.Title = QStringLiteral("Zadanie %1").arg(task.Id);
        tasks.append(task);
    }
    return tasks;
}

// Tasks by id; every third one's title wraps onto more lines, and a changed task's title is
// longer still, so that the cards' heights tell them apart.
TTaskArray TasksOf(const QList<int>& AIds, const QList<int>& AChanged = {})
{
    TTaskArray tasks;
    for (const int id : AIds) {
        TTask task = LaneTasks(id, 1).first();
        if (id % 3 == 0)
            task.Title += QStringLiteral(" - poprawki układu strony głównej i menu");
        if (AChanged.contains(id))
            task.Title +=
                QStringLiteral(" po zmianie: dłuższy opis, który zawija się na kolejne wiersze karty");
        tasks.append(task);
    }
    return tasks;
}

QList<int> IdRange(int AFirst, int ALast)
{
    QList<int> ids;
    for (int id = AFirst; id <= ALast; ++id)
        ids << id;
    return ids;
}

// One lane alone, its cards all measured.
struct TLaneFixture
{
    explicit TLaneFixture(const TTaskArray& ATasks)
    {
        Lane = new TBoardLaneView(0, BoardMark, &Host);
        Lane->LaneModel()->SetTasks(ATasks, false, Today);
        auto* layout = new QHBoxLayout(&Host);
        layout->addWidget(Lane);
        Host.resize(240, 400);
        Host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Host));
        QTRY_VERIFY(Lane->CardsMeasured());
    }

    QWidget Host;
    TBoardLaneView* Lane = nullptr;
};

// Two lanes of one board side by side, with no window behind them: what the lanes ask for is
// all there is to see.
struct TLanesFixture
{
    TLanesFixture()
    {
        auto* layout = new QHBoxLayout(&Host);
        for (int i = 0; i < 2; ++i) {
            Lanes[i] = new TBoardLaneView(i, BoardMark, &Host);
            Lanes[i]->LaneModel()->SetTasks(LaneTasks(i * 10 + 1, 3), false, Today);
            layout->addWidget(Lanes[i]);
        }
        Host.resize(600, 600);
        Host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Host));
    }

    QPoint CardPoint(int ALane, int ARecord, bool ALowerHalf = false) const
    {
        const QRect card = Lanes[ALane]->RecordRect(ARecord);
        return QPoint(card.center().x(), ALowerHalf ? card.bottom() - 2 : card.top() + 2);
    }

    // Drags the card of the lane with the mouse and lets the drag end with a drop at the point
    // of the target lane; the runner stands in for the window system's drag loop. AMovesInDrag
    // counts the moves asked for before the drag had ended.
    bool DragCard(int AFromLane, int ARecord, TBoardLaneView* ATarget, const QPoint& ADropPoint,
                  QSignalSpy& ASpy, int* AMovesInDrag)
    {
        bool dropped = false;
        Lanes[AFromLane]->SetDragRunner([&](QDrag* ADrag) {
            QDragEnterEvent enter(ADropPoint, Qt::MoveAction, ADrag->mimeData(), Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(ATarget->viewport(), &enter);
            QDropEvent drop(QPointF(ADropPoint), Qt::MoveAction, ADrag->mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(ATarget->viewport(), &drop);
            dropped = drop.isAccepted();
            *AMovesInDrag = int(ASpy.count());
            return dropped ? Qt::MoveAction : Qt::IgnoreAction;
        });
        DragByMouse(Lanes[AFromLane]->viewport(), CardPoint(AFromLane, ARecord));
        return dropped;
    }

    QWidget Host;
    TBoardLaneView* Lanes[2] = {};
};

} // namespace

class TestTaskBoardLanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A card dropped on a lane of the same board: the lane it came from asks, once the drag has
    // ended, for the move into the lane it was dropped on, before the card under the drop.
    void dropAsksForMove_data()
    {
        QTest::addColumn<int>("targetLane");
        QTest::addColumn<int>("targetRecord"); // -1: below the cards
        QTest::addColumn<bool>("lowerHalf");
        QTest::addColumn<int>("position");
        QTest::newRow("other lane, upper half of the first card") << 1 << 0 << false << 0;
        QTest::newRow("other lane, lower half of the second card") << 1 << 1 << true << 2;
        QTest::newRow("other lane, below the cards") << 1 << -1 << false << INT_MAX;
        QTest::newRow("own lane, upper half of the last card") << 0 << 2 << false << 2;
    }
    void dropAsksForMove()
    {
        QFETCH(int, targetLane);
        QFETCH(int, targetRecord);
        QFETCH(bool, lowerHalf);
        QFETCH(int, position);
        TLanesFixture f;
        TBoardLaneView* target = f.Lanes[targetLane];
        const QPoint point = targetRecord < 0 ? QPoint(20, target->viewport()->height() - 5)
                                              : f.CardPoint(targetLane, targetRecord, lowerHalf);
        QSignalSpy moves(f.Lanes[0], &TBoardLaneView::MoveRequested);
        QSignalSpy targetMoves(f.Lanes[1], &TBoardLaneView::MoveRequested);
        QSignalSpy started(f.Lanes[0], &TBoardLaneView::DragStarted);
        int movesInDrag = -1;
        QVERIFY(f.DragCard(0, 1, target, point, moves, &movesInDrag));
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.at(0), (QVariantList{0, 2}));
        QCOMPARE(movesInDrag, 0);
        QTRY_COMPARE(moves.count(), 1);
        QCOMPARE(moves.at(0), (QVariantList{2, targetLane, position}));
        QCOMPARE(f.Lanes[0]->DragTaskId(), 0);
        QVERIFY(!f.Lanes[0]->DragBusy());
        if (targetLane != 0)
            QCOMPARE(targetMoves.count(), 0);
    }

    // Card data of another board or program is refused by every lane, and nothing is asked for.
    void foreignCardsAreRefused()
    {
        TLanesFixture f;
        TBoardLaneView other(0, QStringLiteral("another board"), &f.Host);
        other.LaneModel()->SetTasks(LaneTasks(1, 3), false, Today);
        other.setGeometry(0, 0, 200, 300);
        other.show();
        QSignalSpy moves(f.Lanes[0], &TBoardLaneView::MoveRequested);
        QSignalSpy laneMoves(f.Lanes[1], &TBoardLaneView::MoveRequested);
        int movesInDrag = -1;
        QVERIFY(!f.DragCard(0, 0, &other, QPoint(20, 20), moves, &movesInDrag));

        QMimeData data;
        data.setData(QString::fromLatin1(TaskCardMimeType), (BoardMark + QStringLiteral(":1")).toUtf8());
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.Lanes[1]->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QCoreApplication::processEvents();
        QCOMPARE(moves.count() + laneMoves.count(), 0);
        QVERIFY(!f.Lanes[0]->DragBusy());
    }

    // Enter and a double click open the focused card; Enter with a modifier does not.
    void enterAndDoubleClickOpen()
    {
        TLanesFixture f;
        TBoardLaneView* lane = f.Lanes[1];
        QSignalSpy opens(lane, &TBoardLaneView::OpenRequested);
        lane->setFocus();
        lane->FocusRecord(1);
        QTest::keyClick(lane, Qt::Key_Return);
        QTest::keyClick(lane, Qt::Key_Enter);
        QTest::keyClick(lane, Qt::Key_Return, Qt::ShiftModifier);
        // A double click as the mouse gives it: a click, then the second press and its release.
        const QPoint card = f.CardPoint(1, 2);
        QTest::mouseClick(lane->viewport(), Qt::LeftButton, Qt::NoModifier, card);
        QTest::mouseDClick(lane->viewport(), Qt::LeftButton, Qt::NoModifier, card);
        QTest::mouseRelease(lane->viewport(), Qt::LeftButton, Qt::NoModifier, card);
        QCOMPARE(opens.count(), 3);
        QCOMPARE(opens.at(0).at(0).toInt(), 12);
        QCOMPARE(opens.at(1).at(0).toInt(), 12);
        QCOMPARE(opens.at(2).at(0).toInt(), 13);
    }

    // Arrow keys move the focus along the lane, each card in focus reported with its lane;
    // Ctrl+arrows ask for the card to step aside or along; Delete and Insert ask for their commands.
    void keysAskForFocusAndSteps_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("focusedTask"); // reported by the last focus move
        QTest::addColumn<QVariantList>("step");
        QTest::newRow("down") << int(Qt::Key_Down) << false << 13 << QVariantList();
        QTest::newRow("up") << int(Qt::Key_Up) << false << 11 << QVariantList();
        QTest::newRow("ctrl left") << int(Qt::Key_Left) << true << 12 << QVariantList{12, -1, 0};
        QTest::newRow("ctrl right") << int(Qt::Key_Right) << true << 12 << QVariantList{12, 1, 0};
        QTest::newRow("ctrl up") << int(Qt::Key_Up) << true << 12 << QVariantList{12, 0, -1};
        QTest::newRow("ctrl down") << int(Qt::Key_Down) << true << 12 << QVariantList{12, 0, 1};
    }
    void keysAskForFocusAndSteps()
    {
        QFETCH(int, key);
        QFETCH(bool, ctrl);
        QFETCH(int, focusedTask);
        QFETCH(QVariantList, step);
        TLanesFixture f;
        TBoardLaneView* lane = f.Lanes[1];
        lane->setFocus();
        lane->FocusRecord(1);
        QSignalSpy focus(lane, &TBoardLaneView::FocusMoved);
        QSignalSpy steps(lane, &TBoardLaneView::StepRequested);
        QTest::keyClick(lane, Qt::Key(key), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QVERIFY(!focus.isEmpty());
        QCOMPARE(focus.last(), (QVariantList{1, focusedTask}));
        QCOMPARE(lane->FocusedTaskId(), focusedTask);
        QCOMPARE(steps.count(), step.isEmpty() ? 0 : 1);
        if (!step.isEmpty())
            QCOMPARE(steps.at(0), step);
    }

    // A write or a filter that changes a few cards of a lane changes them in place: rows come and
    // go, the changed cards are measured again, the rest keep their heights and the focused card
    // stays focused. Cards reordered or thinned out all over are filled in again. Either way the
    // lane ends with the cards and heights of a lane filled anew with the same tasks.
    void laneChangesInPlace_data()
    {
        QTest::addColumn<QList<int>>("newIds");
        QTest::addColumn<QList<int>>("changed");
        QTest::addColumn<bool>("inPlace");
        QList<int> comes = IdRange(1, 20);
        comes << 100 << IdRange(21, 40);
        QList<int> leaves = IdRange(1, 40);
        leaves.removeAll(7);
        QList<int> movesDown = IdRange(1, 4);
        movesDown << IdRange(6, 33) << 5 << IdRange(34, 40);
        QList<int> ends = {101};
        ends << IdRange(1, 40) << 102;
        QList<int> everyOther;
        for (int id = 1; id <= 40; id += 2)
            everyOther << id;
        QList<int> reversed = IdRange(1, 40);
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("a card comes among them") << comes << QList<int>{100} << true;
        QTest::newRow("a card leaves") << leaves << QList<int>{7} << true;
        QTest::newRow("a card moves down its lane") << movesDown << QList<int>{5} << true;
        QTest::newRow("a card grows") << IdRange(1, 40) << QList<int>{3, 4} << true;
        QTest::newRow("cards come at the top and the end") << ends << QList<int>{101, 102} << true;
        QTest::newRow("a filter leaves one run") << IdRange(10, 35) << QList<int>{} << true;
        QTest::newRow("a filter leaves every other card") << everyOther << QList<int>{} << false;
        QTest::newRow("another order") << reversed << QList<int>{} << false;
    }
    void laneChangesInPlace()
    {
        QFETCH(QList<int>, newIds);
        QFETCH(QList<int>, changed);
        QFETCH(bool, inPlace);
        TLaneFixture f(TasksOf(IdRange(1, 40)));
        TBoardLaneView* lane = f.Lane;
        lane->FocusRecord(29); // task 30
        QSignalSpy resets(lane->LaneModel(), &QAbstractItemModel::modelReset);
        const QSet<int> changedSet(changed.cbegin(), changed.cend());
        lane->LaneModel()->SetTasks(TasksOf(newIds, changed), false, Today, &changedSet);
        QCOMPARE(resets.count(), inPlace ? 0 : 1);
        if (inPlace && newIds.contains(30))
            QCOMPARE(lane->FocusedTaskId(), 30);

        TLaneFixture fresh(TasksOf(newIds, changed));
        QTRY_VERIFY(lane->CardsMeasured());
        QCOMPARE(lane->LaneModel()->rowCount(), int(newIds.size()));
        for (int row = 0; row < newIds.size(); ++row) {
            QCOMPARE(lane->LaneModel()->Tasks().at(row).Id, newIds.at(row));
            QCOMPARE(lane->CardSize(row), fresh.Lane->CardSize(row));
            QCOMPARE(lane->RecordRect(row).height(), fresh.Lane->RecordRect(row).height());
        }
    }

    // The focused card leaving the lane leaves no card selected or focused there: not its
    // neighbour, which no one chose.
    void aCardLeavingTakesTheFocusAlong()
    {
        TLaneFixture f(TasksOf(IdRange(1, 10)));
        f.Lane->FocusRecord(4); // task 5
        QList<int> rest = IdRange(1, 10);
        rest.removeAll(5);
        const QSet<int> changed{5};
        f.Lane->LaneModel()->SetTasks(TasksOf(rest), false, Today, &changed);
        QCOMPARE(f.Lane->LaneModel()->rowCount(), 9);
        QCOMPARE(f.Lane->FocusedTaskId(), 0);
        QVERIFY(f.Lane->selectionModel()->selectedIndexes().isEmpty());
    }

    void deleteAndInsertAsk()
    {
        TLanesFixture f;
        TBoardLaneView* lane = f.Lanes[0];
        lane->setFocus();
        lane->FocusRecord(2);
        QSignalSpy deletes(lane, &TBoardLaneView::DeleteRequested);
        QSignalSpy adds(lane, &TBoardLaneView::AddRequested);
        QTest::keyClick(lane, Qt::Key_Delete);
        QTest::keyClick(lane, Qt::Key_Insert);
        QTest::keyClick(lane, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(deletes.count(), 1);
        QCOMPARE(deletes.at(0).at(0).toInt(), 3);
        QCOMPARE(adds.count(), 1);
    }
};

ORVELA_TEST_MAIN(TestTaskBoardLanes)
#include "tst_uTaskBoardLanes.moc"
