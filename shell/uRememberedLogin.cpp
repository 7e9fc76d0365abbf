/*
 * Keeps a remembered login as a protected registry entry and connects it to the login form.
 * TProtectedEntry stores a JSON object with a version, bound to a purpose, a key and a scope;
 * TRememberedLoginStore translates a login record to and from it. Configure joins that store with
 * the repository's tokens through three callbacks of the form: sign in, remember and forget. An
 * entry that opens but has unusable contents is cleared and counts as absent.
 */
#include "uRememberedLogin.h"

#include "uLoginForm.h"

#include "access/uUserRepository.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Binds the protection of remembered logins to their purpose: an entry of another kind (a trusted
// computer) never opens as a remembered login. It must not change while entries exist.
const QByteArray RememberedLoginPurpose = QByteArrayLiteral("Orvela.ZapamietaneLogowanie.v1");

} // namespace

// Keeps 32 of the 64 hex digits, that is 128 bits. The name has a fixed length and no characters
// from the source text, whatever that holds.
QString ShortDigestName(const QString& AText)
{
    return QString::fromLatin1(QCryptographicHash::hash(AText.toUtf8(), QCryptographicHash::Sha256).toHex())
        .left(32);
}

QString EscapedJsonText(const QJsonObject& AObject)
{
    // The writer escapes the control characters itself; what is left above 127 can stand only
    // inside strings, where \uXXXX of each UTF-16 unit means the same character.
    const QString json = QString::fromUtf8(QJsonDocument(AObject).toJson(QJsonDocument::Compact));
    QString text;
    text.reserve(json.size());
    for (const QChar ch : json) {
        if (ch.unicode() > 127)
            text += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            text += ch;
    }
    return text;
}

// A missing value and one of another type both give an empty text, which leaves the decision to
// the caller's IsEmpty check.
QString EntryText(const QJsonObject& AObject, const char* AName)
{
    const QJsonValue value = AObject.value(QLatin1String(AName));
    return value.isString() ? value.toString() : QString();
}

