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
#include "ui/uAppFieldTable.h"
#include "ui/uAppListModel.h"

#include <QString>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TUserRepository;

// One program function in the user's rights grid: what it offers, what the user holds of it and
// what the roles give.
struct TUserRightsRow
{
    int Id = 0; // its number from 1
    TAppFunction Function;
    TUserPermissions Granted;
    TUserPermissions FromRoles;
};

// Columns: group, caption, one per right (empty where the function does not offer it), the rights
// from roles.
class TUserRightsListModel : public TAppRecordListModel<TUserRightsRow>
{
public:
    explicit TUserRightsListModel(QObject* AParent);

protected:
    TAppCell Value(const TUserRightsRow& ARow, int AColumn) const override;
};

// One company the user may be given: whether the user may choose it and the roles held in it.
struct TUserCompanyRow
{
    int Id = 0; // the company's
    bool Access = false;
    QString Name;
    QString Identity;
    QString Roles;
};

class TUserCompanyListModel : public TAppRecordListModel<TUserCompanyRow>
{
public:
    explicit TUserCompanyListModel(QObject* AParent);

protected:
    TAppCell Value(const TUserCompanyRow& ARow, int AColumn) const override;
};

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

    // The tab shown.
    TAppLayoutGroup* ActiveTab() const;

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
    TUserRightsRow RightsRow(int ARow) const;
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

    // The user's fields: shown, read and focused on an error through the table.
    TAppFieldTable<TUser, TUserField> FFields;
    TAppLayoutGroup* grpTabs = nullptr;
    TAppLayoutGroup* grpTabUser = nullptr;
    TAppLayoutGroup* grpTabPermissions = nullptr;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edPasswordConfirm = nullptr;
    QLabel* lblPasswordHint = nullptr;
    QLineEdit* edFullName = nullptr;
    QCheckBox* chkActive = nullptr;
    QCheckBox* chkAdmin = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModified = nullptr;
    QLabel* lblLastLogin = nullptr;
    QPlainTextEdit* mmNotes = nullptr;
    QPushButton* btnPermissionEdit = nullptr;
    QPushButton* btnGrantAll = nullptr;
    QPushButton* btnGrantView = nullptr;
    QPushButton* btnClearPermissions = nullptr;
    TAppListView* tvPermissions = nullptr;
    TUserRightsListModel* FRightsModel = nullptr;
    QLabel* lblPermissionsHint = nullptr;
    TAppLayoutGroup* FRolesTab = nullptr;
    TAppListView* FRolesView = nullptr;
    QLabel* FRolesHint = nullptr;
    TAppLayoutGroup* FCompaniesTab = nullptr;
    QCheckBox* FAllCompaniesCheck = nullptr;
    TAppListView* FCompaniesView = nullptr;
    TUserCompanyListModel* FCompaniesModel = nullptr;
    QPushButton* FCompanyAccessButton = nullptr;
    QLabel* FCompanyRolesLabel = nullptr;
    TAppListView* FCompanyRolesView = nullptr;
    QLabel* FCompaniesHint = nullptr;
    TAppLayoutGroup* FTwoFactorGroup = nullptr;
    QCheckBox* FRequireTwoFactorCheck = nullptr;
    QLabel* FTwoFactorStateLabel = nullptr;
    QPushButton* FDisableTwoFactorButton = nullptr;
};
