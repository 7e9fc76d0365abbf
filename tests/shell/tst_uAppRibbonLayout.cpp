/*
 * Exercises the layout helper that edits a ribbon's tabs, groups and item links, and checks the
 * outcome through the ribbon itself and the helper's static queries. Each test builds its own
 * ribbon and a layout working on it, so no ribbon state passes from one test to the next. Items
 * are registered with the ribbon first; SetGroups then puts groups on a tab and SetItems puts
 * links into a group. The UI is initialised once, before the first test.
 */
#include "uTestSupport.h"

#include "foundation/uAppException.h"
#include "shell/uAppRibbonLayout.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QAction>

class TTestAppRibbonLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void addTabPlacesItWhereAsked_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("position");
        // Positions count from zero among three existing tabs, so both -1 and 10 end at position
        // 3, while 1 lands between the first and the second.
        QTest::newRow("appended") << -1 << 3;
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("between") << 1 << 1;
        QTest::newRow("past the end") << 10 << 3;
    }

    void addTabPlacesItWhereAsked()
    {
        QFETCH(int, index);
        QFETCH(int, position);
        TAppRibbon ribbon;
        // Declared after the ribbon, so it is destroyed first and the pointer it was given stays
        // valid for its whole life.
        TAppRibbonLayout layout(&ribbon);
        for (const char* caption : {"Start", "Administracja", "Pomoc"})
            layout.AddTab(QString::fromUtf8(caption));
        TAppRibbonTab* tab = layout.AddTab(QStringLiteral("Nowa"), index);
        QCOMPARE(ribbon.IndexOfTab(tab), position);
        QCOMPARE(ribbon.TabCount(), 4);
    }

    void setItemsKeepsAnItemInOneGroup()
    {
        TAppRibbon ribbon;
        TAppRibbonLayout layout(&ribbon);
        QAction* users =
            ribbon.AddItem(QStringLiteral("btnUsers"), QStringLiteral("Użytkownicy"), QString(), aiUsers);
        QAction* backup =
            ribbon.AddItem(QStringLiteral("btnBackup"), QStringLiteral("Kopia bazy"), QString(), aiSave);
        QAction* about =
            ribbon.AddItem(QStringLiteral("btnAbout"), QStringLiteral("O programie"), QString(), aiInfo);
        TAppRibbonTab* admin = layout.AddTab(QStringLiteral("Administracja"));
        TAppRibbonGroup* first = layout.AddBar(QStringLiteral("Użytkownicy"));
        TAppRibbonGroup* second = layout.AddBar(QStringLiteral("Baza danych"));
        layout.SetGroups(admin, {first, second});
        layout.SetItems(first, {users, backup});
        ribbon.QuickAccessBar()->InsertLink(backup, rlMain);

        // The item moves to the other group; the quick-access bar keeps it.
        layout.SetItems(second, {backup}, {nullptr, about});
        QCOMPARE(TAppRibbonLayout::ItemsOf(first), QList<QAction*>{users});
        // The two lists become main and secondary links in that order. The nullptr in the second
        // list leaves no entry, so about follows backup directly.
        QCOMPARE(TAppRibbonLayout::ItemsOf(second), QList<QAction*>({backup, about}));
        QCOMPARE(TAppRibbonLayout::ItemsOf(ribbon.QuickAccessBar()), QList<QAction*>{backup});
        QVERIFY(TAppRibbonLayout::IsMain(TAppRibbonLayout::LinkOf(second, backup)));
        QVERIFY(TAppRibbonLayout::IsSecondary(TAppRibbonLayout::LinkOf(second, about)));
        QVERIFY(!TAppRibbonLayout::IsMain(nullptr));
        QVERIFY(!TAppRibbonLayout::LinkOf(first, backup));
        // The item also sits in the quick-access bar, yet BarOf answers with the group; BarsOf
        // gives both, the group first.
        QCOMPARE(TAppRibbonLayout::BarOf(&ribbon, backup), second);
        QCOMPARE(ribbon.BarsOf(backup), QList<TAppRibbonBar*>({second, ribbon.QuickAccessBar()}));

        // Placing again moves the links to the front without doubling them; others follow.
        layout.SetItems(second, {about});
        // backup is missing from the new list and still stays, behind about: listed items go to
        // the front and the rest are kept. about also turns from a secondary link into a main one.
        QCOMPARE(TAppRibbonLayout::ItemsOf(second), QList<QAction*>({about, backup}));
        QVERIFY(TAppRibbonLayout::IsMain(TAppRibbonLayout::LinkOf(second, about)));
    }

    void setGroupsMovesAGroupBetweenTabs()
    {
        TAppRibbon ribbon;
        TAppRibbonLayout layout(&ribbon);
        TAppRibbonTab* start = layout.AddTab(QStringLiteral("Start"));
        TAppRibbonTab* help = layout.AddTab(QStringLiteral("Pomoc"));
        TAppRibbonGroup* projects = layout.AddBar(QStringLiteral("Projekty"));
        TAppRibbonGroup* looks = layout.AddBar(QStringLiteral("Wygląd"));
        TAppRibbonGroup* helpBar = layout.AddBar(QStringLiteral("Pomoc"));
        layout.SetGroups(start, {projects, looks});
        layout.SetGroups(help, {helpBar});
        QCOMPARE(TAppRibbonLayout::TabOf(&ribbon, looks), start);

        // looks leaves the first tab without a separate removal, and helpBar, which is not listed,
        // stays behind it.
        layout.SetGroups(help, {looks});
        QCOMPARE(TAppRibbonLayout::GroupBars(start), QList<TAppRibbonGroup*>{projects});
        QCOMPARE(TAppRibbonLayout::GroupBars(help), QList<TAppRibbonGroup*>({looks, helpBar}));
        QCOMPARE(TAppRibbonLayout::TabOf(&ribbon, looks), help);

        layout.RemoveGroup(looks);
        QVERIFY(!TAppRibbonLayout::TabOf(&ribbon, looks));
        QVERIFY(!looks->Tab());
        QCOMPARE(ribbon.Groups().size(), 3); // it stays with the ribbon
        QVERIFY(TAppRibbonLayout::GroupBars(nullptr).isEmpty());
        QVERIFY(TAppRibbonLayout::ItemsOf(nullptr).isEmpty());
        QVERIFY(!TAppRibbonLayout::TabOf(nullptr, looks));
        // An item in a group on no tab belongs to no bar of the ribbon.
        QAction* item =
            ribbon.AddItem(QStringLiteral("btnDark"), QStringLiteral("Ciemny"), QString(), aiSettings);
        layout.SetItems(looks, {item});
        QVERIFY(!TAppRibbonLayout::BarOf(&ribbon, item));
    }

    void missingArgumentsAreRefused()
    {
        TAppRibbon ribbon;
        TAppRibbonLayout layout(&ribbon);
        TAppRibbonTab* start = layout.AddTab(QStringLiteral("Start"));
        TAppRibbonGroup* projects = layout.AddBar(QStringLiteral("Projekty"));
        // Returns the text of the refusal, or an empty string when nothing was thrown, so an
        // accepted null argument fails the comparison. Exceptions of another type pass through.
        auto message = [](const std::function<void()>& ACall) {
            try {
                ACall();
            } catch (const EArgumentNilException& AError) {
                return AError.Message();
            }
            return QString();
        };
        QCOMPARE(message([] { TAppRibbonLayout layout(nullptr); }), QStringLiteral("Nie podano wstążki."));
        QCOMPARE(message([&] { layout.SetItems(nullptr, {}); }),
                 QStringLiteral("Nie podano paska grupy wstążki."));
        QCOMPARE(message([&] { layout.SetGroups(nullptr, {projects}); }),
                 QStringLiteral("Nie podano zakładki wstążki."));
        QCOMPARE(message([&] {
                     // The message counts groups from one: the null stands at index 1 and is named
                     // as the 2nd.
                     layout.SetGroups(start, {projects, nullptr});
                 }),
                 QStringLiteral("Nie podano paska 2. grupy zakładki „Start”."));
        // A refused call must not leave an update of the ribbon open behind it.
        QVERIFY(!ribbon.IsUpdating());
    }
};

ORVELA_TEST_MAIN(TTestAppRibbonLayout)
#include "tst_uAppRibbonLayout.moc"
