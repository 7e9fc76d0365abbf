#pragma once
// The roles of the database: named sets of function rights that users receive globally or per
// company. An administrator adds, edits and deletes them here and sees how many functions each
// role covers and who holds it; anybody else sees an empty list. Roles are given to users in the
// user editor, not here.

#include "uUserAdminForm.h"

#include "access/uUser.h"
#include "ui/uAppListModel.h"

#include <QHash>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class TUserRepository;

// Edits one role; true when it was saved (the role is then the saved one).
using TUserRoleEditorFunc = std::function<bool(TUserRole& ARole)>;
// Asks a yes/no question; true for yes.
using TUserRoleConfirmFunc = std::function<bool(const QString& AQuestion)>;

// The roles as the roles window lists them, each with the number of functions it covers and the
// users who hold it (given with the roles: the list reads no store).
class TUserRoleListModel : public TAppRecordListModel<TUserRole>
{
public:
    enum TColumn
    {
        rlId,
        rlName,
        rlDescription,
        rlActive,
        rlFunctions,
        rlUsers
    };

    explicit TUserRoleListModel(QObject* AParent = nullptr);

    // AUserNames: the holders' names of each role by its id.
    void SetRoles(const TUserRoleArray& ARoles, const QHash<int, QString>& AUserNames);

protected:
    TAppCell Value(const TUserRole& ARole, int AColumn) const override;

private:
    QHash<int, QString> FUserNames;
};

class TfrmUserRoles : public TUserAdminForm
{
    Q_OBJECT
public:
    TfrmUserRoles(QWidget* AOwner, TUserRepository* ARepository, const TUser& ACurrentUser);

    static void Execute(TUserRepository* ARepository, const TUser& ACurrentUser);

    // A store and a signed-in active administrator (the copy given; writes ask the store again).
    bool CanManage() const;
    // 0 keeps the focused role.
    void LoadRoles(int ARoleId);
    int SelectedIndex() const;
    bool SelectRole(int ARoleId);
    bool AddRole();
    bool EditRole();
    bool DeleteRole();

    const TUserRoleArray& Roles() const { return FModel->Records(); }
    TAppListView* View() const { return FView; }
    QString SummaryText() const;
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    TUserRoleEditorFunc Editor() const { return FEditor; }
    void SetEditor(TUserRoleEditorFunc AEditor) { FEditor = std::move(AEditor); }
    TUserRoleConfirmFunc Confirm() const { return FConfirm; }
    void SetConfirm(TUserRoleConfirmFunc AConfirm) { FConfirm = std::move(AConfirm); }

private:
    void UpdateButtons();
    // Before a write: the signed-in user is still an active administrator as stored.
    bool MayWrite();

    TUserRepository* FRepository;
    TUser FCurrentUser;
    TUserRoleListModel* FModel = nullptr;
    TAppListView* FView = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QLabel* FSummary = nullptr;
    TUserRoleEditorFunc FEditor;
    TUserRoleConfirmFunc FConfirm;
};
