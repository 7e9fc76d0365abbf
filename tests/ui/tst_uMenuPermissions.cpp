/*
 * Checks how TMenuPermissions shows, hides or disables menu items according to a user's rights,
 * and hides containers with nothing visible left in them. Items are bound to a right, to
 * administrators or to a condition, containers are registered, and Apply then decides for a given
 * user. Real actions, menus and widgets are used, while the ribbon is replaced by TFakeRibbon and
 * TFakeContainer, which record what is done to them. TRibbonSample joins these into a small ribbon
 * for the tests about tabs, failures and freed objects.
 */
#include "uTestSupport.h"

#include "ui/uMenuPermissions.h"
#include "foundation/uAppException.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

// A ribbon as the permissions see one: tabs, an active tab, batched changes.
class TFakeRibbon : public QObject, public IMenuPermissionRibbon
{
public:
    QList<QObject*> PermissionTabs() const override
    {
        QList<QObject*> tabs;
        // A tab deleted earlier leaves a null pointer in the list, which is left out here.
        for (const QPointer<QObject>& tab : Tabs)
            if (tab)
                tabs << tab.data();
        return tabs;
    }
    QObject* PermissionActiveTab() const override { return Active; }
    void SetPermissionActiveTab(QObject* ATab) override { Active = ATab; }
    // Only counted, so a test can see that a pass is made as one batch and that its end is reached
    // after a failure too.
    void BeginPermissionUpdate() override { ++Begins; }
    void EndPermissionUpdate() override { ++Ends; }

    QList<QPointer<QObject>> Tabs;
    // Becomes null by itself when the active tab is deleted.
    QPointer<QObject> Active;
    int Begins = 0;
    int Ends = 0;
};

// A ribbon group or tab as the permissions see one.
class TFakeContainer : public QObject, public IMenuPermissionContainer
{
public:
    // The ribbon becomes the parent and deletes the container with itself. A tab also enters the
    // ribbon's list, so the order of creation is the order in which tabs are searched for a
    // visible one.
    TFakeContainer(TFakeRibbon* ARibbon, bool ATab, const QString& AName)
        : QObject(ARibbon), FRibbon(ARibbon), FTab(ATab)
    {
        setObjectName(AName);
        if (ATab)
            ARibbon->Tabs << this;
    }
    bool PermissionVisible() const override { return Visible; }
    void SetPermissionVisible(bool AVisible) override
    {
        // Thrown before the assignment, so a refused change leaves Visible as it was.
        if (Refuse)
            throw EAppException(QStringLiteral("Nie można zmienić paska."));
        Visible = AVisible;
    }
    QList<QObject*> PermissionChildren() const override
    {
        QList<QObject*> children;
        for (const QPointer<QObject>& child : Children)
            if (child)
                children << child.data();
        return children;
    }
    IMenuPermissionRibbon* PermissionRibbon() const override { return FRibbon; }
    bool IsPermissionTab() const override { return FTab; }

    bool Visible = true;
    // Set by a test to make the next change of visibility fail.
    bool Refuse = false;
    QList<QPointer<QObject>> Children;

private:
    TFakeRibbon* FRibbon;
    bool FTab;
};

// With AProjects the user may view and edit projects; without it he holds no right to them. Being
// an administrator is independent of this, so a test can tell the two reasons for access apart.
TUser MakeUser(bool AActive, bool AAdmin, bool AProjects)
{
    TUser user;
    user.Id = 3;
    user.Login = QStringLiteral("ola");
    user.IsActive = AActive;
    user.IsAdmin = AAdmin;
    if (AProjects)
        SetPermissionsOf(user.Permissions, QStringLiteral("PROJECTS"), TUserPermissions{upView, upEdit});
    return user;
}

