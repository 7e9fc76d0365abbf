#pragma once
// The sign-in window: login and password, the window scale and the appearance, three password
// checks per showing, and the new password of an account that must change it before work
// starts. The same window in change-password mode asks a signed-in user for the current
// password and then a new one.
//
// The window knows no database. It signs in through function values: UseRepository binds the
// password check, the password change and the saving of the window scale to the user store.
// Everything else is attached by the configure procedure Execute runs on the created window
// before it is shown: a veto over an accepted user (the one-session-per-user check, the
// second stage of the sign-in), the remembered login of this computer and the password reset.
// Controls whose function nothing attached stay hidden.
//
//   TUser user;
//   const TLoginOutcome outcome = TfrmLogin::Execute(&users, user, QString(), [&](TfrmLogin* AForm) {
//       AForm->SetCheckUserFunc(lockCheck);
//   });

#include "access/uUser.h"
#include "access/uUserRepository.h"
#include "ui/uAppCodeForm.h"

#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The result of one showing. loPending exists only while the window is open; loLocked means
// three failed password checks, after which every caller ends the program.
enum TLoginOutcome
{
    loPending,
    loSuccess,
    loCancelled,
    loLocked
};

// What the main button does: check the credentials, save the new password, nothing.
enum TLoginStage
{
    lsCredentials,
    lsChangePassword,
    lsFinished
};

constexpr int LoginMaxAttempts = 3;
constexpr int LoginCloseSeconds = 5;

using TAuthenticateFunc =
    std::function<TLoginResult(const QString& ALogin, const QString& APassword, TUser& AUser)>;
using TChangePasswordProc = std::function<void(int AUserId, const QString& ANewPassword)>;
using TSaveScaleProc = std::function<void(int AUserId, int AScale)>;
// A veto over a user whose credentials were accepted: false refuses the sign-in, AMessage says why.
using TCheckUserFunc = std::function<bool(const TUser& AUser, QString& AMessage)>;
// Signs in with the credentials remembered on this computer.
using TRememberedAuthenticateFunc = std::function<TLoginResult(TUser& AUser)>;
// Remembers the signed-in user on this computer.
using TRememberUserProc = std::function<void(const TUser& AUser)>;
using TForgetUserProc = std::function<void()>;
// Runs the password reset for the login typed so far; true when a new password was set, with
// ALogin then the login of the account whose password was set.
using TResetPasswordFunc = std::function<bool(QString& ALogin)>;

class TfrmLogin;
using TLoginConfigureProc = std::function<void(TfrmLogin* AForm)>;

// The notice of the first start, when the default administrator has just been created: the
// account got a one-time password that the window shows beside the notice, or its password comes
// from the deployment settings. AReissued: the administrator existed without a password of its
// own, and the deployment settings' initial password applies to it again.
QString FirstStartText(const QString& ALogin, bool AOneTimePassword, bool AReissued = false);

