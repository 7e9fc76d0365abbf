#include "uTestSupport.h"

#include "uTestDatabase.h"
#include "ui/uAppCheckList.h"

#include <QTest>

// A check list driven as the user drives it: the mouse and the keyboard on a shown grid.
class TestAppCheckList : public QObject
{
    Q_OBJECT
private:
    // The centre of a cell of the shown list.
    static QPoint CellCentre(TAppListView& AView, int ARow, int AColumn)
    {
        return AView.visualRect(AView.IndexOf(ARow, AColumn)).center();
    }

private Q_SLOTS:
    void gesturesToggleAndTellTheWindow()
    {
        TAppListView view;
        TAppCheckList::Configure(&view, QStringLiteral("Rola"));
        TAppCheckList::Configure(&view, QStringLiteral("Inna")); // once only
        QCOMPARE(view.SourceModel()->ColumnCount(), 2);
        TAppCheckList::SetItems(&view, {QStringLiteral("Księgowa"), QStringLiteral("Kierownik")});
        QList<QPair<int, bool>> changes;
        TAppCheckList::SetOnChange(&view, [&](int ARow, bool AChecked) { changes.append({ARow, AChecked}); });
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // A click on the box toggles; a single click on the text only focuses; a double click
        // on the text toggles once; a right click does nothing.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, CellCentre(view, 0, 0));
        QVERIFY(TAppCheckList::IsChecked(&view, 0));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, CellCentre(view, 1, 1));
        QVERIFY(!TAppCheckList::IsChecked(&view, 1));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, CellCentre(view, 1, 1));
        QVERIFY(TAppCheckList::IsChecked(&view, 1));
        QTest::mouseClick(view.viewport(), Qt::RightButton, {}, CellCentre(view, 1, 0));
        QVERIFY(TAppCheckList::IsChecked(&view, 1));
        // Space toggles the focused row; Ctrl+Space is not taken.
        view.FocusRecord(0);
        QTest::keyClick(&view, Qt::Key_Space);
        QVERIFY(!TAppCheckList::IsChecked(&view, 0));
        QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(!TAppCheckList::IsChecked(&view, 0));
        const QList<QPair<int, bool>> expected{{0, true}, {1, true}, {0, false}};
        QCOMPARE(changes, expected);

        // Disabled: no gesture acts, code still sets ticks without telling the window.
        TAppCheckList::SetEnabled(&view, false);
        QVERIFY(!TAppCheckList::Toggle(&view, 1));
        TAppCheckList::SetChecked(&view, 0, true);
        QVERIFY(TAppCheckList::IsChecked(&view, 0));
        QCOMPARE(changes.size(), 3);
    }

    void plainViewsAreNoCheckLists()
    {
        TAppListView view;
        ConfigureListView(&view);
        QVERIFY(!TAppCheckList::IsConfigured(&view));
        QCOMPARE(ExceptionMessage([&] { TAppCheckList::SetOnChange(&view, {}); }),
                 QStringLiteral("Lista do zaznaczania bez TAppCheckList.Configure."));
    }
};

ORVELA_TEST_MAIN(TestAppCheckList)
#include "tst_uAppCheckList.moc"
