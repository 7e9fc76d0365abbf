#pragma once
// One user's values in the table uzytkownik_ustawienie: a row per (user, key), the value as long
// text (NULL for an empty one), with the time of its last write. The per-user value service
// (foundation/uAppUserSettings) uses it while the user is signed in.

#include "foundation/uAppUserSettings.h"
#include "foundation/uDbStore.h"

class TUserSettingsStore : public TDbStore, public IAppUserSettingsStore
{
public:
    static constexpr int MaxKeyLength = 200;

    // Raises EArgumentNilException without a connection and EArgumentException for a user that
    // is not stored (AUserId below 1).
    TUserSettingsStore(TDbConnection* AConnection, int AUserId);

    // EArgumentException for an empty key or one above 200 characters; EDatabaseError when the
    // connection is closed or the statement fails.
    bool Read(const QString& AKey, QString& AValue) override;
    void Write(const QString& AKey, const QString& AValue) override;

private:
    TDbParams KeyParams(const QString& AKey) const;

    int FUserId;
};
