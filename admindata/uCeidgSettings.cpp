/*
 * Moves the registry token between its clear form in memory and its encrypted form in the program
 * parameters. Saving trims, checks the length and encrypts before it writes. Loading decrypts, and
 * turns a value that does not open into an error text, so the caller can go on without a token.
 */
#include "uCeidgSettings.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uProgramParameters.h"

namespace {

const QString KeyToken = QStringLiteral("ceidg_token");

} // namespace

QString EncodeCeidgToken(const QString& AToken)
{
    return TDeploymentSettings::EncryptText(AToken);
}

QString DecodeCeidgToken(const QString& AStored)
{
    QString token;
    const QString reason =
        TDeploymentSettings::OpenText(AStored, token, QStringLiteral("Token nie jest tekstem UTF-8."));
    if (!reason.isEmpty())
        throw EProgramParameterError(
            QStringLiteral("Nie można odczytać zapisanego tokenu CEIDG (dane uszkodzone lub zapisane innym "
                           "programem) - wpisz token ponownie w „Parametrach programu”. ") +
            reason);
    return token;
}

QString LoadCeidgToken(TProgramParameters* AParameters, QString& AError)
{
    AError.clear();
    if (!AParameters)
        return QString();
    QString stored = AParameters->GetString(KeyToken);
    // Declared after the text it refers to, so it is destroyed first, on the return and on the
    // exception path alike.
    const TWipeOnExit wipeStored(stored);
    // The read above stays outside the try: what the store raises goes to the caller, not into
    // AError.
    try {
        return DecodeCeidgToken(stored);
    } catch (const EProgramParameterError& e) {
        AError = e.Message();
    }
    return QString();
}

void SaveCeidgToken(TProgramParameters* AParameters, const QString& AToken)
{
    if (!AParameters)
        throw EProgramParameterError(QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    QString token = TrimText(AToken);
    const TWipeOnExit wipeToken(token);
    // Counted after trimming: 2000 characters between blanks pass, 2001 raise before anything is
    // written.
    if (token.size() > CeidgTokenMaxLength)
        throw EProgramParameterError(
            Format(QStringLiteral("Token CEIDG może mieć najwyżej %d znaków."), {CeidgTokenMaxLength}));
    if (token.isEmpty()) {
        AParameters->Delete(KeyToken);
        return;
    }
    AParameters->SetString(KeyToken, EncodeCeidgToken(token));
}
