#pragma once
// The remembered login of this computer: "Zapamiętaj mnie na tym komputerze" in the login window
// and, at the next start, one click on "Zaloguj jako ...". The computer keeps the selector and
// the secret of a token of the user store inside a protected value of the current user (one per
// program and database); the database keeps only the selector, the secret's digest, the
// workstation and the expiry. A password change ends the user's tokens, after which the stored
// entry is refused at its next use and forgotten.

#include "foundation/uAppException.h"
#include "foundation/uProtectedRegistryValue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class TDbConnection;
class TfrmLogin;
class TUserRepository;

ORVELA_EXCEPTION(ERememberedLogin, EAppException);

struct TRememberedLogin
{
    QString Selector;
    QString Secret; // only its digest is in the database
    int UserId = 0;
    QString Login;
    QString DisplayName;

    bool IsEmpty() const { return Selector.isEmpty() || Secret.isEmpty() || UserId == 0; }
};

// Where the remembered logins live, under HKEY_CURRENT_USER.
inline const QString RememberedLoginRegistryKey =
    QStringLiteral("Software\\Varno Software\\ZapamietaneLogowanie");

// One enciphered entry of the sign-in (a remembered login, a trusted computer): a JSON object
// whose "v" is 1, kept in a protected value of the current user under AKey, named by the digest of
// AScope and bound to its purpose, key and scope, so an entry of another kind or place never
// opens. The text of the entry is wiped from memory after every use.
class TProtectedEntry
{
public:
    static TProtectedEntry Make(const QByteArray& APurpose, const QString& AKey, const QString& AScope);

    // False when there is no entry; one that does not open as an entry is deleted first.
    bool Load(QJsonObject& AObject) const;
    // Stores AObject with "v": 1; registry errors pass on.
    void Save(QJsonObject AObject) const;
    void Clear() const { FValue.Clear(); }

    const TProtectedRegistryValue& Value() const { return FValue; }

private:
    TProtectedRegistryValue FValue;
};

class TRememberedLoginStore
{
public:
    // The entry of AProgram for the database AScope under ARegistryKey\AProgram.
    static TRememberedLoginStore Make(const QString& AProgram, const QString& AScope,
                                      const QString& ARegistryKey);
    // Provider, server and database of the connection, each trimmed, joined by "|", lower-cased;
    // empty without a connection.
    static QString ScopeOf(const TDbConnection* AConnection);

    // False when there is no entry; an entry that does not open or is not ours (damaged, another
    // format version, empty fields) is deleted and False is returned.
    bool Load(TRememberedLogin& ALogin) const;
    // Raises ERememberedLogin for an empty record; registry errors pass on.
    void Save(const TRememberedLogin& ALogin) const;
    void Clear() const;

    const TProtectedRegistryValue& Value() const { return FEntry.Value(); }

private:
    TProtectedEntry FEntry;
};

class TRememberedLoginSetup
{
public:
    // Wires the remembered login into the login window: the one-click sign-in with the entry read
    // now, remembering the signed-in user and forgetting the entry. Nothing without a window or
    // a store.
    static void Configure(TfrmLogin* AForm, TUserRepository* ARepository, const TRememberedLoginStore& AStore,
                          const QString& AStation);

    TRememberedLoginSetup() = delete;
};

// The helpers both protected entries of the sign-in share (the remembered login, the trusted
// computer): the first 32 hexadecimal digits of the SHA-256 of the UTF-8 text, and one JSON object
// as text with every character below 32 and above 127 escaped as \uXXXX.
QString ShortDigestName(const QString& AText);
QString EscapedJsonText(const QJsonObject& AObject);
// The object of a stored entry: a JSON object whose "v" is the number 1; false otherwise.
bool ParseEntryJson(const QString& AText, QJsonObject& AObject);
// A string member of an entry; empty when missing or not a string.
QString EntryText(const QJsonObject& AObject, const char* AName);
// ARegistryKey without a trailing path delimiter.
QString RegistryKeyPath(const QString& ARegistryKey);
