/*
 * Manages two-factor sign-in for a user: the shared secret, the one-time recovery codes and the
 * computers that may skip the code. LoginNeed decides what a sign-in must ask for, and Verify
 * checks the code typed. Switching on takes two calls: BeginSetup stores a pending secret, and
 * ConfirmSetup makes it the active one once a code proves that the user's app has it. Secrets are
 * enciphered with the key of the deployment settings, while recovery codes and trusted-computer
 * keys are kept only as digests.
 */
#include "uUserTwoFactor.h"

#include "access/uAccessSecrets.h"
#include "access/uTotp.h"
#include "foundation/uAppDate.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"
#include "foundation/uDbSchema.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uFileEncryption.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace {

// The database times here come from the local clock, but TOTP counts its steps in UTC, so the time
// is converted before each TotpVerify.
QDateTime UtcOf(const QDateTime& ALocal)
{
    return ALocal.toUTC();
}

} // namespace

// Names the settings file of this computer by full path, file name and folder, so the user can see
// which file to replace.
QString SecretKeyMismatchText()
{
    const QFileInfo settings(TDeploymentSettings::FileName());
    return Format(
        QStringLiteral(
            "Nie można odczytać klucza logowania dwuetapowego. Plik ustawień wdrożenia tego komputera "
            "„%s” ma inny klucz szyfrowania niż komputer, na którym włączono logowanie dwuetapowe. "
            "Skopiuj plik „%s” z folderu danych programu tamtego komputera do folderu danych programu "
            "na tym komputerze (%s) albo poproś administratora o wyłączenie i ponowne włączenie "
            "logowania dwuetapowego dla tego konta."),
        {settings.absoluteFilePath(), settings.fileName(), settings.absolutePath()});
}

// Tells an enciphered secret from plain Base32. Valid Base64 alone proves nothing, since the
// Base32 letters and digits are Base64 characters too; the decoded bytes must also be recognised
// as an encrypted envelope.
bool IsStoredSecretEnciphered(const QString& AStored)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(TrimText(AStored).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && TFileEncryption::IsEncrypted(decoded.decoded);
}

QString SecretToDb(const QString& ASecret)
{
    return TDeploymentSettings::EncryptText(ASecret);
}

// Returns the plain secret, or an empty text when nothing is stored. A secret that cannot be
// opened raises ETwoFactorError rather than returning empty, because callers read empty as "not
// switched on".
QString SecretFromDb(const QString& AStored)
{
    const QString stored = TrimText(AStored);
    // Empty, or the plain Base32 that older versions stored.
    if (!IsStoredSecretEnciphered(stored))
        return stored;
    QString secret;
    // Declared before the text is filled, so the guard's destructor also runs when the decryption
    // below throws.
    const TWipeOnExit wipeSecret(secret);
    try {
        // Text that is no UTF-8 in an envelope that opened was not written by this program.
        if (TDeploymentSettings::DecryptText(stored, secret) != strOpened)
            throw ETwoFactorError(SecretKeyMismatchText());
    } catch (const EFileEncryption&) {
        throw ETwoFactorError(SecretKeyMismatchText());
    }
    return TrimText(secret);
}

// Gives the text for the user; tfcOk has none and yields an empty string. The minutes come from
// LockSeconds, so the message follows the constant.
QString TwoFactorCheckText(TTwoFactorCheck ACheck)
{
    switch (ACheck) {
    case tfcWrongCode:
        return QStringLiteral(
            "Niepoprawny kod. Wpisz aktualny kod z aplikacji (zmienia się co 30 sekund) albo kod zapasowy.");
    case tfcLocked:
        return Format(
            QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane na %d minut."),
            {TUserTwoFactor::LockSeconds / 60});
    case tfcNotEnabled:
        return QStringLiteral("Logowanie dwuetapowe nie jest włączone dla tego konta.");
    case tfcOk:
        break;
    }
    return QString();
}

