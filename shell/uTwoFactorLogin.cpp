/*
 * Runs the second stage of a sign-in and hooks it into the login window. Configure wraps the
 * form's user check, so CheckTwoFactorLogin runs before the check that was set earlier, and wraps
 * its password change as well. CheckTwoFactorLogin reads from the database what the user needs,
 * then lets them in, asks for a code or opens the set-up window. The two wrappers share the id of
 * the user who proved the second factor, so that a password change can trust this computer again.
 */
#include "uTwoFactorLogin.h"

#include "uLoginForm.h"
#include "uTrustedComputer.h"
#include "uTwoFactorForms.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"

#include <memory>

// True lets the sign-in go on; each false return sets AMessage first. AVerified is true only when
// a code was accepted or the set-up completed during this call, so true with AVerified false means
// that nothing was proved here.
bool CheckTwoFactorLogin(TDbConnection* AConnection, const TUser& AUser, QString& AMessage, bool& AVerified)
{
    AMessage.clear();
    AVerified = false;
    if (!AConnection || AUser.Id <= 0)
        return true;
    const std::unique_ptr<TUserTwoFactor> twoFactor = NewTwoFactor(AConnection);
    TTwoFactorNeed need = tfnNone;
    QDateTime lockedUntil;
    // Only the database reads are guarded here: an error in any of them refuses the sign-in, with
    // the details going to the log and a general text to the user. The windows open after this
    // block.
    try {
        if (!twoFactor->SchemaExists()) {
            LogWarningFmt(
                QStringLiteral("Logowanie użytkownika %s bez drugiego etapu - baza danych bez tabel "
                               "logowania dwuetapowego (przed aktualizacją)."),
                {AUser.Login});
            return true;
        }
        const TTrustedComputer trusted = LoadTrustedComputer(AConnection, AUser.Id);
        need = twoFactor->LoginNeed(AUser.Id, trusted.Selector, trusted.Secret);
        if (need == tfnCode)
            lockedUntil = twoFactor->State(AUser.Id).LockedUntil;
    } catch (const std::exception& e) {
        AMessage =
            QStringLiteral("Nie udało się sprawdzić logowania dwuetapowego (błąd bazy danych). Spróbuj "
                           "zalogować się ponownie; jeżeli błąd się powtarza, skontaktuj się z "
                           "administratorem.");
        LogErrorFmt(
            QStringLiteral("Logowanie użytkownika %s odrzucone - nie sprawdzono logowania dwuetapowego: %s"),
            {AUser.Login, ExceptionText(e)});
        return false;
    }

    switch (need) {
    case tfnNone:
        return true;
    case tfnCode: {
        // A valid date means that codes are locked, so the refusal comes before the code window
        // opens.
        if (lockedUntil.isValid()) {
            AMessage = TwoFactorLockedText(lockedUntil);
            LogWarningFmt(
                QStringLiteral("Logowanie użytkownika %s odrzucone - blokada kodów z aplikacji do %s."),
                {AUser.Login, DateTimeText(lockedUntil)});
            return false;
        }
        QString refusal;
        if (!AskLoginCode(twoFactor.get(), AUser, refusal)) {
            // An empty refusal gets the general text about an interrupted sign-in, so the user and
            // the log still have a reason.
            AMessage =
                refusal.isEmpty()
                    ? QStringLiteral("Logowanie przerwane - bez kodu z aplikacji Google Authenticator nie ma "
                                     "możliwości zalogowania na tym komputerze.")
                    : refusal;
            LogWarningFmt(QStringLiteral("Logowanie użytkownika %s przerwane w drugim etapie: %s"),
                          {AUser.Login, AMessage});
            return false;
        }
        AVerified = true;
        // The result affects only the log entry: without a valid date the sign-in still succeeds
        // and the part about the trusted computer is left out.
        const QDateTime validTo = TrustThisComputer(twoFactor.get(), AConnection, AUser.Id);
        LogInfoFmt(QStringLiteral("Logowanie dwuetapowe: użytkownik %s podał poprawny kod%s."),
                   {AUser.Login, validTo.isValid()
                                     ? QStringLiteral(" - komputer zaufany do ") + DateTimeText(validTo)
                                     : QString()});
        return true;
    }
    case tfnSetup:
        break;
    }

    const QString refusal = QStringLiteral(
        "Administrator wymaga logowania dwuetapowego dla tego konta - bez jego włączenia nie ma możliwości "
        "zalogowania.");
    // Starting the set-up can raise, so a failure and a user who gives up both end in the same
    // refusal; only the log tells them apart. EnableTwoFactor trusts the computer itself, hence no
    // such call here.
    try {
        if (EnableTwoFactor(twoFactor.get(), AConnection, AUser, true)) {
            AVerified = true;
            return true;
        }
        LogWarningFmt(QStringLiteral("Logowanie użytkownika %s przerwane - administrator wymaga logowania "
                                     "dwuetapowego, użytkownik go nie włączył."),
                      {AUser.Login});
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Nie włączono logowania dwuetapowego użytkownika %s: %s"),
                    {AUser.Login, ExceptionText(e)});
    }
    AMessage = refusal;
    return false;
}

// Call it after the form's own functions are set: they are captured here, and setting them later
// would replace the wrappers. AConnection is captured as a plain pointer and must outlive them.
void TTwoFactorLogin::Configure(TfrmLogin* AForm, TDbConnection* AConnection)
{
    if (!AForm || !AConnection)
        return;
    const TCheckUserFunc next = AForm->CheckUserFunc();
    const TChangePasswordProc change = AForm->ChangePasswordProc();
    // The user who proved the second factor in this window; shared by the two function values.
    const auto verifiedUserId = std::make_shared<int>(0);

    AForm->SetCheckUserFunc([AConnection, next, verifiedUserId](const TUser& AUser, QString& AMessage) {
        bool verified = false;
        if (!CheckTwoFactorLogin(AConnection, AUser, AMessage, verified))
            return false;
        // Stored before the next check, so its refusal does not lose the proof. A sign-in that
        // asked for nothing leaves the id unchanged.
        if (verified)
            *verifiedUserId = AUser.Id;
        return next ? next(AUser, AMessage) : true;
    });
    if (change)
        AForm->SetChangePasswordProc(
            [AConnection, change, verifiedUserId](int AUserId, const QString& APassword) {
                // The change goes first; if it raises, no trust is renewed. For example, after
                // user 7 gave a code, a change for 7 renews it and one for 8 does not.
                change(AUserId, APassword);
                // The password change ended the user's trusted computers, and this user has just given
                // a code here.
                if (*verifiedUserId != 0 && *verifiedUserId == AUserId) {
                    const std::unique_ptr<TUserTwoFactor> twoFactor = NewTwoFactor(AConnection);
                    TrustThisComputer(twoFactor.get(), AConnection, AUserId);
                }
            });
}
