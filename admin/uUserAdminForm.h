#pragma once
// What the windows that keep users, roles and sessions share: a status line in four colours
// (empty in the information colour, an error in the error colour, a notice in the warning colour
// and any other text in the success colour), kept across a change of theme, and the boundary of
// their commands, where an error nobody expected is logged and shown on the status line instead
// of unwinding through the event loop.

#include "ui/uAppCodeForm.h"

#include <QString>
#include <functional>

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
    using TAppCodeForm::TAppCodeForm;

    // AKind uskSuccess shows an empty text in the information colour.
    void ShowStatus(const QString& AText, TUserAdminStatusKind AKind);
    TUserAdminStatusKind StatusKind() const { return FStatusKind; }

protected:
    void ThemeChanged() override;
    // Runs one command of the window; an error it raises is logged and shown as an error status.
    void Guard(const std::function<void()>& ACommand);
    // Runs one write of the user store: a refusal of the store (EUserError) is shown as an error
    // status and answers false; other errors pass on.
    bool StoreWrite(const std::function<void()>& AWrite);

private:
    TUserAdminStatusKind FStatusKind = uskInfo;
};
