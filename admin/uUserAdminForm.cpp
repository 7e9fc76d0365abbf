/*
 * Gives the user administration windows one status line, to which refused commands of three error
 * types are routed and which is painted again after a theme change, and checks the signed-in
 * user's rights against the store.
 */
#include "uUserAdminForm.h"

#include "access/uUserRepository.h"
#include "access/uUserSessionLock.h"
#include "access/uUserTwoFactor.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppTheme.h"

TUserAdminForm::TUserAdminForm(QWidget* AOwner, const QString& ATitle, const QString& ASubtitle)
    : TAppCodeForm(AOwner, ATitle, ASubtitle)
{
    SetCommandRefusals(RefusalsOf<EUserError, ETwoFactorError, EUserSessionLock>());
}

void TUserAdminForm::ShowStatus(const QString& AText, TUserAdminStatusKind AKind)
{
    FStatusKind = AKind;
    SetStatus(AText, AKind == uskError);
    // Only a non-empty success or warning is recoloured below; the other cases keep what SetStatus
    // gave them.
    if (AText.isEmpty() || AKind == uskInfo || AKind == uskError)
        return;
    SetTextColor(StatusLabel(), AKind == uskWarning ? ThemeWarningColor() : ThemeSuccessColor());
}

void TUserAdminForm::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Passing the same text and kind again picks the colours of the new theme, so it follows the
    // base class.
    ShowStatus(StatusText(), FStatusKind);
}

void TUserAdminForm::ShowRefusal(const EAppException& AError)
{
    ShowStatus(ExceptionText(AError), uskError);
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