// Gives the class name and message of an EAppException or of a class derived from it, for example
// "EAppException: błąd". An empty string means that the call succeeded; other exceptions pass
// through.
QString ErrorOf(const std::function<void()>& ACall)
{
    try {
        ACall();
    } catch (const EAppException& AError) {
        return QString::fromLatin1(AError.ClassName()) + QStringLiteral(": ") + AError.Message();
    }
    return QString();
}

// A ribbon with the tabs Start (group Projekty: projects, tasks), Administracja (group
// Użytkownicy: users) and Pomoc (group Pomoc: about).
struct TRibbonSample
{
    TRibbonSample()
    {
        Projects = new QAction(QStringLiteral("Projekty"), &Ribbon);
        Tasks = new QAction(QStringLiteral("Zadania"), &Ribbon);
        Users = new QAction(QStringLiteral("Użytkownicy"), &Ribbon);
        About = new QAction(QStringLiteral("O programie"), &Ribbon);
        Start = new TFakeContainer(&Ribbon, true, QStringLiteral("Start"));
        Admin = new TFakeContainer(&Ribbon, true, QStringLiteral("Administracja"));
        Help = new TFakeContainer(&Ribbon, true, QStringLiteral("Pomoc"));
        ProjectsBar = new TFakeContainer(&Ribbon, false, QStringLiteral("Projekty"));
        UsersBar = new TFakeContainer(&Ribbon, false, QStringLiteral("Użytkownicy"));
        HelpBar = new TFakeContainer(&Ribbon, false, QStringLiteral("Pomoc"));
        ProjectsBar->Children = {Projects, Tasks};
        UsersBar->Children = {Users};
        HelpBar->Children = {About};
        Start->Children = {ProjectsBar};
        Admin->Children = {UsersBar};
        Help->Children = {HelpBar};
        // Set by hand, since adding tabs does not activate one.
        Ribbon.Active = Start;
        // The two actions of one group need different rights, so a user who may only view keeps
        // the group but loses "Zadania".
        Permissions.Bind(Projects, QStringLiteral("PROJECTS"), upView);
        Permissions.Bind(Tasks, QStringLiteral("PROJECTS"), upEdit);
        Permissions.BindAdminOnly(Users);
        // Help and its group are left out on purpose of the test for containers that are not
        // registered; "O programie" has no binding either.
        for (QObject* container : std::initializer_list<QObject*>{ProjectsBar, Start, UsersBar, Admin})
            Permissions.AddContainer(container);
    }

    // Declared before Permissions and therefore destroyed after it. The ribbon owns the actions
    // and containers, so they outlive the permissions that refer to them.
    TFakeRibbon Ribbon;
    TMenuPermissions Permissions;
    QAction *Projects, *Tasks, *Users, *About;
    TFakeContainer *Start, *Admin, *Help, *ProjectsBar, *UsersBar, *HelpBar;
};

} // namespace

