#pragma once
// One role in the administrator's hands: its name, description, active flag and rights per
// program function, and who holds it. "Zapisz" stores the role with all its rights in one
// transaction of the user store. Opened by the roles window, which says whether the signed-in
// user may change roles; without that right the window is a read-only view.

#include "uUserAdminForm.h"
#include "uUserPermissionForm.h"

#include "access/uUser.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TUserRepository;

// Edits the rights of one function for a role: true when the user confirmed a change.
using TRolePermissionEditor = std::function<bool(const TAppFunction& AFunction,
                                                 TUserPermissions& APermissions, const QString& ARoleName)>;

// The rights grid of the role editor: one row per program function (its place in the list as a
// hidden key, its group and caption) with a tick per right it offers. The rights come from the
// editor (ARightsOf) and are read again when it says they changed.
class TRoleRightsListModel : public TAppRecordListModel<TAppFunction>
{
public:
    enum TColumn
    {
        rcKey,
        rcGroup,
        rcFunction,
        rcFirstRight
    };
    using TRightsOf = std::function<TUserPermissions(const TAppFunction& AFunction)>;

    // The columns of send and receive show only when one of AFunctions offers them.
    TRoleRightsListModel(const TAppFunctionArray& AFunctions, TRightsOf ARightsOf, QObject* AParent);

    // The rights of the row changed (-1: of every row).
    void RightsChanged(int ARow = -1);

protected:
    TAppCell Value(const TAppFunction& AFunction, int AColumn) const override;

private:
    TRightsOf FRightsOf;
};

class TfrmUserRole : public TUserAdminForm
{
    Q_OBJECT
public:
    // ACurrentUserId: the signed-in user, asked of the store again before the role is written.
    TfrmUserRole(QWidget* AOwner, TUserRepository* ARepository, const TUserRole& ARole, bool ACanEdit,
                 int ACurrentUserId);

    // True with ARole the saved role; false (ARole untouched) when nothing was saved.
    static bool Execute(TUserRepository* ARepository, TUserRole& ARole, bool ACanEdit, int ACurrentUserId);

    TUserRole EditedRole() const;
    TUserPermissions GridPermissions(const QString& AFunctionCode) const;
    QString FocusedFunctionCode() const;
    bool EditPermission(const QString& AFunctionCode);
    void GrantAll();
    void GrantViewOnly();
    void ClearPermissions();
    bool Save();

    const TUserRole& Role() const { return FRole; }
    bool WasSaved() const { return FWasSaved; }
    QLineEdit* NameEdit() const { return FName; }
    QPlainTextEdit* DescriptionEdit() const { return FDescription; }
    QCheckBox* ActiveCheck() const { return FActive; }
    TAppListView* View() const { return FView; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* AllButton() const { return FAllButton; }
    QString UsersText() const;
    TRolePermissionEditor PermissionEditor() const { return FPermissionEditor; }
    void SetPermissionEditor(TRolePermissionEditor AEditor) { FPermissionEditor = std::move(AEditor); }

protected:
    QWidget* InitialFocusControl() override;

private:
    void FillGrid();
    const TAppFunctionArray& Functions() const { return FModel->Records(); }
    void UpdateButtons();
    void SetAll(TBulkRights AKind);

    TUserRepository* FRepository;
    TUserRole FRole;
    bool FCanEdit;
    int FCurrentUserId;
    bool FWasSaved = false;
    TFunctionPermissionArray FPermissions;
    TRoleRightsListModel* FModel = nullptr;
    QLineEdit* FName = nullptr;
    QPlainTextEdit* FDescription = nullptr;
    QCheckBox* FActive = nullptr;
    TAppListView* FView = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FAllButton = nullptr;
    QPushButton* FViewOnlyButton = nullptr;
    QPushButton* FClearButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QLabel* FUsers = nullptr;
    TRolePermissionEditor FPermissionEditor;
};