QString RegistryKeyPath(const QString& ARegistryKey)
{
    QString key = ARegistryKey;
    // Paths with and without trailing slashes must give the same key, because the key also enters
    // the entry's entropy.
    while (key.endsWith(QLatin1Char('\\')) || key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

bool ParseEntryJson(const QString& AText, QJsonObject& AObject)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(AText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    AObject = document.object();
    const QJsonValue version = AObject.value(QLatin1String("v"));
    // The number 1 passes, the text "1" or a missing version does not. AObject is already filled
    // at this point, so after false its contents must not be used.
    return version.isDouble() && version.toDouble() == 1;
}

TProtectedEntry TProtectedEntry::Make(const QByteArray& APurpose, const QString& AKey, const QString& AScope)
{
    // Saving and loading must build exactly the same bytes. The key is lower-cased because
    // registry names ignore case; the scope goes in as given, so callers have to normalise it.
    QByteArray entropy = APurpose;
    entropy += LowerLocale(AKey).toUtf8() + '|' + AScope.toUtf8();
    TProtectedEntry entry;
    entry.FValue = TProtectedRegistryValue::Make(AKey, ShortDigestName(AScope), entropy);
    return entry;
}

bool TProtectedEntry::Load(QJsonObject& AObject) const
{
    AObject = QJsonObject();
    QString text;
    // Set up before the text is read, so it is wiped on all three ways out.
    const TWipeOnExit wipeText(text);
    if (!FValue.LoadText(text))
        return false;
    if (ParseEntryJson(text, AObject))
        return true;
    // Text that opened but has the wrong form or version is removed, so the next start does not
    // meet it again. When LoadText itself answers false, the entry is left alone.
    AObject = QJsonObject();
    Clear();
    return false;
}

void TProtectedEntry::Save(QJsonObject AObject) const
{
    // The object is a copy, so the version does not appear in the caller's.
    AObject.insert(QLatin1String("v"), 1);
    QString text = EscapedJsonText(AObject);
    const TWipeOnExit wipeText(text);
    FValue.SaveText(text);
}

TRememberedLoginStore TRememberedLoginStore::Make(const QString& AProgram, const QString& AScope,
                                                  const QString& ARegistryKey)
{
    TRememberedLoginStore store;
    // The program is part of the key and the database scope names the value, so programs and
    // databases have separate entries.
    store.FEntry = TProtectedEntry::Make(
        RememberedLoginPurpose, RegistryKeyPath(ARegistryKey) + QLatin1Char('\\') + TrimText(AProgram),
        LowerLocale(TrimText(AScope)));
    return store;
}

QString TRememberedLoginStore::ScopeOf(const TDbConnection* AConnection)
{
    // Without a connection the scope is empty. Otherwise provider "X", server "Srv" and database
    // "Db" give "x|srv|db".
    if (!AConnection)
        return QString();
    const TDbConnectionSetup& setup = AConnection->Setup();
    return LowerLocale(TrimText(setup.ProviderName) + QLatin1Char('|') + TrimText(setup.Server) +
                       QLatin1Char('|') + TrimText(setup.Database));
}

bool TRememberedLoginStore::Load(TRememberedLogin& ALogin) const
{
    ALogin = TRememberedLogin();
    QJsonObject object;
    if (!FEntry.Load(object))
        return false;
    ALogin.Selector = EntryText(object, "selector");
    ALogin.Secret = EntryText(object, "secret");
    ALogin.Login = EntryText(object, "login");
    ALogin.DisplayName = EntryText(object, "name");
    // A missing or non-integer id becomes 0 and does not by itself reject the entry.
    ALogin.UserId = object.value(QLatin1String("userId")).toInt(0);
    if (!ALogin.IsEmpty())
        return true;
    // An entry that counts as empty could not sign anyone in, so both the record and the stored
    // copy are dropped.
    ALogin = TRememberedLogin();
    Clear();
    return false;
}

void TRememberedLoginStore::Save(const TRememberedLogin& ALogin) const
{
    // Refused here because Load would discard such an entry anyway.
    if (ALogin.IsEmpty())
        throw ERememberedLogin(QStringLiteral("Brak klucza zapamiętanego logowania."));
    QJsonObject object;
    object.insert(QLatin1String("selector"), ALogin.Selector);
    object.insert(QLatin1String("secret"), ALogin.Secret);
    object.insert(QLatin1String("userId"), ALogin.UserId);
    object.insert(QLatin1String("login"), ALogin.Login);
    object.insert(QLatin1String("name"), ALogin.DisplayName);
    FEntry.Save(object);
}

void TRememberedLoginStore::Clear() const
{
    FEntry.Clear();
}

// The callbacks take copies of the store, the station and the login read here, but the bare
// repository pointer, so the repository must live as long as the form can call them.
void TRememberedLoginSetup::Configure(TfrmLogin* AForm, TUserRepository* ARepository,
                                      const TRememberedLoginStore& AStore, const QString& AStation)
{
    if (!AForm || !ARepository)
        return;
    const TRememberedLoginStore store = AStore;
    const QString station = TrimText(AStation);
    TRememberedLogin remembered;
    try {
        store.Load(remembered);
    } catch (const std::exception& e) {
        // A failed read is logged and treated as no remembered login, so the form still gets its
        // callbacks.
        LogWarning(QStringLiteral("Nie można odczytać zapamiętanego logowania: ") + ExceptionText(e));
        remembered = TRememberedLogin();
    }

    AForm->SetRememberedAuthenticateFunc([ARepository, remembered, station](TUser& AUser) {
        return ARepository->AuthenticateToken(remembered.Selector, remembered.Secret, station, AUser);
    });
    AForm->SetRememberUserProc([ARepository, store, station](const TUser& AUser) {
        TRememberedLogin previous;
        // The old token is deleted while its selector can still be read; saving the new entry
        // overwrites the one place that holds it.
        if (store.Load(previous))
            ARepository->DeleteRememberToken(previous.Selector);
        TRememberedLogin entry;
        const TWipeOnExit wipeSecret(entry.Secret);
        // Comes before the save because it supplies the selector and the secret, without which
        // Save raises.
        ARepository->CreateRememberToken(AUser.Id, station, entry.Selector, entry.Secret);
        entry.UserId = AUser.Id;
        entry.Login = AUser.Login;
        entry.DisplayName = AUser.DisplayName();
        store.Save(entry);
    });
    AForm->SetForgetUserProc([ARepository, store] {
        TRememberedLogin previous;
        if (store.Load(previous))
            ARepository->DeleteRememberToken(previous.Selector);
        // Cleared even when nothing could be loaded, so an unreadable entry goes too.
        store.Clear();
    });
    // With nothing remembered the form is told no name, though its callbacks are set.
    if (!remembered.IsEmpty())
        AForm->SetRemembered(remembered.Login, remembered.DisplayName);
}