// The enabled state comes first: "required" is mentioned only while the user has still to switch
// it on.
QString TwoFactorStateText(const TTwoFactorState& AState)
{
    if (AState.Enabled) {
        QString text = QStringLiteral("Włączone");
        if (AState.EnabledAt.isValid())
            text += QStringLiteral(" od ") + DateText(AState.EnabledAt);
        return text + Format(QStringLiteral(" - kody zapasowe: %d, zaufane komputery: %d"),
                             {AState.RecoveryCodesLeft, AState.TrustedCount});
    }
    if (AState.Required)
        return QStringLiteral("Wymagane przez administratora - do włączenia przy następnym logowaniu");
    return QStringLiteral("Wyłączone");
}

// A repeated code is drawn again. Two equal codes would share one digest, and using one would use
// up both.
QStringList GenerateRecoveryCodes()
{
    QStringList codes;
    while (codes.size() < TUserTwoFactor::RecoveryCodeCount) {
        const QString code = NewRecoveryCode();
        if (!codes.contains(code))
            codes << code;
    }
    return codes;
}

TUserTwoFactor::TUserTwoFactor(TDbConnection* AConnection)
    : TDbStore(AConnection, QStringLiteral("Logowanie dwuetapowe wymaga połączenia z bazą danych."))
{
}

bool TUserTwoFactor::SchemaExists()
{
    return TableExists(&Connection(), QStringLiteral("uzytkownik_totp")) &&
           TableExists(&Connection(), QStringLiteral("uzytkownik_totp_kod")) &&
           TableExists(&Connection(), QStringLiteral("uzytkownik_totp_zaufane"));
}

bool TUserTwoFactor::HasRow(int AUserId)
{
    return ScalarInteger(
               QStringLiteral("SELECT COUNT(*) FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik"),
               {DbParam("id_uzytkownik", AUserId)}) > 0;
}

// The other methods change the row with UPDATE, which would silently do nothing for a user without
// one. The new row starts switched off, not required and with no wrong codes.
void TUserTwoFactor::EnsureRow(int AUserId)
{
    if (AUserId <= 0)
        throw ETwoFactorError(QStringLiteral("Brak użytkownika dla logowania dwuetapowego."));
    if (!HasRow(AUserId))
        Connection().Execute(
            QStringLiteral(R"(INSERT INTO uzytkownik_totp (id_uzytkownik, wlaczone, wymagane, ostatni_krok,
                        bledy, data_modyfikacji)
                    VALUES (:id_uzytkownik, 0, 0, 0, 0, :data_modyfikacji))"),
            {DbParam("id_uzytkownik", AUserId), DbParam("data_modyfikacji", Now())});
}

// One reading of the clock serves both the lock and the trusted computers. A user without a row
// keeps the default values of the structure.
TTwoFactorState TUserTwoFactor::State(int AUserId)
{
    const QDateTime now = Now();
    TTwoFactorState state;
    state.UserId = AUserId;
    const TDbRows rows =
        Connection().Query(QStringLiteral(R"(SELECT wlaczone, wymagane, data_wlaczenia, blokada_do
                FROM uzytkownik_totp
                WHERE id_uzytkownik = :id_uzytkownik)"),
                           {DbParam("id_uzytkownik", AUserId)});
    if (!rows.IsEmpty()) {
        const TDbRow& row = rows.First();
        state.Enabled = row.Int(QStringLiteral("wlaczone")) != 0;
        state.Required = row.Int(QStringLiteral("wymagane")) != 0;
        state.EnabledAt = row.DateTime(QStringLiteral("data_wlaczenia"));
        const QDateTime lockedUntil = row.DateTime(QStringLiteral("blokada_do"));
        // A lock that has run out is left in the table but not reported, so a valid LockedUntil
        // means locked now.
        if (lockedUntil.isValid() && lockedUntil > now)
            state.LockedUntil = lockedUntil;
    }
    state.RecoveryCodesLeft = ScalarInteger(QStringLiteral(R"(SELECT COUNT(*)
            FROM uzytkownik_totp_kod
            WHERE id_uzytkownik = :id_uzytkownik AND uzyty IS NULL)"),
                                            {DbParam("id_uzytkownik", AUserId)});
    state.TrustedCount = ScalarInteger(QStringLiteral(R"(SELECT COUNT(*)
            FROM uzytkownik_totp_zaufane
            WHERE id_uzytkownik = :id_uzytkownik AND wazny_do > :teraz)"),
                                       {DbParam("id_uzytkownik", AUserId), DbParam("teraz", now)});
    return state;
}

