/*
 * Checks that a wheel turn or arrow keys move a list's focused row at once, while the handler for
 * the focused record is held back and called once, with the last row, when the movement stops. The
 * tests drive a TWheelWindow with Wheel() or key clicks, then compare Focused() with Calls and
 * LastRecord. The held-back call is kept by the one TAppWheelFocusDefer instance, which all the
 * tests share. Plain QCOMPARE checks come straight after the input, before the event loop can run
 * the delay out; QTRY_COMPARE runs the loop and so lets the call arrive.
 */
#include "uTestSupport.h"

#include "uTestListModels.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppMouseWheel.h"
#include "ui/uAppUi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

namespace {

// A window with an edit that keeps the focus, a list of 60 rows whose focused-record handler
// counts its calls, and a button.
class TWheelWindow : public TAppCodeForm
{
public:
    QLineEdit* Edit;
    TAppListView* Rows;
    QPushButton* Button;
    int Calls = 0;
    // Starts at -2, which is neither a row nor the -1 that Focused() gives for no row, so a
    // handler that was never called can be told apart.
    int LastRecord = -2;

    TWheelWindow() : TAppCodeForm(nullptr, QStringLiteral("Kółko"))
    {
        TAppLayoutGroup* top = AddPanel(Body(), ldHorizontal);
        Edit = AddText(top, QStringLiteral("Tekst:"), 50, 100);
        Button = AddButton(top, QStringLiteral("Przycisk"), aiSearch, nullptr);
        Rows = AddGrid(Body(), 200);
        QStringList rows;
        for (int i = 0; i < 60; ++i)
            rows << QStringLiteral("Wiersz %1").arg(i);
        ShowNames(Rows, rows, QStringLiteral("Wiersz"));
        Rows->SetOnFocusedRecordChanged([this](TAppListView*, int, int ACurrent) {
            ++Calls;
            LastRecord = ACurrent;
        });
        resize(400, 400);
    }

