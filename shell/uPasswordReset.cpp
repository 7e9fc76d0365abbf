/*
 * Runs a password reset in two steps: SendCode finds the account, mails a code and keeps its
 * digest, and ResetPassword checks a typed code against that digest and saves the new password.
 * Both work on one shared code state, so a successful SendCode replaces the code before it, and
 * ClearCode ends a code after use, expiry or too many misses. Lookup, saving, mail settings,
 * sender and clock are replaceable functions. Ordinary failures come back as false with a message
 * and the field to correct, while a missing lookup or save function raises EUserError.
 */
#include "uPasswordReset.h"

#include "access/uAccessSecrets.h"
#include "access/uUserRepository.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uFileEncryption.h"

#include <QtEndian>
#include <chrono>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The steady clock counts from an unspecified start, so a value has meaning only as a difference
// from another one of the same run.
qint64 SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Both sides of a login comparison go through here, so " Jan " and "jan" give the same key.
QString LoginKey(const QString& ALogin)
{
    return LowerLocale(TrimText(ALogin));
}

// The code as typed: groups may be separated by blanks or hyphens.
QString CodeAsTyped(const QString& ACode)
{
    // "123-456" and "123 456" both become "123456". The code stays text, which keeps its leading
    // zeros for the digest.
    QString code = ACode;
    code.remove(QLatin1Char(' '));
    code.remove(QLatin1Char('-'));
    return TrimText(code);
}

} // namespace

TPasswordReset::TPasswordReset(TUserRepository* AUsers)
{
    // The functions hold the bare pointer, so the repository must live as long as they can be
    // called. Without a repository they stay empty until the setters supply them.
    if (AUsers) {
        FFindUserFunc = [AUsers](const QString& ALogin, TUser& AUser) {
            return AUsers->FindByLogin(ALogin, AUser);
        };
        FSavePasswordProc = [AUsers](int AUserId, const QString& APassword) {
            AUsers->ChangePassword(AUserId, APassword);
        };
    }
}

TPasswordReset::~TPasswordReset()
{
    ClearCode();
}

qint64 TPasswordReset::Now() const
{
    return FNowFunc ? FNowFunc() : SteadyMilliseconds();
}

void TPasswordReset::ClearCode()
{
    // Wiped first, because clear() by itself lets the buffer go without overwriting it. The user,
    // the recipients, the login key and FEverSent are kept; the window reads User() after a
    // successful reset.
    WipeText(FCodeHash);
    FCodeHash.clear();
    FSentAt = 0;
    FExpiresAt = 0;
    FAttempts = 0;
}

// The moment of expiry no longer counts as valid: a code sent at 0 is good at 899999 ms and gone
// at 900000.
bool TPasswordReset::HasCode() const
{
    return !FCodeHash.isEmpty() && Now() < FExpiresAt && FAttempts < MaxWrongCodes;
}

// Compares with the login key alone, which ClearCode leaves set; whether the code still stands is
// HasCode's answer.
bool TPasswordReset::IsCodeFor(const QString& ALogin) const
{
    return !FCodeLogin.isEmpty() && LoginKey(ALogin) == FCodeLogin;
}

int TPasswordReset::ResendWaitSeconds() const
{
    // A flag rather than FSentAt == 0, since 0 is also a possible reading of an installed clock.
    if (!FEverSent)
        return 0;
    const qint64 elapsed = Now() - FSentAt;
    if (elapsed < 0)
        return 0;
    // Whole seconds are cut down, so the wait is rounded up: after 500 ms it is still 60, after
    // 59999 ms it is 1. A negative difference counts as no wait.
    const qint64 seconds = elapsed / 1000;
    return seconds < ResendSeconds ? int(ResendSeconds - seconds) : 0;
}

QString TPasswordReset::CodeFromBytes(const QByteArray& ABytes)
{
    if (ABytes.size() < 4)
        throw EUserError(QStringLiteral("Za mało losowych bajtów dla kodu."));
    // Bytes 40 E2 01 00 read as 123456 and give "123456"; 07 00 00 00 gives "000007", padded to
    // the fixed length. Bytes after the fourth are ignored.
    const quint32 value = qFromLittleEndian<quint32>(ABytes.constData());
    return QStringLiteral("%1").arg(value % 1000000u, CodeLength, 10, QLatin1Char('0'));
}

QString TPasswordReset::GenerateCode()
{
    QByteArray bytes = TFileEncryption::RandomBytes(4);
    // The random bytes determine the code, so they are wiped as well, also when the conversion
    // throws.
    const TWipeOnExit wipeBytes(bytes);
    return CodeFromBytes(bytes);
}

QString TPasswordReset::MaskEmail(const QString& AAddresses)
{
    QString text = AAddresses;
    // Commas become semicolons so that one split handles both separators; empty parts are dropped
    // below.
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList masked;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString address = TrimText(part);
        if (address.isEmpty())
            continue;
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        // Without an @, or with one in front, there is no first character and domain to show, so
        // the whole part is hidden.
        if (at <= 0)
            masked << QStringLiteral("***");
        else
            masked << address.left(1) + QStringLiteral("***") + address.mid(at);
    }
    return masked.join(QStringLiteral(", "));
}