// An enabled user needs a code unless this computer is trusted. A user who is not enabled is sent
// to setup if an administrator requires it and otherwise passes. ASelector and ASecret are the
// pair that Trust handed out.
TTwoFactorNeed TUserTwoFactor::LoginNeed(int AUserId, const QString& ASelector, const QString& ASecret)
{
    const TTwoFactorState state = State(AUserId);
    if (state.Enabled)
        return IsTrusted(AUserId, ASelector, ASecret) ? tfnNone : tfnCode;
    return state.Required ? tfnSetup : tfnNone;
}

// Replaces the whole set, used codes included; an empty list just clears it. It opens no
// transaction, so the callers wrap it in one. Only digests are stored, so the plain codes can be
// shown only from the list the caller holds.
void TUserTwoFactor::StoreRecoveryCodes(int AUserId, const QStringList& ACodes)
{
    Connection().Execute(
        QStringLiteral("DELETE FROM uzytkownik_totp_kod WHERE id_uzytkownik = :id_uzytkownik"),
        {DbParam("id_uzytkownik", AUserId)});
    for (const QString& code : ACodes)
        Connection().Execute(
            QStringLiteral(R"(INSERT INTO uzytkownik_totp_kod (id_uzytkownik, skrot_kodu)
                    VALUES (:id_uzytkownik, :skrot_kodu))"),
            {DbParam("id_uzytkownik", AUserId), DbParam("skrot_kodu", RecoveryCodeHash(code))});
}

bool TUserTwoFactor::UseRecoveryCode(int AUserId, const QString& ACode)
{
    const QString digest = RecoveryCodeHash(ACode);
    if (digest.isEmpty())
        return false;
    // Checking and marking are one statement. If the same code is entered twice at once, only the
    // first UPDATE still finds uzyty NULL, and the second changes no row and fails.
    return Connection().Execute(QStringLiteral(R"(UPDATE uzytkownik_totp_kod
            SET uzyty = :teraz
            WHERE id_uzytkownik = :id_uzytkownik AND skrot_kodu = :skrot_kodu AND uzyty IS NULL)"),
                                {DbParam("teraz", Now()), DbParam("id_uzytkownik", AUserId),
                                 DbParam("skrot_kodu", digest)}) > 0;
}

// ALocked tells whether this failure was the one that started the lock.
void TUserTwoFactor::RegisterFailure(int AUserId, bool& ALocked)
{
    // Counted in the database and read back in one transaction: wrong codes typed at the same
    // time on several computers each count, so none of them wins extra guesses.
    RunInTransaction([&] {
        Connection().Execute(
            QStringLiteral(
                "UPDATE uzytkownik_totp SET bledy = bledy + 1 WHERE id_uzytkownik = :id_uzytkownik"),
            {DbParam("id_uzytkownik", AUserId)});
        const int count = ScalarInteger(
            QStringLiteral("SELECT bledy FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik"),
            {DbParam("id_uzytkownik", AUserId)});
        ALocked = count >= MaxWrongCodes;
        // The counter goes back to 0 as the lock begins, so after LockSeconds the user has a full
        // set of attempts again instead of being locked by the next mistake.
        if (ALocked)
            Connection().Execute(
                QStringLiteral(R"(UPDATE uzytkownik_totp
                        SET bledy = 0, blokada_do = :blokada_do
                        WHERE id_uzytkownik = :id_uzytkownik)"),
                {DbParam("blokada_do", Now().addSecs(LockSeconds)), DbParam("id_uzytkownik", AUserId)});
    });
}

