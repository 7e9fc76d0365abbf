/*
 * Drives TAppRibbon through a small sample ribbon and checks what a user would notice: which
 * handlers run and in what order, what is hidden, how items shrink, which tab is active. Most
 * tests build a fresh TSampleRibbon, whose item handlers append their names to a shared Log, and
 * then act through mouse clicks, QAction visibility, width changes or TMenuPermissions. Tests that
 * click or measure first show the ribbon and wait until it is exposed, because button geometry
 * must be real by then. Theme and scale are global to the process, so cleanup puts both back after
 * every test.
 */
#include "uTestSupport.h"

#include "uTestScreenshots.h"

#include "ui/uAppRibbon.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"
#include "ui/uMenuPermissions.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <memory>

namespace {

// A ribbon the way the main window lays its out: a "Start" tab with a group of two main items
// and three secondary ones, an "Administracja" tab and a "Pomoc" tab.
struct TSampleRibbon
{
    TSampleRibbon()
    {
        Ribbon = std::make_unique<TAppRibbon>();
        Ribbon->resize(900, Ribbon->sizeHint().height());
        // Gives an item its name, its caption and a hint built from the caption. The handler keeps
        // AName as a bare pointer, which works because string literals are passed here; a
        // temporary string would dangle by the time the item is clicked. It also captures this, so
        // a sample must stay where it was constructed.
        auto item = [this](const char* AName, const char* ACaption, TAppIcon AIcon) {
            return Ribbon->AddItem(QString::fromUtf8(AName), QString::fromUtf8(ACaption),
                                   QStringLiteral("Podpowiedź: ") + QString::fromUtf8(ACaption), AIcon,
                                   [this, AName] { Log << QString::fromUtf8(AName); });
        };
        Projects = item("btnProjects", "Projekty", aiProject);
        Tasks = item("btnTasks", "Zadania", aiBoard);
        Billings = item("btnBillings", "Rozliczenia", aiBilling);
        Costs = item("btnCosts", "Koszty projektów", aiPriceTag);
        Reports = item("btnReports", "Zestawienia", aiPrint);
        Users = item("btnUsers", "Użytkownicy", aiUsers);
        About = item("btnAbout", "O programie", aiInfo);
        Start = Ribbon->AddTab(QStringLiteral("Start"));
        Admin = Ribbon->AddTab(QStringLiteral("Administracja"));
        Help = Ribbon->AddTab(QStringLiteral("Pomoc"));
        ProjectsGroup = Ribbon->AddGroup(QStringLiteral("Projekty"));
        ProjectsGroup->InsertLink(Projects, rlMain);
        ProjectsGroup->InsertLink(Tasks, rlMain);
        ProjectsGroup->InsertLink(Billings, rlSecondary);
        ProjectsGroup->InsertLink(Costs, rlSecondary);
        ProjectsGroup->InsertLink(Reports, rlSecondary);
        UsersGroup = Ribbon->AddGroup(QStringLiteral("Użytkownicy"));
        UsersGroup->InsertLink(Users, rlMain);
        HelpGroup = Ribbon->AddGroup(QStringLiteral("Pomoc"));
        HelpGroup->InsertLink(About, rlSecondary);
        Start->InsertGroup(ProjectsGroup);
        Admin->InsertGroup(UsersGroup);
        Help->InsertGroup(HelpGroup);
        // Tasks now has two buttons, one in its group and one in the quick access bar, both driven
        // by a single QAction. The click and visibility tests depend on this double link.
        Ribbon->QuickAccessBar()->InsertLink(Tasks, rlMain);
        Ribbon->ApplicationMenu()->addAction(About);
    }

    // Makes the active page exactly APageWidth wide.
    void SetPageWidth(int APageWidth)
    {
        // The difference is whatever the ribbon puts beside the page. With a ribbon of 900 and a
        // page of 880, extra is 20, so asking for a page of 400 resizes the ribbon to 420. There
        // must be an active tab, and the ribbon must have been laid out already, otherwise the
        // measured page width means nothing.
        const int extra = Ribbon->width() - Ribbon->ActiveTab()->width();
        Ribbon->resize(APageWidth + extra, Ribbon->height());
    }