TMailMessage TPasswordReset::CodeMessage(const QString& ARecipients, const QString& ALogin,
                                         const QString& AProgram, const QString& ACode)
{
    // The minutes in the text come from CodeValidSeconds, 900 / 60 = 15; a value that is not a
    // multiple of 60 would be rounded down. The body carries the code in plain text, so the caller
    // has to wipe it.
    TMailMessage message;
    message.ToAddress = ARecipients;
    message.Subject = QStringLiteral("Kod do ustawienia nowego hasła - ") + AProgram;
    message.Body =
        QStringLiteral("Dzień dobry,") + CrLf + CrLf +
        Format(QStringLiteral("kod do ustawienia nowego hasła użytkownika %s w programie %s:"),
               {ALogin, AProgram}) +
        CrLf + CrLf + QStringLiteral("    ") + ACode + CrLf + CrLf +
        Format(
            QStringLiteral("Kod jest ważny %d minut. Jeśli nie prosisz o nowe hasło, zignoruj tę wiadomość - "
                           "dotychczasowe hasło nadal działa."),
            {CodeValidSeconds / 60}) +
        CrLf + CrLf + QStringLiteral("Komputer: ") + ComputerName();
    return message;
}

// The stored code is replaced at the very end, so every earlier return or exception leaves the
// previous code, its expiry and its count of misses in force.
bool TPasswordReset::SendCode(const QString& ALogin, QString& AMessage, TPasswordResetField& AField)
{
    AMessage.clear();
    AField = prfLogin;
    const QString login = TrimText(ALogin);
    if (login.isEmpty()) {
        AMessage = QStringLiteral("Podaj login.");
        return false;
    }
    if (!FFindUserFunc)
        throw EUserError(QStringLiteral("Reset hasła nie ma ustawionego wyszukiwania użytkownika."));

    TUser user;
    bool found = false;
    try {
        found = FFindUserFunc(login, user);
    } catch (const std::exception& e) {
        AMessage = QStringLiteral("Nie można odczytać użytkownika: ") + ExceptionText(e);
        return false;
    }
    // The lookup may have written to the record before it answered false.
    if (!found)
        user = TUser();
    // The stored spelling ties the wait to the account found; for an unknown login the typed text
    // takes its place.
    const QString accountLogin = found ? user.Login : login;

    // The wait holds back the login of the last code; a different login goes straight on.
    if (ResendWaitSeconds() > 0 && IsCodeFor(accountLogin)) {
        AField = prfNone;
        AMessage = Format(QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za %d s."),
                          {ResendWaitSeconds()});
        return false;
    }

    // Why no mail goes out is the log's business only: the window answers as if it had gone.
    QString refusal;
    QString recipients;
    if (!found)
        refusal = Format(QStringLiteral("nie ma użytkownika o loginie %s"), {login});
    else if (!user.IsActive)
        refusal = Format(QStringLiteral("konto %s jest nieaktywne"), {user.Login});
    else if (IsValidEmailAddress(TrimText(user.Email)))
        recipients = TrimText(user.Email);
    else
        refusal = Format(QStringLiteral("użytkownik %s nie ma adresu e-mail w kartotece użytkowników"),
                         {user.Login});

    // From here on a failure concerns the mail, so no input field is to blame.
    AField = prfNone;
    TMailSettings settings;
    bool mailReady = false;
    try {
        QString error;
        // Settings are asked for even when nothing will be sent, then with an empty user, so a
        // missing mail setup is reported for a refused login too. An unset function counts as not
        // ready.
        mailReady =
            FMailSettingsFunc && FMailSettingsFunc(refusal.isEmpty() ? user : TUser(), settings, error);
        if (!mailReady)
            AMessage = error.isEmpty()
                           ? QStringLiteral("Poczta e-mail nie jest ustawiona - nie można wysłać kodu.")
                           : error;
    } catch (const std::exception& e) {
        AMessage = QStringLiteral("Nie można odczytać ustawień poczty: ") + ExceptionText(e);
    }
    if (!mailReady) {
        // The function may have filled in the password before it failed or threw.
        WipeText(settings.Password);
        return false;
    }

    QString code = GenerateCode();
    const TWipeOnExit wipeCode(code);
    if (refusal.isEmpty()) {
        const QString program =
            TrimText(FProgramTitle).isEmpty() ? QStringLiteral("program Varno") : TrimText(FProgramTitle);
        TMailMessage message = CodeMessage(recipients, user.Login, program, code);
        // The body repeats the code, so it needs a guard of its own, which also covers the error
        // return below.
        const TWipeOnExit wipeBody(message.Body);
        try {
            if (FSender)
                FSender->Send(settings, message);
            else
                CreateMailSender()->Send(settings, message);
        } catch (const std::exception& e) {
            // This return bypasses the common wipe after the branches.
            WipeText(settings.Password);
            const QString error = ExceptionText(e);
            LogWarningFmt(
                QStringLiteral("Reset hasła użytkownika %s: nie udało się wysłać kodu na adres %s - %s"),
                {user.Login, MaskEmail(recipients), error});
            AMessage = QStringLiteral("Nie udało się wysłać kodu: ") + error;
            return false;
        }
        LogInfoFmt(QStringLiteral("Reset hasła: wysłano kod użytkownikowi %s na adres %s (nadawca %s)."),
                   {user.Login, MaskEmail(recipients), settings.FromAddress});
    } else {
        LogWarningFmt(QStringLiteral("Reset hasła (login: %s): nie wysłano kodu - %s."), {login, refusal});
        // No code of this kind can ever be typed: it is the digest of a secret nobody sees.
        code = RandomHex(32);
        // An inactive account or one without an address was found and filled in; emptying it makes
        // User() name nobody.
        user = TUser();
    }
    WipeText(settings.Password);

    ClearCode();
    FUser = user;
    FRecipients = recipients;
    FCodeLogin = LoginKey(accountLogin);
    FCodeHash = Sha256Hex(code);
    // Read after the mail has gone, so a slow server does not shorten the validity. The expiry is
    // 900 * 1000 = 900000 ms later.
    FSentAt = Now();
    FExpiresAt = FSentAt + qint64(CodeValidSeconds) * 1000;
    FEverSent = true;
    AMessage = Format(QStringLiteral("Jeśli login %s należy do aktywnego konta z adresem e-mail w kartotece "
                                     "użytkowników, wysłano na ten adres kod. Kod jest ważny %d minut."),
                      {login, CodeValidSeconds / 60});
    return true;
}

