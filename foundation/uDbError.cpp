#include "uDbError.h"

EDatabaseError::EDatabaseError(QString AMessage, QString ANativeCode, bool ABusy)
    : EAppException(std::move(AMessage)), FNativeCode(std::move(ANativeCode)), FBusy(ABusy)
{
}

QString DatabaseBusyText()
{
    return QStringLiteral("Baza danych jest chwilowo zajęta przez innego użytkownika - spróbuj ponownie.");
}

bool IsDatabaseBusy(const std::exception& AError)
{
    const auto* error = dynamic_cast<const EDatabaseError*>(&AError);
    return error && error->IsBusy();
}
