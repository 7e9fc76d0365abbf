#pragma once
// The user's settings of the maker's programs, kept where Windows keeps them in the registry
// under HKEY_CURRENT_USER\Software\Varno Software: here a QSettings file of the organisation
// "Varno Software" in the user's configuration folder. Registry keys become groups: the key
// "Okna\TfrmLogin" is the group "Okna/TfrmLogin".

#include "uAppException.h"

#include <QSettings>
#include <QString>
#include <memory>

// A settings object positioned at the root of "Software\Varno Software" (no group open).
std::unique_ptr<QSettings> OpenUserRegistry();
// A registry key path below "Software\Varno Software" as a settings group ("A\B" -> "A/B").
QString RegistryGroup(const QString& AKeyPath);

// Raised when the user's settings refuse a write.
ORVELA_EXCEPTION(ERegistryException, EAppException);
