#pragma once
// Protection of small per-user secrets on this workstation: AES-256-GCM under a random 32-byte
// key that belongs to the user (a file readable by its owner only, created once, in the user's
// configuration folder). The caller's entropy and description, the machine's identity and the
// user's id are authenticated with the data, so a protected value copied to another user or
// another computer, or read with another entropy, does not open.

#include "uAppException.h"

#include <QByteArray>
#include <QString>

ORVELA_EXCEPTION(EWindowsDataProtection, EAppException);

class TAppDataProtection
{
public:
    // Raises EWindowsDataProtection "Nie można zaszyfrować danych kontem Windows: " + reason.
    static QByteArray Protect(const QByteArray& AData, const QByteArray& AEntropy,
                              const QString& ADescription);
    // False for empty input and for anything that does not open; never raises.
    static bool Unprotect(const QByteArray& AData, const QByteArray& AEntropy, const QString& ADescription,
                          QByteArray& APlain);
    // The file that holds the user's key.
    static QString KeyFileName();

    TAppDataProtection() = delete;
};
