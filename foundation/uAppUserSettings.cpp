/*
 * Reads and writes one bound user's values, trying his store first and the local settings file
 * second. The binding is process-wide state without a lock, and SetSettingsUser must come before
 * reads and writes, which otherwise do nothing useful. A store signals failure by raising
 * EAppException, which is caught here and turns the call to the settings file, so callers do not
 * see it.
 */
#include "uAppUserSettings.h"

#include "uAppLog.h"
#include "uAppRegistry.h"

namespace {

struct TSettingsState
{
    QString UserKey;
    std::shared_ptr<IAppUserSettingsStore> Store;
};

TSettingsState& State()
{
    static TSettingsState state;
    return state;
}

// The marker default of a read: a value the user cannot have typed.
const QString NotFound = QString(QChar(0x0001));

// Section "A\B" and login "x/y" give "A/B/x%2Fy": the login is the last part of the key, so users
// share the section's group.
QString FallbackKey(const QString& ASection)
{
    return RegistryGroup(ASection) + QLatin1Char('/') + UserSettingsValueName(State().UserKey);
}

bool ReadFallback(const QString& ASection, QString& AValue)
{
    try {
        const std::unique_ptr<QSettings> settings = OpenUserRegistry();
        // The marker tells a missing key from a stored empty text, which is a valid value and is
        // returned as found.
        const QVariant value = settings->value(FallbackKey(ASection), NotFound);
        if (!value.isValid() || value.toString() == NotFound)
            return false;
        AValue = value.toString();
        return true;
    } catch (const EAppException&) {
        return false;
    }
}

void WriteFallback(const QString& ASection, const QString& AValue)
{
    try {
        const std::unique_ptr<QSettings> settings = OpenUserRegistry();
        settings->setValue(FallbackKey(ASection), AValue);
        settings->sync();
    } catch (const EAppException& e) {
        LogWarning(QStringLiteral("Ustawienie użytkownika nie zostało zapisane: ") + e.Message());
    }
}

} // namespace

QString UserSettingsValueName(const QString& AUserKey)
{
    QString name;
    name.reserve(AUserKey.size());
    for (const QChar c : AUserKey) {
        // Escaping "%" as well keeps names distinct: "a/" becomes "a%2F", while a login that
        // really is "a%2F" becomes "a%252F".
        if (c == QLatin1Char('%'))
            name += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            name += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            name += QStringLiteral("%5C");
        else
            name += c;
    }
    return name;
}

void SetSettingsUser(const QString& AUserKey, std::shared_ptr<IAppUserSettingsStore> AStore)
{
    State().UserKey = AUserKey;
    State().Store = AUserKey.isEmpty() ? nullptr : std::move(AStore);
}

QString SettingsUser()
{
    return State().UserKey;
}

QString ReadUserValue(const QString& ASection, const QString& ADefault)
{
    TSettingsState& state = State();
    if (state.UserKey.isEmpty())
        return ADefault;
    QString value;
    if (state.Store) {
        try {
            if (state.Store->Read(ASection, value))
                return value;
            // The store answered but has no value. The default is returned without being saved, so
            // a later change of ADefault still takes effect.
            if (!ReadFallback(ASection, value))
                return ADefault;
            // If this write raises, control leaves through the catch and the last line reads the
            // same value from the file again. The file's copy is not removed, but the store is
            // asked first from then on.
            state.Store->Write(ASection, value); // moves the workstation's value into the database
            return value;
        } catch (const EAppException&) {
            // The database failed: the workstation's copy serves instead.
        }
    }
    return ReadFallback(ASection, value) ? value : ADefault;
}

void WriteUserValue(const QString& ASection, const QString& AValue)
{
    TSettingsState& state = State();
    if (state.UserKey.isEmpty())
        return;
    if (state.Store) {
        try {
            state.Store->Write(ASection, AValue);
            return;
        } catch (const EAppException&) {
            // The database failed: the value is kept on this workstation.
        }
    }
    // Reached when there is no store or its write raised.
    WriteFallback(ASection, AValue);
}