    std::unique_ptr<TAppRibbon> Ribbon;
    QStringList Log;
    QAction *Projects, *Tasks, *Billings, *Costs, *Reports, *Users, *About;
    TAppRibbonTab *Start, *Admin, *Help;
    TAppRibbonGroup *ProjectsGroup, *UsersGroup, *HelpGroup;
};

// Builds a user whose only rights are upView on the listed codes. An empty list gives a user
// without any right, which together with AAdmin covers the three sign-ins used below.
TUser SignedInUser(bool AAdmin, const QStringList& AViewRights)
{
    TUser user;
    user.Id = 7;
    user.Login = QStringLiteral("jan");
    user.IsActive = true;
    user.IsAdmin = AAdmin;
    for (const QString& code : AViewRights)
        SetPermissionsOf(user.Permissions, code, TUserPermissions{upView});
    return user;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a slot with the one of
// the same name ending in _data, which supplies its rows. Renaming one of such a pair without the
// other breaks the link.
class TTestAppRibbon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        InitializeAppUi();
        SetThemeMode(tmLight, false);
        for (const char* code : {"PROJECTS", "PROJECT_TASKS", "PROJECT_BILLING"})
            RegisterAppFunction(QString::fromLatin1(code), QString(), QString(), DefaultAvailablePermissions);
    }

    // Runs after every test and every data row, also after a failed one, so the dark theme and 150
    // % of the screenshot rows cannot leak into the next row.
    void cleanup()
    {
        SetScale(100, false);
        SetThemeMode(tmLight, false);
    }

    // Activates items by four routes: group button, quick access button, ClickItem and application
    // menu. Each route must log a pair, the ribbon's signal first and the item's own handler
    // second, although the handler was connected long before this test connects to ItemClicked.
    void ribbonIsToldBeforeTheItemRuns()
    {
        TSampleRibbon sample;
        QCOMPARE(sample.Ribbon->FindItem(QStringLiteral("btnTasks")), sample.Tasks);
        QCOMPARE(sample.Tasks->toolTip(), QStringLiteral("Podpowiedź: Zadania"));
        QCOMPARE(sample.Ribbon->Items().size(), 7);
        QObject::connect(sample.Ribbon.get(), &TAppRibbon::ItemClicked, [&](QAction* AItem) {
            sample.Log << QStringLiteral("ribbon:") + AItem->objectName();
        });
        sample.Ribbon->show();
        QVERIFY(QTest::qWaitForWindowExposed(sample.Ribbon.get()));

        QTest::mouseClick(sample.ProjectsGroup->ButtonOf(sample.Tasks), Qt::LeftButton);
        QTest::mouseClick(sample.Ribbon->QuickAccessBar()->ButtonOf(sample.Tasks), Qt::LeftButton);
        QVERIFY(sample.Ribbon->ClickItem(sample.Projects));
        sample.Ribbon->ApplicationMenu()->actions().first()->trigger();
        QCOMPARE(sample.Log,
                 QStringList({"ribbon:btnTasks", "btnTasks", "ribbon:btnTasks", "btnTasks",
                              "ribbon:btnProjects", "btnProjects", "ribbon:btnAbout", "btnAbout"}));

        // With an emptied log, the two refused calls must leave no trace: ClickItem returns false
        // for a disabled item and for null, and the single entry expected at the end proves that
        // neither was announced.
        sample.Log.clear();
        sample.Projects->setEnabled(false);
        QVERIFY(!sample.Ribbon->ClickItem(sample.Projects));
        QVERIFY(!sample.Ribbon->ClickItem(nullptr));
        // An action made elsewhere is told about too once it is an item.
        QAction outside(QStringLiteral("Wiadomości"));
        // Registering the same action twice must not announce it twice, hence one entry for one
        // trigger. The action has no object name, so the entry stops after the prefix. It is also
        // destroyed before the sample, being declared later, so the ribbon outlives a registered
        // item here.
        sample.Ribbon->RegisterItem(&outside);
        sample.Ribbon->RegisterItem(&outside);
        outside.trigger();
        QCOMPARE(sample.Log, QStringList({"ribbon:"}));
    }

