/*
 * Stores a short text in the user's registry settings, encrypted on the way in and decrypted on
 * the way out. Make fixes the key, value name and entropy, and the other methods work from these
 * three, each opening the registry for itself. SaveText and LoadText must use the same entropy: a
 * value that does not open is removed by LoadText.
 */
#include "uProtectedRegistryValue.h"

#include "uAppFiles.h"
#include "uAppFormat.h"
#include "uAppRegistry.h"

namespace {
// Passed to both Protect and Unprotect, so a change here affects the reading of values already
// stored.
const QString Description = QStringLiteral("Varno Software");
}

TProtectedRegistryValue TProtectedRegistryValue::Make(const QString& AKey, const QString& AValueName,
                                                      const QByteArray& AEntropy)
{
    TProtectedRegistryValue value;
    value.FKey = AKey;
    // Trailing separators go, so "Login\" and "Login" name the same place.
    while (value.FKey.endsWith(QLatin1Char('\\')) || value.FKey.endsWith(QLatin1Char('/')))
        value.FKey.chop(1);
    value.FValueName = AValueName;
    value.FEntropy = AEntropy;
    return value;
}

QString TProtectedRegistryValue::SettingsKey() const
{
    // QSettings separates groups with "/". Without a group the value name stands alone, as a
    // leading "/" would be wrong.
    const QString group = RegistryGroup(FKey);
    return group.isEmpty() ? FValueName : group + QLatin1Char('/') + FValueName;
}

bool TProtectedRegistryValue::Exists() const
{
    return OpenUserRegistry()->contains(SettingsKey());
}

bool TProtectedRegistryValue::LoadText(QString& AText) const
{
    AText.clear();
    QByteArray stored;
    {
        const auto registry = OpenUserRegistry();
        if (!registry->contains(SettingsKey()))
            return false;
        // The block closes this registry object before Clear opens its own below.
        stored = registry->value(SettingsKey()).toByteArray();
    }
    QByteArray plain;
    if (!TAppDataProtection::Unprotect(stored, FEntropy, Description, plain)) {
        Clear();
        return false;
    }
    AText = QString::fromUtf8(plain);
    // The decrypted bytes are wiped once converted; AText remains for the caller to wipe.
    WipeBytes(plain);
    return true;
}

void TProtectedRegistryValue::SaveText(const QString& AText) const
{
    QByteArray plain = AText.toUtf8();
    QByteArray protectedBytes;
    // Plain bytes are wiped on both paths, also when Protect raises.
    try {
        protectedBytes = TAppDataProtection::Protect(plain, FEntropy, Description);
    } catch (...) {
        WipeBytes(plain);
        throw;
    }
    WipeBytes(plain);
    const auto registry = OpenUserRegistry();
    if (!registry->isWritable())
        throw EWindowsDataProtection(
            Format(QStringLiteral("Nie można zapisać danych w rejestrze (%s)."), {FKey}));
    registry->setValue(SettingsKey(), protectedBytes);
    // setValue only changes the copy in memory and reports nothing. The sync writes it out, and
    // only then does status show a failed write.
    registry->sync();
    if (registry->status() != QSettings::NoError)
        throw EWindowsDataProtection(
            Format(QStringLiteral("Nie można zapisać danych w rejestrze (%s)."), {FKey}));
}

void TProtectedRegistryValue::Clear() const
{
    const auto registry = OpenUserRegistry();
    if (registry->contains(SettingsKey())) {
        registry->remove(SettingsKey());
        registry->sync();
    }
}
