/*
 * Checks the user administration window: who may use it, what its columns show, and how adding,
 * editing and deleting report their outcome. Initialize hands the form the repository and the
 * signed-in user; later steps select a row by user id and call the form's methods, with callbacks
 * answering the confirmation and replacing the editor. Several tests change the database behind
 * the form to show that a stale copy of the signed-in user is not enough for a delete, and that
 * columns follow the tables present. The default editor is run as a real modal window.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "access/uUserTwoFactor.h"
#include "admin/uUserForm.h"
#include "admin/uUsersForm.h"
#include "uModalScript.h"
#include "uUserAdminFixture.h"
#include "ui/uAppGridSearch.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The text a cell of the users list shows.
QString Cell(TfrmUsers& AForm, int ARecord, int AColumn)
{
    // ARecord counts in the source model, so it matches an index in Users() even when the search
    // box has narrowed the view.
    return AForm.View()->SourceModel()->DisplayText(ARecord, AColumn);
}

} // namespace

class TestUsersForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Repeated before each test method, as Qt Test does with a slot named init, so the tests can
    // be run singly.
    void init() { RegisterTestFunctions(false); }

    void onlyActiveAdministratorsManage_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("active");
        // Each row breaks one condition and keeps the other, so neither check can cover for a
        // missing one.
        QTest::newRow("no administrator") << false << true;
        QTest::newRow("inactive administrator") << true << false;
    }
    void onlyActiveAdministratorsManage()
    {
        QFETCH(bool, admin);
        QFETCH(bool, active);
        TUserAdminDatabase db;
        TUser user = db.AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        // The flags are changed on the local copy and not saved.
        user.IsAdmin = admin;
        user.IsActive = active;
        TfrmUsers form;
        form.Initialize(&db.Users(), user);
        QVERIFY(form.Users().isEmpty());
        // The records and the rows on screen are checked apart: an empty Users() would not by
        // itself prove that the view shows nothing.
        QCOMPARE(ListRecordCount(form.View()), 0);
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Zarządzanie użytkownikami jest dostępne tylko dla administratora."));
        QVERIFY(form.StatusIsError());
        for (QPushButton* button : {FindControl<QPushButton>(&form, "btnAdd"), form.EditButton(),
                                    form.DeleteButton(), form.RolesButton()})
            QVERIFY(!button->isEnabled());
        // No editor is set, and none may open: the method has to refuse before it gets that far.
        QVERIFY(!form.AddUser());
    }

    // The columns: never signed in, roles of the list, companies only with a company list.
    void listShowsWhatTheStoreHolds()
    {
        TUserAdminDatabase db;
        const int role = db.AddRole(QStringLiteral("Księgowa"));
        const int old = db.AddRole(QStringLiteral("Stara"), {}, false);
        TUser ewa = db.AddUser(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"), false, {role, old});
        // Company 2 is stored by id alone. Its name comes later from the list given to
        // SetCompanies, where id 2 is Beta.
        ewa.CompanyIds = {2};
        db.Users().Save(ewa);
        TfrmUsers form;
        form.Initialize(&db.Users(), db.Admin);
        QCOMPARE(form.SubtitleText()->text(), QStringLiteral("Zalogowany: Anna Admin (admin)"));
        QCOMPARE(form.Users().size(), 2);
        // The row is looked up by id, so the checks do not depend on how the list is sorted.
        const int row = IndexOfUser(form.Users(), ewa.Id);
        QCOMPARE(Cell(form, row, TUserListModel::colLastLogin), QStringLiteral("nigdy"));
        // An inactive role is still listed, with a mark, because the user still holds it.
        QCOMPARE(Cell(form, row, TUserListModel::colRoles), QStringLiteral("Księgowa, Stara (nieaktywna)"));
        // Hidden although ewa has a company stored: without a company list there are no names to
        // show.
        QVERIFY(form.View()->isColumnHidden(TUserListModel::colCompanies));
        form.SetCompanies({{1, QStringLiteral("Alfa"), QStringLiteral("NIP 526-025-02-74")},
                           {2, QStringLiteral("Beta"), QStringLiteral("beta@firma.pl")}});
        // The list was already loaded, so SetCompanies has to bring the column and its texts up to
        // date on its own.
        QVERIFY(!form.View()->isColumnHidden(TUserListModel::colCompanies));
        QCOMPARE(Cell(form, row, TUserListModel::colCompanies), QStringLiteral("Beta"));
        QCOMPARE(Cell(form, IndexOfUser(form.Users(), db.Admin.Id), TUserListModel::colCompanies),
                 QStringLiteral("wszystkie (administrator)"));
        // The search box narrows the list; the focused row is still the right user.
        form.GridSearch()->SetText(QStringLiteral("nowak"));
        // Counts the view's own, filtered model: "nowak" matches Ewa Nowak in spite of the case
        // and leaves one row of two.
        QCOMPARE(form.View()->model()->rowCount(), 1);
        QVERIFY(form.SelectUser(ewa.Id));
        QCOMPARE(form.SelectedUser().Login, QStringLiteral("ewa"));
        form.GridSearch()->SetText(QString());
        QCOMPARE(form.View()->model()->rowCount(), 2);
        // Without a handler the button would have nothing to open, so it appears once
        // SetSessionsEditor supplies one, even an empty one.
        QVERIFY(!form.SessionsButton()->isVisibleTo(&form));
        form.SetSessionsEditor([] {});
        QVERIFY(form.SessionsButton()->isVisibleTo(&form));
    }

    // The two-factor column shows where the tables exist, and stays hidden (without a message)
    // on an older database that has none.
    void twoFactorColumnFollowsTheTables()
    {
        TUserAdminDatabase db;
        const TUser jan = db.AddUser(QStringLiteral("jan"));
        // Required but never set up by jan, which gives "wymagane - do włączenia"; the
        // administrator has neither and shows as switched off.
        TUserTwoFactor(&db.Connection()).SetRequired(jan.Id, true);
        TfrmUsers form;
        form.Initialize(&db.Users(), db.Admin);
        QVERIFY(!form.View()->isColumnHidden(TUserListModel::colTwoFactor));
        QCOMPARE(Cell(form, IndexOfUser(form.Users(), jan.Id), TUserListModel::colTwoFactor),
                 QStringLiteral("wymagane - do włączenia"));
        QCOMPARE(Cell(form, IndexOfUser(form.Users(), db.Admin.Id), TUserListModel::colTwoFactor),
                 QStringLiteral("wyłączone"));
        // The tables are dropped under the open form, which turns the database into one without
        // two-factor data while the column is still showing.
        for (const QString& table :
             {QStringLiteral("uzytkownik_totp_zaufane"), QStringLiteral("uzytkownik_totp_kod"),
              QStringLiteral("uzytkownik_totp")})
            db.Connection().ExecuteDirect(QStringLiteral("DROP TABLE ") + table);
        // The reload has to notice the missing tables, hide the column and still list the users
        // without an error.
        form.LoadUsers(0);
        QVERIFY(form.View()->isColumnHidden(TUserListModel::colTwoFactor));
        QVERIFY(!form.StatusIsError());
    }

    void ownAccountAndOnlyAdministratorStay()
    {
        TUserAdminDatabase db;
        // With a second administrator present, the refusal to delete the own account cannot be put
        // down to its being the last one.
        const TUser other = db.AddUser(QStringLiteral("szef"), QString(), true);
        TfrmUsers form;
        form.SetConfirm([](const QString&) { return true; });
        form.Initialize(&db.Users(), db.Admin);
        QVERIFY(form.SelectUser(db.Admin.Id));
        QVERIFY(!form.DeleteButton()->isEnabled());
        // The own account may still be edited; deleting is what is closed off.
        QVERIFY(form.EditButton()->isEnabled());
        // Called past the disabled button, and the yes from the callback does not help either.
        QVERIFY(!form.DeleteUser());
        QCOMPARE(form.StatusText(), QStringLiteral("Nie możesz usunąć własnego konta."));

        // Another administrator may go while the signed-in one stays.
        QVERIFY(form.SelectUser(other.Id));
        QVERIFY(form.DeleteUser());
        QCOMPARE(form.StatusText(), QStringLiteral("Usunięto użytkownika szef."));
        // IndexOfUser gives -1 for an id that is not in the list, so the row went away together
        // with the account.
        QCOMPARE(IndexOfUser(form.Users(), other.Id), -1);
    }

    void deleteAsksTheStoreForTheAdministrator()
    {
        TUserAdminDatabase db;
        TUser second = db.AddUser(QStringLiteral("drugi"), QString(), true);
        // Written by SQL so that "second" keeps its old value: active in memory, inactive in the
        // store.
        db.Connection().Execute(QStringLiteral("UPDATE uzytkownik SET aktywny = 0 WHERE id = :id"),
                                {{QStringLiteral("id"), second.Id}});
        // The signed-in copy is that (now inactive in the store) administrator: the write is refused.
        TfrmUsers form;
        form.SetConfirm([](const QString&) { return true; });
        form.Initialize(&db.Users(), second);
        // The selection succeeds because the list was opened on the strength of the stale copy;
        // the store is asked when the delete is tried.
        QVERIFY(form.SelectUser(db.Admin.Id));
        QVERIFY(!form.DeleteUser());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Zarządzanie użytkownikami jest dostępne tylko dla administratora."));
        // After the refusal the form drops the list as well, and the account chosen for deletion
        // is still stored.
        QVERIFY(form.Users().isEmpty());
        TUser stored;
        QVERIFY(db.Users().FindById(db.Admin.Id, stored));
    }

    void deleteRefusedByTheStoreKeepsTheRow()
    {
        TUserAdminDatabase db;
        const TUser jan = db.AddUser(QStringLiteral("jan"), QStringLiteral("Jan"));
        // The check is registered on the class, not on one repository, so it reaches the form's
        // delete without being passed in. The text it returns is the reason that blocks the delete
        // and ends up in the message.
        TUserRepository::RegisterUsageCheck(QStringLiteral("projekty"), [](TDbConnection&, int) {
            return QStringLiteral("prowadzi projekty");
        });
        TfrmUsers form;
        form.SetConfirm([](const QString&) { return true; });
        form.Initialize(&db.Users(), db.Admin);
        QVERIFY(form.SelectUser(jan.Id));
        QVERIFY(!form.DeleteUser());
        // Cleared before the texts are compared: a failing QCOMPARE leaves the method at once, and
        // the check would then go on blocking deletes in the tests that follow.
        TUserRepository::ClearUsageChecks();
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Nie można usunąć użytkownika Jan (jan): prowadzi projekty. Oznacz "
                                "konto jako nieaktywne."));
        QVERIFY(form.StatusIsError());
        QVERIFY(IndexOfUser(form.Users(), jan.Id) >= 0);

        // A cancelled question changes nothing, the status line included.
        form.SetConfirm([](const QString&) { return false; });
        QVERIFY(!form.DeleteUser());
        // The earlier refusal is still on the line, since an answer of no ends the delete before
        // anything is reported.
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Nie można usunąć użytkownika")));
    }

    // Adding: the editor gets a new active account that must change its password; a save
    // reloads the list and focuses the new user; a cancel changes nothing.
    void addingAUser()
    {
        TUserAdminDatabase db;
        TfrmUsers form;
        form.Initialize(&db.Users(), db.Admin);
        TUser handed;
        // Copies what the form prepared, then returns false as a cancelled editor would.
        form.SetEditor([&](TUser& AUser) {
            handed = AUser;
            return false;
        });
        QVERIFY(!form.AddUser());
        QVERIFY(handed.IsActive);
        QVERIFY(handed.MustChangePassword);
        // Id 0 marks an account that is not stored yet; after the cancel the list still holds just
        // the administrator.
        QCOMPARE(handed.Id, 0);
        QCOMPARE(form.Users().size(), 1);

        // The callback saves the account itself, as a real editor would, and true tells the form
        // that there is a new user to load and focus.
        form.SetEditor([&](TUser& AUser) {
            AUser.Login = QStringLiteral("nowy");
            AUser.PasswordHash = QuickHash(QStringLiteral("Haslo#123"));
            db.Users().Save(AUser);
            return true;
        });
        QVERIFY(form.AddUser());
        QCOMPARE(form.StatusText(), QStringLiteral("Dodano użytkownika nowy."));
        QCOMPARE(form.SelectedUser().Login, QStringLiteral("nowy"));
    }

    // The default editor locks the own account's flags and hands the companies on.
    void defaultEditorKnowsTheSignedInUser()
    {
        TUserAdminDatabase db;
        TfrmUsers form;
        form.Initialize(&db.Users(), db.Admin);
        form.SetCompanies({{1, QStringLiteral("Alfa"), QString()}});
        QVERIFY(form.SelectUser(db.Admin.Id));
        // No SetEditor call in this test, so EditUser opens the real TfrmUser window. The script
        // is prepared first because that call blocks until the window closes.
        TModalScript script;
        script.ThenWindow<TfrmUser>([](TfrmUser* AEditor) {
            // The administrator is editing the own account: with these two boxes open, a single
            // save could take away the right to manage users.
            QVERIFY(!FindControl<QCheckBox>(AEditor, "chkActive")->isEnabled());
            QVERIFY(!FindControl<QCheckBox>(AEditor, "chkAdmin")->isEnabled());
            // The one company set on the list form has reached the editor.
            QCOMPARE(AEditor->Companies().size(), 1);
            FindControl<QLineEdit>(AEditor, "edFullName")->setText(QStringLiteral("Anna Nowa"));
            FindControl<QPushButton>(AEditor, "btnSave")->click();
        });
        QVERIFY(form.EditUser());
        QVERIFY(script.Done());
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano użytkownika admin."));
        // The name typed in the editor is read from the list's record, so the save was followed by
        // a reload that kept the focus on the same user.
        QCOMPARE(form.SelectedUser().FullName, QStringLiteral("Anna Nowa"));
    }
};

ORVELA_TEST_MAIN(TestUsersForm)
#include "tst_uUsersForm.moc"