    void hiddenItemLeavesEveryBar()
    {
        TSampleRibbon sample;
        sample.Ribbon->show();
        QVERIFY(QTest::qWaitForWindowExposed(sample.Ribbon.get()));
        TAppRibbonButton* inGroup = sample.ProjectsGroup->ButtonOf(sample.Tasks);
        TAppRibbonButton* quick = sample.Ribbon->QuickAccessBar()->ButtonOf(sample.Tasks);
        QVERIFY(inGroup->isVisible() && quick->isVisible());
        // The action is hidden, not a button, and both of its buttons must follow. The group stays
        // because its other four items are still visible.
        sample.Tasks->setVisible(false);
        QVERIFY(!inGroup->isVisible());
        QVERIFY(!quick->isVisible());
        QVERIFY(sample.ProjectsGroup->isVisible());

        // A group with nothing to show is not drawn; the page closes up.
        sample.Ribbon->SetActiveTab(sample.Admin);
        const int usersLeft = sample.UsersGroup->x();
        sample.Users->setVisible(false);
        QVERIFY(!sample.UsersGroup->isVisible());
        // IsBarVisible is a state apart from what is on screen: it remains true while the group is
        // hidden merely for lack of visible items. That is how the group can return by itself, at
        // its old place, once Users is visible again.
        QVERIFY(sample.UsersGroup->IsBarVisible());
        sample.Users->setVisible(true);
        QVERIFY(sample.UsersGroup->isVisible());
        QCOMPARE(sample.UsersGroup->x(), usersLeft);
    }

    // Walks the page across the widths at which the reduction changes. WidthAt(n) is the group's
    // width at reduction n, and the page needs 8 pixels more than that: if WidthAt(0) were 400, a
    // page of 408 would keep everything large and one of 407 would already reduce.
    void secondaryItemsShrinkWhenNarrow()
    {
        TSampleRibbon sample;
        sample.Ribbon->show();
        QVERIFY(QTest::qWaitForWindowExposed(sample.Ribbon.get()));
        TAppRibbonGroup* group = sample.ProjectsGroup;
        auto kinds = [&] {
            QList<int> list;
            for (TAppRibbonButton* button : group->Buttons())
                list << int(button->Kind());
            return list;
        };
        QVERIFY(group->WidthAt(0) > group->WidthAt(1));
        QVERIFY(group->WidthAt(1) > group->WidthAt(2));

        sample.SetPageWidth(group->WidthAt(0) + 8);
        QCOMPARE(sample.Start->Reduction(), 0);
        QCOMPARE(kinds(), QList<int>({rbkLarge, rbkLarge, rbkLarge, rbkLarge, rbkLarge}));

        sample.SetPageWidth(group->WidthAt(0) + 7);
        QCOMPARE(sample.Start->Reduction(), 1);
        QCOMPARE(kinds(), QList<int>({rbkLarge, rbkLarge, rbkSmall, rbkSmall, rbkSmall}));
        // The small ones stand in one column, one under the other.
        const QList<TAppRibbonButton*> buttons = group->Buttons();
        QCOMPARE(buttons.at(3)->x(), buttons.at(2)->x());
        QCOMPARE(buttons.at(4)->x(), buttons.at(2)->x());
        QVERIFY(buttons.at(3)->y() > buttons.at(2)->y());
        QVERIFY(buttons.at(4)->y() > buttons.at(3)->y());
        // Three small buttons fill the height of a large one, rounded down to a multiple of three.
        // A large button of 80 gives 80 - 2 = 78, so each small one is 26 high.
        QCOMPARE(buttons.at(2)->height() * 3, buttons.at(0)->height() - buttons.at(0)->height() % 3);

        sample.SetPageWidth(group->WidthAt(1) + 7);
        QCOMPARE(sample.Start->Reduction(), 2);
        QCOMPARE(kinds(), QList<int>({rbkLarge, rbkLarge, rbkIcon, rbkIcon, rbkIcon}));

        // One pixel more brings the small captions back, so the reduction depends on the current
        // width and not on how far the ribbon was narrowed before.
        sample.SetPageWidth(group->WidthAt(1) + 8);
        QCOMPARE(sample.Start->Reduction(), 1);
    }