// Clears the count of wrong codes and any lock. AStep is 0 after a recovery code, and ostatni_krok
// then keeps the step of the last app code.
void TUserTwoFactor::RegisterSuccess(int AUserId, qint64 AStep)
{
    QString sql = QStringLiteral("UPDATE uzytkownik_totp SET bledy = 0, blokada_do = NULL");
    if (AStep > 0)
        sql += QStringLiteral(", ostatni_krok = :ostatni_krok");
    sql += QStringLiteral(" WHERE id_uzytkownik = :id_uzytkownik");
    Connection().Execute(sql, {DbParam("ostatni_krok", AStep), DbParam("id_uzytkownik", AUserId)});
}

// Checks one code at sign-in and records the outcome. A missing row, a switched-off account and an
// empty secret all give tfcNotEnabled.
TTwoFactorCheck TUserTwoFactor::Verify(int AUserId, const QString& ACode)
{
    const TDbRows rows =
        Connection().Query(QStringLiteral(R"(SELECT sekret, wlaczone, ostatni_krok, blokada_do
                FROM uzytkownik_totp
                WHERE id_uzytkownik = :id_uzytkownik)"),
                           {DbParam("id_uzytkownik", AUserId)});
    if (rows.IsEmpty())
        return tfcNotEnabled;
    const TDbRow& row = rows.First();
    const QString stored = row.Text(QStringLiteral("sekret"));
    QString secret = SecretFromDb(stored);
    const TWipeOnExit wipeSecret(secret);
    if (row.Int(QStringLiteral("wlaczone")) == 0 || secret.isEmpty())
        return tfcNotEnabled;
    const QDateTime now = Now();
    const QDateTime lockedUntil = row.DateTime(QStringLiteral("blokada_do"));
    // Tested before the code is looked at: during a lock even a right code is refused, a recovery
    // code is not used up and the failure count does not move.
    if (lockedUntil.isValid() && now < lockedUntil)
        return tfcLocked;

    const QString code = NormalizeOtpCode(ACode);
    bool right = false;
    qint64 step = 0;
    // The length picks the kind: 6 characters are an app code and 8 a recovery code. Any other
    // length stays wrong and counts as a failure. TotpVerify receives the last accepted step and
    // hands back the matching one, which RegisterSuccess stores.
    if (code.size() == 6)
        right = TotpVerify(secret, code, UtcOf(now), row.Int64(QStringLiteral("ostatni_krok")), step);
    else if (code.size() == 8)
        right = UseRecoveryCode(AUserId, code);
    if (!right) {
        bool locked = false;
        RegisterFailure(AUserId, locked);
        return locked ? tfcLocked : tfcWrongCode;
    }
    RegisterSuccess(AUserId, step);
    // A secret that an older version kept in plain Base32 is enciphered at its first use.
    if (!IsStoredSecretEnciphered(stored))
        Connection().Execute(
            QStringLiteral(
                "UPDATE uzytkownik_totp SET sekret = :sekret WHERE id_uzytkownik = :id_uzytkownik"),
            {DbParam("sekret", SecretToDb(secret)), DbParam("id_uzytkownik", AUserId)});
    return tfcOk;
}

// Stores a new secret beside the active one, so an account already switched on keeps working with
// its old app entry until ConfirmSetup. Calling it again replaces the pending secret, and codes
// from the earlier one no longer confirm. The plain secret is returned for the caller to show.
QString TUserTwoFactor::BeginSetup(int AUserId)
{
    EnsureRow(AUserId);
    const QString secret = NewTotpSecret();
    Connection().Execute(QStringLiteral(R"(UPDATE uzytkownik_totp
            SET sekret_nowy = :sekret_nowy, data_modyfikacji = :data_modyfikacji
            WHERE id_uzytkownik = :id_uzytkownik)"),
                         {DbParam("sekret_nowy", SecretToDb(secret)), DbParam("data_modyfikacji", Now()),
                          DbParam("id_uzytkownik", AUserId)});
    return secret;
}

