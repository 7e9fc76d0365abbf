#pragma once
// The rights of one program function, for a user or for a role: one check box per right the
// function offers, with the rule that every right needs view (ticking any right ticks view,
// unticking view clears them all). Nothing is stored here: the caller keeps the set with its
// user or role.
//
//   TUserPermissions rights = PermissionsOf(permissions, function.Code);
//   if (TfrmUserPermission::Execute(function, rights, login, false))
//       SetPermissionsOf(permissions, function.Code, rights);

#include "uUserAdminForm.h"

#include "access/uUser.h"
#include "ui/uAppListModel.h"

#include <QString>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

// ---- The rules every rights editor (this dialog, the user editor, the role editor) follows ----

// One tick by the view rule: ticking adds the right; unticking view empties the set; unticking
// another right removes only that one. The result is normalised (a non-empty set holds view).
TUserPermissions TickPermission(TUserPermissions ASet, TUserPermission APermission, bool AChecked);

enum TBulkRights
{
    brAll,      // everything each function offers
    brViewOnly, // view where it is offered
    brNone
};
// Each function's own set becomes what AKind gives within what it offers (an empty set drops
// the function's entry); entries of codes that are not among AFunctions stay as they are.
void SetBulkRights(TFunctionPermissionArray& APermissions, const TAppFunctionArray& AFunctions,
                   TBulkRights AKind);
// Send and receive, as far as any of the functions offers them.
TUserPermissions OfferedSendReceive(const TAppFunctionArray& AFunctions);
// The cell of one right in a row of a rights grid: a tick when the function offers the right, an
// empty cell (no box) when it does not.
TAppCell RightCell(const TAppFunction& AFunction, TUserPermissions ASet, TUserPermission APermission);

class TfrmUserPermission : public TUserAdminForm
{
    Q_OBJECT
public:
    explicit TfrmUserPermission(QWidget* AOwner = nullptr);

    // True with APermissions the confirmed set; false (APermissions untouched) when cancelled.
    static bool Execute(const TAppFunction& AFunction, TUserPermissions& APermissions,
                        const QString& AUserName, bool AForRole);

    void LoadPermissions(const TAppFunction& AFunction, TUserPermissions APermissions,
                         const QString& AUserName, bool AForRole);
    // One tick by the view rule; nothing for a right the function does not offer.
    void SetPermission(TUserPermission APermission, bool AChecked);

    QCheckBox* CheckBox(TUserPermission APermission) const;
    const TAppFunction& AppFunction() const { return FFunction; }
    TUserPermissions Permissions() const { return FPermissions; }
    QPushButton* AllButton() const { return btnAll; }
    QPushButton* OkButton() const { return btnOk; }
    QLabel* HintLabel() const { return lblHint; }

private:
    void ShowPermissions();
    void UpdateStatus();

    TAppFunction FFunction;
    TUserPermissions FPermissions;
    bool FUpdating = false;
    std::array<QCheckBox*, UserPermissionCount> FChecks{};
    QPushButton* btnAll = nullptr;
    QPushButton* btnNone = nullptr;
    QPushButton* btnOk = nullptr;
    QLabel* lblHint = nullptr;
};
