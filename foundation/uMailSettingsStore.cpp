/*
 * Turns an SMTP account into nine program parameters and back, with MailKey giving the name of
 * each row. Save validates, encrypts the password and then writes in one transaction; Load reads
 * field by field and reports an unreadable password through AError instead of raising. AccountIds
 * recognises an account by its host row alone, so Save writes that row for each account it keeps.
 * FindResetAccount builds on both: it walks the numbers in ascending order, loads each account and
 * takes the first that passes its tests.
 */
#include "uMailSettingsStore.h"

#include "uAppFiles.h"
#include "uAppText.h"
#include "uDbConnection.h"
#include "uDeploymentSettings.h"
#include "uProgramParameters.h"

#include <algorithm>

namespace {

// MailKey writes this prefix and AccountIdOf and AccountIds search by it; changing it would leave
// the accounts already stored unfound.
const QString KeyPrefix = QStringLiteral("poczta.");
const QString HostSuffix = QStringLiteral(".serwer");

// The nine parameters of an account, in the order they are written.
const QStringList AccountFields = {
    QStringLiteral("serwer"),        QStringLiteral("port"),  QStringLiteral("ssl"),
    QStringLiteral("uzytkownik"),    QStringLiteral("haslo"), QStringLiteral("nadawca"),
    QStringLiteral("nadawca_nazwa"), QStringLiteral("kopia"), QStringLiteral("administrator")};

// An optional text: stored when not empty, removed when empty.
void WriteOptional(TProgramParameters& AParameters, const QString& AName, const QString& AValue)
{
    if (AValue.isEmpty())
        AParameters.Delete(AName);
    else
        AParameters.SetString(AName, AValue);
}

// The account number of a "poczta.<n>.serwer" name; -1 for any other name. Only the decimal
// form MailKey writes counts, so every number found can be loaded again.
int AccountIdOf(const QString& AName)
{
    if (!AName.startsWith(KeyPrefix) || !AName.endsWith(HostSuffix))
        return -1;
    // For "poczta.12.serwer" this is 16 - 7 - 7 = 2 characters, "12". In "poczta.serwer" the
    // prefix and suffix share the dot and the length becomes -1, which mid takes as "to the end":
    // "serwer" is no number, so the name is refused below.
    const QString number = AName.mid(KeyPrefix.size(), AName.size() - KeyPrefix.size() - HostSuffix.size());
    bool ok = false;
    const int id = number.toInt(&ok);
    // Writing the number back refuses "07" and "+7": both parse as 7, but Load(7) would read
    // "poczta.7.serwer", a different row.
    if (!ok || id < 0 || QString::number(id) != number)
        return -1;
    return id;
}

} // namespace

QString TMailSettingsStore::MailKey(int AId, const QString& AName)
{
    // The longest name for a company id, "poczta.2147483647.administrator", has 31 characters,
    // well within the 100 that TProgramParameters accepts.
    return KeyPrefix + QString::number(AId) + QLatin1Char('.') + AName;
}

QString TMailSettingsStore::EncryptMailPassword(const QString& APassword)
{
    return TDeploymentSettings::EncryptText(APassword);
}

QString TMailSettingsStore::DecryptMailPassword(const QString& AStored)
{
    QString password;
    // OpenText answers with the reason for a failure, and an empty reason means success; the
    // reason is added to the end of the message raised below.
    const QString reason =
        TDeploymentSettings::OpenText(AStored, password, QStringLiteral("Hasło nie jest tekstem UTF-8."));
    if (!reason.isEmpty())
        throw EMailError(
            QStringLiteral("Nie można odczytać zapisanego hasła poczty (dane uszkodzone) - wpisz "
                           "hasło ponownie w ustawieniach poczty. ") +
            reason);
    return password;
}

TMailSettings TMailSettingsStore::Load(TProgramParameters* AParameters, int ACompanyId, QString& AError)
{
    AError.clear();
    TMailSettings settings;
    if (!AParameters) {
        // The record's own defaults are port 465, SSL on and a copy to the sender, so an empty
        // record has to reset them explicitly.
        settings.Port = 0;
        settings.UseSsl = false;
        settings.CopyToSelf = false;
        return settings;
    }
    TProgramParameters& p = *AParameters;
    const auto key = [ACompanyId](const char* AName) { return MailKey(ACompanyId, QLatin1String(AName)); };
    settings.Host = p.GetString(key("serwer"));
    // A missing or unreadable port gives 465. The range is not checked on loading;
    // ValidateMailSettings is called only by Save.
    settings.Port = p.GetInteger(key("port"), 465);
    settings.UseSsl = p.GetBoolean(key("ssl"), true);
    settings.UserName = p.GetString(key("uzytkownik"));
    settings.FromAddress = p.GetString(key("nadawca"));
    settings.FromName = p.GetString(key("nadawca_nazwa"));
    settings.CopyToSelf = p.GetBoolean(key("kopia"), true);
    settings.SavedByAdmin = p.GetBoolean(key("administrator"), false);
    try {
        // Read last and alone inside the try, so a damaged password costs no other field. Only
        // EMailError is caught: an error of the parameter store still reaches the caller.
        settings.Password = DecryptMailPassword(p.GetString(key("haslo")));
    } catch (const EMailError& e) {
        settings.Password.clear();
        AError = e.Message();
    }
    return settings;
}

