/*
 * Reads and writes the settings of one user, fixed at construction, as rows keyed by user and key.
 * Both directions pass through KeyParams, which checks the key and the connection before a
 * statement is issued.
 */
#include "uUserSettingsStore.h"

#include "foundation/uAppFormat.h"

TUserSettingsStore::TUserSettingsStore(TDbConnection* AConnection, int AUserId)
    : TDbStore(AConnection, QStringLiteral("Brak połączenia z bazą danych ustawień użytkownika.")),
      FUserId(AUserId)
{
    if (AUserId < 1)
        throw EArgumentException(QStringLiteral("Ustawienia zapisuje się tylko dla zapisanego użytkownika."));
}

// The length is checked here so that a long key is refused with a clear error. A key of 200
// characters passes and one of 201 does not.
TDbParams TUserSettingsStore::KeyParams(const QString& AKey) const
{
    if (AKey.isEmpty() || AKey.size() > MaxKeyLength)
        throw EArgumentException(
            Format(QStringLiteral("Niepoprawny klucz ustawienia użytkownika „%s”."), {AKey}));
    if (!Connection().IsConnected())
        throw EDatabaseError(QStringLiteral("Brak połączenia z bazą danych ustawień użytkownika."));
    return {DbParam("id_uzytkownik", FUserId), DbParam("klucz", AKey)};
}

bool TUserSettingsStore::Read(const QString& AKey, QString& AValue)
{
    return ReadFirst(
        R"(SELECT wartosc FROM uzytkownik_ustawienie WHERE id_uzytkownik = :id_uzytkownik AND klucz = :klucz)",
        KeyParams(AKey), AValue, [](const TDbRow& ARow) { return ARow.Text(QStringLiteral("wartosc")); });
}

// Updates first and inserts only when no row was changed, so the first write of a key creates its
// row.
void TUserSettingsStore::Write(const QString& AKey, const QString& AValue)
{
    const TDbParams keyParams = KeyParams(AKey);
    TDbRecord record;
    record.TextOrNull(QStringLiteral("wartosc"), AValue).Set(QStringLiteral("data_modyfikacji"), Now());
    // These values serve the WHERE clause only, so they are added as parameters and not as columns
    // to set.
    for (const TDbParam& param : keyParams)
        record.Param(param.Name, param.Value);
    if (Update(QStringLiteral("uzytkownik_ustawienie"), record,
               QStringLiteral("id_uzytkownik = :id_uzytkownik AND klucz = :klucz")) > 0)
        return;
    TDbRecord insert;
    insert.Set(QStringLiteral("id_uzytkownik"), FUserId)
        .Set(QStringLiteral("klucz"), AKey)
        .TextOrNull(QStringLiteral("wartosc"), AValue)
        .Set(QStringLiteral("data_modyfikacji"), Now());
    InsertRow(QStringLiteral("uzytkownik_ustawienie"), insert);
}
