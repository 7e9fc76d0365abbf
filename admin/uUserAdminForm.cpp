#include "uUserAdminForm.h"

#include "access/uUserRepository.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppTheme.h"

void TUserAdminForm::ShowStatus(const QString& AText, TUserAdminStatusKind AKind)
{
    FStatusKind = AKind;
    SetStatus(AText, AKind == uskError);
    if (AText.isEmpty() || AKind == uskInfo || AKind == uskError)
        return;
    SetTextColor(StatusLabel(), AKind == uskWarning ? ThemeWarningColor() : ThemeSuccessColor());
}

void TUserAdminForm::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    ShowStatus(StatusText(), FStatusKind);
}

void TUserAdminForm::Guard(const std::function<void()>& ACommand)
{
    try {
        ACommand();
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogError(QStringLiteral("Błąd w oknie „") + windowTitle() + QStringLiteral("”: ") + message);
        ShowStatus(message, uskError);
    }
}

bool TUserAdminForm::StoreWrite(const std::function<void()>& AWrite)
{
    try {
        AWrite();
    } catch (const EUserError& e) {
        ShowStatus(ExceptionText(e), uskError);
        return false;
    }
    return true;
}

bool StoredUserIsAdministrator(TUserRepository* ARepository, int AUserId, const QString& AWindowTitle)
{
    if (ARepository && ARepository->IsActiveAdministrator(AUserId))
        return true;
    LogWarningFmt(QStringLiteral("Odmowa zapisu w oknie „%s” - użytkownik o identyfikatorze %d nie jest "
                                 "aktywnym administratorem."),
                  {AWindowTitle, AUserId});
    return false;
}
