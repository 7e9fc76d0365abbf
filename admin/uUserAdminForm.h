#pragma once
// What the windows that keep users, roles and sessions share: a status line in four colours
// (empty in the information colour, an error in the error colour, a notice in the warning colour
// and any other text in the success colour), kept across a change of theme, and the refusals of
// their commands: the errors of the user, two-factor and session modules show on that status line.

#include "ui/uAppCodeForm.h"

#include <QString>

class TUserRepository;

// Asked before every write of these windows: the signed-in user is, as the store has him now,
// an active administrator (the copy of the sign-in may be stale). A refusal is logged with the
// window's title; no store or no user is a refusal.
bool StoredUserIsAdministrator(TUserRepository* ARepository, int AUserId, const QString& AWindowTitle);

enum TUserAdminStatusKind
{
    uskInfo,    // plain information
    uskSuccess, // something was done
    uskWarning, // a notice the user should read
    uskError
};

class TUserAdminForm : public TAppCodeForm
{
    Q_OBJECT
public:
    TUserAdminForm(QWidget* AOwner, const QString& ATitle, const QString& ASubtitle = QString());

    // AKind uskSuccess shows an empty text in the information colour.
    void ShowStatus(const QString& AText, TUserAdminStatusKind AKind);
    TUserAdminStatusKind StatusKind() const { return FStatusKind; }

protected:
    void ThemeChanged() override;
    // A refusal as an error status.
    void ShowRefusal(const EAppException& AError) override;

private:
    TUserAdminStatusKind FStatusKind = uskInfo;
};
