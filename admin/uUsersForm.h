#pragma once
// The administrator's list of the program's users, active and inactive, with their roles,
// company access and two-factor state: the entry to adding, editing and deleting accounts, to
// the roles and, when the shell offers it, to the list of signed-in users. Only an active
// administrator manages users here; anybody else sees an empty list and why. The main window
// docks it as the tab "Uzytkownicy"; Execute shows it modally.

#include "uUserAdminForm.h"

#include "access/uUser.h"
#include "access/uUserTwoFactor.h"
#include "ui/uAppListModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPushButton;
class TAppGridSearch;
class TUserRepository;

// Edits one user; true when it was saved (the record is then the saved user, with its id).
using TUserEditorFunc = std::function<bool(TUser& AUser)>;
// Asks a yes/no question; true for yes.
using TConfirmFunc = std::function<bool(const QString& AQuestion)>;

// The users as the administrator's list shows them, with the names of their roles and companies
// and their two-factor state (given with the users: the list reads no store).
class TUserListModel : public TAppRecordListModel<TUser>
{
public:
    enum TColumn
    {
        colLogin,
        colFullName,
        colEmail,
        colAdmin,
        colActive,
        colLastLogin,
        colRoles,
        colCompanies,
        colTwoFactor
    };

    explicit TUserListModel(QObject* AParent = nullptr);

    // ATwoFactorTexts: the two-factor state of each user by id, as TfrmUsers::TwoFactorText says it.
    void SetUsers(const TUserArray& AUsers, const TUserRoleArray& ARoles,
                  const QHash<int, QString>& ATwoFactorTexts);
    // The companies the users' access is named by; the list is filled again.
    void SetCompanies(const TUserCompanyInfoArray& ACompanies);

protected:
    TAppCell Value(const TUser& AUser, int AColumn) const override;

private:
    TUserRoleArray FRoles;
    TUserCompanyInfoArray FCompanies;
    QHash<int, QString> FTwoFactorTexts;
};

class TfrmUsers : public TUserAdminForm
{
    Q_OBJECT
public:
    explicit TfrmUsers(QWidget* AOwner = nullptr);

    static void Execute(TUserRepository* ARepository, const TUser& ACurrentUser);

    // Binds the store (borrowed), keeps a copy of the signed-in user and loads the list.
    void Initialize(TUserRepository* ARepository, const TUser& ACurrentUser);
    // A store and a signed-in user who is an active administrator (writes ask the store again).
    bool CanManage() const;
    void LoadUsers(int ASelectId);
    bool SelectUser(int AId);
    TUser SelectedUser() const;
    int SelectedUserId() const;
    bool AddUser();
    bool EditUser();
    bool DeleteUser();
    bool EditRoles();
    static QString TwoFactorText(const TTwoFactorState& AState);
    // The default editor: the user editor over this window's store.
    bool DefaultEditor(TUser& AUser);

    const TUserArray& Users() const { return FModel->Records(); }
    const TUserCompanyInfoArray& Companies() const { return FCompanies; }
    void SetCompanies(const TUserCompanyInfoArray& ACompanies);
    std::function<void()> SessionsEditor() const { return FSessionsEditor; }
    void SetSessionsEditor(std::function<void()> AEditor);
    TUserEditorFunc Editor() const { return FEditor; }
    void SetEditor(TUserEditorFunc AEditor) { FEditor = std::move(AEditor); }
    TConfirmFunc Confirm() const { return FConfirm; }
    void SetConfirm(TConfirmFunc AConfirm) { FConfirm = std::move(AConfirm); }
    std::function<void()> RolesEditor() const { return FRolesEditor; }
    void SetRolesEditor(std::function<void()> AEditor) { FRolesEditor = std::move(AEditor); }

    TAppListView* View() const { return tvUsers; }
    QPushButton* EditButton() const { return btnEdit; }
    QPushButton* DeleteButton() const { return btnDelete; }
    QPushButton* RolesButton() const { return FRolesButton; }
    QPushButton* SessionsButton() const { return FSessionsButton; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }

private:
    // The two-factor state of each user by id; none (and the column hidden) without the tables.
    QHash<int, QString> TwoFactorTexts(const TUserArray& AUsers);
    void UpdateButtons();
    // Before a write: the signed-in user is still an active administrator as stored.
    bool MayWrite();

    TUserRepository* FRepository = nullptr;
    TUser FCurrentUser;
    TUserListModel* FModel = nullptr;
    TUserEditorFunc FEditor;
    TConfirmFunc FConfirm;
    std::function<void()> FRolesEditor;
    std::function<void()> FSessionsEditor;
    TUserCompanyInfoArray FCompanies;

    TAppLayoutGroup* grpButtons = nullptr;
    TAppListView* tvUsers = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* FRolesButton = nullptr;
    QPushButton* FSessionsButton = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
};