// Lets a setup already begun be shown again without a new secret. A NULL column gives an empty
// text, meaning no setup is pending.
QString TUserTwoFactor::PendingSecret(int AUserId)
{
    const QVariant value = Connection().Value(
        QStringLiteral("SELECT sekret_nowy FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik"),
        {DbParam("id_uzytkownik", AUserId)});
    return SecretFromDb(TrimText(value.toString()));
}

// Finishes what BeginSetup started. Without a pending secret the answer is tfcNotEnabled; a wrong
// code leaves the pending secret in place, so the user can try again.
TTwoFactorCheck TUserTwoFactor::ConfirmSetup(int AUserId, const QString& ACode, QStringList& ARecoveryCodes)
{
    ARecoveryCodes.clear();
    QString pending = PendingSecret(AUserId);
    const TWipeOnExit wipePending(pending);
    if (pending.isEmpty())
        return tfcNotEnabled;
    const QDateTime now = Now();
    qint64 step = 0;
    // The last step is given as 0 because no code of the new secret has been accepted yet.
    if (!TotpVerify(pending, ACode, UtcOf(now), 0, step))
        return tfcWrongCode;
    const QStringList codes = GenerateRecoveryCodes();
    // The new secret and its recovery codes take effect together, so an account is not left
    // switched on with codes from an earlier setup.
    RunInTransaction([&] {
        // The right-hand sides of an UPDATE use the values from before the statement, so sekret
        // gets the pending secret although sekret_nowy is cleared in the same step. Storing the
        // accepted step lets the next Verify pass it to TotpVerify.
        Connection().Execute(
            QStringLiteral(R"(UPDATE uzytkownik_totp
                    SET sekret = sekret_nowy, sekret_nowy = NULL, wlaczone = 1,
                        ostatni_krok = :ostatni_krok, bledy = 0, blokada_do = NULL,
                        data_wlaczenia = :teraz, data_modyfikacji = :teraz
                    WHERE id_uzytkownik = :id_uzytkownik)"),
            {DbParam("ostatni_krok", step), DbParam("teraz", now), DbParam("id_uzytkownik", AUserId)});
        StoreRecoveryCodes(AUserId, codes);
    });
    // Handed out only after the transaction has succeeded; if it throws, the list stays empty and
    // the user is not shown codes that were never stored.
    ARecoveryCodes = codes;
    return tfcOk;
}

// All earlier codes stop working, including unused ones. The returned list is the only copy in
// plain text.
QStringList TUserTwoFactor::NewRecoveryCodes(int AUserId)
{
    if (!State(AUserId).Enabled)
        throw ETwoFactorError(
            QStringLiteral("Kody zapasowe są dostępne po włączeniu logowania dwuetapowego."));
    const QStringList codes = GenerateRecoveryCodes();
    // All ten or none: a failure half-way must not leave the old codes deleted and only some of
    // the new ones, which the user never sees, stored.
    RunInTransaction([&] { StoreRecoveryCodes(AUserId, codes); });
    return codes;
}

// Removes the secrets, recovery codes and trusted computers in one transaction, so nothing from
// the old setup works after switching on again. wymagane is left alone: for a user with that mark
// LoginNeed then answers tfnSetup.
void TUserTwoFactor::Disable(int AUserId)
{
    if (!HasRow(AUserId))
        return;
    RunInTransaction([&] {
        Connection().Execute(QStringLiteral(R"(UPDATE uzytkownik_totp
                SET sekret = NULL, sekret_nowy = NULL, wlaczone = 0, ostatni_krok = 0, bledy = 0,
                    blokada_do = NULL, data_wlaczenia = NULL, data_modyfikacji = :teraz
                WHERE id_uzytkownik = :id_uzytkownik)"),
                             {DbParam("teraz", Now()), DbParam("id_uzytkownik", AUserId)});
        StoreRecoveryCodes(AUserId, {});
        ForgetTrusted(AUserId);
    });
}

