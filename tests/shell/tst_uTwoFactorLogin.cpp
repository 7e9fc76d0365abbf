/*
 * Drives the second stage of the sign-in through real windows and compares what they show with the
 * database, the user lock, the log and the trusted-computer entry in the registry. Each test opens
 * a fresh fixture with one user; most then switch two-factor sign-in on or make it required. Modal
 * windows are answered by a script whose steps must be queued before the call that opens them,
 * since that call returns only when the windows are closed. A trust has two halves, a database row
 * and a local registry entry, so clean-up must clear the registry as well as close the fixture.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uSignInFixture.h"

#include "shell/uAppStartup.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"
#include "shell/uTrustedComputer.h"
#include "shell/uTwoFactorForms.h"
#include "shell/uTwoFactorLogin.h"

#include "access/uTotp.h"
#include "access/uUserTwoFactor.h"
#include "foundation/uAppDate.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppRegistry.h"
#include "ui/uAppQrCode.h"
#include "ui/uAppScale.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// Used both to create the user in init and to sign in, so the two cannot drift apart.
const QString JanPassword = QStringLiteral("Tajne#Haslo1");

qint64 StepNow()
{
    // TOTP counts its steps in UTC. Tests add 1 to the result when they need a code from the step
    // after the current one.
    return TotpTimeStep(QDateTime::currentDateTimeUtc());
}

// A six-digit code no step around now gives.
QString WrongCode(const QString& ASecret)
{
    // Five steps are ruled out, two on either side of now, so the code stays wrong even if the
    // clock moves on a step before it is typed. At most five candidates can be taken, so the loop
    // ends by the sixth.
    const qint64 now = StepNow();
    for (int candidate = 0;; ++candidate) {
        // Pads with zeros to six digits: candidate 0 gives "000000" and 12 gives "000012".
        const QString code = QStringLiteral("%1").arg(candidate, 6, 10, QLatin1Char('0'));
        bool used = false;
        for (qint64 step = now - 2; step <= now + 2; ++step)
            used = used || TotpCode(ASecret, step) == code;
        if (!used)
            return code;
    }
}

// The modules the widget shows, read back from its picture at the middle of each module.
TQrMatrix RenderedModules(TAppQrCode* ACode)
{
    const QImage image = ACode->grab().toImage();
    const QRect symbol = ACode->SymbolRect();
    const int size = ACode->Matrix().Size;
    // The symbol's rectangle includes the quiet zone on both sides, so a 21-module code is 21 + 2
    // * QuietZone modules wide. The picture is measured in whole pixels per module.
    const int module = symbol.width() / (size + 2 * TAppQrCode::QuietZone);
    TQrMatrix read;
    read.Size = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Steps over the quiet zone and then half a module further, so the sample lies inside
            // the module and not on an edge between two colours.
            const QPoint centre =
                symbol.topLeft() + QPoint((TAppQrCode::QuietZone + x) * module + module / 2,
                                          (TAppQrCode::QuietZone + y) * module + module / 2);
            // Modules are appended row by row, which lets the list be compared directly with the
            // Modules of an encoded matrix.
            read.Modules << (qGray(image.pixel(centre)) < 128);
        }
    return read;
}

} // namespace

// The second stage of the sign-in through the start-up's login window on a prepared SQLite
// database: the code before the session lock, trusted computers, the required set-up with the QR
// code of the key, and the protected entry of a trusted computer.
class TTestTwoFactorLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TOrvelaApp::RegisterModules();
        InitializeAppUi();
        // The scale is pinned for the whole class, because the tests measure the key field's width
        // and sample painted pixels.
        SetScale(100, false);
    }

    // Every test gets its own user with two-factor sign-in still off. The service is given the
    // fixture's connection, so it can be made only after Open has succeeded.
    void init()
    {
        QString error;
        QVERIFY2(FFixture.Open(error), qPrintable(error));
        FJan = FFixture.AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"), JanPassword);
        FTwoFactor = std::make_unique<TUserTwoFactor>(Connection());
    }

    void cleanup()
    {
        // The service goes before the fixture closes the connection it was given.
        FTwoFactor.reset();
        FFixture.Close();
        // Trusted entries are kept outside the database, so closing the fixture does not remove
        // them and the next test could find one.
        OpenUserRegistry()->remove(RegistryGroup(TrustedComputerRegistryKey));
        // Waits until no modal window is left, so that none reaches the script of the next test.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void trustedEntryBelongsToItsUserAndDatabase()
    {
        // A store is bound to one database text and one user number. What is saved here for user 5
        // must not be found through b.db or through user 6.
        const TTrustedComputerStore store =
            TTrustedComputerStore::Make(QStringLiteral("SQLite||A.db"), 5, TrustedComputerRegistryKey);
        TTrustedComputer entry;
        entry.Selector = QStringLiteral("ab");
        entry.Secret = QStringLiteral("cd");
        entry.UserId = 5;
        entry.ValidTo = QDateTime(QDate(2027, 1, 16), QTime(10, 30));
        store.Save(entry);
        TTrustedComputer read;
        QVERIFY(store.Load(read));
        QCOMPARE(read.Selector, entry.Selector);
        QCOMPARE(read.ValidTo, entry.ValidTo);
        QVERIFY(!TTrustedComputerStore::Make(QStringLiteral("sqlite||b.db"), 5, TrustedComputerRegistryKey)
                     .Load(read));
        QVERIFY(!TTrustedComputerStore::Make(QStringLiteral("sqlite||a.db"), 6, TrustedComputerRegistryKey)
                     .Load(read));
        // The misses above must leave the entry itself in place.
        QVERIFY(store.Load(read));
        // An entry that names another user than the one it is kept for is not ours.
        entry.UserId = 6;
        // The mismatch is caught on reading, not on saving: the store is made for user 5, the
        // entry says 6, and Load refuses it.
        store.Save(entry);
        QVERIFY(!store.Load(read));
        // The variable still held the values of the last good read, so this shows that a refused
        // Load clears its result.
        QVERIFY(read.IsEmpty());
        QVERIFY_THROWS_EXCEPTION(ETwoFactorError, store.Save(TTrustedComputer()));

        // The login is trimmed and the database adds the part after the at sign; without a
        // connection the login stands alone.
        QCOMPARE(TwoFactorAccountName(QStringLiteral(" jan "), Connection()), QStringLiteral("jan@orvela"));
        QCOMPARE(TwoFactorAccountName(QStringLiteral("jan"), nullptr), QStringLiteral("jan"));
    }

    // The code window opens before the session lock is taken; a good code trusts this computer
    // for 30 days, during which the sign-in asks for no code; once the trust has run out it asks
    // again, and cancelling refuses the sign-in with the window left open.
    void codeComesBeforeTheLockAndTrustSkipsItForThirtyDays()
    {
        const QString secret = Enable();
        TModalScript script;
        // Starts at -1 because 0 is what a free lock reports: if the code window never opened, the
        // comparison below would fail.
        int lockHolderDuringCode = -1;
        QString trustText;
        script.ThenWindow<TfrmLogin>(
            [](TfrmLogin* AForm) { SignIn(AForm, QStringLiteral("jan"), JanPassword); });
        script.ThenWindow<TfrmTwoFactorCode>([&](TfrmTwoFactorCode* AForm) {
            lockHolderDuringCode = FFixture.Session.UserLock->UserId();
            trustText = FindControl<QLabel>(AForm, "lblTrust")->text();
            AForm->CodeEdit()->setText(WrongCode(secret));
            AForm->OkButton()->click();
            QCOMPARE(AForm->StatusText(), TwoFactorCheckText(tfcWrongCode));
            // Five digits fit neither the app code nor the recovery code, so the message concerns
            // the form of the entry and not a wrong code.
            AForm->CodeEdit()->setText(QStringLiteral("12345"));
            AForm->OkButton()->click();
            QCOMPARE(AForm->StatusText(),
                     QStringLiteral("Wpisz 6-cyfrowy kod z aplikacji albo 8-cyfrowy kod zapasowy."));
            // Enable has already used the code of the current step, so this takes the next step's
            // code, which the check accepts ahead of its time.
            AForm->CodeEdit()->setText(TotpCode(secret, StepNow() + 1));
            AForm->OkButton()->click();
        });
        TUser user;
        QCOMPARE(FFixture.LoginDialog(user), loSuccess);
        // User number 0 means nobody held the lock while the code window was open; after the
        // sign-in it belongs to the user.
        QCOMPARE(lockHolderDuringCode, 0);
        QCOMPARE(trustText, QStringLiteral("Na tym komputerze kod nie będzie potrzebny przez 30 dni."));
        QCOMPARE(FFixture.Session.UserLock->UserId(), FJan.Id);
        const QDateTime validTo =
            SqlTextToDateTime(Connection()
                                  ->Value(QStringLiteral("SELECT MAX(wazny_do) FROM uzytkownik_totp_zaufane"))
                                  .toString());
        const qint64 days = QDateTime::currentDateTime().secsTo(validTo);
        // The difference is in seconds. Thirty days are 2592000, and the lower bound of 2591880
        // leaves two minutes for the time spent since the trust was given.
        QVERIFY(days > 30 * 86400 - 120 && days <= 30 * 86400);
        QVERIFY(ReadLog().contains(
            QStringLiteral("Logowanie dwuetapowe: użytkownik jan podał poprawny kod - komputer "
                           "zaufany do ")));
        // LoginDialog leaves the lock with the user, so it is given back before the same user
        // signs in again.
        FFixture.Session.UserLock->Release();

        // Trusted: no code window at all.
        script.ThenWindow<TfrmLogin>(
            [](TfrmLogin* AForm) { SignIn(AForm, QStringLiteral("jan"), JanPassword); });
        QCOMPARE(FFixture.LoginDialog(user), loSuccess);
        // No step was queued for a code window, so one that opened would be listed here.
        QVERIFY(script.Unexpected.isEmpty());
        FFixture.Session.UserLock->Release();

        // Thirty days later the trust has run out.
        Connection()->Execute(QStringLiteral("UPDATE uzytkownik_totp_zaufane SET wazny_do = :d"),
                              {DbParam("d", QDateTime::currentDateTime().addSecs(-1))});
        QString status;
        // SignIn comes back only after the code window has closed, so the status read next is
        // already the refusal. The login window is still open then and has to be closed for
        // LoginDialog to return.
        script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            SignIn(AForm, QStringLiteral("jan"), JanPassword);
            status = AForm->StatusText();
            AForm->CloseButton()->click();
        });
        // Queued second because this window opens while the login step is still inside SignIn; it
        // ends before that step does.
        script.ThenWindow<TfrmTwoFactorCode>([](TfrmTwoFactorCode* AForm) { AForm->reject(); });
        QCOMPARE(FFixture.LoginDialog(user), loCancelled);
        QCOMPARE(status,
                 QStringLiteral("Logowanie przerwane - bez kodu z aplikacji Google Authenticator nie ma "
                                "możliwości zalogowania na tym komputerze."));
        QCOMPARE(FFixture.Session.UserLock->UserId(), 0);
        QVERIFY(script.Unexpected.isEmpty());
    }

    // Right after the default administrator was created only the password is offered: no
    // remembered login, no reset, no second stage; an ordinary start offers them.
    void firstStartOffersOnlyThePassword()
    {
        // The account does have two-factor sign-in on, so a sign-in without a code window shows
        // that the first start leaves the stage out.
        Enable();
        TFirstStartSignIn first;
        first.Login = QStringLiteral("jan");
        TfrmLogin form;
        form.UseRepository(FFixture.Session.Users.get());
        // LoginSetup returns a function, which is applied to the form at once. The filled-in
        // first-start login is what makes this set-up differ from the ordinary one below.
        TAppStartup::LoginSetup(FFixture.Session.Users.get(), FFixture.Session.Database.get(),
                                TOrvelaApp::ProgramTitle, FFixture.Session.UserLock.get(), first)(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.ResetButton()->isVisibleTo(&form));
        QVERIFY(!form.RememberCheck()->isVisibleTo(&form));
        // The script has no steps, so any modal window during the sign-in counts as unexpected.
        TModalScript script;
        SignIn(&form, QStringLiteral("jan"), JanPassword);
        QCOMPARE(form.Outcome(), loSuccess);
        QVERIFY(script.Unexpected.isEmpty());

        TfrmLogin normal;
        normal.UseRepository(FFixture.Session.Users.get());
        TAppStartup::LoginSetup(FFixture.Session.Users.get(), FFixture.Session.Database.get(),
                                TOrvelaApp::ProgramTitle, FFixture.Session.UserLock.get(),
                                TFirstStartSignIn())(&normal);
        // This form is never shown; isVisibleTo tells whether the button would appear if the form
        // did.
        QVERIFY(normal.ResetButton()->isVisibleTo(&normal));
        QVERIFY(normal.RememberCheck()->isVisibleTo(&normal));
    }

    // A recovery code works once, typed as printed or with a blank; the fifth wrong code in a
    // row closes the code window with the lock-out, and the page then refuses to disable.
    void recoveryCodeWorksOnceAndTheFifthWrongCodeLocks()
    {
        QStringList codes;
        const QString secret = Enable(&codes);
        QCOMPARE(codes.size(), 10);
        TModalScript script;
        script.ThenWindow<TfrmTwoFactorCode>([&](TfrmTwoFactorCode* AForm) {
            // The replace works on the list's own string, so codes.first() keeps the blank from
            // here on and the second attempt below types the very same text.
            AForm->CodeEdit()->setText(codes.first().replace(QLatin1Char('-'), QLatin1Char(' ')));
            AForm->OkButton()->click();
        });
        QString message;
        bool verified = false;
        QVERIFY(CheckTwoFactorLogin(Connection(), FJan, message, verified));
        QVERIFY(verified);
        // Ten codes were issued and one is spent, which leaves nine.
        QCOMPARE(FTwoFactor->State(FJan.Id).RecoveryCodesLeft, 9);

        // Ends any trust the accepted code gave, so that the next check has to open the code
        // window again.
        FTwoFactor->ForgetTrusted(FJan.Id);
        QString status;
        script.ThenWindow<TfrmTwoFactorCode>([&](TfrmTwoFactorCode* AForm) {
            AForm->CodeEdit()->setText(codes.first());
            AForm->OkButton()->click();
            // Read before the loop, while only the spent recovery code has been refused and the
            // window is still open.
            status = AForm->StatusText();
            // The spent recovery code counts as the first wrong one, so four more make the five
            // that lock the account.
            for (int i = 0; i < 4; ++i) {
                AForm->CodeEdit()->setText(WrongCode(secret));
                AForm->OkButton()->click();
            }
        });
        QVERIFY(!CheckTwoFactorLogin(Connection(), FJan, message, verified));
        QCOMPARE(status, TwoFactorCheckText(tfcWrongCode));
        QCOMPARE(message,
                 QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane na 15 minut."));
        QVERIFY(script.Unexpected.isEmpty());

        TfrmTwoFactorAccount page(nullptr, Connection(), FJan);
        QVERIFY(!page.DisableTwoFactor());
        QCOMPARE(page.StatusText(), TwoFactorLockedText(FTwoFactor->State(FJan.Id).LockedUntil));
        // The refused request must change nothing: two-factor sign-in is still on.
        QVERIFY(FTwoFactor->State(FJan.Id).Enabled);
    }

    // A locked account hears until when, and sees no code window.
    void lockedAccountIsRefusedWithoutACodeWindow()
    {
        Enable();
        // Ten minutes ahead, so the lock is still in force when the check runs.
        const QDateTime until = QDateTime::currentDateTime().addSecs(600);
        Connection()->Execute(QStringLiteral("UPDATE uzytkownik_totp SET blokada_do = :d"),
                              {DbParam("d", until)});
        QString message;
        // Starts as true to show that a refusal sets it to false and does not merely leave it
        // alone.
        bool verified = true;
        QVERIFY(!CheckTwoFactorLogin(Connection(), FJan, message, verified));
        QVERIFY(!verified);
        QCOMPARE(message, TwoFactorLockedText(until));
        QVERIFY(message.startsWith(
            QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane do ")));
        // Without a connection or a user there is nothing to check.
        QVERIFY(CheckTwoFactorLogin(nullptr, FJan, message, verified));
        QVERIFY(CheckTwoFactorLogin(Connection(), TUser(), message, verified));
    }

    // Required by the administrator: the set-up window shows the key as a QR code whose content is
    // the key address of the pending secret; the first code from that key switches the sign-in
    // on, shows the recovery codes once and trusts this computer.
    void requiredSetUpShowsTheQrCodeOfTheKey()
    {
        // Only the requirement is set and no key is confirmed, so the sign-in leads to the set-up
        // window instead of the code window.
        FTwoFactor->SetRequired(FJan.Id, true);
        TModalScript script;
        QString uriSecret;
        int recoveryRows = 0;
        script.ThenWindow<TfrmLogin>(
            [](TfrmLogin* AForm) { SignIn(AForm, QStringLiteral("jan"), JanPassword); });
        script.ThenWindow<TfrmTwoFactorSetup>([&](TfrmTwoFactorSetup* AForm) {
            // The pending key is read from the service and not from the window, which gives the
            // address and the key field something independent to be compared with.
            const QString pending = FTwoFactor->PendingSecret(FJan.Id);
            const QUrl uri(FindControl<TAppQrCode>(AForm, "qrKey")->Text());
            QCOMPARE(uri.scheme(), QStringLiteral("otpauth"));
            QCOMPARE(uri.host(), QStringLiteral("totp"));
            QCOMPARE(uri.path(), QStringLiteral("/Varno Software:jan@orvela"));
            const QUrlQuery query(uri);
            // Kept for the code typed below, so that the set-up is finished with the key taken
            // from the QR address, as a phone would do it.
            uriSecret = query.queryItemValue(QStringLiteral("secret"));
            QCOMPARE(uriSecret, pending);
            QCOMPARE(query.queryItemValue(QStringLiteral("issuer")), QStringLiteral("Varno Software"));
            QCOMPARE(query.queryItemValue(QStringLiteral("digits")), QStringLiteral("6"));
            QCOMPARE(query.queryItemValue(QStringLiteral("period")), QStringLiteral("30"));
            auto* key = FindControl<QLineEdit>(AForm, "edKey");
            QCOMPARE(key->text(), FormatTotpSecret(pending));
            // The whole key shows: it is typed off the screen.
            QStyleOptionFrame option;
            option.initFrom(key);
            option.lineWidth = key->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, key);
            // The style's contents rectangle still includes the 2 pixels that QLineEdit keeps free
            // on each side, hence the 4 taken off.
            const int room =
                key->style()->subElementRect(QStyle::SE_LineEditContents, &option, key).width() - 4;
            QVERIFY2(key->fontMetrics().horizontalAdvance(key->text()) <= room,
                     qPrintable(QString::number(room)));
            // What is painted is the symbol libqrencode made of that address, module for module.
            const TQrMatrix expected = QrEncodeText(FindControl<TAppQrCode>(AForm, "qrKey")->Text());
            // A QR symbol has 17 + 4 * version modules on a side, so 21, 25 and 29 are valid
            // sizes: (25 - 17) % 4 is 0.
            QVERIFY(expected.Size >= 21 && (expected.Size - 17) % 4 == 0);
            QCOMPARE(FindControl<TAppQrCode>(AForm, "qrKey")->Matrix().Modules, expected.Modules);
            // The line above compares the widget's data and this one its painted pixels, so a
            // failure here alone points to the drawing.
            QCOMPARE(RenderedModules(FindControl<TAppQrCode>(AForm, "qrKey")).Modules, expected.Modules);

            QString copied;
            AForm->SetCopyText([&copied](const QString& AText) { copied = AText; });
            FindControl<QPushButton>(AForm, "btnCopyKey")->click();
            QCOMPARE(copied, pending);
            // A wrong code must leave the window open and the pending key unchanged, or the right
            // code below would no longer fit.
            AForm->CodeEdit()->setText(WrongCode(pending));
            AForm->EnableButton()->click();
            QVERIFY(AForm->StatusText().startsWith(
                QStringLiteral("Niepoprawny kod. Sprawdź, czy zeskanowano kod QR")));
            // The current step will do here, because no code of this key has been accepted yet.
            AForm->CodeEdit()->setText(TotpCode(uriSecret, StepNow()));
            AForm->EnableButton()->click();
        });
        // Opens only after the key is confirmed. Closing it lets the sign-in go on to success.
        script.ThenWindow<TfrmTwoFactorRecoveryCodes>([&](TfrmTwoFactorRecoveryCodes* AForm) {
            recoveryRows = ListRecordCount(AForm->View());
            // Ten codes are not grouped: the list offers no grouping box.
            for (QWidget* box : AForm->View()->findChildren<QWidget*>(QStringLiteral("AppGridGroupBox")))
                QVERIFY(!box->isVisible());
            AForm->close();
        });
        TUser user;
        QCOMPARE(FFixture.LoginDialog(user), loSuccess);
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(recoveryRows, 10);
        const TTwoFactorState state = FTwoFactor->State(FJan.Id);
        QVERIFY(state.Enabled);
        // The database must count one trusted computer, and the next line checks that this
        // computer's own entry is valid as well.
        QCOMPARE(state.TrustedCount, 1);
        QVERIFY(TrustedUntil(FTwoFactor.get(), Connection(), FJan.Id).isValid());
        QVERIFY(ReadLog().contains(QStringLiteral(
            "Użytkownik jan włączył logowanie dwuetapowe (kod z aplikacji, konto jan@orvela).")));
    }

    void cancelledRequiredSetUpRefusesTheSignIn()
    {
        // The same start as above, but the set-up is given up, which must refuse the sign-in and
        // never take the lock.
        FTwoFactor->SetRequired(FJan.Id, true);
        TModalScript script;
        QString status;
        // The set-up window opens and closes inside SignIn, so the refusal is already in the
        // status when it is read; the login window then has to be closed by hand.
        script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            SignIn(AForm, QStringLiteral("jan"), JanPassword);
            status = AForm->StatusText();
            AForm->CloseButton()->click();
        });
        script.ThenWindow<TfrmTwoFactorSetup>([](TfrmTwoFactorSetup* AForm) { AForm->reject(); });
        TUser user;
        QCOMPARE(FFixture.LoginDialog(user), loCancelled);
        QCOMPARE(status,
                 QStringLiteral("Administrator wymaga logowania dwuetapowego dla tego konta - bez jego "
                                "włączenia nie ma możliwości zalogowania."));
        QCOMPARE(FFixture.Session.UserLock->UserId(), 0);
    }

    // A user who must change the password and gave a code stays trusted after the change, which
    // ends the user's trusted computers in the store.
    void passwordChangedAtSignInKeepsThisComputerTrusted()
    {
        const QString secret = Enable();
        // There is no WHERE clause, so the flag is set for every user row in the fixture's
        // database.
        Connection()->Execute(QStringLiteral("UPDATE uzytkownik SET wymagana_zmiana_hasla = 1"));
        TModalScript script;
        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) {
            SignIn(AForm, QStringLiteral("jan"), JanPassword);
            // The old password alone does not finish the sign-in: the new one is entered twice and
            // the button pressed again in the same window.
            FindControl<QLineEdit>(AForm, "edNewPassword")->setText(QStringLiteral("Nowe#Haslo2"));
            FindControl<QLineEdit>(AForm, "edConfirmPassword")->setText(QStringLiteral("Nowe#Haslo2"));
            FindControl<QPushButton>(AForm, "btnLogin")->click();
        });
        script.ThenWindow<TfrmTwoFactorCode>([&](TfrmTwoFactorCode* AForm) {
            AForm->CodeEdit()->setText(TotpCode(secret, StepNow() + 1));
            AForm->OkButton()->click();
        });
        TUser user;
        QCOMPARE(FFixture.LoginDialog(user), loSuccess);
        QVERIFY(!user.MustChangePassword);
        // Valid only if the trust is made after the password change or renewed by it, since a
        // trust from before would have ended with the old password.
        QVERIFY(TrustedUntil(FTwoFactor.get(), Connection(), FJan.Id).isValid());
    }

    // The page of the user: disabling asks for a code; forgetting trusted computers does not.
    void accountPageConfirmsDisablingWithACode()
    {
        const QString secret = Enable();
        // Gives the trust directly, without a sign-in or a code window, so the page opens on a
        // trusted computer.
        TrustThisComputer(FTwoFactor.get(), Connection(), FJan.Id);
        TfrmTwoFactorAccount page(nullptr, Connection(), FJan);
        QVERIFY(FindControl<QLabel>(&page, "lblComputer")
                    ->text()
                    .startsWith(QStringLiteral("Ten komputer jest zaufany do ")));
        // Exactly one of the two buttons is usable at a time; the end of the test checks that they
        // have changed places.
        QVERIFY(!page.EnableButton()->isEnabled() &&
                FindControl<QPushButton>(&page, "btnDisable")->isEnabled());

        QVERIFY(page.ForgetTrusted());
        // The label has to follow at once on the page that is already open.
        QCOMPARE(FindControl<QLabel>(&page, "lblComputer")->text(),
                 QStringLiteral(
                     "Ten komputer nie jest zaufany - przy logowaniu program poprosi o kod z aplikacji."));
        QCOMPARE(FTwoFactor->State(FJan.Id).TrustedCount, 0);

        TModalScript script;
        QString action;
        script.ThenWindow<TfrmTwoFactorCode>([&](TfrmTwoFactorCode* AForm) {
            action = AForm->TitleText()->text();
            AForm->reject();
        });
        // Remembered so that the cancelled attempt can be shown to leave the text exactly as it
        // was.
        const QString before = page.StatusText();
        QVERIFY(!page.DisableTwoFactor());
        QCOMPARE(action, QStringLiteral("Potwierdź kodem z aplikacji"));
        // A cancelled confirmation says nothing.
        QCOMPARE(page.StatusText(), before);
        // Cancelling the confirmation must leave two-factor sign-in switched on, ready for the
        // second attempt below.
        QVERIFY(FTwoFactor->State(FJan.Id).Enabled);

        script.ThenWindow<TfrmTwoFactorCode>([&](TfrmTwoFactorCode* AForm) {
            // The next step's code again, because Enable spent the current one and the cancelled
            // window used none.
            AForm->CodeEdit()->setText(TotpCode(secret, StepNow() + 1));
            AForm->OkButton()->click();
        });
        QVERIFY(page.DisableTwoFactor());
        QVERIFY(!FTwoFactor->State(FJan.Id).Enabled);
        QCOMPARE(page.StatusText(),
                 QStringLiteral("Wyłączono logowanie dwuetapowe - do logowania wystarczy hasło. "
                                "Usuń konto „Varno Software” z aplikacji na telefonie."));
        QVERIFY(page.EnableButton()->isEnabled() &&
                !FindControl<QPushButton>(&page, "btnDisable")->isEnabled());
        QVERIFY(script.Unexpected.isEmpty());
    }

private:
    // Valid only between init and cleanup, while the fixture is open.
    TDbConnection* Connection() { return FFixture.Connection(); }

    // Two-factor sign-in switched on for Jan; the key (and the recovery codes in ACodes).
    QString Enable(QStringList* ACodes = nullptr)
    {
        // BeginSetup makes a pending key, and ConfirmSetup turns it on with a code computed from
        // that key. This spends the current step's code, so a test that signs in right afterwards
        // needs the code of StepNow() + 1.
        const QString secret = FTwoFactor->BeginSetup(FJan.Id);
        QStringList codes;
        // QVERIFY returns without a value and cannot be used in a function that returns a string,
        // so a failed set-up stops the whole run.
        if (FTwoFactor->ConfirmSetup(FJan.Id, TotpCode(secret, StepNow()), codes) != tfcOk)
            qFatal("two-factor set-up failed");
        // The recovery codes are handed out by the confirmation, so a test that needs them has to
        // ask for them here.
        if (ACodes)
            *ACodes = codes;
        return secret;
    }

    TSignInFixture FFixture;
    TUser FJan;
    // Declared after the fixture and so destroyed before it, which keeps the order that cleanup
    // uses.
    std::unique_ptr<TUserTwoFactor> FTwoFactor;
};

ORVELA_TEST_MAIN(TTestTwoFactorLogin)
#include "tst_uTwoFactorLogin.moc"
