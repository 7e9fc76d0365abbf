#pragma once
// The windows of the two-factor sign-in with codes from an authenticator application: the code
// window (to finish a sign-in or to confirm a change), the set-up window with the QR code of the
// key, the recovery codes shown once, and the user's own two-factor page. Also the routines the
// sign-in stage and the page share to open them.

#include "access/uUser.h"
#include "access/uUserTwoFactor.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class TAppQrCode;
class TDbConnection;
class TUserRepository;

enum TTwoFactorCodeMode
{
    tcmLogin,
    tcmConfirm
};

// Puts a text on the clipboard; the windows' default is TAppClipboard::SetText.
using TCopyTextProc = std::function<void(const QString& AText)>;

class TfrmTwoFactorCode : public TAppCodeForm
{
    Q_OBJECT
public:
    // Raises EArgumentNilException without ATwoFactor.
    TfrmTwoFactorCode(QWidget* AOwner, TUserTwoFactor* ATwoFactor, const TUser& AUser,
                      TTwoFactorCodeMode AMode, const QString& AAction = QString());

    static bool ExecuteLogin(TUserTwoFactor* ATwoFactor, const TUser& AUser, QString& AMessage);
    static bool ExecuteConfirm(TUserTwoFactor* ATwoFactor, const TUser& AUser, const QString& AAction,
                               QString& AMessage);

    // The OK command.
    bool Confirm();
    bool Verified() const { return FVerified; }
    // Empty when verified; the lock-out text when locked; for a sign-in that was not verified the
    // reason it stopped; empty for a confirmation that was not verified.
    QString RefusalMessage() const;

    QLineEdit* CodeEdit() const { return FCodeEdit; }
    QPushButton* OkButton() const { return FOkButton; }

protected:
    QWidget* InitialFocusControl() override;

private:
    TUserTwoFactor* FTwoFactor;
    TUser FUser;
    TTwoFactorCodeMode FMode;
    QLineEdit* FCodeEdit = nullptr;
    QLabel* FTrustLabel = nullptr;
    QPushButton* FOkButton = nullptr;
    bool FVerified = false;
    bool FLocked = false;
    QString FRefusal;
};

class TfrmTwoFactorSetup : public TAppCodeForm
{
    Q_OBJECT
public:
    // Starts the set-up: a new pending secret is stored for the user (store errors pass on).
    // Raises EArgumentNilException without ATwoFactor.
    TfrmTwoFactorSetup(QWidget* AOwner, TUserTwoFactor* ATwoFactor, const TUser& AUser,
                       const QString& AAccount, bool ARequired);
    ~TfrmTwoFactorSetup() override;

    // True when two-factor sign-in was switched on; ARecoveryCodes then holds the 10 new codes.
    static bool Execute(TUserTwoFactor* ATwoFactor, const TUser& AUser, const QString& AAccount,
                        bool ARequired, QStringList& ARecoveryCodes);

    bool Confirm();
    void CopyKey();
    bool Done() const { return FDone; }
    QStringList RecoveryCodes() const { return FRecoveryCodes; }
    void SetCopyText(TCopyTextProc AProc) { FCopyText = std::move(AProc); }

    QLineEdit* CodeEdit() const { return FCodeEdit; }
    QPushButton* EnableButton() const { return FEnableButton; }

protected:
    QWidget* InitialFocusControl() override;

private:
    TUserTwoFactor* FTwoFactor;
    TUser FUser;
    QString FAccount;
    QString FSecret;
    QString FUri;
    TAppQrCode* FQrCode = nullptr;
    QLineEdit* FKeyEdit = nullptr;
    QPushButton* FCopyButton = nullptr;
    QLineEdit* FCodeEdit = nullptr;
    QPushButton* FEnableButton = nullptr;
    QStringList FRecoveryCodes;
    bool FDone = false;
    TCopyTextProc FCopyText;
};

