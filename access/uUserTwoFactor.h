#pragma once
// The second sign-in step of a user: a code from an authenticator application or one of ten
// single-use recovery codes, the lock-out after wrong codes, set-up and confirmation, trusted
// computers for 30 days and the administrator's "required" flag. The tables belong to the user
// store's schema; the code secret is stored only inside the file-encryption envelope.

#include "foundation/uAppException.h"
#include "foundation/uDbStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

ORVELA_EXCEPTION(ETwoFactorError, EAppException);

enum TTwoFactorCheck
{
    tfcOk,
    tfcWrongCode,
    tfcLocked,
    tfcNotEnabled
};

enum TTwoFactorNeed
{
    tfnNone,
    tfnCode,
    tfnSetup
};

struct TTwoFactorState
{
    int UserId = 0;
    bool Enabled = false;
    bool Required = false;
    QDateTime EnabledAt;
    int RecoveryCodesLeft = 0;
    int TrustedCount = 0;
    QDateTime LockedUntil;
    bool NeedsSetup() const { return Required && !Enabled; }
};

// Every time the store writes and compares comes from its clock (TDbStore::SetClock).
class TUserTwoFactor : public TDbStore
{
public:
    explicit TUserTwoFactor(TDbConnection* AConnection);

    bool SchemaExists();
    TTwoFactorState State(int AUserId);
    TTwoFactorNeed LoginNeed(int AUserId, const QString& ASelector, const QString& ASecret);
    TTwoFactorCheck Verify(int AUserId, const QString& ACode);
    QString BeginSetup(int AUserId);
    QString PendingSecret(int AUserId);
    TTwoFactorCheck ConfirmSetup(int AUserId, const QString& ACode, QStringList& ARecoveryCodes);
    QStringList NewRecoveryCodes(int AUserId);
    void Disable(int AUserId);
    void SetRequired(int AUserId, bool ARequired);
    void Trust(int AUserId, const QString& AStation, QString& ASelector, QString& ASecret,
               QDateTime& AValidTo);
    bool IsTrusted(int AUserId, const QString& ASelector, const QString& ASecret);
    // Removes one trusted computer of this user (another user's selector is left alone).
    void DeleteTrusted(int AUserId, const QString& ASelector);
    void ForgetTrusted(int AUserId);

    static constexpr int MaxWrongCodes = 5;
    static constexpr int LockSeconds = 900;
    static constexpr int RecoveryCodeCount = 10;
    static constexpr int TrustedDays = 30;

private:
    bool HasRow(int AUserId);
    void EnsureRow(int AUserId);
    void StoreRecoveryCodes(int AUserId, const QStringList& ACodes);
    bool UseRecoveryCode(int AUserId, const QString& ACode);
    void RegisterFailure(int AUserId, bool& ALocked);
    void RegisterSuccess(int AUserId, qint64 AStep);
};

QString TwoFactorCheckText(TTwoFactorCheck ACheck);
QString TwoFactorStateText(const TTwoFactorState& AState);
QStringList GenerateRecoveryCodes();
// The stored forms of a code secret: Base64 of the envelope; plain Base32 of older databases is
// still read. An envelope that does not open raises ETwoFactorError(SecretKeyMismatchText()):
// the secret was enciphered under another computer's deployment settings file.
QString SecretToDb(const QString& ASecret);
QString SecretFromDb(const QString& AStored);
// What to do when this computer's deployment settings file holds another envelope secret than
// the computer where two-factor sign-in was switched on (the file is named in the text).
QString SecretKeyMismatchText();
bool IsStoredSecretEnciphered(const QString& AStored);