    void Wheel(int ADelta, bool AHorizontal = false)
    {
        QWidget* target = Rows->viewport();
        const QPointF pos = target->rect().center();
        // The empty QPoint is the pixel delta, so only the angle delta carries the turn; 120 is
        // one notch, and a negative value turns down. sendEvent returns after the list has handled
        // the event, so the new row can be checked right away.
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(),
                          AHorizontal ? QPoint(ADelta, 0) : QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // Active, as the user's window is, so that keys reach the list.
    bool ShowWithListFocused()
    {
        show();
        activateWindow();
        if (!QTest::qWaitForWindowActive(this))
            return false;
        Rows->setFocus();
        return true;
    }

    // The row as shown, which matches the record's index only while the list is unsorted, as it is
    // here.
    int Focused() const { return Rows->currentIndex().isValid() ? Rows->currentIndex().row() : -1; }
};

} // namespace

class TTestAppMouseWheel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void wheelMovesTheFocusedRowByNotches_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("a notch down without a focused row") << -1 << QList<int>{-120} << QList<int>{0};
        QTest::newRow("a notch up without a focused row") << -1 << QList<int>{120} << QList<int>{0};
        // A delta of -240 is two notches: 10 goes to 11, then 13, and one notch up gives 12.
        QTest::newRow("notches down and up") << 10 << QList<int>{-120, -240, 120} << QList<int>{11, 13, 12};
        QTest::newRow("up from the first row stays") << 0 << QList<int>{120} << QList<int>{0};
        // Five notches from 57 would reach 62, but the last of the 60 rows is 59.
        QTest::newRow("past the last row stops there") << 57 << QList<int>{-600} << QList<int>{59};
        // Parts of a notch add up: -40, -80, then -120 moves one row and the sum starts again, so
        // the rows change at the third and sixth steps.
        QTest::newRow("high-resolution wheel, a row every third step")
            << 5 << QList<int>{-40, -40, -40, -40, -40, -40} << QList<int>{5, 5, 6, 6, 6, 7};
        // The sum runs -80, -40, -80, -120, so only the fourth step completes a notch.
        QTest::newRow("a small turn back takes back its part")
            << 5 << QList<int>{-80, 40, -40, -40} << QList<int>{5, 5, 5, 6};
    }

    void wheelMovesTheFocusedRowByNotches()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, deltas);
        QFETCH(QList<int>, rows);
        TWheelWindow window;
        window.show();
        window.Edit->setFocus();
        window.Edit->setText(QStringLiteral("abc"));
        if (start >= 0)
            window.Rows->FocusRecord(start);
        // FocusRecord calls the handler at once, so the count is cleared to leave only the calls
        // the wheel causes.
        window.Calls = 0;
        for (int i = 0; i < deltas.size(); ++i) {
            window.Wheel(deltas.at(i));
            QCOMPARE(window.Focused(), rows.at(i));
        }
        // The wheel went to the list under it, not to the focused edit.
        QCOMPARE(window.Edit->text(), QStringLiteral("abc"));
        // The window hears of the new row once, after the wheel stops.
        QCOMPARE(window.Calls, 0);
        // When the row ends where it started, as with a notch up from row 0, nothing is held back
        // and no call may come.
        if (rows.last() != start) {
            QVERIFY(TAppWheelFocusDefer::Instance()->Pending());
            QTRY_COMPARE(window.Calls, 1);
            QCOMPARE(window.LastRecord, rows.last());
        }
        QVERIFY(!TAppWheelFocusDefer::Instance()->Pending());
        QCOMPARE(window.Calls, rows.last() != start ? 1 : 0);
    }

    void sidewaysWheelIsNotTaken()
    {
        TWheelWindow window;
        window.show();
        window.Rows->FocusRecord(3);
        window.Wheel(-120, true);
        QCOMPARE(window.Focused(), 3);
        QVERIFY(!TAppWheelFocusDefer::Instance()->Pending());
    }

    void heldArrowCallsTheHandlerOnceAfterItStops()
    {
        TWheelWindow window;
        QVERIFY(window.ShowWithListFocused());
        // The window focusing a record itself is heard at once.
        window.Rows->FocusRecord(0);
        QCOMPARE(window.Calls, 1);
        window.Calls = 0;
        for (int i = 0; i < 50; ++i)
            QTest::keyClick(window.Rows, Qt::Key_Down);
        QCOMPARE(window.Focused(), 50);
        QCOMPARE(window.Calls, 0);
        QTRY_COMPARE(window.Calls, 1);
        QCOMPARE(window.LastRecord, 50);

        // A click elsewhere before the delay is over calls it at once.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(window.Rows, Qt::Key_Up);
        QCOMPARE(window.Calls, 1);
        // The click ends the wait itself, so the second call, with row 45 (50 less five), is there
        // without running the event loop.
        QTest::mouseClick(window.Button, Qt::LeftButton);
        QCOMPARE(window.Calls, 2);
        QCOMPARE(window.LastRecord, 45);
        QVERIFY(!TAppWheelFocusDefer::Instance()->Pending());
    }

    void enterOpensTheRecordTheWindowAlreadyKnows()
    {
        TWheelWindow window;
        QVERIFY(window.ShowWithListFocused());
        window.Rows->FocusRecord(0);
        int knownWhenOpened = -2;
        int opened = -2;
        connect(window.Rows, &TAppListView::RecordActivated, &window, [&](int ARecord) {
            opened = ARecord;
            // Taken inside the slot, because the order matters: the held-back call for row 2 must
            // come before the record opens, or this would still read 0 from FocusRecord.
            knownWhenOpened = window.LastRecord;
        });
        QTest::keyClick(window.Rows, Qt::Key_Down);
        QTest::keyClick(window.Rows, Qt::Key_Down);
        QTest::keyClick(window.Rows, Qt::Key_Return);
        QCOMPARE(opened, 2);
        QCOMPARE(knownWhenOpened, 2);
    }

    void aListWithoutHandlerOrGoneIsLeftAlone()
    {
        TAppWheelFocusDefer* defer = TAppWheelFocusDefer::Instance();
        {
            // The inner block destroys the window while a call is still held back; afterwards
            // nothing may be pending, and Flush() must cope with having nothing to call.
            TWheelWindow window;
            window.Rows->SetOnFocusedRecordChanged(nullptr);
            window.Wheel(-120);
            QCOMPARE(window.Focused(), 0);
            QVERIFY(!defer->Pending());
            // A list freed while held back is forgotten.
            window.Rows->SetOnFocusedRecordChanged([](TAppListView*, int, int) {});
            window.Wheel(-120);
            QVERIFY(defer->Pending());
        }
        QVERIFY(!defer->Pending());
        defer->Flush();
    }
};

ORVELA_TEST_MAIN(TTestAppMouseWheel)
#include "tst_uAppMouseWheel.moc"
