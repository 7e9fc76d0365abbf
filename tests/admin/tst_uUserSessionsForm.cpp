/*
 * Exercises the window that lists signed-in users and logs them out, with two session locks on one
 * database acting as two running programs. The form works with the administrator's lock, and the
 * tests read the result from the other side, by asking the second lock whether a takeover was
 * requested. The confirmation callback doubles as a hook for changing things between the question
 * and the answer. The periodic refresh is checked by calling LoadSessions directly, without
 * waiting for the timer.
 */
#include "uTestSupport.h"

#include "access/uUserSessionLock.h"
#include "admin/uUserSessionsForm.h"
#include "uUserAdminFixture.h"

#include <QPushButton>

namespace {

// Both locks below are given this same value; they differ in connection, computer name and user.
const QString Product = QStringLiteral("VARNO_ORVELA");

// The signed-in administrator's program and the program of another user on another computer,
// both on the same database file.
class TSessionsDatabase : public TUserAdminDatabase
{
public:
    TSessionsDatabase()
    {
        // The migrator is a single object for the whole process while this fixture is built anew
        // in each test, so the module is registered just the first time.
        if (!TDbMigrator::Global().HasModule(QStringLiteral("UzytkownicySesje")))
            RegisterUserSessionSchema(TDbMigrator::Global());
        Jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        // The second lock gets a connection of its own, so a request reaches it through the
        // database and not through shared objects.
        FOther = OpenAnother();
        Own = std::make_unique<TUserSessionLock>(&Connection(), Product, QStringLiteral("BIURO"));
        Other = std::make_unique<TUserSessionLock>(FOther.get(), Product, QStringLiteral("STANOWISKO-B"));
        TUserSessionInfo info;
        // Both sessions are live before a test opens the form. The info filled in here is not
        // used.
        Own->Acquire(Admin.Id, info);
        Other->Acquire(Jan.Id, info);
    }
    // The order is needed: Other works on the raw pointer from FOther, and members are destroyed
    // in reverse order of declaration, so FOther would go before both locks. Resetting them here
    // ends the locks while their connections still exist.
    ~TSessionsDatabase()
    {
        Other.reset();
        Own.reset();
    }
    TUser Jan;
    std::unique_ptr<TUserSessionLock> Own;
    std::unique_ptr<TUserSessionLock> Other;

private:
    std::unique_ptr<TDbConnection> FOther;
};

QString Cell(TfrmUserSessions& AForm, int ARecord, int AColumn)
{
    // Reads the source model, so ARecord is an index into the form's records and not a row of the
    // view.
    return AForm.View()->SourceModel()->DisplayText(ARecord, AColumn);
}

} // namespace

class TestUserSessionsForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsTheLiveSessions()
    {
        TSessionsDatabase db;
        TfrmUserSessions form(nullptr, db.Own.get(), db.Admin, &db.Users());
        // One session for the administrator and one for Jan, both taken by the fixture.
        QCOMPARE(form.Sessions().size(), 2);
        QCOMPARE(form.Sessions().at(0).UserName, QStringLiteral("Anna Admin"));
        // The row counts as "this program" because the form was given the lock that owns it.
        QCOMPARE(Cell(form, 0, TUserSessionListModel::scState), QStringLiteral("ten program"));
        QCOMPARE(Cell(form, 1, TUserSessionListModel::scComputer), QStringLiteral("STANOWISKO-B"));
        QVERIFY(!Cell(form, 1, TUserSessionListModel::scStartedAt).isEmpty());
        QVERIFY(form.SummaryText().startsWith(QStringLiteral("Zalogowanych: 2.")));
        QVERIFY(form.Timer().isActive());
        QCOMPARE(form.Timer().interval(), 5000);

        // The own row: no logout.
        QVERIFY(form.SelectUser(db.Admin.Id));
        QVERIFY(!form.LogoutButton()->isEnabled());
        // The direct call is refused as well, and with a reason, not just by the disabled button.
        QVERIFY(!form.LogoutSelected());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Nie można wylogować własnej sesji - użyj zmiany użytkownika."));
        QVERIFY(form.SelectUser(db.Jan.Id));
        QVERIFY(form.LogoutButton()->isEnabled());
    }

    void nonAdministratorSeesNothing()
    {
        TSessionsDatabase db;
        // The lock still belongs to the administrator's session; Jan as the signed-in user is what
        // closes the list. The timer stays off, so nothing is polled for him.
        TfrmUserSessions form(nullptr, db.Own.get(), db.Jan, &db.Users());
        QVERIFY(form.Sessions().isEmpty());
        QCOMPARE(form.SummaryText(),
                 QStringLiteral("Lista zalogowanych jest dostępna tylko dla administratora."));
        QVERIFY(!form.Timer().isActive());
        QVERIFY(!form.RefreshButton()->isEnabled());
    }

    // The request is written on the other user's row: the list says so and the other program
    // finds who asked.
    void loggingAnotherUserOut()
    {
        TSessionsDatabase db;
        TfrmUserSessions form(nullptr, db.Own.get(), db.Admin, &db.Users());
        QString question;
        // Keeps the question so that its wording, with the name and the computer, can be compared
        // after the call.
        form.SetConfirm([&](const QString& AQuestion) {
            question = AQuestion;
            return true;
        });
        QVERIFY(form.SelectUser(db.Jan.Id));
        QVERIFY(form.LogoutSelected());
        QCOMPARE(question,
                 QStringLiteral("Wylogować użytkownika Jan Kowalski (komputer STANOWISKO-B)? Zmiany "
                                "niezapisane w oknach otwartych w jego programie mogą zostać utracone."));
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wysłano wylogowanie użytkownika Jan Kowalski - jego program "
                                "wyloguje się w ciągu kilku sekund."));
        // The list shows the new state without a manual refresh, and the row is still focused.
        QCOMPARE(Cell(form, form.SelectedIndex(), TUserSessionListModel::scState),
                 QStringLiteral("wylogowywanie..."));
        TUserSessionInfo info;
        // Asked through the other program's lock. The same structure now describes the requester:
        // the name with login, and the computer of the administrator's lock.
        QVERIFY(db.Other->TakeoverRequested(info));
        QCOMPARE(info.RequestedBy, QStringLiteral("Anna Admin (admin)"));
        QCOMPARE(info.ComputerName, QStringLiteral("BIURO"));
    }

    // Between the list and the answer the user logged out: said plainly, the list refreshed.
    void userGoneMeanwhile()
    {
        TSessionsDatabase db;
        TfrmUserSessions form(nullptr, db.Own.get(), db.Admin, &db.Users());
        // Releasing the session inside the callback puts the logout exactly between the question
        // and the write, a moment that is hard to hit otherwise.
        form.SetConfirm([&](const QString&) {
            db.Other->Release();
            return true;
        });
        QVERIFY(form.SelectUser(db.Jan.Id));
        QVERIFY(!form.LogoutSelected());
        QCOMPARE(form.StatusText(), QStringLiteral("Użytkownik Jan Kowalski nie jest już zalogowany."));
        // Nothing was sent, so the call returns false, yet the user being gone already is not
        // reported as an error. One session is left, the administrator's own.
        QVERIFY(!form.StatusIsError());
        QCOMPARE(form.Sessions().size(), 1);
    }

    // The administrator flag taken away meanwhile: no request is written.
    void logoutAsksTheStoreForTheAdministrator()
    {
        TSessionsDatabase db;
        TfrmUserSessions form(nullptr, db.Own.get(), db.Admin, &db.Users());
        form.SetConfirm([](const QString&) { return true; });
        QVERIFY(form.SelectUser(db.Jan.Id));
        // The row is already selected, so the form itself has no sign of the change until it asks
        // the store.
        db.RevokeAdmin(db.Admin.Id);
        QVERIFY(!form.LogoutSelected());
        QCOMPARE(form.StatusText(), QStringLiteral("Wylogować innego użytkownika może tylko administrator."));
        TUserSessionInfo info;
        QVERIFY(!db.Other->TakeoverRequested(info));
        // The refusal also stops the refresh, as for a user who never had the right.
        QVERIFY(!form.Timer().isActive());

        // Without a store to ask, nobody is logged out either.
        TfrmUserSessions blind(nullptr, db.Own.get(), db.Admin, nullptr);
        blind.SetConfirm([](const QString&) { return true; });
        // The list is filled even without the user store, as this selection shows; the logout is
        // what needs the store's answer.
        QVERIFY(blind.SelectUser(db.Jan.Id));
        QVERIFY(!blind.LogoutSelected());
        QVERIFY(!db.Other->TakeoverRequested(info));
    }

    // The focused row survives the periodic refresh; a user row that is gone shows its id.
    void refreshKeepsTheFocus()
    {
        TSessionsDatabase db;
        TfrmUserSessions form(nullptr, db.Own.get(), db.Admin, &db.Users());
        QVERIFY(form.SelectUser(db.Jan.Id));
        // Deleted by plain SQL, which goes round the repository. The session stays, so the list
        // has a row whose user can no longer be looked up.
        db.Connection().Execute(QStringLiteral("DELETE FROM uzytkownik WHERE id = :id"),
                                {{QStringLiteral("id"), db.Jan.Id}});
        form.LoadSessions(); // what the timer does every 5 s
        // Focus is tied to the user id, not to the name, which has just changed to the fallback
        // text.
        QCOMPARE(form.Sessions().at(form.SelectedIndex()).UserId, db.Jan.Id);
        QCOMPARE(form.Sessions().at(form.SelectedIndex()).UserName,
                 QStringLiteral("Użytkownik ") + QString::number(db.Jan.Id));
    }
};

ORVELA_TEST_MAIN(TestUserSessionsForm)
#include "tst_uUserSessionsForm.moc"
