/*
 * Keeps this computer's half of a two-factor trust in the protected entry and pairs it with the
 * database's half. The store turns the entry into JSON and back and refuses one made for another
 * user. The free functions build a store from the connection and user at each call, so they share
 * no state. Reading, trusting and forgetting log their failures instead of raising them, so the
 * sign-in can go on without the trust.
 */
#include "uTrustedComputer.h"

#include "uRememberedLogin.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// Binds the protection of trusted-computer entries to their purpose (never the remembered login's).
// It must not change while entries exist.
const QByteArray TrustedComputerPurpose = QByteArrayLiteral("Orvela.ZaufanyKomputer.v1");

} // namespace

TTrustedComputerStore TTrustedComputerStore::Make(const QString& AScope, int AUserId,
                                                  const QString& ARegistryKey)
{
    TTrustedComputerStore store;
    // The user number is part of the scope: "A|B|C" and user 7 give "a|b|c|7", so each program
    // user has a separate entry. Changing how this text is built would make existing entries
    // unreachable.
    store.FEntry =
        TProtectedEntry::Make(TrustedComputerPurpose, RegistryKeyPath(ARegistryKey),
                              LowerLocale(TrimText(AScope)) + QLatin1Char('|') + QString::number(AUserId));
    store.FUserId = AUserId;
    return store;
}

bool TTrustedComputerStore::Load(TTrustedComputer& AEntry) const
{
    AEntry = TTrustedComputer();
    QJsonObject object;
    if (!FEntry.Load(object))
        return false;
    AEntry.Selector = EntryText(object, "selector");
    AEntry.Secret = EntryText(object, "secret");
    // A missing or non-numeric userId becomes 0, which IsEmpty rejects below.
    AEntry.UserId = object.value(QLatin1String("userId")).toInt(0);
    // Zero stands for "no expiry" in the stored form, matching what Save writes for an invalid
    // date. Such an entry still loads, because IsEmpty does not look at ValidTo.
    const QJsonValue validTo = object.value(QLatin1String("validTo"));
    if (validTo.isDouble() && validTo.toDouble() != 0)
        AEntry.ValidTo = DaysToDateTime(validTo.toDouble());
    if (!AEntry.IsEmpty() && AEntry.UserId == FUserId)
        return true;
    // AEntry is reset so that the caller gets no part of a rejected entry.
    AEntry = TTrustedComputer();
    Clear();
    return false;
}

void TTrustedComputerStore::Save(const TTrustedComputer& AEntry) const
{
    if (AEntry.IsEmpty())
        throw ETwoFactorError(QStringLiteral("Brak klucza zaufanego komputera."));
    QJsonObject object;
    object.insert(QLatin1String("selector"), AEntry.Selector);
    object.insert(QLatin1String("secret"), AEntry.Secret);
    object.insert(QLatin1String("userId"), AEntry.UserId);
    object.insert(QLatin1String("validTo"), AEntry.ValidTo.isValid() ? DateTimeToDays(AEntry.ValidTo) : 0.0);
    FEntry.Save(object);
}

void TTrustedComputerStore::Clear() const
{
    FEntry.Clear();
}

TTrustedComputerStore TrustedComputerStoreFor(TDbConnection* AConnection, int AUserId)
{
    return TTrustedComputerStore::Make(TRememberedLoginStore::ScopeOf(AConnection), AUserId,
                                       TrustedComputerRegistryKey);
}

TTrustedComputer LoadTrustedComputer(TDbConnection* AConnection, int AUserId)
{
    TTrustedComputer entry;
    try {
        TrustedComputerStoreFor(AConnection, AUserId).Load(entry);
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie można odczytać zaufania komputera (logowanie dwuetapowe): ") +
                   ExceptionText(e));
        entry = TTrustedComputer();
    }
    return entry;
}

QDateTime TrustThisComputer(TUserTwoFactor* ATwoFactor, TDbConnection* AConnection, int AUserId)
{
    try {
        const TTrustedComputerStore store = TrustedComputerStoreFor(AConnection, AUserId);
        // The earlier token is deleted from the database while its selector is still known; Save
        // below overwrites the only local copy of it.
        const TTrustedComputer current = LoadTrustedComputer(AConnection, AUserId);
        if (!current.IsEmpty())
            ATwoFactor->DeleteTrusted(AUserId, current.Selector);
        TTrustedComputer entry;
        // Set up before Trust fills the secret, so it also covers an exception from Trust or Save.
        const TWipeOnExit wipeSecret(entry.Secret);
        entry.UserId = AUserId;
        ATwoFactor->Trust(AUserId, ComputerName(), entry.Selector, entry.Secret, entry.ValidTo);
        store.Save(entry);
        return entry.ValidTo;
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie zapisano zaufania komputera (logowanie dwuetapowe): ") +
                   ExceptionText(e));
        return QDateTime();
    }
}

QDateTime TrustedUntil(TUserTwoFactor* ATwoFactor, TDbConnection* AConnection, int AUserId)
{
    const TTrustedComputer entry = LoadTrustedComputer(AConnection, AUserId);
    // The database decides whether the token still counts; the local expiry is only returned for
    // display. An exception from IsTrusted is not caught here and reaches the caller.
    if (entry.IsEmpty() || !ATwoFactor->IsTrusted(AUserId, entry.Selector, entry.Secret))
        return QDateTime();
    return entry.ValidTo;
}

void ForgetThisComputer(TDbConnection* AConnection, int AUserId)
{
    try {
        TrustedComputerStoreFor(AConnection, AUserId).Clear();
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie usunięto zaufania komputera z rejestru: ") + ExceptionText(e));
    }
}

std::unique_ptr<TUserTwoFactor> NewTwoFactor(TDbConnection* AConnection)
{
    return std::make_unique<TUserTwoFactor>(AConnection);
}

QString TwoFactorAccountName(const QString& ALogin, TDbConnection* AConnection)
{
    QString account = TrimText(ALogin);
    QString database = AConnection ? TrimText(AConnection->Setup().Database) : QString();
    if (database.contains(QLatin1Char('\\')) || database.contains(QLatin1Char('/'))) {
        database.replace(QLatin1Char('\\'), QLatin1Char('/'));
        database = QFileInfo(database).completeBaseName();
    }
    if (!database.isEmpty())
        account += QLatin1Char('@') + database;
    return account;
}

QString TwoFactorLockedText(const QDateTime& ALockedUntil)
{
    return Format(
        QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane do %s. Spróbuj "
                       "ponownie później."),
        {DateTimeText(ALockedUntil)});
}
