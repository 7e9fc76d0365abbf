#pragma once
// Values that follow the signed-in user rather than the workstation (the ribbon tab he chose,
// the windows he pinned), addressed by a section name such as "Orvela\Zakladka wstazki".
//
// While a user is bound, a value is kept in the database store given with him, and the user's
// settings file (uAppRegistry: "<section>" group, one value per login) is the fallback when the
// store fails or is missing; a value found only in the fallback is moved into the store on its
// first read. Unbound, reads give their defaults and writes are dropped. Main thread only.
//
//   SetSettingsUser(user.Login, std::make_shared<TUserSettingsStore>(&connection, user.Id));
//   WriteUserValue(QStringLiteral("Orvela\\Zakladka wstazki"), QStringLiteral("Projekty"));

#include <QString>
#include <memory>

// One user's values in a store.
class IAppUserSettingsStore
{
public:
    virtual ~IAppUserSettingsStore() = default;
    // False, and AValue empty, when the store has no such value.
    virtual bool Read(const QString& AKey, QString& AValue) = 0;
    virtual void Write(const QString& AKey, const QString& AValue) = 0;
};

// Binds the service to a user (his login) and his store; the store is kept only with a login.
// An empty login unbinds it.
void SetSettingsUser(const QString& AUserKey, std::shared_ptr<IAppUserSettingsStore> AStore);
QString SettingsUser();

QString ReadUserValue(const QString& ASection, const QString& ADefault);
void WriteUserValue(const QString& ASection, const QString& AValue);

// The login as the name of a value in the settings file: "/" and "\" separate groups there, so
// they (and "%", the escape itself) are written as %2F, %5C and %25 and a login cannot reach
// another user's key or another section.
QString UserSettingsValueName(const QString& AUserKey);