class TTestMenuPermissions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Registers the function code that the bindings below name. "NIEZNANA", used in one test,
        // is not registered here.
        RegisterAppFunction(QStringLiteral("PROJECTS"), QStringLiteral("Projekty"), QString(),
                            DefaultAvailablePermissions);
    }

    void bindingRules_data()
    {
        QTest::addColumn<int>("kind"); // 0 right, 1 administrators only, 2 condition only
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("condition"); // the answer of a condition set with the binding
        QTest::addColumn<bool>("allowed");
        // Counts how often the condition is asked: it must not run once the user's state or right
        // has already decided against the item.
        QTest::addColumn<int>("asked");
        QTest::newRow("right held") << 0 << true << false << true << true << true << 1;
        QTest::newRow("right held, condition no") << 0 << true << false << true << false << false << 1;
        QTest::newRow("right missing") << 0 << true << false << false << true << false << 0;
        QTest::newRow("inactive with right") << 0 << false << false << true << true << false << 0;
        // An administrator is allowed without holding the right, but the condition is still asked
        // and could refuse him.
        QTest::newRow("administrator") << 0 << true << true << false << true << true << 1;
        QTest::newRow("admin only, admin") << 1 << true << true << false << true << true << 0;
        // An inactive account is refused before anything else counts, even for an administrator.
        QTest::newRow("admin only, inactive admin") << 1 << false << true << true << true << false << 0;
        QTest::newRow("admin only, user") << 1 << true << false << true << true << false << 0;
        QTest::newRow("condition yes") << 2 << true << false << false << true << true << 1;
        QTest::newRow("condition no") << 2 << true << false << false << false << false << 1;
        QTest::newRow("condition, inactive") << 2 << false << false << false << true << false << 0;
    }

    void bindingRules()
    {
        QFETCH(int, kind);
        QFETCH(bool, active);
        QFETCH(bool, admin);
        QFETCH(bool, right);
        QFETCH(bool, condition);
        QFETCH(bool, allowed);
        QFETCH(int, asked);
        QAction action(QStringLiteral("Projekty"));
        TMenuPermissions permissions;
        int calls = 0;
        auto ask = [&] {
            ++calls;
            return condition;
        };
        // The code is written in small letters with spaces around it and must still find PROJECTS.
        // Administrators-only bindings take no condition, which is why their rows expect 0 calls.
        if (kind == 0)
            permissions.Bind(&action, QStringLiteral(" projects "), upView, ask);
        else if (kind == 1)
            permissions.BindAdminOnly(&action);
        else
            permissions.BindCondition(&action, ask);
        QCOMPARE(permissions.Bindings().front().IsAllowed(MakeUser(active, admin, right)), allowed);
        // Compared before Apply, which decides again and may ask the condition once more.
        QCOMPARE(calls, asked);
        permissions.Apply(MakeUser(active, admin, right));
        QCOMPARE(action.isVisible(), allowed);
    }

    void refusedArguments()
    {
        TMenuPermissions permissions;
        QObject plain;
        plain.setObjectName(QStringLiteral("obj"));
        QAction action;
        action.setObjectName(QStringLiteral("actProjects"));
        TFakeRibbon ribbon;
        TFakeContainer group(&ribbon, false, QStringLiteral("grpProjects"));
        // The group no longer belongs to the ribbon's children, but its own pointer to the ribbon
        // stays set.
        group.setParent(nullptr);
        // Both arguments are wrong here; the message shows that the code is checked before the
        // item.
        QCOMPARE(ErrorOf([&] { permissions.Bind(nullptr, QStringLiteral("  "), upView); }),
                 QStringLiteral("EArgumentException: Nie podano kodu funkcji programu dla pozycji menu."));
        QCOMPARE(
            ErrorOf([&] { permissions.Bind(nullptr, QStringLiteral("PROJECTS"), upView); }),
            QStringLiteral("EArgumentNilException: Nie podano pozycji menu do powiązania z uprawnieniem."));
        QCOMPARE(ErrorOf([&] { permissions.Bind(&plain, QStringLiteral("PROJECTS"), upView); }),
                 QStringLiteral(
                     "EArgumentException: Pozycja \"obj\" (QObject) nie może być powiązana z uprawnieniem - "
                     "obsługiwane są akcje, pozycje menu, przyciski wstążki i kontrolki."));
        // A ribbon group is a container and not an item, so it can be registered but not bound.
        QVERIFY(!ErrorOf([&] { permissions.BindAdminOnly(&group); }).isEmpty());
        QCOMPARE(ErrorOf([&] { permissions.BindCondition(&action, nullptr); }),
                 QStringLiteral("EArgumentNilException: Nie podano warunku widoczności pozycji menu."));
        QCOMPARE(ErrorOf([&] { permissions.AddContainer(nullptr); }),
                 QStringLiteral("EArgumentNilException: Nie podano kontenera menu."));
        QCOMPARE(ErrorOf([&] { permissions.AddContainer(&action); }),
                 QStringLiteral(
                     "EArgumentException: Komponent \"actProjects\" (QAction) nie jest obsługiwanym "
                     "kontenerem menu - obsługiwane są podmenu, grupy i karty wstążki."));
        // The refused calls must leave no binding or container behind.
        QVERIFY(permissions.Bindings().empty());
        QVERIFY(permissions.Containers().isEmpty());
        QVERIFY(TMenuPermissions::IsSupportedItem(&action));
        QVERIFY(!TMenuPermissions::IsSupportedItem(&group));
        QVERIFY(TMenuPermissions::IsSupportedContainer(&group));
        // An object of an unsupported kind counts as not visible and raises no error.
        QVERIFY(!TMenuPermissions::IsItemVisible(&plain));
    }

    void bindingAgainReplacesIt()
    {
        TMenuPermissions permissions;
        QAction first;
        QAction second;
        permissions.Bind(&first, QStringLiteral("PROJECTS"), upView);
        permissions.Bind(&second, QStringLiteral("PROJECTS"), upView);
        // The new rule takes the place of the old one: there are still two bindings and this item
        // stays at the front.
        permissions.BindAdminOnly(&first);
        QCOMPARE(permissions.Bindings().size(), size_t(2));
        QCOMPARE(permissions.Bindings().front().Item.data(), &first);
        QVERIFY(permissions.Bindings().front().AdminOnly);
        // The menu has no parent, so the test deletes it below; the list of containers must then
        // drop it.
        permissions.AddContainer(new QMenu);
        permissions.Unbind(&second);
        QVERIFY(!permissions.IsBound(&second));
        QVERIFY(permissions.IsBound(&first));
        delete permissions.Containers().first();
        QVERIFY(permissions.Containers().isEmpty());
    }

    void emptyMenusAreHidden()
    {
        QMenu file;
        QMenu* tools = file.addMenu(QStringLiteral("Narzędzia"));
        QMenu* reports = tools->addMenu(QStringLiteral("Zestawienia"));
        QAction* backup = tools->addAction(QStringLiteral("Kopia bazy"));
        // A separator does not count as content, so it cannot keep the submenu visible.
        tools->addSeparator();
        QAction* billing = reports->addAction(QStringLiteral("Rozliczenia"));
        QAction* about = file.addAction(QStringLiteral("O programie"));
        TMenuPermissions permissions;
        permissions.BindAdminOnly(backup);
        permissions.Bind(billing, QStringLiteral("PROJECTS"), upView);
        // The outer menu is registered before the one nested in it. The result must not depend on
        // this order, as tools can be decided only after reports.
        permissions.AddContainer(tools);
        permissions.AddContainer(reports);

        // Only separators left: the submenu goes, nested ones decided first.
        permissions.Apply(MakeUser(true, false, false));
        QVERIFY(!reports->menuAction()->isVisible());
        QVERIFY(!tools->menuAction()->isVisible());
        // This entry is not bound and its menu is not registered, so Apply leaves it alone.
        QVERIFY(about->isVisible());
        QCOMPARE(permissions.VisibleItems(MakeUser(true, false, false)), QList<QObject*>());

        // A user with the right sees the report entry and so both submenus.
        permissions.Apply(MakeUser(true, false, true));
        QVERIFY(reports->menuAction()->isVisible() && tools->menuAction()->isVisible());
        QVERIFY(!backup->isVisible());
        // Items come first and containers follow in the order of registration. The backup entry is
        // missing because it is for administrators only.
        QCOMPARE(permissions.VisibleItems(MakeUser(true, false, true)),
                 QList<QObject*>({billing, tools, reports}));

        // A bound submenu with something visible in it still follows its own right.
        permissions.Bind(tools, QStringLiteral("NIEZNANA"), upView);
        permissions.Apply(MakeUser(true, false, true));
        QVERIFY(!tools->menuAction()->isVisible());
        // This is the submenu's own state; hiding the menu around it does not change it.
        QVERIFY(reports->menuAction()->isVisible());
    }

    void controlsFollowTheirRights()
    {
        QWidget window;
        auto* button = new QWidget(&window); // not shown yet: counts as visible
        auto* label = new QWidget(&window);
        TMenuPermissions permissions;
        permissions.Bind(button, QStringLiteral("PROJECTS"), upView);
        QVERIFY(TMenuPermissions::IsItemVisible(label));
        permissions.Apply(MakeUser(true, false, false));
        // The window is not shown yet, so isVisible would be false in either case; isHidden tells
        // whether the widget itself was hidden.
        QVERIFY(button->isHidden());
        permissions.Apply(MakeUser(true, false, true));
        window.show();
        QVERIFY(button->isVisible());

        // In this mode a missing right leaves the control in place and only disables it.
        permissions.SetMode(mpDisable);
        permissions.Apply(MakeUser(true, false, false));
        QVERIFY(button->isVisible());
        QVERIFY(!button->isEnabled());
    }

    void ribbonTabsAndGroups()
    {
        TRibbonSample sample;
        // A user with the right to view projects but not to edit them.
        TUser user = MakeUser(true, false, false);
        // Viewing alone: "Projekty" stays, "Zadania" goes, and the one visible action keeps its
        // group and tab.
        SetPermissionsOf(user.Permissions, QStringLiteral("PROJECTS"), TUserPermissions{upView});
        sample.Permissions.Apply(user);
        QVERIFY(sample.Projects->isVisible());
        QVERIFY(!sample.Tasks->isVisible());
        QVERIFY(sample.Start->Visible && sample.ProjectsBar->Visible);
        QVERIFY(!sample.Admin->Visible && !sample.UsersBar->Visible);
        QVERIFY(sample.Help->Visible); // not registered: stays as it is
        // All changes of one pass are made inside a single update of the ribbon.
        QCOMPARE(sample.Ribbon.Begins, 1);
        QCOMPARE(sample.Ribbon.Ends, 1);
        // Again the item comes before its containers, and the group before the tab, as they were
        // registered.
        QCOMPARE(sample.Permissions.VisibleItems(user),
                 QList<QObject*>({sample.Projects, sample.ProjectsBar, sample.Start}));

        // Without the right the active tab is hidden. "Administracja" is hidden too, so the only
        // visible tab left, "Pomoc", becomes active.
        sample.Permissions.Apply(MakeUser(true, false, false));
        QVERIFY(!sample.Start->Visible);
        QCOMPARE(sample.Ribbon.Active.data(), sample.Help);
    }

    void chosenTabIsKept()
    {
        TRibbonSample sample;
        // The administrator sees every tab of the sample, while the other user sees "Start" and
        // "Pomoc" only.
        const TUser admin = MakeUser(true, true, false);
        const TUser user = MakeUser(true, false, true);
        sample.Permissions.Apply(admin);
        // The user changes to "Administracja" between two passes: it becomes his tab.
        sample.Ribbon.Active = sample.Admin;
        // The change is noticed by comparing the ribbon's present tab, without another Apply in
        // between.
        QCOMPARE(sample.Permissions.ChosenTab(&sample.Ribbon), sample.Admin);
        sample.Permissions.Apply(user);
        QCOMPARE(sample.Ribbon.Active.data(), sample.Start); // hidden now: the first visible one
        // The tab forced on the ribbon is not mistaken for the user's choice, so the next pass for
        // the administrator can return to "Administracja".
        QCOMPARE(sample.Permissions.ChosenTab(&sample.Ribbon), sample.Admin);
        sample.Permissions.Apply(admin);
        QCOMPARE(sample.Ribbon.Active.data(), sample.Admin);

        // A visible tab is activated at once and also replaces the remembered choice.
        sample.Permissions.SetChosenTab(&sample.Ribbon, sample.Help);
        QCOMPARE(sample.Ribbon.Active.data(), sample.Help);
        sample.Permissions.Apply(user);
        QCOMPARE(sample.Ribbon.Active.data(), sample.Help);
        sample.Permissions.SetChosenTab(&sample.Ribbon, sample.Admin); // hidden: remembered, not shown
        QCOMPARE(sample.Ribbon.Active.data(), sample.Help);
        sample.Permissions.Apply(admin);
        QCOMPARE(sample.Ribbon.Active.data(), sample.Admin);
        // Asking about no ribbon gives null and no error.
        QVERIFY(!sample.Permissions.ChosenTab(nullptr));
    }

    void failuresLeaveNothingHalfDone()
    {
        TRibbonSample sample;
        // A condition fails before anything changed.
        sample.Permissions.BindCondition(sample.About,
                                         []() -> bool { throw EAppException(QStringLiteral("błąd")); });
        // Conditions are evaluated before the ribbon's update begins, so an exception there leaves
        // Begins at 0 and the items as they were.
        QCOMPARE(ErrorOf([&] { sample.Permissions.Apply(MakeUser(true, true, true)); }),
                 QStringLiteral("EAppException: błąd"));
        QCOMPARE(sample.Ribbon.Begins, 0);
        QVERIFY(sample.Projects->isVisible());
        // A container that cannot change: the update begun is ended all the same.
        sample.Permissions.Unbind(sample.About);
        // This user may not see "Administracja", so Apply has to hide that tab and meets the
        // refusal in the middle of the update.
        sample.Admin->Refuse = true;
        QCOMPARE(ErrorOf([&] { sample.Permissions.Apply(MakeUser(true, false, true)); }),
                 QStringLiteral("EAppException: Nie można zmienić paska."));
        QCOMPARE(sample.Ribbon.Begins, 1);
        QCOMPARE(sample.Ribbon.Ends, 1);
    }

    void freedObjectsAreForgotten()
    {
        TRibbonSample sample;
        sample.Permissions.Apply(MakeUser(true, true, true));
        // The remembered tab is the one deleted below, so the next pass must not go back to it.
        sample.Permissions.SetChosenTab(&sample.Ribbon, sample.Admin);
        delete sample.Projects;
        delete sample.UsersBar;
        delete sample.Admin;
        // The bindings left are "Zadania" and "Użytkownicy". The users action survives the
        // deletion of its group because the ribbon owns it.
        QCOMPARE(sample.Permissions.Bindings().size(), size_t(2));
        // Left are the projects group and the "Start" tab.
        QCOMPARE(sample.Permissions.Containers().size(), 2);
        sample.Permissions.Apply(MakeUser(true, false, true));
        // "Zadania" is still allowed and is enough to keep the tab visible.
        QVERIFY(sample.Start->Visible);
        QCOMPARE(sample.Ribbon.Active.data(), sample.Start);

        // A ribbon freed before the permissions leaves nothing behind either.
        TMenuPermissions permissions;
        {
            TFakeRibbon ribbon;
            auto* tab = new TFakeContainer(&ribbon, true, QStringLiteral("Start"));
            auto* action = new QAction(&ribbon);
            // The group level is skipped here: the tab holds the action directly.
            tab->Children = {action};
            permissions.Bind(action, QStringLiteral("PROJECTS"), upView);
            permissions.AddContainer(tab);
            permissions.Apply(MakeUser(true, false, true));
            QCOMPARE(permissions.ChosenTab(&ribbon), tab);
        }
        // The ribbon has deleted its tab and action at the end of the block, and the bindings,
        // containers and chosen tab must not keep pointers to them.
        QVERIFY(permissions.Bindings().empty());
        QVERIFY(permissions.Containers().isEmpty());
        // A pass over empty lists must simply do nothing.
        permissions.Apply(MakeUser(true, false, true));
    }
};

ORVELA_TEST_MAIN(TTestMenuPermissions)
#include "tst_uMenuPermissions.moc"
