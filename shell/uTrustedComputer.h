#pragma once
// Trusted computers of the two-factor sign-in: after a good code this computer is trusted for 30
// days, so the sign-in asks for no code here meanwhile. The trust is a token pair: a row of the
// two-factor store (selector, digest of the secret, workstation, expiry) and, on the computer,
// the selector and the secret inside a protected value of the current user, one per database
// and program user. Also the small routines the sign-in stage and the two-factor windows share.

#include "access/uUserTwoFactor.h"
#include "uRememberedLogin.h"

#include <QDateTime>
#include <QString>
#include <memory>

class TDbConnection;

struct TTrustedComputer
{
    QString Selector;
    QString Secret;
    int UserId = 0;
    QDateTime ValidTo; // the expiry the database was given

    bool IsEmpty() const { return Selector.isEmpty() || Secret.isEmpty() || UserId == 0; }
};

inline const QString TrustedComputerRegistryKey = QStringLiteral("Software\\Varno Software\\ZaufanyKomputer");

class TTrustedComputerStore
{
public:
    // The entry of the user AUserId in the database AScope (TRememberedLoginStore::ScopeOf).
    static TTrustedComputerStore Make(const QString& AScope, int AUserId, const QString& ARegistryKey);

    // False when there is none; an entry that does not open or belongs to another user is
    // deleted and False is returned. The expiry is not tested here.
    bool Load(TTrustedComputer& AEntry) const;
    // Raises ETwoFactorError for an empty entry.
    void Save(const TTrustedComputer& AEntry) const;
    void Clear() const;

private:
    TProtectedEntry FEntry;
    int FUserId = 0;
};

// The store of this computer's entry for the user in the database of AConnection.
TTrustedComputerStore TrustedComputerStoreFor(TDbConnection* AConnection, int AUserId);
// The stored entry; an empty one when there is none or it cannot be read (logged).
TTrustedComputer LoadTrustedComputer(TDbConnection* AConnection, int AUserId);
// Trusts this computer for 30 days (replacing its earlier trust); the new expiry, or a null
// date-time when that failed (logged: the sign-in goes on and asks again next time).
QDateTime TrustThisComputer(TUserTwoFactor* ATwoFactor, TDbConnection* AConnection, int AUserId);
// Until when this computer is trusted by the database; null when it is not.
QDateTime TrustedUntil(TUserTwoFactor* ATwoFactor, TDbConnection* AConnection, int AUserId);
// Deletes this computer's entry for the user (failures are logged).
void ForgetThisComputer(TDbConnection* AConnection, int AUserId);
std::unique_ptr<TUserTwoFactor> NewTwoFactor(TDbConnection* AConnection);
// The account name shown in the authenticator application: "login@database" (a database file
// by its name without folder and extension).
QString TwoFactorAccountName(const QString& ALogin, TDbConnection* AConnection);
QString TwoFactorLockedText(const QDateTime& ALockedUntil);
