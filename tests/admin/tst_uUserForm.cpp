/*
 * Tests the editor of a user account, and the rights list of the role window, against a database
 * built anew in each test. Editor() opens the window as the signed-in administrator would; a test
 * fills controls found by their object names or calls the window's methods, saves, and then reads
 * the account back from the store, so a save that only looks right in the window does not pass.
 * The last tests measure the shown window: the place of captions and fields and the width of a
 * column at several scales. Registered functions and the scale are shared by all tests, so the
 * first are set again before each one and the second is put back to 100 % by a scope guard.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "access/uUserTwoFactor.h"
#include "admin/uUserForm.h"
#include "admin/uUserRoleForm.h"
#include "foundation/uAppLog.h"
#include "uUserAdminFixture.h"
#include "ui/uAppCheckList.h"
#include "ui/uAppScale.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// An editor over the store as the users window opens it for the signed-in administrator.
std::unique_ptr<TfrmUser> Editor(TUserAdminDatabase& ADb, const TUser& AUser,
                                 const TUserCompanyInfoArray& ACompanies = {})
{
    // The store, the signed-in user and the companies are given before the account is loaded, so
    // the window has them when it fills its controls. It receives a pointer into ADb, so the tests
    // declare the database before the window and it is destroyed after it.
    auto form = std::make_unique<TfrmUser>();
    form->SetRepository(&ADb.Users());
    form->SetCurrentUserId(ADb.Admin.Id);
    form->SetCompanies(ACompanies);
    form->LoadUser(AUser);
    return form;
}

TUser NewUser()
{
    TUser user;
    InitUser(user);
    // Set after InitUser, which would otherwise have the last word on the fields.
    user.MustChangePassword = true;
    return user;
}

// Alfa has id 1 and row 0, Beta id 2 and row 1. Window methods take the id, while the list helpers
// take the row.
const TUserCompanyInfoArray TwoCompanies{{1, QStringLiteral("Alfa"), QStringLiteral("NIP 526-025-02-74")},
                                         {2, QStringLiteral("Beta"), QStringLiteral("beta@firma.pl")}};

// A list on a tab of the editor, in the order the window built them. The editor's lists keep no
// names, so their saved column layouts stay stored under their numbers.
TAppListView* GridOf(const std::unique_ptr<TfrmUser>& AForm, const char* ATab, int AIndex = 0)
{
    // The search goes through all levels below the tab. On the companies tab, index 0 is the list
    // of companies and 1 the roles in the focused company.
    const QList<TAppListView*> grids =
        FindControl<TAppLayoutGroup>(AForm, ATab)->findChildren<TAppListView*>();
    // Ends the program with the tab's name in the message; a wrong index would otherwise show up
    // only as a crash in the calling test.
    if (AIndex >= grids.size())
        qFatal("GridOf: the tab %s has no list %d", ATab, AIndex);
    return grids.at(AIndex);
}

} // namespace

// Each database starts with one account, the administrator named admin, so tests can tell by the
// count whether a refused save stored anything.
class TestUserForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Registers the functions again before each test, because a test may add its own, as
    // functionNamesAreWholeAt150 does.
    void init() { RegisterTestFunctions(false); }

    // What the account tab refuses, field by field, and where it puts the focus.
    void validation_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        // The store holds "admin", so the two logins differ only in case; everything else in the
        // row is valid.
        QTest::newRow("login taken in another case")
            << QStringLiteral("ADMIN") << QStringLiteral("Haslo#123") << QStringLiteral("Haslo#123")
            << QString() << QStringLiteral("Login \"ADMIN\" ma już inny użytkownik.")
            << QStringLiteral("login");
        // An empty password means "keep the old one" only for an existing account. A new one has
        // nothing to keep, so zero characters fall under the rule of 8.
        QTest::newRow("empty password of a new user")
            << QStringLiteral("nowy") << QString() << QString() << QString()
            << QStringLiteral("Hasło musi mieć co najmniej 8 znaków.") << QStringLiteral("password");
        QTest::newRow("repetition differs")
            << QStringLiteral("nowy") << QStringLiteral("Haslo#123") << QStringLiteral("Haslo#124")
            << QString() << QStringLiteral("Powtórzone hasło różni się od hasła.")
            << QStringLiteral("confirm");
        QTest::newRow("e-mail") << QStringLiteral("nowy") << QStringLiteral("Haslo#123")
                                << QStringLiteral("Haslo#123") << QStringLiteral("jan@")
                                << QStringLiteral("Nieprawidłowy adres e-mail.") << QStringLiteral("email");
        // The password is empty here too, which the second row refuses; the message about the
        // login shows that the login is checked first.
        QTest::newRow("spaces in login")
            << QStringLiteral("jan kowalski") << QString() << QString() << QString()
            << QStringLiteral("Login nie może zawierać spacji.") << QStringLiteral("login");
    }
    void validation()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, email);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        TUserAdminDatabase db;
        auto form = Editor(db, NewUser());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        FindControl<TAppLayoutGroup>(form, "grpTabs")
            ->Tabs()
            ->setCurrentIndex(1); // the error brings the account tab forward
        FindControl<QLineEdit>(form, "edLogin")->setText(login);
        FindControl<QLineEdit>(form, "edPassword")->setText(password);
        FindControl<QLineEdit>(form, "edPasswordConfirm")->setText(confirm);
        FindControl<QLineEdit>(form, "edEmail")->setText(email);
        QVERIFY(!form->Save());
        QCOMPARE(form->StatusText(), message);
        QVERIFY(form->StatusIsError());
        QCOMPARE(form->ActiveTab(), FindControl<TAppLayoutGroup>(form, "tabUser"));
        // The data function runs before a window exists, so its rows can only name a field; this
        // maps the names to the controls of the window just built.
        const QMap<QString, QWidget*> controls{
            {QStringLiteral("login"), FindControl<QLineEdit>(form, "edLogin")},
            {QStringLiteral("password"), FindControl<QLineEdit>(form, "edPassword")},
            {QStringLiteral("confirm"), FindControl<QLineEdit>(form, "edPasswordConfirm")},
            {QStringLiteral("email"), FindControl<QLineEdit>(form, "edEmail")}};
        // QApplication::focusWidget() is null until the window is active, which the window system
        // may report late, so the check polls.
        QTRY_COMPARE(QApplication::focusWidget(), controls.value(focused));
        // Only the administrator is there: the refused account was not stored.
        QCOMPARE(db.Users().UserCount(), 1);
    }

    // A new account is stored with a hash of the typed password, never without one, and with
    // the must-change flag the users window set.
    void newUserIsSavedWithItsPassword()
    {
        TUserAdminDatabase db;
        auto form = Editor(db, NewUser());
        QVERIFY(FindControl<QLabel>(form, "lblPasswordHint")
                    ->text()
                    .startsWith(QStringLiteral("Hasło nowego użytkownika (co najmniej 8")));
        FindControl<QLineEdit>(form, "edLogin")->setText(QStringLiteral("ewa"));
        FindControl<QLineEdit>(form, "edPassword")->setText(QStringLiteral("Pierwsze#1"));
        FindControl<QLineEdit>(form, "edPasswordConfirm")->setText(QStringLiteral("Pierwsze#1"));
        // With at least one right granted, the notice about an account without rights stays away,
        // and the status can show the plain message expected after the save.
        form->GrantViewOnly();
        QVERIFY(form->Save());
        QCOMPARE(form->StatusText(), QStringLiteral("Zapisano użytkownika."));
        TUser stored;
        QVERIFY(db.Users().FindByLogin(QStringLiteral("ewa"), stored));
        QVERIFY(stored.CheckPassword(QStringLiteral("Pierwsze#1")));
        QVERIFY(stored.MustChangePassword);
        // The boxes are emptied after a save. Empty boxes mean "no change" for the account that
        // now exists, so a second save keeps the hash.
        QVERIFY(FindControl<QLineEdit>(form, "edPassword")->text().isEmpty());
        // The window takes over the id from the store, so further saves and the two-factor state
        // refer to the same account.
        QCOMPARE(form->User().Id, stored.Id);
    }

    // An existing user keeps the stored hash while both boxes are empty; typing only the
    // repetition is checked.
    void existingUserKeepsItsPassword()
    {
        TUserAdminDatabase db;
        const TUser jan = db.AddUser(QStringLiteral("jan"), QStringLiteral("Jan"));
        auto form = Editor(db, jan);
        QCOMPARE(FindControl<QLabel>(form, "lblPasswordHint")->text(),
                 QStringLiteral("Pozostaw puste, aby nie zmieniać hasła."));
        QCOMPARE(FindControl<QLabel>(form, "lblLastLogin")->text(),
                 QStringLiteral("Ostatnie logowanie: nigdy"));
        // The password box stays empty, so "" is compared with "x" and the save is refused;
        // without this check a slip into the wrong box would be lost in silence.
        FindControl<QLineEdit>(form, "edPasswordConfirm")->setText(QStringLiteral("x"));
        QVERIFY(!form->Save());
        FindControl<QLineEdit>(form, "edPasswordConfirm")->clear();
        QVERIFY(form->Save());
        // No rights at all: saved, with the notice first.
        TUser stored;
        QVERIFY(db.Users().FindById(jan.Id, stored));
        // Comparing the hash itself is stricter than checking the password: it would also catch
        // the same password hashed again.
        QCOMPARE(stored.PasswordHash, jan.PasswordHash);
    }

    void noRightsIsANoticeNotAnError()
    {
        TUserAdminDatabase db;
        const TUser jan = db.AddUser(QStringLiteral("jan"));
        auto form = Editor(db, jan);
        // Validate() succeeds although it sets a text, so callers must go by its result and the
        // status kind, not by whether a message is shown.
        QVERIFY(form->Validate());
        QCOMPARE(form->StatusText(),
                 QStringLiteral(
                     "Użytkownik nie ma żadnych uprawnień - po zalogowaniu nie zobaczy funkcji programu."));
        QCOMPARE(form->StatusKind(), uskWarning);
    }

    // The own account: active and administrator boxes locked, the rest editable.
    void ownAccountIsLocked()
    {
        TUserAdminDatabase db;
        // Editor() gives db.Admin.Id as the signed-in user, so loading the same account makes it
        // the user's own.
        auto own = Editor(db, db.Admin);
        QVERIFY(!FindControl<QCheckBox>(own, "chkAdmin")->isEnabled());
        QVERIFY(!FindControl<QCheckBox>(own, "chkActive")->isEnabled());
        QCOMPARE(
            FindControl<QCheckBox>(own, "chkAdmin")->toolTip(),
            QStringLiteral("Nie możesz wyłączyć własnego konta ani odebrać sobie uprawnień administratora."));
        QCOMPARE(own->TitleText()->text(), QStringLiteral("admin"));
        QCOMPARE(own->SubtitleText()->text(), QStringLiteral("Anna Admin · administrator"));
        // A change to an unlocked field must still be saved, so the lock does not block the
        // account as a whole.
        FindControl<QLineEdit>(own, "edFullName")->setText(QStringLiteral("Anna Nowak"));
        QVERIFY(own->Save());
        // The same administrator opens another account: the box is free again and its explanation
        // gone.
        auto other = Editor(db, db.AddUser(QStringLiteral("jan")));
        QVERIFY(FindControl<QCheckBox>(other, "chkAdmin")->isEnabled());
        QVERIFY(FindControl<QCheckBox>(other, "chkAdmin")->toolTip().isEmpty());
    }

    // The rights tab: the view rule, the bulk commands, rights from roles beside.
    void rightsAndRoles()
    {
        TUserAdminDatabase db;
        const int role =
            db.AddRole(QStringLiteral("Księgowa"), {{QStringLiteral("PROJECTS"), {upView, upPrint}}});
        // The last argument makes the role inactive. It offers adding, which the active role does
        // not, so its rights would be noticed if they slipped into the result.
        const int inactive =
            db.AddRole(QStringLiteral("Stara"), {{QStringLiteral("PROJECTS"), {upView, upAdd}}}, false);
        const TUser jan = db.AddUser(QStringLiteral("jan"));
        auto form = Editor(db, jan);
        // Granting deletion brings viewing with it, and taking viewing away below clears the rest:
        // no function may be left with rights but no view.
        form->SetPermission(QStringLiteral("PROJECTS"), upDelete, true);
        QCOMPARE(form->GridPermissions(QStringLiteral("PROJECTS")), (TUserPermissions{upView, upDelete}));
        form->SetPermission(QStringLiteral("PROJECTS"), upView, false);
        QVERIFY(form->GridPermissions(QStringLiteral("PROJECTS")).IsEmpty());
        // The column of a right is pcFirstRight plus the value of the right.
        QVERIFY(GridOf(form, "tabPermissions")->isColumnHidden(TfrmUser::pcFirstRight + int(upSend)));
        // Unoffered cells are empty, not unticked.
        QVERIFY(!GetListValue(GridOf(form, "tabPermissions"), 1, TfrmUser::pcFirstRight + int(upDelete))
                     .isValid());

        // An inactive role can be assigned and stays ticked, but adds nothing to the rights; its
        // name in the list says so.
        form->SetRoleAssigned(inactive, true);
        QVERIFY(form->RolePermissions(QStringLiteral("PROJECTS")).IsEmpty());
        QVERIFY(TAppCheckList::IsChecked(GridOf(form, "tabRoles"), 1));
        QCOMPARE(GetListValue(GridOf(form, "tabRoles"), 1, 1).toString(),
                 QStringLiteral("Stara (nieaktywna - nie daje uprawnień)"));
        // Ticking the role in the list, as the user does.
        QVERIFY(TAppCheckList::Toggle(GridOf(form, "tabRoles"), 0));
        // Viewing and printing come from the active role alone; the adding offered by the inactive
        // one is not there.
        QCOMPARE(form->RolePermissions(QStringLiteral("PROJECTS")), (TUserPermissions{upView, upPrint}));
        // Row 0 is PROJECTS. Row 1, read further up, is PROJECT_TASKS, which offers viewing,
        // adding and editing but no deletion.
        QCOMPARE(GetListValue(GridOf(form, "tabPermissions"), 0, TfrmUser::pcRolePermissions).toString(),
                 QStringLiteral("podgląd, wydruk"));
        form->GrantViewOnly();
        QCOMPARE(form->GridPermissions(QStringLiteral("PROJECT_TASKS")), TUserPermissions{upView});
        // Clears only the rights given to the user directly. Those from roles are worked out
        // separately and stay, as the check two lines down shows.
        form->ClearPermissions();
        QVERIFY(form->Permissions().isEmpty());
        QCOMPARE(form->RolePermissions(QStringLiteral("PROJECTS")), (TUserPermissions{upView, upPrint}));
        QVERIFY(form->Save());
        TUser stored;
        QVERIFY(db.Users().FindById(jan.Id, stored));
        // The inactive role is stored as well, so the assignment is not lost while the role gives
        // no rights.
        QCOMPARE(stored.RoleIds, (TUserRoleIds{role, inactive}));

        // The administrator box: everything offered, nothing to edit.
        FindControl<QCheckBox>(form, "chkAdmin")->setChecked(true);
        // An administrator's set is not read from the ticks, which were cleared above, but is what
        // the function offers.
        QCOMPARE(form->GridPermissions(QStringLiteral("PROJECT_TASKS")),
                 (TUserPermissions{upView, upAdd, upEdit}));
        QVERIFY(!FindControl<QPushButton>(form, "btnPermissionEdit")->isEnabled());
        QVERIFY(!FindControl<QPushButton>(form, "btnGrantAll")->isEnabled());
        // The method refuses by itself as well, so a way round the disabled button, such as a call
        // from code, changes nothing.
        QVERIFY(!form->EditPermission(QStringLiteral("PROJECTS")));
    }

    // The permission editor is called with the function, the row's set and the login.
    void editPermissionUsesTheDialogsAnswer()
    {
        TUserAdminDatabase db;
        auto form = Editor(db, db.AddUser(QStringLiteral("jan")));
        QString name;
        QString code;
        // Stands in for the dialog: it records what it was given, changes the set in place and
        // returns true for an accepted answer.
        form->SetPermissionEditor(
            [&](const TAppFunction& AFunction, TUserPermissions& ASet, const QString& AName) {
                name = AName;
                code = AFunction.Code;
                ASet = TUserPermissions{upEdit, upDelete};
                return true;
            });
        // The answer passes through the same rules as the ticks. It was edit and delete: deletion
        // is dropped, and viewing, which the answer did not contain, is added because editing
        // needs it.
        QVERIFY(form->EditPermission(QStringLiteral("PROJECT_TASKS")));
        QCOMPARE(name, QStringLiteral("jan"));
        QCOMPARE(code, QStringLiteral("PROJECT_TASKS"));
        // Delete is not offered by the function: view and edit remain.
        QCOMPARE(form->GridPermissions(QStringLiteral("PROJECT_TASKS")), (TUserPermissions{upView, upEdit}));
    }

    // The companies tab: access to all or to chosen companies, roles per company.
    void companyAccessAndRoles()
    {
        TUserAdminDatabase db;
        const int role = db.AddRole(QStringLiteral("Kierownik"));
        const TUser jan = db.AddUser(QStringLiteral("jan"));
        auto form = Editor(db, jan, TwoCompanies);
        QVERIFY(form->AllCompanies());
        QVERIFY(!FindControl<QPushButton>(form, "btnCompanyAccess")->isEnabled());
        // With access to all companies there is nothing to choose, so the toggle returns false and
        // the status tells the user which box to clear.
        QVERIFY(!form->ToggleFocusedCompany());
        QCOMPARE(form->StatusText(),
                 QStringLiteral("Odznacz „Dostęp do wszystkich firm”, aby wybrać firmy użytkownika."));

        // click() emits the clicked signal as a user's click does, while setChecked() would emit
        // only toggled.
        FindControl<QCheckBox>(form, "chkAllCompanies")->click();
        QVERIFY(!form->AllCompanies());
        // Access is now neither to all companies nor to a chosen one. The save is refused and
        // brings the companies tab forward, as the account tab is for its own errors.
        QVERIFY(!form->Save());
        QCOMPARE(form->StatusText(),
                 QStringLiteral("Zaznacz firmy, do których użytkownik ma dostęp, albo „Dostęp do "
                                "wszystkich firm” (zakładka „Firmy”)."));
        QCOMPARE(form->ActiveTab(), FindControl<TAppLayoutGroup>(form, "tabCompanies"));

        // Beta becomes the focused company, which both the toggle and the list of its roles refer
        // to.
        form->FocusCompany(2);
        // The roles of a company can be edited only while the user has access to it.
        QVERIFY(!GridOf(form, "tabCompanies", 1)->isEnabled());
        QVERIFY(form->ToggleFocusedCompany());
        QVERIFY(form->HasCompanyAccess(2));
        QVERIFY(GridOf(form, "tabCompanies", 1)->isEnabled());
        QCOMPARE(FindControl<QLabel>(form, "lblCompanyRoles")->text(),
                 QStringLiteral("Role w firmie Beta (oprócz ról z zakładki „Role”):"));
        // Row 0 is Kierownik, the only role in this database. The tick goes to the pair of company
        // 2 and the role, not to the user's general roles.
        QVERIFY(TAppCheckList::Toggle(GridOf(form, "tabCompanies", 1), 0));
        QVERIFY(HasCompanyRole(form->CompanyRoles(), 2, role));
        QCOMPARE(GetListValue(GridOf(form, "tabCompanies"), 1, TfrmUser::ccRoles).toString(),
                 QStringLiteral("Kierownik"));
        // Taking access away keeps the company's roles.
        QVERIFY(form->ToggleFocusedCompany());
        QVERIFY(HasCompanyRole(form->CompanyRoles(), 2, role));
        // Access is given back before the save, which would otherwise be refused again for want of
        // a company.
        QVERIFY(form->ToggleFocusedCompany());
        QVERIFY(form->Save());
        TUser stored;
        QVERIFY(db.Users().FindById(jan.Id, stored));
        QCOMPARE(stored.CompanyIds, TUserRoleIds{2});
        QCOMPARE(stored.CompanyRoles, (TUserCompanyRoleArray{{2, role}}));
    }

    // Without a company list the tab is not shown and the stored access is saved unchanged.
    void noCompaniesKeepsTheStoredAccess()
    {
        TUserAdminDatabase db;
        TUser jan = db.AddUser(QStringLiteral("jan"));
        // Company 5 is stored directly and the editor is opened without a company list, so the
        // window cannot show it. Saving must not take what it cannot show for an empty choice.
        jan.CompanyIds = {5};
        db.Users().Save(jan);
        auto form = Editor(db, jan);
        QVERIFY(
            !FindControl<TAppLayoutGroup>(form, "grpTabs")
                 ->Tabs()
                 ->isTabVisible(
                     FindControl<TAppLayoutGroup>(form, "grpTabs")
                         ->Tabs()
                         ->indexOf(FindControl<TAppLayoutGroup>(form, "tabCompanies")->OwnItem()->Host())));
        QVERIFY(form->Save());
        TUser stored;
        QVERIFY(db.Users().FindById(jan.Id, stored));
        QCOMPARE(stored.CompanyIds, TUserRoleIds{5});
    }

    // Two-factor: required for a new user once it has an id; switching off acts at once and
    // keeps an unsaved requirement box.
    void twoFactor()
    {
        TUserAdminDatabase db;
        auto form = Editor(db, NewUser());
        QVERIFY(form->TwoFactorAvailable());
        FindControl<QLineEdit>(form, "edLogin")->setText(QStringLiteral("ola"));
        FindControl<QLineEdit>(form, "edPassword")->setText(QStringLiteral("Pierwsze#1"));
        FindControl<QLineEdit>(form, "edPasswordConfirm")->setText(QStringLiteral("Pierwsze#1"));
        // A new account has no id yet, so the requirement is only a ticked box until the save has
        // created the account.
        FindControl<QCheckBox>(form, "chkRequireTwoFactor")->setChecked(true);
        QVERIFY(form->Save());
        // Reads the state through an object of its own on the same database, so the check does not
        // depend on what the window remembers.
        TUserTwoFactor twoFactor(&db.Connection());
        QVERIFY(twoFactor.State(form->User().Id).Required);
        QCOMPARE(
            FindControl<QLabel>(form, "lblTwoFactorState")->text(),
            QStringLiteral("Stan: Wymagane przez administratora - do włączenia przy następnym logowaniu."));
        // Required is not the same as switched on: the user has not set it up yet, so there is
        // nothing to disable.
        QVERIFY(!FindControl<QPushButton>(form, "btnDisableTwoFactor")->isEnabled());
        QVERIFY(ReadLog().contains(
            QStringLiteral("Logowanie dwuetapowe użytkownika ola: wymagane (zmiana w oknie użytkownika).")));
    }

    // Correction: the store, not the copy of the sign-in, decides whether a save may write.
    // The notes sit right under their caption and take the height the right column leaves.
    // The rights are one row per function in the program's order, in the user's editor and in
    // the role's: neither list offers to group them.
    void rightsListsAreNotGrouped()
    {
        TUserAdminDatabase db;
        auto form = Editor(db, NewUser());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        TUserRole role;
        role.Name = QStringLiteral("Księgowa");
        // The role window gets the same store and signed-in user as Editor() passes, but through
        // its constructor.
        TfrmUserRole roleForm(nullptr, &db.Users(), role, true, db.Admin.Id);
        roleForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&roleForm));
        QCoreApplication::processEvents();
        const QList<TAppListView*> grids{GridOf(form, "tabPermissions"), roleForm.findChild<TAppListView*>()};
        for (TAppListView* grid : grids) {
            // Checked before use, since findChild returns null when the role window has no such
            // list.
            QVERIFY(grid);
            // A list passes without the box or with a hidden one; only a visible box is a failure.
            for (QWidget* box : grid->findChildren<QWidget*>(QStringLiteral("AppGridGroupBox")))
                QVERIFY2(!box->isVisible(), qPrintable(grid->window()->windowTitle()));
        }
    }

    void notesFillTheirGroup()
    {
        TUserAdminDatabase db;
        auto form = Editor(db, NewUser());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The extra 200 pixels give the layout free height to share out. Without them the caption
        // could pass merely because there was nothing to spare.
        form->resize(form->width(), form->height() + 200);
        QCoreApplication::processEvents();
        auto* memo = FindControl<QPlainTextEdit>(form, "mmNotes");
        // The memo must lie directly in the group: the sums below compare positions, which are
        // relative to the parent.
        auto* group = qobject_cast<TAppLayoutGroup*>(memo->parentWidget());
        QVERIFY(group);
        // Looks at direct children only, so the caption of a nested group cannot be taken for this
        // one.
        auto* caption = group->findChild<QLabel*>(QStringLiteral("GroupCaption"), Qt::FindDirectChildrenOnly);
        QVERIFY(caption && caption->isVisible());
        // A caption given the group's free height draws its text halfway down.
        QVERIFY2(caption->height() <= caption->sizeHint().height() + 2,
                 qPrintable(QStringLiteral("caption %1 high").arg(caption->height())));
        // QRect::bottom() is top + height - 1. A caption at 0 with a height of 20 ends at 19, so a
        // memo starting at 24 gives a gap of 5, and one that touches it still gives 1.
        const int gap = memo->geometry().top() - caption->geometry().bottom();
        QVERIFY2(gap > 0 && gap <= 20, qPrintable(QStringLiteral("caption to memo: %1").arg(gap)));
        // Measured in the group's own coordinates: with a height of 300 and a memo ending at 291,
        // 9 pixels are left below it.
        const int below = group->height() - memo->geometry().bottom();
        QVERIFY2(below <= 20, qPrintable(QStringLiteral("below the memo: %1").arg(below)));
    }

    // The account's two groups read as one form: every field starts at one edge, whichever
    // group's captions are the widest, at every scale the shown window is brought to.
    void accountFieldsShareOneEdge()
    {
        // Runs on any return, so a failed comparison inside the loop does not leave the next test
        // at another scale.
        auto restore = qScopeGuard([] { SetScale(100, false); });
        TUserAdminDatabase db;
        auto form = Editor(db, NewUser());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The fields lie in two groups, and x() is relative to the parent, so the positions are
        // mapped to the window before they are compared.
        auto left = [&form](const char* AName) {
            return FindControl<QLineEdit>(form, AName)->mapTo(form.get(), QPoint(0, 0)).x();
        };
        // Goes up to 150 and then down to 125, so a width that grows with the scale but does not
        // shrink again is found too.
        for (const int scale : {100, 150, 125}) {
            SetScale(scale, false);
            QCoreApplication::processEvents();
            for (const char* name : {"edPassword", "edPasswordConfirm", "edFullName", "edEmail"})
                QTRY_COMPARE(left(name), left("edLogin"));
        }
    }

    // At 150 % on a laptop's width the rights list has room for the whole names of the functions:
    // the narrow columns keep none for a sort arrow they never show.
    void functionNamesAreWholeAt150()
    {
        // The program's longest name, with all five rights.
        RegisterAppFunction(QStringLiteral("PROJECT_BILLING"),
                            QStringLiteral("Rozliczenia projektów (stawki, koszty, faktury dla klientów)"),
                            QStringLiteral("Projekty"),
                            TUserPermissions{upView, upAdd, upEdit, upDelete, upPrint});
        // Set before the window is built, so it is created at 150 %; accountFieldsShareOneEdge
        // covers the change of scale in a shown window.
        SetScale(150, false);
        auto restore = qScopeGuard([] { SetScale(100, false); });
        TUserAdminDatabase db;
        auto form = Editor(db, NewUser());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->resize(1340, form->height());
        // The tab is brought forward because a page that is not shown need not have its final size
        // yet.
        form->findChild<QTabWidget*>()->setCurrentWidget(
            FindControl<TAppLayoutGroup>(form, "tabPermissions"));
        TAppListView* grid = GridOf(form, "tabPermissions");
        // Waits until the columns together fill the visible width exactly; before that, a column's
        // width says nothing about the final layout.
        QTRY_COMPARE(grid->horizontalHeader()->length(), grid->viewport()->width());
        // Without rows the loop below would find no text and the check would pass for nothing.
        QVERIFY(grid->model()->rowCount() > 0);
        // The cell's text and the margins the item style keeps on each side of it.
        int needed = 0;
        // Finds the widest name among all functions, measured in the list's own font.
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            needed = qMax(needed, grid->fontMetrics().horizontalAdvance(
                                      grid->model()->index(row, TfrmUser::pcFunction).data().toString()));
        // The margin counts once for each side. With a text of 400 pixels and a metric of 2, the
        // column needs 400 + 2 * (2 + 1) = 406.
        needed += 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        QTRY_VERIFY2(
            grid->columnWidth(TfrmUser::pcFunction) >= needed,
            qPrintable(
                QStringLiteral("%1 of %2 px").arg(grid->columnWidth(TfrmUser::pcFunction)).arg(needed)));
    }

    void saveAsksTheStoreForTheAdministrator()
    {
        TUserAdminDatabase db;
        // A second administrator, so the store still has one after the first loses the right.
        db.AddUser(QStringLiteral("drugi"), QString(), true);
        const TUser jan = db.AddUser(QStringLiteral("jan"), QStringLiteral("Jan"));
        auto form = Editor(db, jan);
        FindControl<QLineEdit>(form, "edFullName")->setText(QStringLiteral("Jan Zmieniony"));
        // Happens while the editor is open: the window still holds the id of a user who was an
        // administrator when it was opened.
        db.RevokeAdmin(db.Admin.Id);
        QVERIFY(!form->Save());
        QCOMPARE(form->StatusText(),
                 QStringLiteral("Zarządzanie użytkownikami jest dostępne tylko dla administratora."));
        TUser stored;
        QVERIFY(db.Users().FindById(jan.Id, stored));
        // The name typed in the window must not reach the store, not even in part.
        QCOMPARE(stored.FullName, QStringLiteral("Jan"));
        QVERIFY(ReadLog().contains(QStringLiteral("nie jest aktywnym administratorem")));
    }

private:
    // Reads the whole log anew on each call. A file that cannot be opened gives an empty text, so
    // the contains() checks fail and do not pass by accident.
    static QString ReadLog()
    {
        QFile file(LogFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

ORVELA_TEST_MAIN(TestUserForm)
#include "tst_uUserForm.moc"