bool TPasswordReset::ResetPassword(const QString& ACode, const QString& ANewPassword, const QString& AConfirm,
                                   QString& AMessage, TPasswordResetField& AField)
{
    AMessage.clear();
    AField = prfCode;
    if (FCodeHash.isEmpty()) {
        AField = prfLogin;
        AMessage = QStringLiteral("Najpierw wyślij kod na adres e-mail.");
        return false;
    }
    // Clearing the expired code means that the next call answers "send a code first" and points to
    // the login.
    if (Now() >= FExpiresAt) {
        ClearCode();
        AMessage = QStringLiteral("Kod wygasł - wyślij nowy kod.");
        return false;
    }
    // Checked before the code, so a mismatched or refused password does not use up an attempt.
    const TUserValidationResult validation = ValidatePasswordConfirm(ANewPassword, AConfirm);
    if (validation.HasError()) {
        AMessage = validation.Message;
        AField = validation.Field == ufPasswordConfirm ? prfPasswordConfirm : prfPassword;
        return false;
    }

    QString code = CodeAsTyped(ACode);
    // The comparison is between digests, since the code itself was not kept; the typed code and
    // its digest are wiped as soon as the result is known.
    QString digest = Sha256Hex(code);
    const bool right = SameDigest(digest, FCodeHash);
    WipeText(code);
    WipeText(digest);
    // When the code went to nobody the record is empty, and the login key names the attempt in the
    // log.
    const QString login = FUser.Id != 0 ? FUser.Login : FCodeLogin;
    if (!right) {
        // The first miss leaves 5 - 1 = 4 attempts; the fifth clears the code, so even the right
        // one is refused after it. The log line comes first because ClearCode resets the count.
        ++FAttempts;
        LogWarningFmt(QStringLiteral("Reset hasła użytkownika %s: błędny kod (próba %d z %d)."),
                      {login, FAttempts, MaxWrongCodes});
        if (FAttempts < MaxWrongCodes) {
            AMessage =
                Format(QStringLiteral("Nieprawidłowy kod. Pozostało prób: %d."), {MaxWrongCodes - FAttempts});
        } else {
            ClearCode();
            AMessage = QStringLiteral("Nieprawidłowy kod - wykorzystano limit prób. Wyślij nowy kod.");
        }
        return false;
    }

    if (!FSavePasswordProc)
        throw EUserError(QStringLiteral("Reset hasła nie ma ustawionego zapisu hasła."));
    try {
        // If saving fails, the code stays in force and no attempt is counted, so the same code can
        // be tried again until it expires.
        FSavePasswordProc(FUser.Id, ANewPassword);
    } catch (const std::exception& e) {
        const QString error = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Reset hasła użytkownika %s: nie udało się zapisać hasła - %s"),
                    {login, error});
        AMessage = QStringLiteral("Nie udało się zapisać hasła: ") + error;
        AField = prfNone;
        return false;
    }
    // Ends the code after one successful use.
    ClearCode();
    LogInfoFmt(QStringLiteral("Użytkownik %s ustawił nowe hasło kodem wysłanym e-mailem."), {login});
    AField = prfNone;
    AMessage =
        Format(QStringLiteral("Ustawiono nowe hasło użytkownika %s - zaloguj się nowym hasłem."), {login});
    return true;
}
