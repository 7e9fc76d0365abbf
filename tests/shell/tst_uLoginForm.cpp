/*
 * Drives the login window from outside, as a user would, and compares its status text, stage,
 * outcome, focus, size and log lines. Most tests attach a lambda as the password check, so a form
 * runs without a database; the first start, the lockout and the repository's own password change
 * run against a test database that holds a freshly issued administrator. Helpers at the top type
 * into the controls by object name and press the same button that serves sign-in and password
 * change. Modal runs queue their script first, because Execute blocks until the window closes. The
 * log writer, theme, scale and command error handler are shared by the whole process, so a
 * capture's destructor or cleanup() resets them before the next test.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uTestScreenshots.h"

#include "access/uUserRepository.h"
#include "access/uUserSchema.h"
#include "foundation/uAppLog.h"
#include "foundation/uDbSchema.h"
#include "foundation/uDeploymentSettings.h"
#include "shell/uLoginForm.h"
#include "uTestDatabase.h"
#include "ui/uAppCommand.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Every log line written while it lives.
class TLogCapture
{
public:
    TLogCapture()
    {
        // The writer keeps this object's address, so a capture has to stay where it was built
        // until its destructor runs. It is declared before the form in the tests that use both, so
        // that lines from the form's construction are caught too.
        SetLogTableWriter([this](const TLogEntry& AEntry) {
            FEntries.append(AEntry);
            return true;
        });
    }
    // An empty writer replaces the lambda that points here; otherwise the next log line would
    // append to a destroyed list. The writer that was set before is not put back, so two captures
    // cannot be nested.
    ~TLogCapture() { SetLogTableWriter({}); }

    // Level and text must both match exactly. A message logged at a different level, or with one
    // word changed, counts as absent.
    bool Has(TLogLevel ALevel, const QString& AText) const
    {
        for (const TLogEntry& entry : FEntries)
            if (entry.Level == ALevel && entry.Text == AText)
                return true;
        return false;
    }
    // Gives the texts without their levels, for a test that wants to show a line was not written
    // at whatever level.
    QStringList Texts() const
    {
        QStringList texts;
        for (const TLogEntry& entry : FEntries)
            texts << entry.Text;
        return texts;
    }

private:
    QList<TLogEntry> FEntries;
};

// A database with the user store and its first administrator, as the first start leaves it.
class TLoginDatabase : public TTestDatabase
{
public:
    // The base class is built before FUsers, so the connection whose address the repository takes
    // already exists. Destruction runs the other way round, and the repository goes before its
    // connection.
    TLoginDatabase() : FUsers(&Connection())
    {
        FUsers.CreateSchema();
        // Fills AdminPassword with the one-time password that was issued. The tests type it in as
        // the administrator would.
        FUsers.EnsureDefaultAdmin(AdminPassword);
    }
    TUserRepository& Users() { return FUsers; }
    // Reads the flag with plain SQL, past the repository and the form, so a test sees what is
    // stored and not what a TUser in memory claims. The sign-in test sees 1 several times before
    // it expects 0, so the final 0 shows a real change.
    int MustChange(const QString& ALogin)
    {
        return Connection()
            .Value(QStringLiteral("SELECT wymagana_zmiana_hasla FROM uzytkownik WHERE login = :login"),
                   {{QStringLiteral("login"), ALogin}})
            .toInt();
    }

    QString AdminPassword;

private:
    TUserRepository FUsers;
};

// Builds a user in memory, without a database row. The default password is the one most tests
// type, so the record and FakeAuthenticate agree as long as both are given the same text.
TUser FakeUser(int AId, const QString& ALogin, const QString& APassword = QStringLiteral("stare-haslo"))
{
    TUser user;
    // Comes before the assignments, so the values set below are the ones that remain.
    InitUser(user);
    user.Id = AId;
    user.Login = ALogin;
    user.FullName = QStringLiteral("Jan Kowalski");
    user.SetPassword(APassword);
    return user;
}

// A password check that accepts one login and password and answers AFailure otherwise.
TAuthenticateFunc FakeAuthenticate(const TUser& AUser, const QString& APassword,
                                   TLoginResult AFailure = lrWrongPassword)
{
    // The user, password and failure code are captured by value, so the returned function stays
    // usable after the caller's own variables change or go away. A change made to the user later
    // does not reach it.
    return
        [AUser, APassword, AFailure](const QString& ALogin, const QString& APasswordTyped, TUser& AResult) {
            // Emptied first, so a refused attempt cannot hand back a user left over from an
            // earlier call.
            AResult = TUser();
            // The login ignores case and the password does not: "JAN" with "stare-haslo" is
            // accepted, "jan" with "Stare-haslo" is refused.
            if (ALogin.compare(AUser.Login, Qt::CaseInsensitive) == 0 && APasswordTyped == APassword) {
                AResult = AUser;
                return lrSuccess;
            }
            // An unknown login gets the same answer as a wrong password, unless the caller picked
            // another code.
            return AFailure;
        };
}

// Goes through the button's click() instead of calling the form's methods, so the form's own
// validation, attempt counting and error display take part. On a disabled button click() does
// nothing, so further calls after a lockout have no effect.
void SignIn(TfrmLogin& AForm, const QString& ALogin, const QString& APassword)
{
    AForm.LoginEdit()->setText(ALogin);
    AForm.PasswordEdit()->setText(APassword);
    FindControl<QPushButton>(&AForm, "btnLogin")->click();
}

// Uses btnLogin as well: in the password stage the same button reads "Zapisz" and saves.
void SetNewPassword(TfrmLogin& AForm, const QString& APassword, const QString& AConfirm)
{
    FindControl<QLineEdit>(&AForm, "edNewPassword")->setText(APassword);
    FindControl<QLineEdit>(&AForm, "edConfirmPassword")->setText(AConfirm);
    FindControl<QPushButton>(&AForm, "btnLogin")->click();
}

// isVisibleTo() tells whether the control would show if the window did. It therefore also answers
// for a form that has not been shown yet, where isVisible() would be false for each control.
bool ShownIn(const QWidget* AControl, const QWidget* AWindow)
{
    return AControl->isVisibleTo(AWindow);
}

// Runs AAction on the login window once it is shown modally.
void WhenLoginShown(std::function<void(TfrmLogin*)> AAction)
{
    // A zero timer fires as soon as an event loop runs, here the one of the modal window. The call
    // must therefore come before Execute, which does not return until the window has closed. The
    // action is copied into the lambda and outlives this function.
    QTimer::singleShot(0, [AAction] {
        auto* form = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
        if (!form) {
            // Stops before a null form is used when the active modal window is missing or is not a
            // login window. It leaves this callback, not the test function that queued it.
            QFAIL("no login window");
            return;
        }
        AAction(form);
    });
}

// Every option of the credentials stage attached, with "jan" remembered on this computer.
void AttachEverything(TfrmLogin& AForm, const TUser& AUser, const QString& APassword)
{
    AForm.SetAuthenticateFunc(FakeAuthenticate(AUser, APassword));
    AForm.SetChangePasswordProc([](int, const QString&) {});
    // Answers "expired", so pressing the remembered button signs nobody in. The function still has
    // to be there, because the remembered group stays hidden without one.
    AForm.SetRememberedAuthenticateFunc([](TUser&) { return lrRememberExpired; });
    AForm.SetRememberUserProc([](const TUser&) {});
    AForm.SetResetPasswordFunc([](QString&) { return false; });
    AForm.SetRemembered(AUser.Login, AUser.DisplayName());
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, which runs once before them,
// cleanup, which runs after each, and the slots ending in _data, which supply rows to the slot of
// the same name. Tests build their own forms on the stack and share nothing through members.
class TTestLoginForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Forms that get no title of their own show this text after the dash, and several tests
        // compare the whole window title literally.
        SetApplicationTitle(QStringLiteral("Orvela"));
        RegisterUserSchemaSteps();
        InitializeAppUi();
        // A fixed starting point: theAppearanceChangesAtOnce expects the light theme to be the one
        // selected when its form opens.
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    // Runs after each test function and after each data row, including one that failed halfway, so
    // a test need not restore the theme or scale itself.
    void cleanup()
    {
        SetThemeMode(tmLight, false);
        SetScale(100, false);
        // One test installs a handler that writes to a local string by reference. It has to go
        // before another command error arrives, since that string no longer exists.
        SetCommandErrorHandler({});
        // Settings left in this file would otherwise be there for the next test.
        QFile::remove(TDeploymentSettings::FileName());
    }

    // An empty password stands for the case where there is no one-time password to show. The first
    // two rows open with the same sentence and differ in where they say the password comes from;
    // the third also sets the reissued flag.
    void firstStartShowsTheAdministratorAndHowToSignIn_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("reissued");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("mentions");
        const QString created = QStringLiteral("Utworzono konto administratora Admin");
        QTest::newRow("generated") << QStringLiteral("Hx7kP2mQ9rT4wZ3a") << false << created
                                   << QStringLiteral("jednorazowym hasłem");
        QTest::newRow("deployment") << QString() << false << created
                                    << QStringLiteral("ustawieniach wdrożenia");
        // A lost first password recovered through the deployment settings: no password shown.
        QTest::newRow("recovered") << QString() << true
                                   << QStringLiteral("Administrator Admin nie ustawił jeszcze własnego hasła")
                                   << QStringLiteral(
                                          "obowiązuje hasło początkowe podane w ustawieniach wdrożenia");
    }

    void firstStartShowsTheAdministratorAndHowToSignIn()
    {
        QFETCH(QString, password);
        QFETCH(bool, reissued);
        QFETCH(QString, begins);
        QFETCH(QString, mentions);
        TfrmLogin form;
        // The group is hidden on an ordinary start and appears through ShowFirstStart, so the
        // check has to come before that call.
        QVERIFY(!ShownIn(FindControl<TAppLayoutGroup>(&form, "grpFirstStart"), &form));
        form.ShowFirstStart(QStringLiteral("Admin"), password, reissued);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.InitialLogin(), QStringLiteral("Admin"));
        QVERIFY(ShownIn(FindControl<TAppLayoutGroup>(&form, "grpFirstStart"), &form));
        // The notice is checked by its start, one phrase in the middle and its last sentence. The
        // wording between them may change without breaking the test.
        const QString notice = FindControl<QLabel>(&form, "lblFirstStart")->text();
        QVERIFY(notice.startsWith(begins));
        QVERIFY(notice.contains(mentions));
        QVERIFY(notice.endsWith(QStringLiteral("Po zalogowaniu trzeba ustawić nowe hasło.")));
        // Visible exactly when there is a password: true for the "generated" row, false for
        // "deployment" and "recovered".
        QCOMPARE(ShownIn(FindControl<QLineEdit>(&form, "edOneTimePassword"), &form), !password.isEmpty());
        QCOMPARE(FindControl<QLineEdit>(&form, "edOneTimePassword")->text(), password);
        QVERIFY(FindControl<QLineEdit>(&form, "edOneTimePassword")->isReadOnly());
        // The login is there: the password is what the user types next.
        QCOMPARE(form.focusWidget(), form.PasswordEdit());
    }

    // Takes one form through the whole first sign-in: the one-time password, the forced change, a
    // refusal of each kind and at last a saved password. After a refusal the outcome stays
    // loPending and the stored flag stays 1, so nothing counts as done until a password has been
    // written.
    void firstSignInForcesANewPassword()
    {
        TLoginDatabase db;
        QVERIFY(!db.AdminPassword.isEmpty());
        QCOMPARE(db.MustChange(QStringLiteral("Admin")), 1);
        // Created after the database, so the lines written while it was being set up are not in
        // the capture.
        TLogCapture log;
        TfrmLogin form;
        // The form works on the repository of db, which is declared first and therefore destroyed
        // after the form.
        form.UseRepository(&db.Users());
        form.ShowFirstStart(QStringLiteral("Admin"), db.AdminPassword);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // The password is read back from the window instead of taken from db, which proves that
        // what the user sees is what signs in.
        SignIn(form, QStringLiteral("Admin"), FindControl<QLineEdit>(&form, "edOneTimePassword")->text());
        QCOMPARE(form.Stage(), lsChangePassword);
        QVERIFY(!ShownIn(FindControl<TAppLayoutGroup>(&form, "grpFirstStart"), &form));
        // Hiding the group is not enough: the one-time password has to leave its edit as well.
        QVERIFY(FindControl<QLineEdit>(&form, "edOneTimePassword")->text().isEmpty());
        QCOMPARE(form.StatusText(), QStringLiteral("Wymagana zmiana hasła."));
        QVERIFY(!form.StatusIsError());
        QVERIFY(!ShownIn(FindControl<TAppLayoutGroup>(&form, "grpCredentials"), &form));
        QVERIFY(ShownIn(FindControl<TAppLayoutGroup>(&form, "grpChangePassword"), &form));
        QCOMPARE(FindControl<QLabel>(&form, "lblChangeInfo")->text(),
                 QStringLiteral(
                     "Użytkownik Administrator (Admin) musi ustawić nowe hasło przed rozpoczęciem pracy."));
        QCOMPARE(FindControl<QPushButton>(&form, "btnLogin")->text(), QStringLiteral("Zapisz"));
        QCOMPARE(form.focusWidget(), FindControl<QLineEdit>(&form, "edNewPassword"));
        QVERIFY(log.Has(llInformation, QStringLiteral("Zalogowano użytkownika Admin.")));

        // Enter on the empty stage and a password below the policy set nothing.
        QTest::keyClick(FindControl<QLineEdit>(&form, "edNewPassword"), Qt::Key_Return);
        QCOMPARE(form.StatusText(), QStringLiteral("Hasło musi mieć co najmniej 8 znaków."));
        QVERIFY(form.StatusIsError());
        // "Krótkie" has 7 characters, one short of the required 8. In UTF-8 it takes 8 bytes, so a
        // check that counted bytes would let it through.
        SetNewPassword(form, QStringLiteral("Krótkie"), QStringLiteral("Krótkie"));
        QCOMPARE(form.StatusText(), QStringLiteral("Hasło musi mieć co najmniej 8 znaków."));
        QCOMPARE(form.focusWidget(), FindControl<QLineEdit>(&form, "edNewPassword"));
        QCOMPARE(form.Outcome(), loPending);
        QCOMPARE(db.MustChange(QStringLiteral("Admin")), 1);

        // Both texts have 12 characters and so pass the length rule; they differ in the last one
        // alone, which leaves the comparison of the two edits as the reason for refusal. Focus
        // then goes to the repeated password, not to the new one.
        SetNewPassword(form, QStringLiteral("Nowe-haslo-1"), QStringLiteral("Nowe-haslo-2"));
        QCOMPARE(form.StatusText(), QStringLiteral("Powtórzone hasło różni się od hasła."));
        QVERIFY(form.StatusIsError());
        QCOMPARE(form.focusWidget(), FindControl<QLineEdit>(&form, "edConfirmPassword"));

        // The issued password typed twice agrees with itself, so what refuses it is the rule
        // against keeping the old password.
        SetNewPassword(form, db.AdminPassword, db.AdminPassword);
        QCOMPARE(form.StatusText(), QStringLiteral("Nowe hasło musi być inne niż dotychczasowe."));
        QCOMPARE(form.focusWidget(), FindControl<QLineEdit>(&form, "edNewPassword"));
        QCOMPARE(form.Outcome(), loPending);
        QCOMPARE(db.MustChange(QStringLiteral("Admin")), 1);

        SetNewPassword(form, QStringLiteral("Nowe-haslo-1"), QStringLiteral("Nowe-haslo-1"));
        QCOMPARE(form.Outcome(), loSuccess);
        QCOMPARE(form.result(), int(mrOk));
        // The user handed back by the form must carry the cleared flag too, not just the database
        // row, or a caller would still see a change as pending.
        QVERIFY(!form.User().MustChangePassword);
        QVERIFY(log.Has(llInformation, QStringLiteral("Użytkownik Admin zmienił hasło przy logowaniu.")));
        QCOMPARE(db.MustChange(QStringLiteral("Admin")), 0);
        // The edits keep no password once the window is done.
        QVERIFY(FindControl<QLineEdit>(&form, "edNewPassword")->text().isEmpty());
        TUser user;
        // Asks the repository directly, without the form, so the new password is known to be
        // stored. The lower-case "admin" also shows that the login is matched without regard to
        // case.
        QCOMPARE(db.Users().Authenticate(QStringLiteral("admin"), QStringLiteral("Nowe-haslo-1"), user),
                 lrSuccess);
    }

    void blankLoginCountsNoAttempt_data()
    {
        QTest::addColumn<QString>("login");
        // The null string and the three blanks have to end alike, which means the login is trimmed
        // before it is tested for being empty.
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
    }

    void blankLoginCountsNoAttempt()
    {
        QFETCH(QString, login);
        int calls = 0;
        TfrmLogin form;
        // Counts its calls. A failed-attempt count of 0 would not by itself show that the check
        // was skipped, so the test asks for calls to be 0 as well.
        form.SetAuthenticateFunc([&](const QString&, const QString&, TUser&) {
            ++calls;
            return lrWrongPassword;
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SignIn(form, login, QStringLiteral("haslo"));
        QCOMPARE(form.StatusText(), QStringLiteral("Podaj login."));
        QVERIFY(form.StatusIsError());
        QCOMPARE(form.FailedAttempts(), 0);
        QCOMPARE(calls, 0);
        QCOMPARE(form.focusWidget(), form.LoginEdit());
    }

    // Spends the three attempts one by one: after the first 2 are left, after the second 1, and
    // the third locks the window. Then it steps the countdown down to the close.
    void threeFailuresLockTheWindowAndCountDown()
    {
        TLoginDatabase db;
        TLogCapture log;
        TfrmLogin form;
        form.UseRepository(&db.Users());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // No user "x" exists, so the log names an unknown login while the status line speaks of
        // login or password alike.
        SignIn(form, QStringLiteral("x"), QStringLiteral("cokolwiek"));
        QCOMPARE(form.StatusText(), QStringLiteral("Nieprawidłowy login lub hasło. Pozostało prób: 2."));
        QVERIFY(form.StatusIsError());
        QVERIFY(form.PasswordEdit()->text().isEmpty());
        QCOMPARE(form.focusWidget(), form.PasswordEdit());
        QVERIFY(log.Has(llWarning,
                        QStringLiteral("Nieudane logowanie (login: x, nieznany login) - próba 1 z 3.")));

        // A known login with a wrong password reads the same to the user; only the log tells.
        SignIn(form, QStringLiteral("Admin"), QStringLiteral("zle-haslo"));
        QCOMPARE(form.StatusText(), QStringLiteral("Nieprawidłowy login lub hasło. Pozostało prób: 1."));
        QVERIFY(log.Has(llWarning,
                        QStringLiteral("Nieudane logowanie (login: Admin, błędne hasło) - próba 2 z 3.")));
        QCOMPARE(form.Outcome(), loPending);

        SignIn(form, QStringLiteral("Admin"), QStringLiteral("znowu-zle"));
        QCOMPARE(form.Outcome(), loLocked);
        QCOMPARE(form.Stage(), lsFinished);
        QCOMPARE(form.RemainingAttempts(), 0);
        QVERIFY(log.Has(
            llError,
            QStringLiteral(
                "Przekroczono dopuszczalną liczbę prób logowania (3) - program zostanie zamknięty.")));
        // The log line above has no countdown; the status text adds it and starts at 5 seconds.
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (3). Program "
                                "zostanie zamknięty za 5 s."));
        QVERIFY(!form.LoginEdit()->isEnabled());
        QVERIFY(!form.PasswordEdit()->isEnabled());
        QVERIFY(!FindControl<QPushButton>(&form, "btnLogin")->isEnabled());
        QCOMPARE(form.CloseButton()->text(), QStringLiteral("Zamknij"));
        // The timer is checked for being active with an interval of 1000 ms, one tick a second,
        // because the ticks below are made by hand.
        QVERIFY(form.CloseTimer()->isActive());
        QCOMPARE(form.CloseTimer()->interval(), 1000);

        // Calling the tick directly saves the real waiting time. Starting from 5, four calls show
        // 4, 3, 2 and 1 and leave the window open.
        for (int left = 4; left >= 1; --left) {
            form.CloseTimerTick();
            QCOMPARE(form.StatusText(),
                     QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (3). Program "
                                    "zostanie zamknięty za %1 s.")
                         .arg(left));
            QVERIFY(form.isVisible());
        }
        // The fifth tick reaches zero: it closes the window, stops the timer and sets mrAbort. The
        // outcome must stay loLocked and not turn into a cancel because the window closed.
        form.CloseTimerTick();
        QVERIFY(!form.isVisible());
        QVERIFY(!form.CloseTimer()->isActive());
        QCOMPARE(form.result(), int(mrAbort));
        QCOMPARE(form.Outcome(), loLocked);
    }

    // The first two rows share one status text and differ in the logged reason, so the window does
    // not reveal whether a login exists. An inactive account is told to the user, yet still costs
    // an attempt. The result travels as int and is cast back in the test.
    void failureReasonsAreLoggedButNotShown_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown") << int(lrUnknownUser)
                                 << QStringLiteral("Nieprawidłowy login lub hasło. Pozostało prób: 2.")
                                 << QStringLiteral("nieznany login");
        QTest::newRow("wrong password")
            << int(lrWrongPassword) << QStringLiteral("Nieprawidłowy login lub hasło. Pozostało prób: 2.")
            << QStringLiteral("błędne hasło");
        QTest::newRow("inactive") << int(lrInactive)
                                  << QStringLiteral("Konto użytkownika jest nieaktywne. Skontaktuj się z "
                                                    "administratorem. Pozostało prób: 2.")
                                  << QStringLiteral("konto nieaktywne");
    }

    void failureReasonsAreLoggedButNotShown()
    {
        QFETCH(int, result);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        TLogCapture log;
        TfrmLogin form;
        form.SetAuthenticateFunc(
            [result](const QString&, const QString&, TUser&) { return TLoginResult(result); });
        // Typed with blanks around it, the login appears in the log as "jan". The form is not
        // shown here; the button works without that.
        SignIn(form, QStringLiteral(" jan "), QStringLiteral("haslo"));
        QCOMPARE(form.StatusText(), status);
        QVERIFY(log.Has(llWarning,
                        QStringLiteral("Nieudane logowanie (login: jan, %1) - próba 1 z 3.").arg(reason)));
    }

    void executeReturnsTheOutcome()
    {
        const TUser jan = FakeUser(7, QStringLiteral("jan"));
        // Starts as a filled user with Id 7, so the Id of 0 after the first cancelled run shows
        // that Execute cleared it instead of leaving it alone.
        TUser user = jan;

        // Closing in any way gives up and returns no user.
        for (const QString& how :
             {QStringLiteral("Anuluj"), QStringLiteral("Esc"), QStringLiteral("close box")}) {
            WhenLoginShown([how](TfrmLogin* AForm) {
                if (how == QStringLiteral("Anuluj"))
                    AForm->CloseButton()->click();
                else if (how == QStringLiteral("Esc"))
                    QTest::keyClick(AForm->LoginEdit(), Qt::Key_Escape);
                else
                    AForm->close();
            });
            // Neither a title nor a configure procedure is passed, so the window has no password
            // check. Cancelling must work without one.
            QCOMPARE(TfrmLogin::Execute(nullptr, user), loCancelled);
            QCOMPARE(user.Id, 0);
        }

        // The configure procedure runs before the window shows; the accepted user comes back.
        WhenLoginShown([](TfrmLogin* AForm) {
            // Checked inside the running window: the title passed to Execute and the login set by
            // the configure procedure are both in place when the window appears.
            QCOMPARE(AForm->windowTitle(), QStringLiteral("Logowanie - Biuro"));
            QCOMPARE(AForm->InitialLogin(), QStringLiteral("jan"));
            AForm->PasswordEdit()->setText(QStringLiteral("stare-haslo"));
            // Enter in the password edit signs in just as the button does.
            QTest::keyClick(AForm->PasswordEdit(), Qt::Key_Return);
        });
        QCOMPARE(TfrmLogin::Execute(nullptr, user, QStringLiteral("Biuro"),
                                    [&](TfrmLogin* AForm) {
                                        AForm->SetAuthenticateFunc(
                                            FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
                                        AForm->SetInitialLogin(QStringLiteral("jan"));
                                    }),
                 loSuccess);
        QCOMPARE(user.Id, 7);

        // "Zamknij" during the countdown ends at once, locked.
        WhenLoginShown([](TfrmLogin* AForm) {
            for (int i = 0; i < LoginMaxAttempts; ++i)
                SignIn(*AForm, QStringLiteral("jan"), QStringLiteral("zle"));
            // The locking attempts and this check run in one go inside the timer callback, so no
            // second has passed and the countdown still holds its full value.
            QCOMPARE(AForm->CloseCountdown(), LoginCloseSeconds);
            AForm->CloseButton()->click();
        });
        QCOMPARE(TfrmLogin::Execute(nullptr, user, QString(),
                                    [&](TfrmLogin* AForm) {
                                        AForm->SetAuthenticateFunc(
                                            FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
                                    }),
                 loLocked);
        // The successful run before left Id 7 in user, so a 0 here again shows that a run without
        // success empties the result.
        QCOMPARE(user.Id, 0);
    }

    void errorsOfThePasswordCheckCountNoAttempt()
    {
        TLogCapture log;
        TfrmLogin form;
        // The return type is written out because the body just throws; the compiler would
        // otherwise deduce void and the lambda would not fit the password check's type.
        form.SetAuthenticateFunc([](const QString&, const QString&, TUser&) -> TLoginResult {
            throw EAppException(QStringLiteral("Brak połączenia z bazą danych."));
        });
        SignIn(form, QStringLiteral("jan"), QStringLiteral("haslo"));
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Nie można sprawdzić hasła: Brak połączenia z bazą danych."));
        QVERIFY(form.StatusIsError());
        // An error of the check says nothing about the password, so a lost connection must not
        // bring the user closer to the lockout.
        QCOMPARE(form.FailedAttempts(), 0);
        QVERIFY(log.Has(
            llError,
            QStringLiteral("Błąd podczas logowania użytkownika jan: Brak połączenia z bazą danych.")));

        // A window nobody gave a password check is a programming error, not a failed attempt.
        TfrmLogin bare;
        // The login is filled in so that the blank-login message does not come first and hide the
        // missing password check.
        bare.LoginEdit()->setText(QStringLiteral("jan"));
        // Called directly, TryLogin lets the exception out to its caller. Through the button, as
        // below, the same error ends in the command error handler with its class name and message.
        QVERIFY_THROWS_EXCEPTION(EUserError, bare.TryLogin());
        QString raised;
        SetCommandErrorHandler(
            [&](const QString& AClass, const QString& AMessage) { raised = AClass + ": " + AMessage; });
        FindControl<QPushButton>(&bare, "btnLogin")->click();
        QCOMPARE(raised,
                 QStringLiteral(
                     "EUserError: Okno logowania nie ma ustawionego sprawdzania hasła (UseRepository)."));
        // A null repository is refused at the call itself, not at the first sign-in.
        QVERIFY_THROWS_EXCEPTION(EArgumentNilException, bare.UseRepository(nullptr));
    }

    void theVetoRefusesWithoutCountingAnAttempt()
    {
        const TUser jan = FakeUser(7, QStringLiteral("jan"));
        int asked = 0;
        bool allow = false;
        TfrmLogin form;
        form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
        // Runs after the password has been accepted and has the last word. It fills in the message
        // even when it allows the user; the form shows it when the answer is false.
        form.SetCheckUserFunc([&](const TUser& AUser, QString& AMessage) {
            ++asked;
            AMessage = QStringLiteral("Użytkownik %1 pracuje już na innym komputerze.").arg(AUser.Login);
            return allow;
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SignIn(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
        QCOMPARE(asked, 1);
        QCOMPARE(form.StatusText(), QStringLiteral("Użytkownik jan pracuje już na innym komputerze."));
        QVERIFY(form.StatusIsError());
        QVERIFY(form.PasswordEdit()->text().isEmpty());
        // After a veto the focus goes to the login, where a wrong password would send it to the
        // password edit: the password was right, so another user has to be entered.
        QCOMPARE(form.focusWidget(), form.LoginEdit());
        QCOMPARE(form.FailedAttempts(), 0);
        QCOMPARE(form.Outcome(), loPending);

        // The lambda reads allow by reference, so the same form now lets the same user in. The
        // second call brings asked to 2, which shows that the earlier refusal was not remembered.
        allow = true;
        SignIn(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
        QCOMPARE(asked, 2);
        QCOMPARE(form.Outcome(), loSuccess);
        QCOMPARE(form.User().Id, 7);
    }

    // Covers the window when a user who is already working changes a password: login fixed, other
    // texts, no veto and no sign-in line in the log. Afterwards the static ExecuteChangePassword
    // is run to a lockout against a real repository.
    void changePasswordModeAsksForTheCurrentPassword()
    {
        TLogCapture log;
        const TUser jan = FakeUser(7, QStringLiteral("jan"));
        QList<int> changed;
        int vetoes = 0;
        TfrmLogin form;
        form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
        form.SetChangePasswordProc([&](int AId, const QString&) { changed << AId; });
        // The comma expression counts the call and then refuses. Were the veto asked in this mode,
        // the change could not go on and vetoes would no longer be 0.
        form.SetCheckUserFunc([&](const TUser&, QString&) { return ++vetoes, false; });
        // Attached on purpose: in this mode the reset button has to stay hidden even though a
        // reset function exists.
        form.SetResetPasswordFunc([](QString&) { return true; });
        form.SetInitialLogin(QStringLiteral("jan"));
        form.SetChangePasswordMode(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.LoginEdit()->isEnabled());
        QCOMPARE(form.windowTitle(), QStringLiteral("Zmiana hasła - Orvela"));
        QCOMPARE(form.SubtitleText()->text(), QStringLiteral("Zmiana hasła - podaj obecne hasło"));
        QCOMPARE(FindControl<TAppLayoutGroup>(&form, "grpCredentials")->Caption(),
                 QStringLiteral("Obecne hasło"));
        QCOMPARE(FindControl<QPushButton>(&form, "btnLogin")->text(), QStringLiteral("Dalej"));
        QVERIFY(!ShownIn(form.ResetButton(), &form));
        QCOMPARE(form.focusWidget(), form.PasswordEdit());

        // The login edit is disabled and already filled in, so the password alone is typed here
        // instead of calling SignIn.
        form.PasswordEdit()->setText(QStringLiteral("stare-haslo"));
        FindControl<QPushButton>(&form, "btnLogin")->click();
        QCOMPARE(vetoes, 0);
        QCOMPARE(form.Stage(), lsChangePassword);
        QCOMPARE(FindControl<QLabel>(&form, "lblChangeInfo")->text(),
                 QStringLiteral("Podaj nowe hasło użytkownika Jan Kowalski (jan)."));
        QVERIFY(!log.Texts().contains(QStringLiteral("Zalogowano użytkownika jan.")));

        // With 11 characters the old password meets the length rule, so reuse is what the form has
        // to object to. The procedure that would save it must not have been called.
        SetNewPassword(form, QStringLiteral("stare-haslo"), QStringLiteral("stare-haslo"));
        QCOMPARE(form.StatusText(), QStringLiteral("Nowe hasło musi być inne niż dotychczasowe."));
        QVERIFY(changed.isEmpty());
        SetNewPassword(form, QString(), QString());
        QCOMPARE(form.StatusText(), QStringLiteral("Hasło musi mieć co najmniej 8 znaków."));
        QVERIFY(changed.isEmpty());
        SetNewPassword(form, QStringLiteral("Nowe#Haslo1"), QStringLiteral("Nowe#Haslo1"));
        // Exactly one save, for user 7: the refused attempts before it left no entry in the list.
        QCOMPARE(changed, QList<int>{7});
        QCOMPARE(form.Outcome(), loSuccess);
        QVERIFY(log.Has(llInformation, QStringLiteral("Użytkownik jan zmienił hasło.")));

        // Three wrong current passwords lock the change as they lock a sign-in.
        TUser ignored;
        // Queued now and run by the event loop of ExecuteChangePassword further down. The closing
        // click ends the countdown at once, so the test does not wait for it.
        WhenLoginShown([](TfrmLogin* AForm) {
            for (int i = 0; i < LoginMaxAttempts; ++i) {
                AForm->PasswordEdit()->setText(QStringLiteral("zle"));
                FindControl<QPushButton>(AForm, "btnLogin")->click();
            }
            AForm->CloseButton()->click();
        });
        TLoginDatabase db;
        TUser admin;
        QVERIFY(db.Users().FindByLogin(QStringLiteral("Admin"), admin));
        QCOMPARE(TfrmLogin::ExecuteChangePassword(&db.Users(), admin), loLocked);
    }

    void aFailedPasswordSaveKeepsTheWindowOpen()
    {
        TLogCapture log;
        const TUser jan = FakeUser(7, QStringLiteral("jan"));
        TfrmLogin form;
        form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
        form.SetChangePasswordMode(true);
        form.SetInitialLogin(QStringLiteral("jan"));
        // setText() also works on a disabled edit, so SignIn can be used in password change mode
        // too.
        SignIn(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
        QCOMPARE(form.Stage(), lsChangePassword);
        FindControl<QLineEdit>(&form, "edNewPassword")->setText(QStringLiteral("Nowe#Haslo1"));
        FindControl<QLineEdit>(&form, "edConfirmPassword")->setText(QStringLiteral("Nowe#Haslo1"));
        // Without a procedure to save the password the form is set up wrongly, which is raised as
        // an exception and not shown as a status. It is called directly, since a click would pass
        // the error to the command error handler.
        QVERIFY_THROWS_EXCEPTION(EUserError, form.TryChangePassword());

        form.SetChangePasswordProc([](int, const QString&) {
            throw EAppException(QStringLiteral("Baza danych jest tylko do odczytu."));
        });
        SetNewPassword(form, QStringLiteral("Nowe#Haslo1"), QStringLiteral("Nowe#Haslo1"));
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Nie udało się zapisać hasła: Baza danych jest tylko do odczytu."));
        // A failed save leaves the outcome pending, so the new password is not reported as changed
        // and the user can try again.
        QCOMPARE(form.Outcome(), loPending);
        QVERIFY(log.Has(
            llError, QStringLiteral(
                         "Nie udało się zmienić hasła użytkownika jan: Baza danych jest tylko do odczytu.")));
    }

    void optionalControlsShowOnlyWhenAttached()
    {
        TfrmLogin form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!ShownIn(form.RememberedGroup(), &form));
        QVERIFY(!ShownIn(FindControl<TAppLayoutGroup>(&form, "grpOptions"), &form));

        // One attached function is enough to show the options group, but controls in it whose
        // function is missing stay hidden. The answer of the lambda does not matter here, as it is
        // not called.
        form.SetResetPasswordFunc([](QString&) { return false; });
        QVERIFY(ShownIn(FindControl<TAppLayoutGroup>(&form, "grpOptions"), &form));
        QVERIFY(ShownIn(form.ResetButton(), &form));
        QVERIFY(!ShownIn(form.RememberCheck(), &form));

        form.SetRemembered(QStringLiteral(" jan "), QStringLiteral("Jan Kowalski (jan)"));
        QVERIFY(!ShownIn(form.RememberedGroup(), &form)); // no remembered sign-in attached yet
        // The remembered group needs both a remembered login and a function to sign in with it.
        // Setting the login first shows that the group appears with the second of the two,
        // whichever way round they come.
        form.SetRememberedAuthenticateFunc([](TUser&) { return lrRememberExpired; });
        QVERIFY(ShownIn(form.RememberedGroup(), &form));
        QCOMPARE(form.RememberedButton()->text(), QStringLiteral("Zaloguj jako jan"));
        QCOMPARE(form.RememberedButton()->toolTip(),
                 QStringLiteral("Logowanie bez hasła: Jan Kowalski (jan)"));
        // The login given with blanks around it is trimmed and also becomes the one the window
        // starts with.
        QCOMPARE(form.InitialLogin(), QStringLiteral("jan"));
    }

    void aRejectedRememberedLoginIsForgotten()
    {
        TLogCapture log;
        int forgotten = 0;
        TfrmLogin form;
        form.SetRememberedAuthenticateFunc([](TUser&) { return lrRememberExpired; });
        // Counts the call and then throws, to show that a login that cannot be erased is still
        // dropped from the window. The user reads that the remembered sign-in expired; the failed
        // erasure goes to the log as a warning.
        form.SetForgetUserProc([&] {
            ++forgotten;
            throw EAppException(QStringLiteral("Rejestr niedostępny."));
        });
        form.SetRemembered(QStringLiteral("jan"), QString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // With a remembered login on offer, its button has the focus when the window opens, so
        // Enter alone is enough to use it.
        QCOMPARE(form.focusWidget(), form.RememberedButton());

        form.RememberedButton()->click();
        QCOMPARE(forgotten, 1);
        QVERIFY(!ShownIn(form.RememberedGroup(), &form));
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj "
                                "się loginem i hasłem."));
        QCOMPARE(form.FailedAttempts(), 0);
        // The login stays filled in after the rejection, so the password is what is missing.
        QCOMPARE(form.focusWidget(), form.PasswordEdit());
        QVERIFY(log.Has(
            llWarning,
            QStringLiteral("Zapamiętane logowanie użytkownika jan odrzucone (wygasło albo cofnięte).")));
        QVERIFY(log.Has(
            llWarning,
            QStringLiteral("Nie udało się usunąć zapamiętanego logowania jan: Rejestr niedostępny.")));
    }

    void aRememberedLoginSignsInWithoutAPassword()
    {
        TLogCapture log;
        const TUser jan = FakeUser(7, QStringLiteral("jan"));
        int remembered = 0;
        TfrmLogin form;
        form.SetRememberedAuthenticateFunc([&](TUser& AUser) {
            AUser = jan;
            return lrSuccess;
        });
        form.SetRememberUserProc([&](const TUser&) { ++remembered; });
        form.SetRemembered(QStringLiteral("jan"), QStringLiteral("Jan Kowalski (jan)"));
        // Ticked on purpose: the box asks for a password sign-in to be remembered, and must not
        // store again a sign-in that came from a remembered one.
        form.RememberCheck()->setChecked(true);
        form.RememberedButton()->click();
        QCOMPARE(form.Outcome(), loSuccess);
        QVERIFY(form.UsedRemembered());
        QCOMPARE(form.User().Id, 7);
        QCOMPARE(remembered, 0); // nothing new to remember
        QVERIFY(
            log.Has(llInformation,
                    QStringLiteral("Zalogowano użytkownika jan (zapamiętane logowanie na tym komputerze).")));
    }

    void aTickedCheckRemembersThePasswordSignIn()
    {
        TLogCapture log;
        const TUser jan = FakeUser(7, QStringLiteral("jan"));
        QList<int> remembered;
        TfrmLogin form;
        form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
        // Notes the user before throwing, so the test can tell that the procedure was called once,
        // with the accepted user, and that its failure ends as a warning beside a successful
        // sign-in.
        form.SetRememberUserProc([&](const TUser& AUser) {
            remembered << AUser.Id;
            throw EAppException(QStringLiteral("Rejestr niedostępny."));
        });
        form.RememberCheck()->setChecked(true);
        SignIn(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
        QCOMPARE(remembered, QList<int>{7});
        // Failing to remember does not undo the sign-in.
        QCOMPARE(form.Outcome(), loSuccess);
        QVERIFY(log.Has(
            llWarning,
            QStringLiteral("Nie udało się zapamiętać logowania użytkownika jan: Rejestr niedostępny.")));
    }

    void aPasswordResetStartsTheAttemptsAnew()
    {
        const TUser jan = FakeUser(7, QStringLiteral("jan"));
        QString asked;
        TfrmLogin form;
        form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
        // ALogin works in both directions: it arrives as the login typed in the window, trimmed
        // but with its case kept ("JAN"), and what the function leaves in it becomes the login of
        // the window ("jan").
        form.SetResetPasswordFunc([&](QString& ALogin) {
            asked = ALogin;
            ALogin = QStringLiteral("jan");
            return true;
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Two failures leave one attempt. Without the new start after the reset, a single slip
        // with the new password would lock the window.
        SignIn(form, QStringLiteral(" JAN "), QStringLiteral("zle"));
        SignIn(form, QStringLiteral(" JAN "), QStringLiteral("zle"));
        QCOMPARE(form.FailedAttempts(), 2);
        form.ResetButton()->click();
        QCOMPARE(asked, QStringLiteral("JAN"));
        QCOMPARE(form.InitialLogin(), QStringLiteral("jan"));
        QCOMPARE(form.FailedAttempts(), 0);
        QCOMPARE(form.StatusText(), QStringLiteral("Ustawiono nowe hasło - zaloguj się nowym hasłem."));
        QVERIFY(!form.StatusIsError());
        QCOMPARE(form.focusWidget(), form.PasswordEdit());

        // As the body just throws, the return type has to be given. The old password stays in
        // force then, and the error is shown in the status line.
        form.SetResetPasswordFunc(
            [](QString&) -> bool { throw EAppException(QStringLiteral("Brak konta poczty.")); });
        form.ResetButton()->click();
        QCOMPARE(form.StatusText(), QStringLiteral("Nie można ustawić nowego hasła: Brak konta poczty."));
    }

    void theScaleGoesWithTheUser()
    {
        TUser jan = FakeUser(7, QStringLiteral("jan"));
        QList<QPair<int, int>> saved;
        {
            // A scale picked in the window is stored for the user.
            TfrmLogin form;
            form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
            // Collects pairs of user Id and scale, so a save that went to the wrong user or came
            // twice would show up.
            form.SetSaveScaleProc([&](int AId, int AScale) { saved << qMakePair(AId, AScale); });
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            FindControl<QComboBox>(&form, "cbScale")->setCurrentIndex(IndexOfScale(125));
            QVERIFY(form.ScaleChosen());
            QCOMPARE(CurrentScale(), 125);
            QCOMPARE(FormScalePercent(&form), 125);
            SignIn(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
            // The extra parentheses keep the comma inside the braces from splitting the macro's
            // arguments. The list must hold one pair, user 7 with 125.
            QCOMPARE(saved, (QList<QPair<int, int>>{{7, 125}}));
            QCOMPARE(form.User().WindowScale, 125);
        }
        {
            // Without a pick, the user's own scale replaces the current one.
            jan.WindowScale = 150;
            TfrmLogin form;
            // The lambda copies jan at this point, so the 150 set just before is part of the user
            // it returns.
            form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
            form.SetSaveScaleProc([&](int AId, int AScale) { saved << qMakePair(AId, AScale); });
            SignIn(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
            // The first block left the current scale at 125; the sign-in moves it to the user's
            // 150 and stores that on the computer.
            QCOMPARE(CurrentScale(), 150);
            QCOMPARE(ReadStoredScale(), std::optional<int>(150));
            // Still the one pair from the first block: a scale that came from the user is not
            // saved back to the user.
            QCOMPARE(saved.size(), 1);
        }
    }

    void theAppearanceChangesAtOnce()
    {
        TLogCapture log;
        TfrmLogin form;
        QCOMPARE(form.ThemeCombo()->currentText(), QStringLiteral("Jasny"));
        // The index is the enum value itself, so the order of the entries in the combo box has to
        // follow the theme modes.
        form.ThemeCombo()->setCurrentIndex(int(tmDark));
        QCOMPARE(ThemeMode(), tmDark);
        // The choice is stored as soon as it is made, without a sign-in.
        QCOMPARE(ReadStoredThemeMode(), tmDark);
        QVERIFY(log.Has(llInformation,
                        QStringLiteral("Zmieniono wygląd programu w oknie logowania (Wygląd: Ciemny).")));
        // The status line takes the new theme's colours.
        form.ShowStatus(QStringLiteral("Podaj login."), true);
        QCOMPARE(FindControl<QLabel>(&form, "lblMessage")->palette().color(QPalette::WindowText),
                 ThemeErrorColor());
    }

    // Enter presses the push button that has the focus; anywhere else it presses "Zaloguj".
    void enterPressesTheFocusedButton_data()
    {
        // focused and pressed are object names; key is either Qt::Key_Return or Qt::Key_Enter,
        // which Qt sends for the main keyboard and for the keypad. In the first four rows the
        // focus is on a control other than a push button, and btnLogin is expected.
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("login edit") << "edLogin" << int(Qt::Key_Return) << "btnLogin";
        QTest::newRow("password edit, keypad") << "edPassword" << int(Qt::Key_Enter) << "btnLogin";
        QTest::newRow("check box") << "chRemember" << int(Qt::Key_Return) << "btnLogin";
        QTest::newRow("scale combo") << "cbScale" << int(Qt::Key_Return) << "btnLogin";
        QTest::newRow("default button") << "btnLogin" << int(Qt::Key_Return) << "btnLogin";
        QTest::newRow("cancel") << "btnCancel" << int(Qt::Key_Return) << "btnCancel";
        QTest::newRow("cancel, keypad") << "btnCancel" << int(Qt::Key_Enter) << "btnCancel";
        QTest::newRow("password reset") << "btnResetPassword" << int(Qt::Key_Return) << "btnResetPassword";
        QTest::newRow("forget") << "btnForget" << int(Qt::Key_Return) << "btnForget";
        QTest::newRow("remembered login") << "btnRemembered" << int(Qt::Key_Return) << "btnRemembered";
    }

    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(QString, pressed);
        TfrmLogin form;
        // Attaches all options, because the reset, forget and remembered buttons and the check box
        // have to be visible to take the focus.
        AttachEverything(form, FakeUser(7, QStringLiteral("jan")), QStringLiteral("stare-haslo"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList clicked;
        // Connects to the push buttons found in the window, not just the expected one, so a second
        // press caused by the same key would appear in the list.
        for (QPushButton* button : form.findChildren<QPushButton*>())
            connect(button, &QPushButton::clicked, &form,
                    [&clicked, button] { clicked << button->objectName(); });
        auto* control = form.findChild<QWidget*>(focused);
        QVERIFY(control);
        control->setFocus();
        // Makes sure the control accepted the focus; otherwise the key below would not test the
        // case the row names.
        QCOMPARE(form.focusWidget(), control);
        // The button that Enter presses is the one drawn as the default.
        const auto shownDefault = [&form] {
            QStringList names;
            for (QPushButton* button : form.findChildren<QPushButton*>())
                if (button->isDefault())
                    names << button->objectName();
            return names;
        };
        QCOMPARE(shownDefault(), QStringList{pressed});
        // Back in an edit, the window's own default button is the default again.
        form.PasswordEdit()->setFocus();
        QCOMPARE(shownDefault(), QStringList{QStringLiteral("btnLogin")});
        control->setFocus();

        // A real keypad Enter carries the keypad modifier, so the simulated one does too.
        QTest::keyClick(control, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(clicked, QStringList{pressed});
    }

    // The window is as large as what each stage shows, growing and shrinking with it, at every
    // scale: the first start with the remembered login, without it, the new password, the lock.
    void theWindowFitsEveryStage()
    {
        // A lambda called on the spot sets the flag while jan itself can stay const.
        const TUser jan = [] {
            TUser user = FakeUser(7, QStringLiteral("jan"));
            user.MustChangePassword = true;
            return user;
        }();
        // For each scale, the window sizes in the order of the stages: with the remembered login,
        // without it, new password, lock. The comparison at the end pairs them by position, so
        // both scales have to add them in the same order.
        QHash<int, QList<QSize>> sizes;
        for (const int scale : {100, 150}) {
            SetScale(scale, false);
            TfrmLogin form;
            AttachEverything(form, jan, QStringLiteral("stare-haslo"));
            form.ShowFirstStart(QStringLiteral("jan"), QStringLiteral("Hx7kP2mQ9rT4wZ3a"));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(FormScalePercent(&form), scale);
            // Pending events are handled first, because layouts recalculate and resize through
            // posted events. The size must then equal both the size hint and the minimum, so there
            // is neither spare room nor something cut off.
            const auto fitted = [&form] {
                QCoreApplication::processEvents();
                return form.size() == form.sizeHint() && form.size() == form.minimumSize();
            };
            // The reference stays valid because nothing else is inserted into the hash during this
            // pass.
            QList<QSize>& steps = sizes[scale];
            QVERIFY(fitted());
            steps << form.size();
            // Each stage keeps the window's centre where it was, where the first stage left it
            // room to (a window wider than the screen starts at its left edge).
            const QRect start = form.frameGeometry();
            const QRect area = form.screen()->availableGeometry();
            const auto centred = [&form, start, area] {
                const QPoint now = form.frameGeometry().center();
                return (start.width() > area.width() || qAbs(now.x() - start.center().x()) <= 1) &&
                       (start.height() > area.height() || qAbs(now.y() - start.center().y()) <= 1);
            };

            // No procedure for forgetting is attached; the group goes away without one, and the
            // window gets lower.
            form.ForgetButton()->click();
            QVERIFY(fitted());
            steps << form.size();
            QVERIFY(steps.last().height() < steps.at(0).height());
            QVERIFY(centred());

            SignIn(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
            QCOMPARE(form.Stage(), lsChangePassword);
            QVERIFY(fitted());
            steps << form.size();
            QVERIFY(steps.last().height() < steps.at(1).height());
            QVERIFY(centred());

            // The lock needs a form of its own, since the first one has already moved on to the
            // password stage.
            TfrmLogin locked;
            locked.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
            locked.show();
            QVERIFY(QTest::qWaitForWindowExposed(&locked));
            const QSize before = locked.size();
            for (int i = 0; i < LoginMaxAttempts; ++i)
                SignIn(locked, QStringLiteral("jan"), QStringLiteral("zle"));
            QCoreApplication::processEvents();
            QCOMPARE(locked.size(), locked.sizeHint());
            // The countdown takes more lines than the empty status line did.
            QVERIFY(locked.height() > before.height());
            steps << locked.size();
        }
        // The same stages at 150 % are half as large again, whatever the order they came in.
        for (int i = 0; i < sizes[100].size(); ++i) {
            const QSize small = sizes[100].at(i);
            const QSize large = sizes[150].at(i);
            // Allows 6 % of the small size around the exact factor: a width of 400 at 100 % may
            // come out between 576 and 624 at 150 %. Text and rounding do not scale to the exact
            // pixel.
            QVERIFY2(qAbs(large.width() - small.width() * 1.5) <= small.width() * 0.06 &&
                         qAbs(large.height() - small.height() * 1.5) <= small.height() * 0.06,
                     qPrintable(QStringLiteral("step %1: %2x%3 at 100 %, %4x%5 at 150 %")
                                    .arg(i)
                                    .arg(small.width())
                                    .arg(small.height())
                                    .arg(large.width())
                                    .arg(large.height())));
        }
    }

    // Glyphs set when a stage changes, after the window was scaled, are at the window's scale,
    // and changing the scale back and forth brings them back to the same size.
    void glyphsFollowTheScale()
    {
        TUser jan = FakeUser(7, QStringLiteral("jan"));
        jan.MustChangePassword = true;
        for (const int scale : {100, 150}) {
            SetScale(scale, false);
            TfrmLogin form;
            form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // 16 pixels at 100 % and 24 at 150 % (16 * 150 / 100).
            const QSize glyph = QSize(16, 16) * scale / 100;
            QCOMPARE(form.CloseButton()->iconSize(), glyph);
            SignIn(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
            // The new caption shows that the stage has changed, so the glyph checked next was set
            // after the window had been scaled.
            QCOMPARE(FindControl<QPushButton>(&form, "btnLogin")->text(), QStringLiteral("Zapisz"));
            QCOMPARE(FindControl<QPushButton>(&form, "btnLogin")->iconSize(), glyph);
            // Switches to the other of the two scales and back: 250 - 100 gives 150, 250 - 150
            // gives 100. A glyph scaled from its already rounded or enlarged size would not return
            // to the same value.
            SetScale(250 - scale, false);
            SetScale(scale, false);
            QCOMPARE(FindControl<QPushButton>(&form, "btnLogin")->iconSize(), glyph);
            QCOMPARE(form.CloseButton()->iconSize(), glyph);
        }
    }

    // A password the window is done with leaves no copy in the edit, its undo history included
    // (shown in clear, the history could otherwise bring it back).
    void passwordsLeaveNoTraceInTheEdits()
    {
        TUser jan = FakeUser(7, QStringLiteral("jan"));
        jan.MustChangePassword = true;
        TfrmLogin form;
        form.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
        form.SetChangePasswordProc([](int, const QString&) {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Qt restricts undo in an edit that masks its text, so the mode is switched to Normal for
        // the attempt. The edit counts as empty if undo brings nothing back and no further step is
        // left. The password mode is then restored for the typing that follows.
        const auto noTrace = [](QLineEdit* AEdit) {
            AEdit->setEchoMode(QLineEdit::Normal);
            AEdit->undo();
            const bool empty = AEdit->text().isEmpty() && !AEdit->isUndoAvailable();
            AEdit->setEchoMode(QLineEdit::Password);
            return empty;
        };

        form.LoginEdit()->setText(QStringLiteral("jan"));
        // Typed key by key, because setText() clears the undo history by itself and the check
        // would then prove nothing.
        QTest::keyClicks(form.PasswordEdit(), QStringLiteral("zle-haslo"));
        FindControl<QPushButton>(&form, "btnLogin")->click();
        QCOMPARE(form.FailedAttempts(), 1);
        QVERIFY(noTrace(form.PasswordEdit()));

        // Accepted: the current password is not kept on the hidden credentials stage.
        QTest::keyClicks(form.PasswordEdit(), QStringLiteral("stare-haslo"));
        FindControl<QPushButton>(&form, "btnLogin")->click();
        QCOMPARE(form.Stage(), lsChangePassword);
        QVERIFY(noTrace(form.PasswordEdit()));

        QTest::keyClicks(FindControl<QLineEdit>(&form, "edNewPassword"), QStringLiteral("Nowe-haslo-1"));
        QTest::keyClicks(FindControl<QLineEdit>(&form, "edConfirmPassword"), QStringLiteral("Nowe-haslo-1"));
        FindControl<QPushButton>(&form, "btnLogin")->click();
        QCOMPARE(form.Outcome(), loSuccess);
        QVERIFY(noTrace(FindControl<QLineEdit>(&form, "edNewPassword")));
        QVERIFY(noTrace(FindControl<QLineEdit>(&form, "edConfirmPassword")));
    }

    void aBlankTitleShowsTheMakersName()
    {
        TfrmLogin form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Logowanie - Orvela"));
        // A title of blanks counts as none: the fallback name takes its place, and the window
        // title follows at once.
        form.SetProgramTitle(QStringLiteral("  "));
        QCOMPARE(form.ProgramTitle(), QStringLiteral("Varno Software"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Logowanie - Varno Software"));
    }

    void screenshots_data() { AddThemeScaleRows(); }

    // Each row from AddThemeScaleRows gives a theme and a scale; one pass saves four pictures, for
    // the first start, the sign-in with its options, the new password and the lock.
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        // Both are set before the first form is created, so the windows are built with them.
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        // Becomes part of the file name, for example "dark-150", so the rows do not overwrite each
        // other's pictures.
        const QString suffix =
            QStringLiteral("%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(scale);
        const TUser jan = FakeUser(7, QStringLiteral("jan"));

        TfrmLogin first;
        first.ShowFirstStart(QStringLiteral("Admin"), QStringLiteral("Hx7kP2mQ9rT4wZ3a"));
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QCOMPARE(FormScalePercent(&first), scale);
        SaveScreenshot(&first, QStringLiteral("login-first-start-") + suffix);

        TfrmLogin full;
        full.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
        full.SetRememberedAuthenticateFunc([](TUser&) { return lrRememberExpired; });
        full.SetRememberUserProc([](const TUser&) {});
        full.SetResetPasswordFunc([](QString&) { return false; });
        full.SetRemembered(QStringLiteral("jan"), QStringLiteral("Jan Kowalski (jan)"));
        full.show();
        QVERIFY(QTest::qWaitForWindowExposed(&full));
        // A wrong password puts an error into the status line, so the picture shows that line
        // filled.
        SignIn(full, QStringLiteral("jan"), QStringLiteral("zle"));
        // Lets the window lay itself out with the new text before the picture is taken.
        QCoreApplication::processEvents();
        SaveScreenshot(&full, QStringLiteral("login-remembered-") + suffix);

        TfrmLogin change;
        TUser must = jan;
        must.MustChangePassword = true;
        change.SetAuthenticateFunc(FakeAuthenticate(must, QStringLiteral("stare-haslo")));
        change.show();
        QVERIFY(QTest::qWaitForWindowExposed(&change));
        SignIn(change, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
        // One character is too short for a password, so the stage stays open with an error to
        // show.
        SetNewPassword(change, QStringLiteral("a"), QStringLiteral("b"));
        QCoreApplication::processEvents();
        SaveScreenshot(&change, QStringLiteral("login-change-password-") + suffix);

        TfrmLogin locked;
        locked.SetAuthenticateFunc(FakeAuthenticate(jan, QStringLiteral("stare-haslo")));
        locked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&locked));
        for (int i = 0; i < LoginMaxAttempts; ++i)
            SignIn(locked, QStringLiteral("jan"), QStringLiteral("zle"));
        QCoreApplication::processEvents();
        SaveScreenshot(&locked, QStringLiteral("login-locked-") + suffix);
    }
};

// The macro supplies the program entry for the test class. Because that class has Q_OBJECT and is
// defined in a source file, the code moc generates for it has to be included after the class.
ORVELA_TEST_MAIN(TTestLoginForm)
#include "tst_uLoginForm.moc"
