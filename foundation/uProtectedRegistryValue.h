#pragma once
// One small secret of the current user on this workstation (a remembered login, a trusted
// computer), kept as one binary value under "Software\Varno Software" and readable only by the
// same user on the same computer with the same entropy.

#include "uAppDataProtection.h"

#include <QByteArray>
#include <QString>

class TProtectedRegistryValue
{
public:
    static TProtectedRegistryValue Make(const QString& AKey, const QString& AValueName,
                                        const QByteArray& AEntropy);

    bool Exists() const;
    // False when missing; a value that does not open (another user's, another computer's, a
    // wrong entropy, damaged, empty) is deleted and False is returned.
    bool LoadText(QString& AText) const;
    void SaveText(const QString& AText) const;
    void Clear() const;

private:
    QString SettingsKey() const;

    QString FKey;
    QString FValueName;
    QByteArray FEntropy;
};
