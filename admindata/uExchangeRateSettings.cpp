/*
 * Keeps one yes/no choice in the program parameters; loading without a store falls back to false,
 * while saving without one throws, so the choice is not lost silently.
 */
#include "uExchangeRateSettings.h"

#include "foundation/uProgramParameters.h"

namespace {

const QString KeyBackgroundCheck = QStringLiteral("kursy_sprawdzanie_w_tle");

} // namespace

bool LoadRatesBackgroundCheck(TProgramParameters* AParameters)
{
    return AParameters && AParameters->GetBoolean(KeyBackgroundCheck, false);
}

void SaveRatesBackgroundCheck(TProgramParameters* AParameters, bool AValue)
{
    if (!AParameters)
        throw EProgramParameterError(QStringLiteral("Ustawienia kursów walut: brak parametrów programu."));
    AParameters->SetBoolean(KeyBackgroundCheck, AValue);
}
