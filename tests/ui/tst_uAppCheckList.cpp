/*
 * Tests the check list as a user and as calling code meet it: its columns, clicks, the Space key,
 * the disabled state and the refusal of a list never configured. Most tests build a TCheckWindow
 * with three rows, act on it, then compare the ticks with the recorded change calls. The two are
 * checked apart because ticks set by code change the list without a call, while those made by the
 * user are reported.
 */
#include "uTestSupport.h"

#include "ui/uAppCheckList.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppScale.h"
#include "ui/uAppUi.h"

#include "foundation/uAppException.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>

namespace {

// Counts the Space keys that reach the list's earlier key handling.
class TSpaceCounter : public QObject
{
public:
    int Spaces = 0;

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Space)
            ++Spaces;
        // Returning false lets the key go on, so counting does not alter what the list does.
        return false;
    }
};

// A window with a three-row check list that records each reported change as a row and its new
// state, in order.
class TCheckWindow : public TAppCodeForm
{
public:
    TAppListView* List;
    TSpaceCounter Earlier;
    QList<QPair<int, bool>> Changes;

    TCheckWindow() : TAppCodeForm(nullptr, QStringLiteral("Wybór"))
    {
        List = AddGrid(Body(), 200);
        // Installed before the check list's own: it sees what the check list passes on.
        List->installEventFilter(&Earlier);
        // Qt runs the event filter installed last first, so a Space that the check list takes
        // never reaches Earlier.
        TAppCheckList::Configure(List, QStringLiteral("Firma"));
        TAppCheckList::SetItems(List,
                                {QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        TAppCheckList::SetOnChange(List, [this](int ARow, bool AChecked) {
            Changes.append({ARow, AChecked});
        });
        resize(400, 320);
    }

    // The point is in viewport coordinates, so the mouse events must be sent to List->viewport(),
    // not to the list.
    QPoint CellCenter(int ARow, int AColumn) const
    {
        return List->visualRect(List->IndexOf(ARow, AColumn)).center();
    }
    QList<bool> Ticks() const
    {
        QList<bool> ticks;
        for (int row = 0; row < TAppCheckList::Count(List); ++row)
            ticks << TAppCheckList::IsChecked(List, row);
        return ticks;
    }
};

} // namespace

class TTestAppCheckList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first window of these tests is built.
    void initTestCase() { InitializeAppUi(); }

    void configuredListHasABoxColumnAndTexts()
    {
        TCheckWindow window;
        window.show();
        TAppListView* list = window.List;
        QCOMPARE(list->model()->columnCount(), 2);
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QString());
        QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Firma"));
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Zaznaczenie (kliknięcie, dwuklik wiersza albo Spacja)"));
        QCOMPARE(list->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(list->columnWidth(0), 28);
        QCOMPARE(list->EmptyText(), QStringLiteral("<Brak pozycji>"));
        QCOMPARE(window.Ticks(), QList<bool>({false, false, false}));
        // An empty cell counts as unticked.
        list->ListModel()->SetValue(1, TAppCheckList::CheckColumn, QVariant());
        QVERIFY(!TAppCheckList::IsChecked(list, 1));
        // The view has to get a definite unticked state too, not an empty value.
        QCOMPARE(list->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // A second Configure changes nothing.
        TAppCheckList::SetChecked(list, 2, true);
        TAppCheckList::Configure(list, QStringLiteral("Inny"));
        // Row 2 was ticked before the call and the caption differs, so a second setup that rebuilt
        // the list would show in the ticks or the header.
        QCOMPARE(list->model()->columnCount(), 2);
        QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Firma"));
        QCOMPARE(window.Ticks(), QList<bool>({false, false, true}));
        // Neither SetChecked nor the emptied cell counts as a change by the user.
        QVERIFY(window.Changes.isEmpty());
    }

    // The box column and the texts fill the list's width exactly at every scale: no sideways bar
    // for a list that holds nothing wider than itself.
    void columnsFillTheWidthWithoutScrolling_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("100 %") << 100;
        QTest::newRow("125 %") << 125;
        QTest::newRow("150 %") << 150;
    }

    void columnsFillTheWidthWithoutScrolling()
    {
        QFETCH(int, scale);
        SetScale(scale, false);
        // A failed QVERIFY returns from the function at once; the guard still puts the scale back,
        // so the later tests run at 100 %.
        auto restore = qScopeGuard([] { SetScale(100, false); });
        TCheckWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView* header = window.List->horizontalHeader();
        // Retries while events run, as the columns may get their final width only after the window
        // is shown.
        QTRY_COMPARE(header->length(), window.List->viewport()->width());
        QVERIFY(!window.List->horizontalScrollBar()->isVisible());
    }