    void largeCaptionLines_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("two words") << "Zmień hasło" << QStringList({"Zmień", "hasło"});
        // There are two places to break this caption. After the first word the lines have 10 and 6
        // characters, after the second 12 and 4; the more even pair is expected.
        QTest::newRow("best split") << "Połączenia z bazą" << QStringList({"Połączenia", "z bazą"});
        QTest::newRow("one word") << "Użytkownicy" << QStringList({"Użytkownicy"});
        QTest::newRow("mnemonic") << "&Zakończ" << QStringList({"Zakończ"});
    }

    void largeCaptionLines()
    {
        QFETCH(QString, caption);
        QFETCH(QStringList, lines);
        QAction action(caption);
        TAppRibbonButton button(&action, rbkLarge, nullptr);
        QCOMPARE(button.CaptionLines(), lines);
    }

    void screenTipShowsCaptionAndHint()
    {
        QAction action(QStringLiteral("Kopia bazy"));
        action.setToolTip(QStringLiteral("Kopia <bazy> & odtworzenie"));
        TAppRibbonButton button(&action, rbkIcon, nullptr);
        QCOMPARE(button.ScreenTip(),
                 QStringLiteral("<b>Kopia bazy</b><br/>Kopia &lt;bazy&gt; &amp; odtworzenie"));
        // QAction::toolTip() falls back to the action's text when no tip is set. The expected
        // result still holds the caption just once, without a line break or a repeated hint.
        action.setToolTip(QString());
        QCOMPARE(button.ScreenTip(), QStringLiteral("<b>Kopia bazy</b>"));
    }

    void activeTabFollowsVisibility()
    {
        TSampleRibbon sample;
        // The spy starts after the sample is built, so the first activation of Start is not
        // counted. The three changes are Start to Help, Help to none, and none to Admin; asking
        // for the hidden Admin tab changes nothing and emits nothing.
        QSignalSpy changed(sample.Ribbon.get(), &TAppRibbon::ActiveTabChanged);
        QCOMPARE(sample.Ribbon->ActiveTab(), sample.Start);
        sample.Admin->SetTabVisible(false);
        sample.Ribbon->SetActiveTab(sample.Admin);
        QCOMPARE(sample.Ribbon->ActiveTab(), sample.Start);
        sample.Start->SetTabVisible(false);
        QCOMPARE(sample.Ribbon->ActiveTab(), sample.Help);
        sample.Help->SetTabVisible(false);
        QCOMPARE(sample.Ribbon->ActiveTab(), nullptr);
        sample.Admin->SetTabVisible(true);
        QCOMPARE(sample.Ribbon->ActiveTab(), sample.Admin);
        QCOMPARE(changed.count(), 3);
        QVERIFY(sample.Ribbon->TabRect(sample.Start).isEmpty());

        // A click on a caption of the tab row.
        sample.Start->SetTabVisible(true);
        sample.Ribbon->show();
        QVERIFY(QTest::qWaitForWindowExposed(sample.Ribbon.get()));
        QWidget* row = sample.Ribbon->findChild<QWidget*>(QStringLiteral("AppRibbonTabBar"));
        // TabRect is used as a position inside the tab row widget, so the click has to be sent to
        // that child and not to the ribbon itself.
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, sample.Ribbon->TabRect(sample.Start).center());
        QCOMPARE(sample.Ribbon->ActiveTab(), sample.Start);
        QVERIFY(sample.Start->isVisible());
        QVERIFY(!sample.Admin->isVisible());
    }

    void menuPermissionsShapeTheRibbon()
    {
        TSampleRibbon sample;
        TMenuPermissions permissions;
        permissions.Bind(sample.Projects, QStringLiteral("PROJECTS"), upView);
        permissions.Bind(sample.Tasks, QStringLiteral("PROJECT_TASKS"), upView);
        permissions.Bind(sample.Billings, QStringLiteral("PROJECT_BILLING"), upView);
        permissions.Bind(sample.Costs, QStringLiteral("PROJECT_BILLING"), upView);
        permissions.Bind(sample.Reports, QStringLiteral("PROJECT_BILLING"), upView);
        permissions.BindAdminOnly(sample.Users);
        // The element type is spelled out because the list mixes group and tab pointers, from
        // which a plain braced list could not deduce one. HelpGroup and Help are left out on
        // purpose of the check below: containers that were not added keep their visibility.
        for (QObject* container : std::initializer_list<QObject*>{sample.ProjectsGroup, sample.Start,
                                                                  sample.UsersGroup, sample.Admin})
            permissions.AddContainer(container);

        // The administrator works in "Administracja" ...
        permissions.Apply(SignedInUser(true, {}));
        sample.Ribbon->SetActiveTab(sample.Admin);
        // ... then a user who may see tasks only signs in: "Start" with "Zadania" alone.
        permissions.Apply(SignedInUser(false, {QStringLiteral("PROJECT_TASKS")}));
        QVERIFY(sample.Start->IsTabVisible());
        QVERIFY(!sample.Admin->IsTabVisible());
        QCOMPARE(sample.Ribbon->ActiveTab(), sample.Start);
        QVERIFY(sample.Tasks->isVisible());
        QVERIFY(!sample.Projects->isVisible() && !sample.Billings->isVisible());
        QVERIFY(sample.About->isVisible());

        // Without any project right "Start" goes too; unbound "Pomoc" stays.
        permissions.Apply(SignedInUser(false, {}));
        QVERIFY(!sample.Start->IsTabVisible());
        QVERIFY(!sample.ProjectsGroup->IsBarVisible());
        QCOMPARE(sample.Ribbon->ActiveTab(), sample.Help);

        // The administrator again: everything, and back on the tab he chose.
        permissions.Apply(SignedInUser(true, {}));
        QVERIFY(sample.Start->IsTabVisible() && sample.Admin->IsTabVisible());
        QCOMPARE(sample.Ribbon->ActiveTab(), sample.Admin);
        // The two sign-ins in between moved the active tab to Start and then to Help, but only
        // because Admin was hidden. Such forced moves must not overwrite the choice made through
        // SetActiveTab, or the administrator would come back to the wrong tab.
        QCOMPARE(permissions.ChosenTab(sample.Ribbon.get()), sample.Admin);
    }

    void reducedRibbonScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("scale");
        QTest::newRow("light 100") << false << 100;
        QTest::newRow("dark 150") << true << 150;
    }

    void reducedRibbonScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TSampleRibbon sample;
        sample.Costs->setEnabled(false);
        sample.Ribbon->show();
        QVERIFY(QTest::qWaitForWindowExposed(sample.Ribbon.get()));
        QCOMPARE(FormScalePercent(sample.Ribbon.get()), scale);
        // WidthAt already answers in the window's scaled pixels, while the margin of 8 is given at
        // 100 % and has to be converted: 8 for the first row, 12 at 150 %. An unscaled 8 would
        // fall short there and reduce the group one step further.
        sample.SetPageWidth(sample.ProjectsGroup->WidthAt(1) + ScaledPixels(sample.Ribbon.get(), 8));
        QCOMPARE(sample.Start->Reduction(), 1);
        SaveScreenshot(sample.Ribbon.get(), ScreenshotName(QStringLiteral("ribbon-reduced"), dark, scale));
    }
};

ORVELA_TEST_MAIN(TTestAppRibbon)
#include "tst_uAppRibbon.moc"