// Changes only the administrator's demand, not whether two-factor sign-in is on. The row is
// created first because the mark can be set for a user who has never begun a setup.
void TUserTwoFactor::SetRequired(int AUserId, bool ARequired)
{
    EnsureRow(AUserId);
    Connection().Execute(
        QStringLiteral(R"(UPDATE uzytkownik_totp
                SET wymagane = :wymagane, data_modyfikacji = :teraz
                WHERE id_uzytkownik = :id_uzytkownik)"),
        {DbParam("wymagane", ARequired ? 1 : 0), DbParam("teraz", Now()), DbParam("id_uzytkownik", AUserId)});
}

// Creates a selector and secret pair that lets this computer skip the code for TrustedDays. The
// table gets only the digest of the secret, so the caller must keep both values and present them
// to LoginNeed later.
void TUserTwoFactor::Trust(int AUserId, const QString& AStation, QString& ASelector, QString& ASecret,
                           QDateTime& AValidTo)
{
    const QDateTime now = Now();
    ASelector = RandomHex(16);
    ASecret = RandomHex(32);
    AValidTo = now.addDays(TrustedDays);
    // Expired entries of this user are cleared on the occasion. An entry whose time is exactly now
    // counts as expired here, in State and in IsTrusted alike.
    Connection().Execute(QStringLiteral(R"(DELETE
            FROM uzytkownik_totp_zaufane
            WHERE id_uzytkownik = :id_uzytkownik AND wazny_do <= :teraz)"),
                         {DbParam("id_uzytkownik", AUserId), DbParam("teraz", now)});
    Connection().Execute(
        QStringLiteral(R"(INSERT INTO uzytkownik_totp_zaufane (id_uzytkownik, selektor, skrot_klucza,
                    stanowisko, utworzono, wazny_do)
                VALUES (:id_uzytkownik, :selektor, :skrot_klucza, :stanowisko, :utworzono,
                    :wazny_do))"),
        {DbParam("id_uzytkownik", AUserId), DbParam("selektor", ASelector),
         DbParam("skrot_klucza", Sha256Hex(ASecret)), DbParam("stanowisko", TrimText(AStation).left(100)),
         DbParam("utworzono", now), DbParam("wazny_do", AValidTo)});
}

// The selector finds the row and the secret proves the right to it. Keeping the secret out of the
// query leaves its comparison to SameTextConstantTime, whose duration does not show how much of
// the digest matched.
bool TUserTwoFactor::IsTrusted(int AUserId, const QString& ASelector, const QString& ASecret)
{
    const QString selector = TrimText(ASelector);
    const QString secret = TrimText(ASecret);
    if (AUserId <= 0 || selector.isEmpty() || secret.isEmpty())
        return false;
    const TDbRows rows = Connection().Query(QStringLiteral(R"(SELECT id_uzytkownik, skrot_klucza, wazny_do
            FROM uzytkownik_totp_zaufane
            WHERE selektor = :selektor)"),
                                            {DbParam("selektor", selector)});
    if (rows.IsEmpty())
        return false;
    const TDbRow& row = rows.First();
    const bool sameDigest = SameTextConstantTime(LowerAscii(row.Text(QStringLiteral("skrot_klucza"))),
                                                 LowerAscii(Sha256Hex(secret)));
    // The row must also belong to the user signing in, since the lookup went by selector alone; a
    // pair issued to one user does not spare another the code.
    return row.Int(QStringLiteral("id_uzytkownik")) == AUserId && sameDigest &&
           row.DateTime(QStringLiteral("wazny_do")) > Now();
}

// Both values must match, so a selector belonging to another user deletes nothing.
void TUserTwoFactor::DeleteTrusted(int AUserId, const QString& ASelector)
{
    Connection().Execute(QStringLiteral(R"(DELETE
            FROM uzytkownik_totp_zaufane
            WHERE selektor = :selektor AND id_uzytkownik = :id_uzytkownik)"),
                         {DbParam("selektor", TrimText(ASelector)), DbParam("id_uzytkownik", AUserId)});
}

// Makes every computer of the user ask for a code again. Disable calls it inside its own
// transaction.
void TUserTwoFactor::ForgetTrusted(int AUserId)
{
    Connection().Execute(
        QStringLiteral("DELETE FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik"),
        {DbParam("id_uzytkownik", AUserId)});
}
