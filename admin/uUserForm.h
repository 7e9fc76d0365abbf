#pragma once
// One program user in the administrator's hands, new or existing: the account (login, password,
// name, e-mail, the active, administrator and must-change-password flags, notes), the user's own
// rights per program function beside the rights from roles, the global roles, the companies the
// user may choose with the roles held in a single company, and the administrator's side of
// two-factor sign-in (requiring it, switching it off). "Zapisz" validates the whole record and
// stores it in one call of the user store, then the two-factor requirement.
//
// The window edits its own copies (rights, roles, companies); nothing reaches the database
// before "Zapisz", except switching two-factor sign-in off, which acts at once.

#include "uUserAdminForm.h"
#include "uUserPermissionForm.h"

#include "access/uUser.h"
#include "access/uUserTwoFactor.h"

#include <QString>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TUserRepository;

// Edits the rights of one function for the user: true when the user confirmed a change.
using TUserPermissionEditor = std::function<bool(const TAppFunction& AFunction,
                                                 TUserPermissions& APermissions, const QString& AUserName)>;

class TfrmUser : public TUserAdminForm
{
    Q_OBJECT
public:
    explicit TfrmUser(QWidget* AOwner = nullptr);
    ~TfrmUser() override;

    // Shows the window over the store; AConfigure runs on it before the user is loaded (the
    // users window sets the signed-in user and the companies there). True with AUser the saved
    // record; false (AUser untouched) when the window was cancelled.
    static bool Execute(TUser& AUser, TUserRepository* ARepository,
                        const std::function<void(TfrmUser*)>& AConfigure);

    void LoadUser(const TUser& AUser);
    // The record as the window shows it (a new password hashed, once per typed password).
    TUser User();
    bool Validate();
    bool Save();
    bool DisableTwoFactor();

    // ---- Rights ----
    TUserPermissions GridPermissions(const QString& AFunctionCode) const;
    TUserPermissions RolePermissions(const QString& AFunctionCode) const;
    bool EditPermission(const QString& AFunctionCode);
    void SetPermission(const QString& AFunctionCode, TUserPermission APermission, bool AChecked);
    void GrantAll();
    void GrantViewOnly();
    void ClearPermissions();
    QString FocusedFunctionCode() const;

    // ---- Roles ----
    void SetRoles(const TUserRoleArray& ARoles);
    void SetRoleAssigned(int ARoleId, bool AAssigned);

    // ---- Companies ----
    void SetCompanies(const TUserCompanyInfoArray& ACompanies);
    bool HasCompanyAccess(int ACompanyId) const;
    void SetAllCompanies(bool AValue);
    void SetCompanyAccess(int ACompanyId, bool AAccess);
    bool ToggleFocusedCompany();
    void SetCompanyRole(int ACompanyId, int ARoleId, bool AAssigned);
    int FocusedCompanyId() const;
    void FocusCompany(int ACompanyId);

    TUserRepository* Repository() const { return FRepository; }
    void SetRepository(TUserRepository* ARepository) { FRepository = ARepository; }
    int CurrentUserId() const { return FCurrentUserId; }
    void SetCurrentUserId(int AId);
    TUserPermissionEditor PermissionEditor() const { return FPermissionEditor; }
    void SetPermissionEditor(TUserPermissionEditor AEditor) { FPermissionEditor = std::move(AEditor); }
    std::function<bool(const QString&)> TwoFactorConfirm() const { return FTwoFactorConfirm; }
    void SetTwoFactorConfirm(std::function<bool(const QString&)> AConfirm)
    {
        FTwoFactorConfirm = std::move(AConfirm);
    }

    const TUserCompanyInfoArray& Companies() const { return FCompanies; }
    bool AllCompanies() const { return FAllCompanies; }
    const TUserRoleIds& CompanyIds() const { return FCompanyIds; }
    const TUserCompanyRoleArray& CompanyRoles() const { return FCompanyRoles; }
    const TUserRoleArray& Roles() const { return FRoles; }
    const TUserRoleIds& RoleIds() const { return FRoleIds; }
    const TFunctionPermissionArray& Permissions() const { return FPermissions; }
    const TTwoFactorState& TwoFactorState() const { return FTwoFactorState; }
    bool TwoFactorAvailable() const { return FTwoFactorAvailable; }

