/*
 * Runs a password reset object against in-memory users, a settable clock, a recording mail sender
 * and a list of saved passwords, then drives the reset window and the login window over a local
 * SMTP server. Qt Test calls init() before each test and data row, so each starts with a new reset
 * object and the same four accounts. A typical test calls SendCode, reads the code back from the
 * recorded mail, moves FNow and calls ResetPassword, then compares the message, the field and
 * FSaved. The last test leaves these members aside and signs in through a database fixture
 * instead.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uSignInFixture.h"
#include "uTestSmtpServer.h"

#include "shell/uPasswordReset.h"
#include "shell/uPasswordResetForm.h"

#include "access/uAccessSecrets.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uMailSettingsStore.h"
#include "foundation/uProgramParameters.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <map>

namespace {

// Every log line written while it lives.
class TLogCapture
{
public:
    // The writer holds a pointer to this object, so the object must stay where it was built and
    // must not be copied while the writer is installed. Build it before the calls whose lines are
    // to be checked, since earlier lines are not collected.
    TLogCapture()
    {
        SetLogTableWriter([this](const TLogEntry& AEntry) {
            Lines << AEntry.Text;
            return true;
        });
    }
    // An empty writer is installed here, not the one that was set before, so two captures must not
    // overlap. Without this, the next log line would call into a destroyed object.
    ~TLogCapture() { SetLogTableWriter({}); }
    QString All() const { return Lines.join(QLatin1Char('\n')); }
    QStringList Lines;
};

// Stands in for SMTP. A test sees the outcome through Sent, or makes each send fail by filling
// Failure.
class TFakeSender : public IMailSender
{
public:
    void Send(const TMailSettings&, const TMailMessage& AMessage) override
    {
        // The throw comes before the append, so a failed mail leaves no trace in Sent and
        // LastCode() still gives the code of the last mail that went out.
        if (!Failure.isEmpty())
            throw EMailError(Failure);
        Sent << AMessage;
    }
    // The code of the last mail.
    QString LastCode() const
    {
        // The code is recognised by its layout in the body: six digits alone on a line, indented
        // by four spaces, between CRLF line ends. Sent must not be empty, because last() has no
        // element to return then. If the layout changes, the result is an empty string, which is
        // why the mail test also checks for a length of 6.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("\r\n    (\\d{6})\r\n")).match(Sent.last().Body);
        return match.captured(1);
    }
    QList<TMailMessage> Sent;
    // While empty, sends succeed; any other text becomes the text of the exception.
    QString Failure;
};

// InitUser runs first, so the fields not set here have its defaults and the four values below are
// not overwritten by it.
TUser Account(int AId, const QString& ALogin, const QString& AEmail, bool AActive = true)
{
    TUser user;
    InitUser(user);
    user.Id = AId;
    user.Login = ALogin;
    user.Email = AEmail;
    user.IsActive = AActive;
    return user;
}

// The tests that use a real SMTP peer replace only the port with that of their server. The user
// name and the sender address are the same, and the log test expects that address in its line.
TMailSettings MailAccount()
{
    TMailSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = 587;
    s.UseSsl = true;
    s.UserName = QStringLiteral("biuro@firma.pl");
    s.Password = QStringLiteral("tajne");
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    s.CopyToSelf = false;
    s.SavedByAdmin = true;
    return s;
}

// Expects the login as the user typed it, with outer blanks removed but its case kept: " JAN " is
// answered with "JAN", while the mail itself uses the stored "jan".
QString SentAnswer(const QString& ALogin)
{
    return Format(QStringLiteral("Jeśli login %s należy do aktywnego konta z adresem e-mail w kartotece "
                                 "użytkowników, wysłano na ten adres kod. Kod jest ważny %d minut."),
                  {ALogin, 15});
}

const QString NewPassword = QStringLiteral("Nowe#Haslo-2026");

} // namespace

// The reset of a forgotten password by a code sent by e-mail: the rules over function values, a
// sender that records, a clock of the test; the window with an SMTP peer on 127.0.0.1.
class TTestPasswordReset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the first test. The later tests create real windows, so the
    // application's modules and UI are set up here, with a fixed theme and scale.
    void initTestCase()
    {
        TOrvelaApp::RegisterModules();
        InitializeAppUi();
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    // The functions given to the reset capture this and read the members when they are called. A
    // test can therefore change FNow or FUsers after this setup and the reset sees the new value.
    void init()
    {
        FNow = 1000;
        FSaved.clear();
        // The keys are lower case because the lookup below lowers the login first. Each account
        // serves one case: jan has blanks around the address to show that they are trimmed, ola is
        // inactive, piotr has an address without a dot in its domain, and ewa is a second account
        // that can get mail.
        FUsers = {
            {QStringLiteral("jan"), Account(1, QStringLiteral("jan"), QStringLiteral(" jan@firma.pl "))},
            {QStringLiteral("ola"), Account(2, QStringLiteral("ola"), QStringLiteral("ola@firma.pl"), false)},
            {QStringLiteral("piotr"), Account(3, QStringLiteral("piotr"), QStringLiteral("piotr@firma"))},
            {QStringLiteral("ewa"), Account(4, QStringLiteral("ewa"), QStringLiteral("ewa@firma.pl"))}};
        FSender = std::make_shared<TFakeSender>();
        FReset = std::make_unique<TPasswordReset>();
        FReset->SetProgramTitle(QStringLiteral("Orvela"));
        FReset->SetNowFunc([this] { return FNow; });
        // The sender is shared, so the test can still read Sent and set Failure after handing it
        // over.
        FReset->SetSender(FSender);
        FReset->SetFindUserFunc([this](const QString& ALogin, TUser& AUser) {
            const auto found = FUsers.find(ALogin.toLower());
            if (found == FUsers.end())
                return false;
            AUser = found->second;
            return true;
        });
        // Records the user's id and the password as one string, for example "1:" and the password
        // for jan, so one comparison checks both the account and the value, and also that there
        // was a single save.
        FReset->SetSavePasswordProc([this](int AUserId, const QString& APassword) {
            FSaved << QStringLiteral("%1:%2").arg(AUserId).arg(APassword);
        });
        FReset->SetMailSettingsFunc([](const TUser&, TMailSettings& ASettings, QString&) {
            ASettings = MailAccount();
            return true;
        });
    }

    void codeMailForAnActiveAccount()
    {
        QString message;
        TPasswordResetField field;
        QVERIFY(FReset->SendCode(QStringLiteral(" JAN "), message, field));
        QCOMPARE(message, SentAnswer(QStringLiteral("JAN")));
        QCOMPARE(field, prfNone);
        QCOMPARE(FSender->Sent.size(), 1);
        // This refers to an element inside Sent, so it must not be used after another send, which
        // may move the list's elements.
        const TMailMessage& mail = FSender->Sent.first();
        QCOMPARE(mail.ToAddress, QStringLiteral("jan@firma.pl"));
        QCOMPARE(mail.Subject, QStringLiteral("Kod do ustawienia nowego hasła - Orvela"));
        QVERIFY(mail.CcAddress.isEmpty() && mail.Attachments.isEmpty());
        const QString code = FSender->LastCode();
        QCOMPARE(code.size(), 6);
        // The whole body is compared, with the code just read put in the middle. The four spaces
        // before it and the CRLF pairs around it are what LastCode() and the window tests search
        // for, so the layout must change in all these places together.
        QCOMPARE(mail.Body,
                 QStringLiteral("Dzień dobry,\r\n\r\nkod do ustawienia nowego hasła użytkownika jan w "
                                "programie Orvela:\r\n\r\n    ") +
                     code +
                     QStringLiteral("\r\n\r\nKod jest ważny 15 minut. Jeśli nie prosisz o nowe hasło, "
                                    "zignoruj tę wiadomość - dotychczasowe hasło nadal działa.\r\n\r\n"
                                    "Komputer: ") +
                     ComputerName());
        QVERIFY(FReset->HasCode());
        QCOMPARE(FReset->User().Id, 1);

        FReset->SetProgramTitle(QStringLiteral("  "));
        // CodeMessage is static, so its subject comes from the title passed to it and not from the
        // one set on FReset.
        QCOMPARE(TPasswordReset::CodeMessage(QString(), QStringLiteral("jan"),
                                             QStringLiteral("program Varno"), code)
                     .Subject,
                 QStringLiteral("Kod do ustawienia nowego hasła - program Varno"));
    }

    // No login, an inactive account and an account without a valid e-mail address get the same
    // answer as an account that got its mail, and the window offers the code fields all the same;
    // only the log tells them apart.
    void theAnswerDoesNotTellWhetherTheLoginExists_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("logged");
        // Qt Test stores these plain literals as QString, which is what the columns are declared
        // to hold.
        QTest::newRow("no account") << "nikt"
                                    << "nie ma użytkownika o loginie nikt";
        QTest::newRow("inactive") << "ola"
                                  << "konto ola jest nieaktywne";
        QTest::newRow("no valid address") << "piotr"
                                          << "użytkownik piotr nie ma adresu e-mail w kartotece "
                                             "użytkowników";
    }

    void theAnswerDoesNotTellWhetherTheLoginExists()
    {
        QFETCH(QString, login);
        QFETCH(QString, logged);
        TLogCapture log;
        QString message;
        TPasswordResetField field;
        // True is expected here although no mail leaves: a false result would show the caller that
        // the account cannot be used.
        QVERIFY(FReset->SendCode(login, message, field));
        QCOMPARE(message, SentAnswer(login));
        QCOMPARE(field, prfNone);
        QVERIFY(FSender->Sent.isEmpty());
        QVERIFY(FReset->HasCode());
        // The list's contains() compares whole entries, so the log line must match exactly,
        // including the reason from the data row.
        QVERIFY(log.Lines.contains(
            Format(QStringLiteral("Reset hasła (login: %s): nie wysłano kodu - %s."), {login, logged})));

        // The wait and the count of wrong codes run as for a real account.
        QVERIFY(!FReset->SendCode(login, message, field));
        QCOMPARE(message, QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za 60 s."));
        // Only the start of the message is compared, because the number of attempts left drops
        // between the two guesses.
        for (const QString& guess : {QStringLiteral("000000"), QStringLiteral("123456")}) {
            QVERIFY(!FReset->ResetPassword(guess, NewPassword, NewPassword, message, field));
            QVERIFY(message.startsWith(QStringLiteral("Nieprawidłowy kod. Pozostało prób: ")));
        }
        QVERIFY(FSaved.isEmpty());
    }

    void secondCodeWaitsAMinuteForTheSameLoginOnly()
    {
        QString message;
        TPasswordResetField field;
        QVERIFY(FReset->SendCode(QStringLiteral("jan"), message, field));
        const QString first = FSender->LastCode();
        // 15400 ms after the first code, 44600 ms of the 60000 remain. This is rounded up to 45 s,
        // so the user is not told to come back too early. "Jan" meets the same wait as "jan",
        // because case does not matter.
        FNow += 15400;
        QVERIFY(!FReset->SendCode(QStringLiteral("Jan"), message, field));
        QCOMPARE(message, QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za 45 s."));
        QCOMPARE(field, prfNone);
        QCOMPARE(FSender->Sent.size(), 1);

        // Another login is not held back by jan's wait. Its code also takes the place of jan's, as
        // User() then shows ewa.
        QVERIFY(FReset->SendCode(QStringLiteral("ewa"), message, field));
        QCOMPARE(FSender->Sent.size(), 2);
        QCOMPARE(FReset->User().Login, QStringLiteral("ewa"));
        // Exactly 60000 ms after ewa's code and 75400 ms after jan's first one, so this also
        // checks that the wait is over at the full minute and not one step later.
        FNow += 60000;
        QVERIFY(FReset->SendCode(QStringLiteral("jan"), message, field));
        QCOMPARE(FSender->Sent.size(), 3);
        // The new code replaced the old one.
        if (first != FSender->LastCode()) {
            QVERIFY(!FReset->ResetPassword(first, NewPassword, NewPassword, message, field));
            QCOMPARE(message, QStringLiteral("Nieprawidłowy kod. Pozostało prób: 4."));
        }
        QVERIFY(FReset->ResetPassword(FSender->LastCode(), NewPassword, NewPassword, message, field));
        QCOMPARE(FSaved, QStringList{QStringLiteral("1:") + NewPassword});
    }

    void wrongCodesCountAndTheFifthEndsTheCode()
    {
        QString message;
        TPasswordResetField field;
        QVERIFY(FReset->SendCode(QStringLiteral("jan"), message, field));
        const QString right = FSender->LastCode();
        // Picks a code that is certain to be wrong, even if the random one happens to be 111111.
        const QString wrong =
            right == QStringLiteral("111111") ? QStringLiteral("222222") : QStringLiteral("111111");
        // A repetition that differs is reported first and costs no attempt.
        QVERIFY(!FReset->ResetPassword(wrong, NewPassword, QStringLiteral("inne"), message, field));
        QCOMPARE(message, QStringLiteral("Powtórzone hasło różni się od hasła."));
        QCOMPARE(field, prfPasswordConfirm);
        // Five attempts are allowed. The first wrong code leaves 4, the fourth leaves 1, and the
        // fifth, after the loop, ends the code. Starting at 4 also proves that the differing
        // repetition above was not counted.
        for (int left = 4; left >= 1; --left) {
            QVERIFY(!FReset->ResetPassword(wrong, NewPassword, NewPassword, message, field));
            QCOMPARE(message, Format(QStringLiteral("Nieprawidłowy kod. Pozostało prób: %d."), {left}));
            QCOMPARE(field, prfCode);
        }
        QVERIFY(!FReset->ResetPassword(wrong, NewPassword, NewPassword, message, field));
        QCOMPARE(message, QStringLiteral("Nieprawidłowy kod - wykorzystano limit prób. Wyślij nowy kod."));
        QVERIFY(!FReset->HasCode());
        // Even the right code is refused once the limit is reached, and the field points back to
        // the login, since a new code has to be sent first.
        QVERIFY(!FReset->ResetPassword(right, NewPassword, NewPassword, message, field));
        QCOMPARE(message, QStringLiteral("Najpierw wyślij kod na adres e-mail."));
        QCOMPARE(field, prfLogin);
        QVERIFY(FSaved.isEmpty());
    }

    // The code is typed in groups; the code, its digest and the new password stay out of the log.
    void codeWithBlanksOrHyphenSetsThePasswordAndNothingSecretIsLogged()
    {
        TLogCapture log;
        QString message;
        TPasswordResetField field;
        QVERIFY(FReset->SendCode(QStringLiteral("jan"), message, field));
        const QString code = FSender->LastCode();
        // A code 123456 is typed as " 123 - 456 ", so blanks at the ends and in the middle and the
        // hyphen must all be dropped before the comparison.
        const QString typed =
            QStringLiteral(" ") + code.left(3) + QStringLiteral(" - ") + code.mid(3) + QStringLiteral(" ");
        QVERIFY(FReset->ResetPassword(typed, NewPassword, NewPassword, message, field));
        QCOMPARE(message, QStringLiteral("Ustawiono nowe hasło użytkownika jan - zaloguj się nowym hasłem."));
        QCOMPARE(FSaved, QStringList{QStringLiteral("1:") + NewPassword});
        // A code works once: after a successful reset it is gone.
        QVERIFY(!FReset->HasCode());
        QVERIFY(
            log.Lines.contains(QStringLiteral("Użytkownik jan ustawił nowe hasło kodem wysłanym e-mailem.")));
        QVERIFY(log.Lines.contains(QStringLiteral(
            "Reset hasła: wysłano kod użytkownikowi jan na adres j***@firma.pl (nadawca biuro@firma.pl).")));
        const QString all = log.All();
        QVERIFY(!all.contains(code));
        // The digest is searched without regard to case because hexadecimal text may be written
        // with either small or capital letters.
        QVERIFY(!all.contains(Sha256Hex(code), Qt::CaseInsensitive));
        QVERIFY(!all.contains(NewPassword));
        // This is the password of the mail account from MailAccount(), which is handed to the
        // sender while the capture is running.
        QVERIFY(!all.contains(QStringLiteral("tajne")));
    }

    // Expiry and waits follow the monotonic clock the reset is given, not the wall clock.
    void codeExpiresAfterFifteenMinutes()
    {
        QString message;
        TPasswordResetField field;
        QVERIFY(FReset->SendCode(QStringLiteral("jan"), message, field));
        // The code is sent at 1000, so the clock stands at 900999 here and the code still counts.
        // One millisecond later, at 901000, the full 900000 ms have passed and it has expired. The
        // lower bound of the wait is checked too: it stays at 0 and does not go negative.
        FNow += 900000 - 1;
        QVERIFY(FReset->HasCode());
        QCOMPARE(FReset->ResendWaitSeconds(), 0);
        FNow += 1;
        QVERIFY(!FReset->HasCode());
        QVERIFY(!FReset->ResetPassword(FSender->LastCode(), NewPassword, NewPassword, message, field));
        QCOMPARE(message, QStringLiteral("Kod wygasł - wyślij nowy kod."));
        // The first try after expiry reports it and drops the code, so the same call now gets the
        // message for no code at all.
        QVERIFY(!FReset->ResetPassword(FSender->LastCode(), NewPassword, NewPassword, message, field));
        QCOMPARE(message, QStringLiteral("Najpierw wyślij kod na adres e-mail."));
    }

    void failedSendKeepsThePreviousCode()
    {
        QString message;
        TPasswordResetField field;
        QVERIFY(FReset->SendCode(QStringLiteral("jan"), message, field));
        const QString code = FSender->LastCode();
        // Moves past the 60 s wait. Otherwise the second send would be refused for that reason and
        // would not reach the failing sender.
        FNow += 61000;
        FSender->Failure = QStringLiteral("Serwer nie odpowiada.");
        QVERIFY(!FReset->SendCode(QStringLiteral("jan"), message, field));
        QCOMPARE(message, QStringLiteral("Nie udało się wysłać kodu: Serwer nie odpowiada."));
        // The old code is still accepted, so a new code may replace it only after the mail has
        // gone out.
        QVERIFY(FReset->ResetPassword(code, NewPassword, NewPassword, message, field));
    }

    void refusalsBeforeAnythingIsSent_data()
    {
        QTest::addColumn<int>("mail"); // 0 unset, 1 false without a reason, 2 false with one, 3 raises
        QTest::addColumn<QString>("expected");
        QTest::newRow("no mail account") << 0 << "Poczta e-mail nie jest ustawiona - nie można wysłać kodu.";
        QTest::newRow("none found") << 1 << "Poczta e-mail nie jest ustawiona - nie można wysłać kodu.";
        QTest::newRow("reason") << 2 << "Brak konta zapisanego przez administratora.";
        QTest::newRow("raises") << 3 << "Nie można odczytać ustawień poczty: Baza zajęta.";
    }

    void refusalsBeforeAnythingIsSent()
    {
        QFETCH(int, mail);
        QFETCH(QString, expected);
        // An unset function and one that returns false without a reason give the same general
        // message. A given reason is shown as it is, and an exception's text is put after a
        // prefix, so SendCode has to catch it.
        if (mail == 0)
            FReset->SetMailSettingsFunc({});
        else
            FReset->SetMailSettingsFunc([mail](const TUser&, TMailSettings&, QString& AError) -> bool {
                if (mail == 3)
                    throw EMailError(QStringLiteral("Baza zajęta."));
                if (mail == 2)
                    AError = QStringLiteral("Brak konta zapisanego przez administratora.");
                return false;
            });
        QString message;
        TPasswordResetField field;
        QVERIFY(!FReset->SendCode(QStringLiteral("jan"), message, field));
        QCOMPARE(message, expected);
        QVERIFY(!FReset->HasCode());
        QVERIFY(FSender->Sent.isEmpty());
        // A login of blanks only counts as empty and is refused with the login field marked, even
        // though the mail settings are missing as well.
        QVERIFY(!FReset->SendCode(QStringLiteral("  "), message, field));
        QCOMPARE(message, QStringLiteral("Podaj login."));
        QCOMPARE(field, prfLogin);
    }

    void missingFunctionsAreProgrammingErrors()
    {
        TPasswordReset bare;
        QString message;
        TPasswordResetField field;
        // Without its functions the reset throws instead of returning false with a message, so a
        // forgotten setup does not look like a user's mistake.
        QVERIFY_THROWS_EXCEPTION(EUserError, bare.SendCode(QStringLiteral("jan"), message, field));
        FReset->SetSavePasswordProc({});
        QVERIFY(FReset->SendCode(QStringLiteral("jan"), message, field));
        // The code is right here, so the call gets as far as the save. It must throw there,
        // because a success message would tell the user of a password that was not stored.
        QVERIFY_THROWS_EXCEPTION(
            EUserError, FReset->ResetPassword(FSender->LastCode(), NewPassword, NewPassword, message, field));
        // The second argument is the reset object and must not be null. The first may be, as the
        // window test below passes nullptr for it.
        QVERIFY_THROWS_EXCEPTION(EArgumentNilException, TfrmPasswordReset(nullptr, nullptr, QString()));
    }

    void codeIsSixDigitsPaddedWithZeros_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("code");
        // The four bytes are read as an unsigned number with the lowest byte first, and its last
        // six decimal digits are kept. Here 2a 00 00 00 gives 42, padded to 000042.
        QTest::newRow("small") << QByteArray::fromHex("2a000000") << "000042";
        QTest::newRow("past a million") << QByteArray::fromHex("6a420f00") << "000042"; // 1000042
        // The bytes give 4294967295, whose last six digits are 967295. Read as a signed number
        // they would be -1, so this row guards the unsigned reading.
        QTest::newRow("largest") << QByteArray::fromHex("ffffffff") << "967295";
        QTest::newRow("zero") << QByteArray::fromHex("00000000") << "000000";
    }

    void codeIsSixDigitsPaddedWithZeros()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, code);
        // The conversion is tested with fixed bytes because GenerateCode() gives a random result,
        // of which only the form can be checked.
        QCOMPARE(TPasswordReset::CodeFromBytes(bytes), code);
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d{6}$")).match(TPasswordReset::GenerateCode()).hasMatch());
    }

    void emailIsMasked_data()
    {
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QString>("masked");
        QTest::newRow("one") << "jan@firma.pl"
                             << "j***@firma.pl";
        // Both the comma and the semicolon separate addresses, the empty part between two
        // semicolons is dropped, and the results are joined with a comma and a blank. The "x" has
        // no @, so nothing of it is shown.
        QTest::newRow("several") << " jan@firma.pl, ola@biuro.pl;;x"
                                 << "j***@firma.pl, o***@biuro.pl, ***";
        // With nothing before the @ there is no first letter to show, so the domain is hidden too.
        QTest::newRow("at first") << "@firma.pl"
                                  << "***";
        QTest::newRow("empty") << ""
                               << "";
    }

    void emailIsMasked()
    {
        QFETCH(QString, addresses);
        QFETCH(QString, masked);
        QCOMPARE(TPasswordReset::MaskEmail(addresses), masked);
    }

    // The window over a real SMTP peer on 127.0.0.1: the mail with its subject, the wait for a
    // second code, a wrong code, the code fields tied to the login the code was sent for, and the
    // new password saved.
    void windowSendsOverSmtpAndSetsThePassword()
    {
        TTestSmtpServer server(true);
        // The sender is given the test server's CA file so that it can accept the server's
        // certificate for the TLS connection.
        FReset->SetSender(std::make_shared<TSmtpMailSender>(server.CaFile()));
        FReset->SetMailSettingsFunc([&server](const TUser&, TMailSettings& ASettings, QString&) {
            ASettings = MailAccount();
            ASettings.Port = server.Port();
            return true;
        });
        // The window works on the reset object through a plain pointer, so FReset must outlive it.
        // It does, because the form is local to this test and FReset is replaced only in the next
        // init().
        TfrmPasswordReset form(nullptr, FReset.get(), QStringLiteral(" jan "));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.LoginEdit()->text(), QStringLiteral("jan"));
        // With the login already filled in, the next step is to send, so the focus starts on that
        // button.
        QCOMPARE(form.focusWidget(), form.SendButton());
        QCOMPARE(form.StatusText(), QStringLiteral("Podaj login i wyślij kod na adres e-mail."));
        QVERIFY(!form.CodeEdit()->isEnabled() && !form.SaveButton()->isEnabled());

        form.SendButton()->click();
        // Finish() comes before the first look at what the server recorded.
        server.Finish();
        QCOMPARE(form.StatusText(), SentAnswer(QStringLiteral("jan")));
        QVERIFY(!form.StatusIsError());
        QCOMPARE(server.Recipients, QList<QByteArray>{"<jan@firma.pl>"});
        QVERIFY(server.DataOverTls);
        const QString data = QString::fromUtf8(server.Data);
        // The subject has a letter outside ASCII, so it travels encoded and must be compared in
        // that form.
        QVERIFY(data.contains(QStringLiteral("Subject: ") +
                              EncodeMailHeader(QStringLiteral("Kod do ustawienia nowego hasła - Orvela"))));
        const QString code =
            QRegularExpression(QStringLiteral("\r\n    (\\d{6})\r\n")).match(data).captured(1);
        QCOMPARE(code.size(), 6);
        QVERIFY(form.CodeEdit()->isEnabled() && form.SaveButton()->isEnabled());
        QCOMPARE(form.focusWidget(), form.CodeEdit());

        FNow += 20000;
        form.SendButton()->click();
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za 40 s."));
        QVERIFY(form.StatusIsError());

        // The code fields follow the login typed at the moment: "ewa" closes them, and "JAN" opens
        // them again because case is ignored. No new mail is needed for that.
        form.LoginEdit()->setText(QStringLiteral("ewa"));
        QVERIFY(!form.CodeEdit()->isEnabled());
        form.LoginEdit()->setText(QStringLiteral("JAN"));
        QVERIFY(form.CodeEdit()->isEnabled());

        // Picks a code that differs from the right one, even if that is 000000.
        form.CodeEdit()->setText(code == QStringLiteral("000000") ? QStringLiteral("000001")
                                                                  : QStringLiteral("000000"));
        form.PasswordEdit()->setText(NewPassword);
        FindControl<QLineEdit>(&form, "edPasswordConfirm")->setText(NewPassword);
        form.SaveButton()->click();
        QCOMPARE(form.StatusText(), QStringLiteral("Nieprawidłowy kod. Pozostało prób: 4."));
        QVERIFY(form.StatusIsError());
        QVERIFY(!form.Done());

        // Only the code is typed again, so this save also shows that the window keeps both
        // password fields after a wrong code. They are cleared once the reset succeeds.
        form.CodeEdit()->setText(code);
        form.SaveButton()->click();
        QVERIFY(form.Done());
        QVERIFY(form.PasswordEdit()->text().isEmpty());
        QCOMPARE(FSaved, QStringList{QStringLiteral("1:") + NewPassword});
        QCOMPARE(FReset->User().Login, QStringLiteral("jan"));
    }

    // "Nie pamiętam hasła" of the start-up's login window: the code goes out with the program's
    // mail account to the SMTP peer, and the new password signs in.
    void loginWindowResetsWithTheProgramMailAccount()
    {
        TSignInFixture fixture;
        QString error;
        QVERIFY2(fixture.Open(error), qPrintable(error));
        TUser jan =
            fixture.AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"), QStringLiteral("Stare#Haslo1"));
        jan.Email = QStringLiteral("jan@firma.pl");
        // The address is set after AddUser, so the user has to be saved again. Without a stored
        // address no code would be mailed, and the window would still give its usual answer.
        fixture.Session.Users->Save(jan);
        TTestSmtpServer server(true);
        TProgramParameters parameters(fixture.Connection());
        TMailSettings account = MailAccount();
        account.Port = server.Port();
        TMailSettingsStore::Save(&parameters, 0, account);
        // The factory refers to the local server, so it has to be removed before this test
        // returns.
        SetMailSenderFactory([&server] { return std::make_unique<TSmtpMailSender>(server.CaFile()); });

        TModalScript script;
        QString status;
        // The two steps are nested at run time. The click on the reset button opens the second
        // window, whose step runs below, and returns when that window closes. Only then is the
        // status read and the new password used to sign in.
        script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            AForm->LoginEdit()->setText(QStringLiteral("jan"));
            AForm->ResetButton()->click();
            status = AForm->StatusText();
            SignIn(AForm, QStringLiteral("jan"), NewPassword);
        });
        script.ThenWindow<TfrmPasswordReset>([&](TfrmPasswordReset* AForm) {
            AForm->SendButton()->click();
            server.Finish();
            const QString code = QRegularExpression(QStringLiteral("\r\n    (\\d{6})\r\n"))
                                     .match(QString::fromUtf8(server.Data))
                                     .captured(1);
            AForm->CodeEdit()->setText(code);
            AForm->PasswordEdit()->setText(NewPassword);
            FindControl<QLineEdit>(AForm, "edPasswordConfirm")->setText(NewPassword);
            AForm->SaveButton()->click();
        });
        TUser user;
        const TLoginOutcome outcome = fixture.LoginDialog(user);
        // The clean-up stands before the comparisons because a failed QCOMPARE leaves the function
        // at once, and the factory would then keep a reference to a destroyed server.
        SetMailSenderFactory({});
        fixture.Close();
        QCOMPARE(outcome, loSuccess);
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(status, QStringLiteral("Ustawiono nowe hasło - zaloguj się nowym hasłem."));
        QVERIFY(QString::fromUtf8(server.Data)
                    .contains(QStringLiteral("Subject: ") +
                              EncodeMailHeader(QStringLiteral("Kod do ustawienia nowego hasła - Orvela"))));
        QCOMPARE(user.Id, jan.Id);
    }

private:
    // The test clock in milliseconds. It moves only when a test adds to it, so waits of minutes
    // take no real time.
    qint64 FNow = 0;
    std::map<QString, TUser> FUsers;
    QStringList FSaved;
    std::shared_ptr<TFakeSender> FSender;
    std::unique_ptr<TPasswordReset> FReset;
};

// The class has Q_OBJECT in a .cpp file, so the moc output is included at the end, after the full
// definition of the class.
ORVELA_TEST_MAIN(TTestPasswordReset)
#include "tst_uPasswordReset.moc"
