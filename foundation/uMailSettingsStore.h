#pragma once
// The SMTP accounts kept among the program parameters: account 0 is the program's own, any
// other number the account of the company with that id. One parameter per field, named
// "poczta.<account>.<field>"; the password is kept only inside the file-encryption envelope
// (Base64 text), never in the clear.

#include "uMailSender.h"

#include <QList>
#include <QString>
#include <functional>

class TProgramParameters;

class TMailSettingsStore
{
public:
    // Which company accounts may serve password-reset mail; account 0 always may.
    using TAccountFilter = std::function<bool(int AAccountId)>;

    // The account; missing fields take their defaults. A null store gives an empty record.
    // A stored password that cannot be opened leaves Password empty and puts the reason in
    // AError; the other fields are returned all the same. Database errors raise.
    static TMailSettings Load(TProgramParameters* AParameters, int ACompanyId, QString& AError);
    // Writes the account in one transaction (joining the caller's open one), so a failure
    // leaves the account as it was. An empty host removes the account. An invalid account
    // raises EMailError with the validation message before anything is written.
    static void Save(TProgramParameters* AParameters, int ACompanyId, const TMailSettings& ASettings);
    // The numbers of the stored accounts, ascending.
    static QList<int> AccountIds(TProgramParameters* AParameters);
    // The first configured account saved by an administrator: account 0 first when it exists,
    // then the company accounts AFilter admits (all of them when AFilter is empty).
    static bool FindResetAccount(TProgramParameters* AParameters, const TAccountFilter& AFilter,
                                 TMailSettings& ASettings, QString& AError);

    // "poczta.<AId>.<AName>"
    static QString MailKey(int AId, const QString& AName);
    // Base64 of the envelope of the UTF-8 password; "" for an empty password.
    static QString EncryptMailPassword(const QString& APassword);
    // The password back; "" for a blank value. Raises EMailError for a damaged value.
    static QString DecryptMailPassword(const QString& AStored);

    TMailSettingsStore() = delete;
};
