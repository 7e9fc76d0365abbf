/*
 * Opens the user's settings file and turns backslash key paths into the slash-separated group
 * names that QSettings uses.
 */
#include "uAppRegistry.h"

std::unique_ptr<QSettings> OpenUserRegistry()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Varno Software"), QStringLiteral("Varno Software"));
}

QString RegistryGroup(const QString& AKeyPath)
{
    QString group = AKeyPath;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Outer slashes go, so "\A\B\" becomes "A/B".
    while (group.startsWith(QLatin1Char('/')))
        group.remove(0, 1);
    while (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    return group;
}
