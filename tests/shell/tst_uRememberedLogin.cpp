/*
 * Checks that a remembered login comes back whole from the registry but cannot be read there, that
 * entries which do not fit are dropped, and that the login window offers, uses and forgets them.
 * The first two tests work on the store directly with made-up scopes. The next two queue a window
 * handler in a TModalScript, run the fixture's login dialog, and then compare the three places a
 * remembered login touches: the token count in the database, the registry entry and the log. The
 * last one applies the start-up's setup to forms that are not shown. The fixture is opened before
 * each test and the registry key is cleared after it.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uSignInFixture.h"

#include "shell/uAppStartup.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"
#include "shell/uRememberedLogin.h"

#include "foundation/uAppDataProtection.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppRegistry.h"
#include "ui/uAppScale.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QString JanPassword = QStringLiteral("Tajne#Haslo1");
const QString AnnaPassword = QStringLiteral("Anny#Haslo2");

// Stores made here differ by scope alone, so two of them with different scopes stand for two
// databases on one computer.
TRememberedLoginStore StoreOf(const QString& AScope)
{
    return TRememberedLoginStore::Make(QStringLiteral("Orvela"), AScope, RememberedLoginRegistryKey);
}

// Fills the fields and nothing more: no token is created in a database for it. The fixed Secret
// lets a test search the raw registry bytes for "c3d4".
TRememberedLogin Entry(int AUserId, const QString& ALogin, const QString& AName)
{
    TRememberedLogin entry;
    entry.Selector = QStringLiteral("a1b2");
    entry.Secret = QStringLiteral("c3d4");
    entry.UserId = AUserId;
    entry.Login = ALogin;
    entry.DisplayName = AName;
    return entry;
}

// The raw bytes of every value under the remembered logins' key.
QByteArray RawRegistryValues()
{
    const auto registry = OpenUserRegistry();
    registry->beginGroup(RegistryGroup(RememberedLoginRegistryKey));
    QByteArray all;
    // QSettings::allKeys also descends into subgroups, so values kept under the application's own
    // subgroup are collected too. Joining them lets one contains() check cover all the values.
    for (const QString& key : registry->allKeys())
        all += registry->value(key).toByteArray();
    return all;
}

} // namespace

// The remembered login: the protected entry of this computer and the one-click sign-in through
// the start-up's login window, on a prepared SQLite database.
class TTestRememberedLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TOrvelaApp::RegisterModules();
        InitializeAppUi();
        SetScale(100, false);
    }

    void init()
    {
        QString error;
        // A failure in init makes Qt Test skip the test function, so no test runs on a
        // half-prepared database.
        QVERIFY2(FFixture.Open(error), qPrintable(error));
        FJan = FFixture.AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"), JanPassword);
        FAnna = FFixture.AddUser(QStringLiteral("anna"), QStringLiteral("Anna Żółkiewska"), AnnaPassword);
    }

    void cleanup()
    {
        FFixture.Close();
        // The registry lies outside the fixture's database, so closing the fixture leaves the
        // entry in place; it has to be removed here or a later test could find it.
        OpenUserRegistry()->remove(RegistryGroup(RememberedLoginRegistryKey));
        // Runs the event loop until no modal window is left, so that a window still closing does
        // not reach into the next test's script.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void entryRoundTripsEscapedAndHoldsNothingInTheClear()
    {
        const TRememberedLoginStore store = StoreOf(QStringLiteral("sqlite||/dane/orvela.db"));
        store.Save(Entry(7, QStringLiteral("żaneta"), QStringLiteral("Żaneta Łęcka (żaneta)")));
        TRememberedLogin read;
        QVERIFY(store.Load(read));
        QCOMPARE(read.Login, QStringLiteral("żaneta"));
        QCOMPARE(read.DisplayName, QStringLiteral("Żaneta Łęcka (żaneta)"));
        QCOMPARE(read.UserId, 7);
        QCOMPARE(read.Secret, QStringLiteral("c3d4"));
        const QByteArray raw = RawRegistryValues();
        // Must come before the negative checks below, which would all pass on an empty array.
        QVERIFY(!raw.isEmpty());
        QVERIFY(!raw.contains("aneta"));
        QVERIFY(!raw.contains("c3d4"));
        // A field name is searched for as well as the values: finding it would mean the JSON text
        // itself is stored readable.
        QVERIFY(!raw.contains("selector"));
        // Non-ASCII characters are written as \u escapes, so the stored text is plain ASCII.
        QJsonObject object;
        object.insert(QStringLiteral("name"), QStringLiteral("Łódź\n"));
        QCOMPARE(EscapedJsonText(object), QStringLiteral("{\"name\":\"\\u0141\\u00f3d\\u017a\\n\"}"));

        // An entry without data is refused on saving with an exception, so the caller hears of it
        // at once and not at the next start.
        QVERIFY_THROWS_EXCEPTION(ERememberedLogin, store.Save(TRememberedLogin()));
    }

    // Entries that are not ours are deleted when read: another database, another Windows
    // account (another protection key), another format version, empty fields.
    void foreignOrDamagedEntriesAreDeleted()
    {
        const TRememberedLoginStore store = StoreOf(QStringLiteral("sqlite||a.db"));
        store.Save(Entry(7, QStringLiteral("jan"), QString()));
        TRememberedLogin read;
        // Nothing is stored under b.db yet, so this load fails for want of a value. The load after
        // it shows that asking for another scope leaves the entry of a.db alone.
        QVERIFY(!StoreOf(QStringLiteral("sqlite||b.db")).Load(read));
        QVERIFY(store.Load(read));

        // The same bytes under another database's name do not open there.
        {
            const auto registry = OpenUserRegistry();
            const QString group = RegistryGroup(RememberedLoginRegistryKey + QStringLiteral("\\Orvela"));
            registry->beginGroup(group);
            const QStringList keys = registry->childKeys();
            // The value's name is taken from the registry and not computed, which works because
            // exactly one entry has been saved under the application's group.
            QCOMPARE(keys.size(), 1);
            const QByteArray bytes = registry->value(keys.first()).toByteArray();
            registry->endGroup();
            // The value name is the digest of the scope, so the copy lies exactly where the store
            // for b.db looks. The next load therefore fails because of the content and not because
            // the value is missing.
            registry->setValue(group + QStringLiteral("/") + ShortDigestName(QStringLiteral("sqlite||b.db")),
                               bytes);
        }
        QVERIFY(!StoreOf(QStringLiteral("sqlite||b.db")).Load(read));
        QVERIFY(!StoreOf(QStringLiteral("sqlite||b.db")).Value().Exists());

        // Another Windows account has another key: the entry does not open and is dropped.
        QVERIFY(QFile::remove(TAppDataProtection::KeyFileName()));
        QVERIFY(!store.Load(read));
        QVERIFY(!store.Value().Exists());
        // An earlier load had filled this variable with jan's data; after a failed load it must be
        // empty, so that no caller goes on with the old fields.
        QVERIFY(read.IsEmpty());

        for (const QString& text :
             {QStringLiteral("{\"v\":2,\"selector\":\"a\",\"secret\":\"b\",\"userId\":1}"),
              QStringLiteral("{\"v\":1,\"selector\":\"\",\"secret\":\"b\",\"userId\":1}"),
              QStringLiteral("[1]"), QStringLiteral("nie json")}) {
            // Written through the store's own value, so what is wrong is the text and not its
            // protection. Besides the wrong version and the empty selector, the list has valid
            // JSON that is an array and not an object, and text that is not JSON at all.
            store.Value().SaveText(text);
            QVERIFY2(!store.Load(read), qPrintable(text));
            QVERIFY(!store.Value().Exists());
        }
    }

    // Remembered once with the box ticked, the next start offers "Zaloguj jako jan" and signs in
    // without a password; after a password change the entry is refused, forgotten and hidden.
    void rememberedLoginSignsInUntilThePasswordChanges()
    {
        TModalScript script;
        // Queued before LoginDialog because that call does not return until the window is closed.
        // A failed QVERIFY in the handler returns from the handler alone; the test function itself
        // goes on.
        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) {
            QVERIFY(AForm->RememberCheck()->isVisibleTo(AForm));
            QVERIFY(!AForm->RememberedGroup()->isVisibleTo(AForm));
            // The box has to be ticked before SignIn, since the successful sign-in is what creates
            // the token and the entry.
            AForm->RememberCheck()->setChecked(true);
            SignIn(AForm, QStringLiteral("jan"), JanPassword);
        });
        TUser user;
        QCOMPARE(FFixture.LoginDialog(user), loSuccess);
        QCOMPARE(FFixture.Session.Users->RememberTokenCount(FJan.Id), 1);
        QVERIFY(
            ReadLog().contains(QStringLiteral("Zapamiętano logowanie użytkownika jan na tym komputerze.")));
        // A sign-in holds the user's session lock. Without this release the next window would find
        // jan already signed in.
        FFixture.Session.UserLock->Release();

        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) {
            QVERIFY(AForm->RememberedGroup()->isVisibleTo(AForm));
            QCOMPARE(AForm->RememberedButton()->text(), QStringLiteral("Zaloguj jako jan"));
            QCOMPARE(AForm->InitialLogin(), QStringLiteral("jan"));
            // focusWidget() gives the form's own focus child even when the window is not the
            // active one, so the check does not depend on the window system.
            QCOMPARE(AForm->focusWidget(), AForm->RememberedButton());
            AForm->RememberedButton()->click();
        });
        QCOMPARE(FFixture.LoginDialog(user), loSuccess);
        QCOMPARE(user.Id, FJan.Id);
        QVERIFY(ReadLog().contains(
            QStringLiteral("Zalogowano użytkownika jan (zapamiętane logowanie na tym komputerze).")));
        FFixture.Session.UserLock->Release();

        // The password changes in the database while the registry entry stays, so the next window
        // still offers the button and the refusal comes at the click.
        FFixture.Session.Users->ChangePassword(FJan.Id, QStringLiteral("Nowe#Haslo3"));
        QString status;
        bool hidden = false;
        // The refused click leaves the window open. The handler notes what it shows for the checks
        // below and then closes it, which is why the dialog ends with loCancelled.
        script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            AForm->RememberedButton()->click();
            status = FindControl<QLabel>(AForm, "lblMessage")->text();
            hidden = !AForm->RememberedGroup()->isVisibleTo(AForm);
            AForm->CloseButton()->click();
        });
        QCOMPARE(FFixture.LoginDialog(user), loCancelled);
        QCOMPARE(status,
                 QStringLiteral(
                     "Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem."));
        QVERIFY(hidden);
        TRememberedLogin left;
        QVERIFY(!Store().Load(left));
        QVERIFY(script.Unexpected.isEmpty());
    }

    // Remembering Anna after Jan ends Jan's token and the entry now names Anna; "Zapomnij" ends
    // Anna's token and the entry.
    void rememberingAnotherUserReplacesTheEntryAndForgetEndsIt()
    {
        TModalScript script;
        for (const auto& [login, password] : {std::pair{QStringLiteral("jan"), JanPassword},
                                              std::pair{QStringLiteral("anna"), AnnaPassword}}) {
            script.ThenWindow<TfrmLogin>([login, password](TfrmLogin* AForm) {
                AForm->RememberCheck()->setChecked(true);
                SignIn(AForm, login, password);
            });
            TUser user;
            QCOMPARE(FFixture.LoginDialog(user), loSuccess);
            FFixture.Session.UserLock->Release();
        }
        // Each ticked sign-in adds one token: Jan has 1 after the first round, and Anna's sign-in
        // in the second brings him to 0 and her to 1.
        QCOMPARE(FFixture.Session.Users->RememberTokenCount(FJan.Id), 0);
        QCOMPARE(FFixture.Session.Users->RememberTokenCount(FAnna.Id), 1);

        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) {
            QCOMPARE(AForm->RememberedButton()->text(), QStringLiteral("Zaloguj jako anna"));
            QCOMPARE(AForm->RememberedButton()->toolTip(),
                     QStringLiteral("Logowanie bez hasła: Anna Żółkiewska (anna)"));
            // Forgetting works inside the open window: the group hides at once, without a new
            // start, and the window still has to be closed by hand.
            AForm->ForgetButton()->click();
            QVERIFY(!AForm->RememberedGroup()->isVisibleTo(AForm));
            AForm->CloseButton()->click();
        });
        TUser user;
        QCOMPARE(FFixture.LoginDialog(user), loCancelled);
        QCOMPARE(FFixture.Session.Users->RememberTokenCount(FAnna.Id), 0);
        TRememberedLogin left;
        QVERIFY(!Store().Load(left));
    }

    // Changing the database (another scope) shows no remembered login; switching back does.
    void anotherDatabaseShowsNoRememberedLogin()
    {
        // Saved straight to the store, without a sign-in: an entry for this database is enough for
        // the window to offer it.
        TRememberedLogin entry = Entry(FJan.Id, QStringLiteral("jan"), QStringLiteral("Jan Kowalski (jan)"));
        Store().Save(entry);
        TfrmLogin here;
        // The setup returns a function, called here at once on the form. The form is not shown,
        // hence isVisibleTo, which tells whether the group would appear together with its form.
        TAppStartup::RememberedLoginSetup(FFixture.Session.Users.get(), FFixture.Session.Database.get(),
                                          TOrvelaApp::ProgramTitle)(&here);
        QVERIFY(here.RememberedGroup()->isVisibleTo(&here));

        QTemporaryDir folder;
        TdmDatabase other;
        QVERIFY(
            other.Connect(SqliteParams(QStringLiteral("Inna"), folder.filePath(QStringLiteral("inna.db")))));
        TfrmLogin there;
        // The user repository is the same as above and just the database differs, so the hidden
        // group can come from the scope alone.
        TAppStartup::RememberedLoginSetup(FFixture.Session.Users.get(), &other,
                                          TOrvelaApp::ProgramTitle)(&there);
        QVERIFY(!there.RememberedGroup()->isVisibleTo(&there));
        // Without a user repository the result is an empty function, which the caller must test
        // before calling it.
        QVERIFY(!TAppStartup::RememberedLoginSetup(nullptr, &other, TOrvelaApp::ProgramTitle));
    }

private:
    // Takes the scope from the connected fixture database, so it reads the entry the login window
    // works with. Valid while the fixture is open.
    TRememberedLoginStore Store() const
    {
        return StoreOf(TRememberedLoginStore::ScopeOf(&FFixture.Session.Database->UniConnection()));
    }

    TSignInFixture FFixture;
    TUser FJan;
    TUser FAnna;
};

ORVELA_TEST_MAIN(TTestRememberedLogin)
#include "tst_uRememberedLogin.moc"
