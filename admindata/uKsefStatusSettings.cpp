/*
 * Keeps one yes/no choice in the program parameters; loading without a store falls back to true,
 * while saving without one throws, so the choice is not lost silently.
 */
#include "uKsefStatusSettings.h"

#include "foundation/uProgramParameters.h"

namespace {

const QString KeyTokenWarning = QStringLiteral("ksef_pasek_ostrzezenie_token");

} // namespace

bool LoadKsefTokenWarning(TProgramParameters* AParameters)
{
    return !AParameters || AParameters->GetBoolean(KeyTokenWarning, true);
}

void SaveKsefTokenWarning(TProgramParameters* AParameters, bool AValue)
{
    if (!AParameters)
        throw EProgramParameterError(
            QStringLiteral("Ustawienia KSeF na pasku stanu: brak parametrów programu."));
    AParameters->SetBoolean(KeyTokenWarning, AValue);
}
