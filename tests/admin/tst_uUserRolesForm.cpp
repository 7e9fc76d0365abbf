/*
 * Checks the role list window and the role editor against a test database. List tests open
 * TfrmUserRoles with a repository and a signed-in user, and replace the confirmation and the
 * editor by callbacks so that no dialog waits for an answer. Editor tests fill TfrmUserRole, call
 * Save and read the stored role back. Administrator rights are tried in two ways: through the user
 * object handed to the form, and through a flag revoked in the store while the form is open.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "admin/uUserRoleForm.h"
#include "admin/uUserRolesForm.h"
#include "uModalScript.h"
#include "uUserAdminFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Each test declares its database before the form, and that order matters: the form is given a
// pointer to db.Users(), and locals are destroyed in reverse, so the form goes first.
class TestUserRolesForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test method, so the registration does not depend on which
    // tests ran earlier or were picked on the command line.
    void init() { RegisterTestFunctions(false); }

    void emptyListInvitesToAddARole()
    {
        TUserAdminDatabase db;
        TfrmUserRoles form(nullptr, &db.Users(), db.Admin);
        QVERIFY(form.Roles().isEmpty());
        QVERIFY(form.SummaryText().startsWith(QStringLiteral("Brak ról - dodaj rolę")));
        QVERIFY(FindControl<QPushButton>(&form, "btnAdd")->isEnabled());
        QVERIFY(!form.EditButton()->isEnabled());
        QVERIFY(!form.DeleteButton()->isEnabled());
    }

    // An inactive administrator, or a user who is no administrator, sees nothing and can do nothing.
    void onlyActiveAdministratorsManage()
    {
        TUserAdminDatabase db;
        db.AddRole(QStringLiteral("Księgowa"));
        // Only this copy is made inactive; the account in the store is untouched. The refusal
        // below therefore follows from the user object given to the form.
        TUser stale = db.Admin;
        stale.IsActive = false;
        TfrmUserRoles form(nullptr, &db.Users(), stale);
        QVERIFY(form.Roles().isEmpty());
        QCOMPARE(form.SummaryText(), QStringLiteral("Role są dostępne tylko dla administratora."));
        QVERIFY(!FindControl<QPushButton>(&form, "btnAdd")->isEnabled());
        // Called directly, past the disabled button: the method has to refuse on its own.
        QVERIFY(!form.AddRole());
    }

    // A held role (here only in one company) is not deleted: the store's text names its users.
    void deletingAHeldRoleNamesItsUsers()
    {
        TUserAdminDatabase db;
        const int role = db.AddRole(QStringLiteral("Księgowa"));
        db.AddRole(QStringLiteral("Archiwum"), {}, false);
        // The general role list is empty and the role is held through the entry for company 3
        // alone, so a check that looked just at the general roles would let the delete through.
        db.AddUser(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"), false, {},
                   {TUserCompanyRole{3, role}});
        TfrmUserRoles form(nullptr, &db.Users(), db.Admin);
        // Answers yes at once, so what stops the delete below is the store and not the question.
        form.SetConfirm([](const QString&) { return true; });
        QVERIFY(form.SelectRole(role));
        // Księgowa was added first yet is record 1, because Archiwum is listed ahead of it. The
        // record number here follows the order of the list, not that of adding.
        QCOMPARE(GetListValue(form.View(), 1, TUserRoleListModel::rlUsers).toString(),
                 QStringLiteral("Ewa Nowak (ewa)"));
        QVERIFY(!form.DeleteRole());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Rolę \"Księgowa\" mają użytkownicy: Ewa Nowak (ewa). Odbierz ją "
                                "użytkownikom albo oznacz rolę jako nieaktywną."));
        QVERIFY(form.StatusIsError());
        // A refused delete leaves both roles in the list.
        QCOMPARE(form.Roles().size(), 2);

        // The inactive one goes; the first row is focused afterwards.
        QVERIFY(form.SelectRole(form.Roles().at(0).Id));
        QCOMPARE(form.Roles().at(0).Name, QStringLiteral("Archiwum"));
        QVERIFY(!GetListValue(form.View(), 0, TUserRoleListModel::rlActive).toBool());
        QVERIFY(form.DeleteRole());
        QCOMPARE(form.StatusText(), QStringLiteral("Usunięto rolę Archiwum."));
        QCOMPARE(form.Roles().size(), 1);
        // One role is left, so index 0 is the single valid focus; keeping no focus would leave the
        // user without a selected row.
        QCOMPARE(form.SelectedIndex(), 0);
    }

    void addingARoleFocusesIt()
    {
        TUserAdminDatabase db;
        db.AddRole(QStringLiteral("Zarząd"));
        TfrmUserRoles form(nullptr, &db.Users(), db.Admin);
        // Takes the place of the editor dialog. It stores the role itself and returns true for
        // "saved"; the role is passed by reference, so the form sees the name given here and can
        // use it in the status text.
        form.SetEditor([&db](TUserRole& ARole) {
            ARole.Name = QStringLiteral("Księgowa");
            db.Users().SaveRole(ARole);
            return true;
        });
        QVERIFY(form.AddRole());
        QCOMPARE(form.StatusText(), QStringLiteral("Dodano rolę Księgowa."));
        // The row is read through the focused index rather than a fixed number, so the check holds
        // wherever the list puts the new role.
        QCOMPARE(form.Roles().at(form.SelectedIndex()).Name, QStringLiteral("Księgowa"));
        QVERIFY(form.SummaryText().startsWith(QStringLiteral("Ról: 2.")));
    }

    // The flag taken away after the window opened: the delete asks the store and is refused.
    void deleteAsksTheStoreForTheAdministrator()
    {
        TUserAdminDatabase db;
        // A second administrator remains in the store when the first one loses the flag.
        db.AddUser(QStringLiteral("drugi"), QString(), true);
        const int role = db.AddRole(QStringLiteral("Wolna"));
        TfrmUserRoles form(nullptr, &db.Users(), db.Admin);
        form.SetConfirm([](const QString&) { return true; });
        QVERIFY(form.SelectRole(role));
        // Revoked after the form was opened and the row selected, so the form's view of the user
        // is out of date when the delete starts.
        db.RevokeAdmin(db.Admin.Id);
        QVERIFY(!form.DeleteRole());
        TUserRole stored;
        // The role must still be there. The refusal also takes the form into its state without
        // rights, which is why the add button is off afterwards.
        QVERIFY(db.Users().FindRole(role, stored));
        QCOMPARE(form.StatusText(), QStringLiteral("Role są dostępne tylko dla administratora."));
        QVERIFY(!FindControl<QPushButton>(&form, "btnAdd")->isEnabled());
    }

    // ---- The role editor ----

    void newRoleNeedsAName()
    {
        TUserAdminDatabase db;
        TUserRole role;
        InitRole(role);
        // The fourth argument allows editing; readOnlyViewRefusesToSave passes false for it.
        TfrmUserRole form(nullptr, &db.Users(), role, true, db.Admin.Id);
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Nowa rola"));
        // A value that the form would not pass by itself: finding an empty name later proves that
        // the callback ran and received the name of the still unnamed role.
        QString passedName = QStringLiteral("?");
        form.SetPermissionEditor([&](const TAppFunction&, TUserPermissions& ASet, const QString& AName) {
            passedName = AName;
            ASet = TUserPermissions{upEdit};
            return true;
        });
        QVERIFY(form.EditPermission(QStringLiteral("PROJECTS")));
        QCOMPARE(passedName, QString());
        // Edit alone is stored with view.
        QCOMPARE(form.GridPermissions(QStringLiteral("projects")), (TUserPermissions{upView, upEdit}));
        // The rights are already set, yet a role without a name is refused.
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Podaj nazwę roli."));
        QCOMPARE(form.UsersText(),
                 QStringLiteral("Rolę przypiszesz użytkownikom w oknie użytkownika (zakładka „Role”)."));
    }

    void namesDifferingInCaseAreTaken()
    {
        TUserAdminDatabase db;
        db.AddRole(QStringLiteral("Księgowa"));
        TUserRole role;
        InitRole(role);
        TfrmUserRole form(nullptr, &db.Users(), role, true, db.Admin.Id);
        // The two names also differ in ę and Ę, so a comparison that folds only ASCII letters
        // would miss the clash.
        form.NameEdit()->setText(QStringLiteral("KSIĘGOWA"));
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Rola \"KSIĘGOWA\" już istnieje."));
        QVERIFY(!form.WasSaved());
    }

    // Rights of a code this program does not register stay with the role through "Wyczyść" and
    // a save; "Tylko podgląd" gives view where it is offered; unoffered cells are empty.
    void bulkCommandsKeepForeignCodes()
    {
        TUserAdminDatabase db;
        // This code is not among the registered functions, so the grid has no row in which the
        // user could see or change it.
        const int id = db.AddRole(QStringLiteral("Kierownik"),
                                  {{QStringLiteral("OBCA_FUNKCJA"), TUserPermissions{upView}}});
        db.AddUser(QStringLiteral("ola"), QStringLiteral("Ola"), false, {id});
        TUserRole role;
        QVERIFY(db.Users().FindRole(id, role));
        TfrmUserRole form(nullptr, &db.Users(), role, true, db.Admin.Id);
        QCOMPARE(form.UsersText(), QStringLiteral("Rolę mają: Ola (ola)."));
        form.GrantViewOnly();
        QCOMPARE(form.GridPermissions(QStringLiteral("PROJECT_TASKS")), TUserPermissions{upView});
        // An invalid value, not an unticked one, marks a right the function does not offer. The
        // column number is rcFirstRight plus the enumerator, so the order of the enum and of the
        // columns must stay in step.
        QVERIFY(!GetListValue(form.View(), 1, TRoleRightsListModel::rcFirstRight + int(upDelete)).isValid());
        QVERIFY(form.View()->isColumnHidden(TRoleRightsListModel::rcFirstRight + int(upSend)));
        form.ClearPermissions();
        QVERIFY(form.GridPermissions(QStringLiteral("PROJECTS")).IsEmpty());
        QVERIFY(form.Save());
        TUserRole stored;
        QVERIFY(db.Users().FindRole(id, stored));
        // Clearing emptied the registered functions, and those leave no entries behind in the
        // store. The single entry left is the foreign one.
        QCOMPARE(stored.Permissions.size(), 1);
        QCOMPARE(stored.Permissions.first().FunctionCode, QStringLiteral("OBCA_FUNKCJA"));
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano rolę."));
    }

    void readOnlyViewRefusesToSave()
    {
        TUserAdminDatabase db;
        TUserRole role;
        InitRole(role);
        // The role has a name, so the refusal to save cannot come from the missing-name check.
        role.Name = QStringLiteral("Zarząd");
        TfrmUserRole form(nullptr, &db.Users(), role, false, db.Admin.Id);
        QVERIFY(!form.NameEdit()->isEnabled());
        QVERIFY(!form.SaveButton()->isEnabled());
        // Both editing a right and saving are called directly here, and each has to refuse without
        // help from the disabled controls.
        QVERIFY(!form.EditPermission(QStringLiteral("PROJECTS")));
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Tylko podgląd - role zmienia administrator."));
        QVERIFY(form.StatusIsError());
    }

    // Opened as an administrator whose flag is gone by the time of "Zapisz": nothing is written.
    void saveAsksTheStoreForTheAdministrator()
    {
        TUserAdminDatabase db;
        db.AddUser(QStringLiteral("drugi"), QString(), true);
        TUserRole role;
        InitRole(role);
        TfrmUserRole form(nullptr, &db.Users(), role, true, db.Admin.Id);
        // A valid, unused name, so that the revoked flag is what stops the save.
        form.NameEdit()->setText(QStringLiteral("Nowa"));
        db.RevokeAdmin(db.Admin.Id);
        QVERIFY(!form.Save());
        QVERIFY(db.Users().GetRoles(false).isEmpty());
    }

    void executeReplacesTheRoleOnlyWhenSaved()
    {
        TUserAdminDatabase db;
        // The cancelled pass goes first on the shared database: had it stored Handlowiec, the
        // second pass would meet a taken name and fail to save.
        for (const bool save : {false, true}) {
            TModalScript script;
            script.ThenWindow<TfrmUserRole>([save](TfrmUserRole* AForm) {
                AForm->NameEdit()->setText(QStringLiteral("Handlowiec"));
                if (save)
                    AForm->SaveButton()->click();
                else
                    AForm->reject();
            });
            TUserRole role;
            InitRole(role);
            QCOMPARE(TfrmUserRole::Execute(&db.Users(), role, true, db.Admin.Id), save);
            QVERIFY(script.Done());
            // A role has Id 0 until it is stored. After the cancel the caller's role keeps Id 0
            // and its empty name, although the name had been typed in the dialog.
            QCOMPARE(role.Id != 0, save);
            QCOMPARE(role.Name, save ? QStringLiteral("Handlowiec") : QString());
        }
    }
};

ORVELA_TEST_MAIN(TestUserRolesForm)
#include "tst_uUserRolesForm.moc"