// The recovery codes as their window lists them, one a row.
class TRecoveryCodeListModel : public TAppRecordListModel<QString>
{
public:
    explicit TRecoveryCodeListModel(QObject* AParent = nullptr);

protected:
    TAppCell Value(const QString& ACode, int AColumn) const override;
};

class TfrmTwoFactorRecoveryCodes : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmTwoFactorRecoveryCodes(QWidget* AOwner, const TUser& AUser, const QStringList& ACodes);

    static void Execute(const TUser& AUser, const QStringList& ACodes);

    void CopyCodes();
    void SetCopyText(TCopyTextProc AProc) { FCopyText = std::move(AProc); }
    TAppListView* View() const { return FView; }

private:
    TRecoveryCodeListModel* FCodes = nullptr;
    TAppListView* FView = nullptr;
    TCopyTextProc FCopyText;
};

class TfrmTwoFactorAccount : public TAppCodeForm
{
    Q_OBJECT
public:
    // Raises EArgumentNilException without AConnection.
    TfrmTwoFactorAccount(QWidget* AOwner, TDbConnection* AConnection, const TUser& AUser);
    ~TfrmTwoFactorAccount() override;

    // The page of the signed-in user; nothing without a connection or a user, an information
    // message on a database without the two-factor tables.
    static void Execute(TDbConnection* AConnection, const TUser& AUser);

    bool RefreshState();
    bool EnableTwoFactor();
    bool NewRecoveryCodes();
    bool ForgetTrusted();
    bool DisableTwoFactor();

    const TTwoFactorState& State() const { return FState; }
    QPushButton* EnableButton() const { return FEnableButton; }
    QPushButton* ForgetButton() const { return FForgetButton; }

private:
    bool ConfirmAction(const QString& AAction);

    TDbConnection* FConnection;
    TUser FUser;
    std::unique_ptr<TUserTwoFactor> FTwoFactor;
    TTwoFactorState FState;
    QLabel* FStateLabel = nullptr;
    QLabel* FComputerLabel = nullptr;
    QLabel* FRequiredLabel = nullptr;
    QPushButton* FEnableButton = nullptr;
    QPushButton* FNewCodesButton = nullptr;
    QPushButton* FForgetButton = nullptr;
    QPushButton* FDisableButton = nullptr;
};

// The ribbon item "Logowanie dwuetapowe" that opens the page of the signed-in user; it belongs to
// the ribbon of the item it follows.
class TTwoFactorButton : public QObject
{
    Q_OBJECT
public:
    // Adds the item right after AAfter wherever AAfter is shown (ribbon groups and menus). Raises
    // EArgumentNilException when AAfter is not an item of a ribbon.
    static TTwoFactorButton* Attach(QAction* AAfter, std::function<TUser()> AUser,
                                    std::function<TUserRepository*()> AUsers);

    void Click();
    QAction* Button() const { return FButton; }
    // What a click of the item runs instead of Click: the main window sends it through its
    // command table, so the item is enabled, checked and guarded like every other command.
    void SetOnClick(std::function<void()> AOnClick) { FOnClick = std::move(AOnClick); }

private:
    explicit TTwoFactorButton(QObject* AOwner) : QObject(AOwner) {}

    QPointer<QAction> FButton;
    std::function<void()> FOnClick;
    std::function<TUser()> FUser;
    std::function<TUserRepository*()> FUsers;
};

// The code window of a sign-in; true when the code was right, otherwise AMessage says why.
bool AskLoginCode(TUserTwoFactor* ATwoFactor, const TUser& AUser, QString& AMessage);
// The code window confirming AAction.
bool ConfirmWithCode(TUserTwoFactor* ATwoFactor, const TUser& AUser, const QString& AAction,
                     QString& AMessage);
// The recovery codes window, when there is a code to show.
void ShowRecoveryCodes(const TUser& AUser, const QStringList& ACodes);
// The set-up window; once switched on, the recovery codes are shown and this computer trusted.
// Errors of starting the set-up pass on.
bool EnableTwoFactor(TUserTwoFactor* ATwoFactor, TDbConnection* AConnection, const TUser& AUser,
                     bool ARequired);