    TAppLayoutGroup* Tabs() const { return grpTabs; }
    TAppLayoutGroup* ActiveTab() const;
    TAppLayoutGroup* UserTab() const { return grpTabUser; }
    TAppLayoutGroup* PermissionsTab() const { return grpTabPermissions; }
    TAppLayoutGroup* RolesTab() const { return FRolesTab; }
    TAppLayoutGroup* CompaniesTab() const { return FCompaniesTab; }
    TAppLayoutGroup* TwoFactorGroup() const { return FTwoFactorGroup; }
    QLineEdit* LoginEdit() const { return edLogin; }
    QLineEdit* PasswordEdit() const { return edPassword; }
    QLineEdit* PasswordConfirmEdit() const { return edPasswordConfirm; }
    QLineEdit* FullNameEdit() const { return edFullName; }
    QLineEdit* EmailEdit() const { return edEmail; }
    QCheckBox* ActiveCheck() const { return chkActive; }
    QCheckBox* AdminCheck() const { return chkAdmin; }
    QCheckBox* MustChangePasswordCheck() const { return chkMustChangePassword; }
    QPlainTextEdit* NotesMemo() const { return mmNotes; }
    QLabel* PasswordHint() const { return lblPasswordHint; }
    QLabel* LastLoginLabel() const { return lblLastLogin; }
    QLabel* PermissionsHint() const { return lblPermissionsHint; }
    TAppListView* PermissionsView() const { return tvPermissions; }
    QPushButton* PermissionEditButton() const { return btnPermissionEdit; }
    QPushButton* GrantAllButton() const { return btnGrantAll; }
    TAppListView* RolesView() const { return FRolesView; }
    QLabel* RolesHint() const { return FRolesHint; }
    QCheckBox* AllCompaniesCheck() const { return FAllCompaniesCheck; }
    TAppListView* CompaniesView() const { return FCompaniesView; }
    QPushButton* CompanyAccessButton() const { return FCompanyAccessButton; }
    TAppListView* CompanyRolesView() const { return FCompanyRolesView; }
    QLabel* CompanyRolesLabel() const { return FCompanyRolesLabel; }
    QLabel* CompaniesHint() const { return FCompaniesHint; }
    QCheckBox* RequireTwoFactorCheck() const { return FRequireTwoFactorCheck; }
    QLabel* TwoFactorStateLabel() const { return FTwoFactorStateLabel; }
    QPushButton* DisableTwoFactorButton() const { return FDisableTwoFactorButton; }
    QPushButton* SaveButton() const { return btnSave; }

    // Columns of the rights grid: group, caption, one per right, the rights from roles.
    enum TPermissionColumn
    {
        pcGroup,
        pcFunction,
        pcFirstRight,
        pcRolePermissions = pcFirstRight + UserPermissionCount
    };
    enum TCompanyColumn
    {
        ccId,
        ccAccess,
        ccName,
        ccIdentity,
        ccRoles
    };

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildUserTab();
    void BuildPermissionsTab();
    void CreateRolesTab();
    void CreateCompaniesTab();
    void CreateTwoFactorTab();
    void ShowUser();
    bool NeedsPassword() const;
    void UpdateHeader();
    void ShowDates();
    void ApplyOwnAccountLock();
    void EditorChange(QObject* ASender);
    QString HashedPassword(const QString& APassword);
    void ShowValidationError(const TUserValidationResult& AResult);
    void ClearErrorStatus();
    void FillPermissions();
    void FillPermissionRow(int ARow);
    void UpdatePermissionButtons();
    void BulkPermissions(TBulkRights AKind);
    void FillRoles();
    void RolesViewChange(int ARow, bool AChecked);
    void FillCompanies();
    void ShowCompanyRoles();
    void LoadTwoFactor();
    bool SaveTwoFactorRequired();
    bool MayWrite();

    TUser FUser;
    TFunctionPermissionArray FPermissions;
    TAppFunctionArray FFunctions;
    TUserRepository* FRepository = nullptr;
    TUserPermissionEditor FPermissionEditor;
    int FCurrentUserId = 0;
    bool FUpdating = false;
    QString FHashedPassword;
    QString FPasswordHash;
    TUserRoleArray FRoles;
    TUserRoleIds FRoleIds;
    TUserCompanyInfoArray FCompanies;
    bool FAllCompanies = true;
    TUserRoleIds FCompanyIds;
    TUserCompanyRoleArray FCompanyRoles;
    bool FTwoFactorAvailable = false;
    TTwoFactorState FTwoFactorState;
    std::function<bool(const QString&)> FTwoFactorConfirm;

    TAppLayoutGroup* grpTabs = nullptr;
    TAppLayoutGroup* grpTabUser = nullptr;
    TAppLayoutGroup* grpTabPermissions = nullptr;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edPasswordConfirm = nullptr;
    QLabel* lblPasswordHint = nullptr;
    QLineEdit* edFullName = nullptr;
    QLineEdit* edEmail = nullptr;
    QCheckBox* chkActive = nullptr;
    QCheckBox* chkAdmin = nullptr;
    QCheckBox* chkMustChangePassword = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModified = nullptr;
    QLabel* lblLastLogin = nullptr;
    QPlainTextEdit* mmNotes = nullptr;
    QPushButton* btnPermissionEdit = nullptr;
    QPushButton* btnGrantAll = nullptr;
    QPushButton* btnGrantView = nullptr;
    QPushButton* btnClearPermissions = nullptr;
    TAppListView* tvPermissions = nullptr;
    QLabel* lblPermissionsHint = nullptr;
    TAppLayoutGroup* FRolesTab = nullptr;
    TAppListView* FRolesView = nullptr;
    QLabel* FRolesHint = nullptr;
    TAppLayoutGroup* FCompaniesTab = nullptr;
    QCheckBox* FAllCompaniesCheck = nullptr;
    TAppListView* FCompaniesView = nullptr;
    QPushButton* FCompanyAccessButton = nullptr;
    QLabel* FCompanyRolesLabel = nullptr;
    TAppListView* FCompanyRolesView = nullptr;
    QLabel* FCompaniesHint = nullptr;
    TAppLayoutGroup* FTwoFactorGroup = nullptr;
    QCheckBox* FRequireTwoFactorCheck = nullptr;
    QLabel* FTwoFactorStateLabel = nullptr;
    QPushButton* FDisableTwoFactorButton = nullptr;
    QPushButton* btnSave = nullptr;
};