void TMailSettingsStore::Save(TProgramParameters* AParameters, int ACompanyId, const TMailSettings& ASettings)
{
    if (!AParameters)
        throw EMailError(QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    TProgramParameters& p = *AParameters;
    const auto key = [ACompanyId](const QString& AName) { return MailKey(ACompanyId, AName); };

    // Tested before the validation, so an account can be removed whatever its other fields hold.
    // All nine rows go in one transaction, leaving no stray password behind.
    if (TrimText(ASettings.Host).isEmpty()) {
        TDbTransaction transaction(p.Connection());
        for (const QString& field : AccountFields)
            p.Delete(key(field));
        transaction.Commit();
        return;
    }

    const QString problem = ValidateMailSettings(ASettings);
    if (!problem.isEmpty())
        throw EMailError(problem);
    // Encrypted before the transaction opens, so a failure here has written nothing.
    const QString password = EncryptMailPassword(ASettings.Password);

    // All nine values or none: a failure half-way must not leave a mixture of two accounts.
    TDbTransaction transaction(p.Connection());
    p.SetString(key(QStringLiteral("serwer")), TrimText(ASettings.Host));
    p.SetInteger(key(QStringLiteral("port")), ASettings.Port);
    p.SetBoolean(key(QStringLiteral("ssl")), ASettings.UseSsl);
    // An emptied field must delete its row; skipping the write would let the previous value come
    // back on the next Load.
    WriteOptional(p, key(QStringLiteral("uzytkownik")), TrimText(ASettings.UserName));
    // The password is the one text stored untrimmed, since blanks may belong to it. An empty one
    // encrypts to "", which removes the row.
    WriteOptional(p, key(QStringLiteral("haslo")), password);
    WriteOptional(p, key(QStringLiteral("nadawca")), TrimText(ASettings.FromAddress));
    WriteOptional(p, key(QStringLiteral("nadawca_nazwa")), TrimText(ASettings.FromName));
    p.SetBoolean(key(QStringLiteral("kopia")), ASettings.CopyToSelf);
    // FindResetAccount relies on this flag. It is stored as the caller set it; nothing here checks
    // who is saving.
    p.SetBoolean(key(QStringLiteral("administrator")), ASettings.SavedByAdmin);
    transaction.Commit();
}

QList<int> TMailSettingsStore::AccountIds(TProgramParameters* AParameters)
{
    QList<int> ids;
    if (!AParameters)
        return ids;
    for (const QString& name : AParameters->Names(KeyPrefix)) {
        const int id = AccountIdOf(name);
        if (id >= 0)
            ids << id;
    }
    // Names come in text order, where "poczta.10.serwer" precedes "poczta.2.serwer". The numeric
    // sort also puts account 0 first, and FindResetAccount depends on that.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool TMailSettingsStore::FindResetAccount(TProgramParameters* AParameters, const TAccountFilter& AFilter,
                                          TMailSettings& ASettings, QString& AError)
{
    ASettings = TMailSettings();
    // The answer when no account is stored or configured, set in advance; success clears it and a
    // more precise reason replaces it after the loop.
    AError = QStringLiteral(
        "Poczta e-mail nie jest ustawiona - nie można wysłać kodu. Poproś administratora o nowe hasło "
        "(administrator ustawia konto e-mail programu w parametrach programu - zakładka „Poczta e-mail” - "
        "albo pocztę firmy).");
    QString loadError;
    bool sawNonAdmin = false;
    for (const int id : AccountIds(AParameters)) {
        // AFilter is tested before the call because calling an empty std::function throws. Account
        // 0 never reaches the filter.
        if (id != 0 && AFilter && !AFilter(id))
            continue;
        QString error;
        TMailSettings settings = Load(AParameters, id, error);
        if (!settings.IsConfigured())
            continue;
        // An account whose password does not open is passed over, not fatal: a later one may still
        // serve. With several of them the last reason is kept.
        if (!error.isEmpty()) {
            loadError = error;
            continue;
        }
        if (!settings.SavedByAdmin) {
            sawNonAdmin = true;
            WipeText(settings.Password);
            continue;
        }
        ASettings = settings;
        AError.clear();
        return true;
    }
    // An unreadable password outranks a missing administrator flag: if account 0 is damaged and
    // account 3 was saved by an ordinary user, the message is about account 0.
    if (!loadError.isEmpty())
        AError = loadError;
    else if (sawNonAdmin)
        AError = QStringLiteral(
            "Ustawienia poczty e-mail zapisał użytkownik bez uprawnień administratora - kody resetu hasła "
            "wysyła tylko poczta zapisana przez administratora. Poproś administratora o nowe hasło albo o "
            "ponowne zapisanie ustawień poczty.");
    return false;
}