    void userGesturesTickAndTell()
    {
        TCheckWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* cells = window.List->viewport();

        // A click on the box ticks; on the text it only focuses the row.
        QTest::mouseClick(cells, Qt::LeftButton, {}, window.CellCenter(0, 0));
        QTest::mouseClick(cells, Qt::LeftButton, {}, window.CellCenter(2, 1));
        // The click on the text moved the focus to row 2 and left its box alone.
        QCOMPARE(ListFocusedIndex(window.List), 2);
        QCOMPARE(window.Ticks(), QList<bool>({true, false, false}));
        // A double click on the text ticks once; a right click on the box does nothing.
        QTest::mouseDClick(cells, Qt::LeftButton, {}, window.CellCenter(1, 1));
        QTest::mouseClick(cells, Qt::RightButton, {}, window.CellCenter(2, 0));
        QCOMPARE(window.Ticks(), QList<bool>({true, true, false}));
        // Four gestures, two changes: the click on the text and the right click add nothing, and
        // the double click is reported once, not ticked and unticked again.
        QCOMPARE(window.Changes, (QList<QPair<int, bool>>{{0, true}, {1, true}}));

        // Space toggles the focused row; Ctrl+Space is not taken.
        window.List->setFocus();
        window.List->FocusRecord(0);
        QTest::keyClick(window.List, Qt::Key_Space);
        QTest::keyClick(window.List, Qt::Key_Space, Qt::ControlModifier);
        // Row 0 was ticked by the first click, so one Space unticks it; had Ctrl+Space toggled as
        // well, it would be ticked again.
        QCOMPARE(window.Ticks(), QList<bool>({false, true, false}));
        QCOMPARE(window.Changes.last(), qMakePair(0, false));
        // The plain Space was consumed; the one counted here is Ctrl+Space.
        QCOMPARE(window.Earlier.Spaces, 1);
        // Without a focused row Space goes on to the list as usual.
        window.List->selectionModel()->clearCurrentIndex();
        QTest::keyClick(window.List, Qt::Key_Space);
        QCOMPARE(window.Earlier.Spaces, 2);
        // Still the two mouse changes and one Space: the last key reached the earlier filter but
        // changed no tick.
        QCOMPARE(window.Changes.size(), 3);
    }

    void disabledListIgnoresTheUser()
    {
        TCheckWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TAppCheckList::SetEnabled(window.List, false);
        QTest::mouseClick(window.List->viewport(), Qt::LeftButton, {}, window.CellCenter(0, 0));
        QTest::mouseDClick(window.List->viewport(), Qt::LeftButton, {}, window.CellCenter(1, 1));
        // Toggle answers false when it changes nothing. Row 7 lies past the three rows and must be
        // refused as quietly.
        QVERIFY(!TAppCheckList::Toggle(window.List, 2));
        QVERIFY(!TAppCheckList::Toggle(window.List, 7));
        QCOMPARE(window.Ticks(), QList<bool>({false, false, false}));
        // Code still sets ticks, without telling the window.
        TAppCheckList::SetChecked(window.List, 1, true);
        QCOMPARE(window.Ticks(), QList<bool>({false, true, false}));
        QVERIFY(window.Changes.isEmpty());
        TAppCheckList::SetEnabled(window.List, true);
        // Row 1 was ticked by code above, so this unticks it. Unlike SetChecked, Toggle reports
        // the change, which is why the list of changes now holds one entry.
        QVERIFY(TAppCheckList::Toggle(window.List, 1));
        QCOMPARE(window.Changes, (QList<QPair<int, bool>>{{1, false}}));
    }

    void plainListHasNoChangeCallback()
    {
        // Set up as an ordinary list, without TAppCheckList::Configure, so it has no handler to
        // keep a callback.
        TAppListView plain;
        ConfigureListView(&plain);
        QCOMPARE(TAppCheckListHandler::Find(&plain), nullptr);
        try {
            TAppCheckList::SetOnChange(&plain, [](int, bool) {});
            // Reached only if SetOnChange did not raise; QFAIL then ends the test.
            QFAIL("a plain list took a check-list callback");
        } catch (const EInvalidOperation& error) {
            QCOMPARE(error.Message(), QStringLiteral("Lista do zaznaczania bez TAppCheckList.Configure."));
        }
    }
};

// The .moc file is included below because the class with Q_OBJECT is declared in this .cpp and not
// in a header.
ORVELA_TEST_MAIN(TTestAppCheckList)
#include "tst_uAppCheckList.moc"