class TfrmLogin : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* AOwner = nullptr);
    ~TfrmLogin() override;

    // Shows the window modally. AUser is cleared and receives the accepted user only for
    // loSuccess; the window has then saved the scale choice and the remembered login.
    static TLoginOutcome Execute(TUserRepository* ARepository, TUser& AUser,
                                 const QString& AProgramTitle = QString(),
                                 const TLoginConfigureProc& AConfigure = TLoginConfigureProc());
    // The window in change-password mode for a signed-in user (its own record is not touched).
    static TLoginOutcome ExecuteChangePassword(TUserRepository* ARepository, const TUser& AUser,
                                               const QString& AProgramTitle = QString());

    // Binds the password check, the password change and the window scale to the store; raises
    // EArgumentNilException without one.
    void UseRepository(TUserRepository* ARepository);

    // ---- Function values (any may be unset) ----
    void SetAuthenticateFunc(TAuthenticateFunc AFunc) { FAuthenticateFunc = std::move(AFunc); }
    const TChangePasswordProc& ChangePasswordProc() const { return FChangePasswordProc; }
    void SetChangePasswordProc(TChangePasswordProc AProc) { FChangePasswordProc = std::move(AProc); }
    void SetSaveScaleProc(TSaveScaleProc AProc) { FSaveScaleProc = std::move(AProc); }
    const TCheckUserFunc& CheckUserFunc() const { return FCheckUserFunc; }
    void SetCheckUserFunc(TCheckUserFunc AFunc) { FCheckUserFunc = std::move(AFunc); }
    // Setting these three shows or hides their controls at once.
    const TRememberedAuthenticateFunc& RememberedAuthenticateFunc() const
    {
        return FRememberedAuthenticateFunc;
    }
    void SetRememberedAuthenticateFunc(TRememberedAuthenticateFunc AFunc);
    void SetRememberUserProc(TRememberUserProc AProc);
    const TResetPasswordFunc& ResetPasswordFunc() const { return FResetPasswordFunc; }
    void SetResetPasswordFunc(TResetPasswordFunc AFunc);
    void SetForgetUserProc(TForgetUserProc AProc) { FForgetUserProc = std::move(AProc); }

    // ---- Properties ----
    // The title label; a blank title shows "Varno Software".
    QString ProgramTitle() const;
    void SetProgramTitle(const QString& ATitle);
    // The login edit's text.
    QString InitialLogin() const;
    void SetInitialLogin(const QString& ALogin);
    void SetChangePasswordMode(bool AOn);

    TLoginStage Stage() const { return FStage; }
    TLoginOutcome Outcome() const { return FOutcome; }
    const TUser& User() const { return FUser; }
    int FailedAttempts() const { return FFailedAttempts; }
    int RemainingAttempts() const;
    bool ScaleChosen() const { return FScaleChosen; }
    bool UsedRemembered() const { return FUsedRemembered; }
    int CloseCountdown() const { return FCloseCountdown; }

    // The status line, in the error colour when AIsError.
    void ShowStatus(const QString& AText, bool AIsError);
    // The first start: the default administrator's login in the login edit and the notice of
    // FirstStartText above it, with the one-time password the start generated (none: the
    // deployment settings configure it). The window is the only place that password is shown.
    void ShowFirstStart(const QString& ALogin, const QString& AOneTimePassword, bool AReissued = false);
    // The login remembered on this computer: shows "Zaloguj jako ..." when the remembered
    // sign-in is attached.
    void SetRemembered(const QString& ALogin, const QString& ADisplayName);
    // Forgets the remembered login (through ForgetUserProc) and hides its button.
    void ForgetRemembered();

    // ---- The commands ----
    // Raises EUserError when no password check is attached.
    bool TryLogin();
    // Raises EUserError when no password change is attached.
    bool TryChangePassword();
    bool TryRememberedLogin();
    bool TryResetPassword();
    // One second of the countdown of a locked window (the close timer's tick).
    void CloseTimerTick();

    // ---- Controls ----
    QLineEdit* LoginEdit() const { return edLogin; }
    QLineEdit* PasswordEdit() const { return edPassword; }
    QComboBox* ThemeCombo() const { return FThemeCombo; }
    QPushButton* CloseButton() const { return btnCancel; }
    QPushButton* RememberedButton() const { return FRememberedButton; }
    QPushButton* ForgetButton() const { return FForgetButton; }
    QCheckBox* RememberCheck() const { return FRememberCheck; }
    QPushButton* ResetButton() const { return FResetButton; }
    TAppLayoutGroup* RememberedGroup() const { return FRememberedGroup; }
    QTimer* CloseTimer() const { return tmrClose; }

    void done(int AResult) override;

protected:
    void ThemeChanged() override;
    QWidget* InitialFocusControl() override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void BuildControls();
    void UpdateCaption();
    void UpdateOptionalControls();
    // Brings the window to the size of what the current stage shows.
    void FitToStage();
    void SelectCurrentScale();
    void SelectCurrentTheme();
    void EnterChangePassword();
    void Finish(TLoginOutcome AOutcome);
    void LockOut();
    void SaveScale();
    void RememberUser();
    void ClearPasswords();
    void LoginClicked();
    void CancelClicked();
    void ForgetClicked();
    void ScaleChanged(int AIndex);
    void ThemeModeChanged(int AIndex);

    TAuthenticateFunc FAuthenticateFunc;
    TChangePasswordProc FChangePasswordProc;
    TSaveScaleProc FSaveScaleProc;
    TCheckUserFunc FCheckUserFunc;
    bool FScaleChosen = false;
    bool FLoadingScale = false;
    int FFailedAttempts = 0;
    TLoginStage FStage = lsCredentials;
    TLoginOutcome FOutcome = loPending;
    TUser FUser;
    int FCloseCountdown = 0;
    bool FChangePasswordMode = false;
    TRememberedAuthenticateFunc FRememberedAuthenticateFunc;
    TRememberUserProc FRememberUserProc;
    TForgetUserProc FForgetUserProc;
    QString FRememberedLogin;
    QString FRememberedName;
    bool FUsedRemembered = false;
    TResetPasswordFunc FResetPasswordFunc;
    bool FLoadingTheme = false;

    TAppLayoutGroup* grpFirstStart = nullptr;
    QLabel* lblFirstStart = nullptr;
    QLineEdit* edOneTimePassword = nullptr;
    TAppLayoutGroup* grpCredentials = nullptr;
    TAppLayoutGroup* FRememberedGroup = nullptr;
    QPushButton* FRememberedButton = nullptr;
    QPushButton* FForgetButton = nullptr;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    TAppLayoutGroup* FOptionsRow = nullptr;
    QCheckBox* FRememberCheck = nullptr;
    QPushButton* FResetButton = nullptr;
    QComboBox* cbScale = nullptr;
    QComboBox* FThemeCombo = nullptr;
    TAppLayoutGroup* grpChangePassword = nullptr;
    QLabel* lblChangeInfo = nullptr;
    QLineEdit* edNewPassword = nullptr;
    QLineEdit* edConfirmPassword = nullptr;
    QLabel* lblMessage = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* tmrClose = nullptr;
};
