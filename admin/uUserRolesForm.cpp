/*
 * Shows the stored roles in a grid and lets an active administrator add, edit or delete them.
 * LoadRoles is the centre: it reads the roles and their holders, hands both to the list model,
 * restores the focus, rewrites the summary and updates the buttons. Add and edit pass a role
 * through a replaceable editor function, delete through a replaceable question and a fresh check
 * of the stored user, and each successful command reloads the list. CanManage judges by the
 * window's own copy of the signed-in user, which MayWrite downgrades when the store disagrees.
 */
#include "uUserRolesForm.h"

#include "uUserRoleForm.h"

#include "access/uUserRepository.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppDialog.h"
#include "ui/uAppUi.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 900;
constexpr int GridHeight = 320;
const QString WindowTitle = QStringLiteral("Role użytkowników");

} // namespace

TUserRoleListModel::TUserRoleListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // The position of a column here is the number Value casts to TColumn, so a column added or
    // moved here needs the same change in the enum, or cells appear under the wrong heading.
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Nazwa"), vtString, 180),
                ListColumn(QStringLiteral("Opis"), vtString, 240),
                ListColumn(QStringLiteral("Aktywna"), vtBoolean, 70),
                ListColumn(QStringLiteral("Funkcje"), vtInteger, 70),
                ListColumn(QStringLiteral("Użytkownicy"), vtString, 260)});
}

void TUserRoleListModel::SetRoles(const TUserRoleArray& ARoles, const QHash<int, QString>& AUserNames)
{
    // The names are stored before SetRecords, so a cell read while the records are being replaced
    // already finds the names that belong to the new roles.
    FUserNames = AUserNames;
    SetRecords(ARoles);
}

TAppCell TUserRoleListModel::Value(const TUserRole& ARole, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case rlId:
        return ARole.Id;
    case rlName:
        return ARole.Name;
    case rlDescription:
        return ARole.Description;
    case rlActive:
        return ARole.IsActive;
    case rlFunctions:
        return ARole.Permissions.size();
    case rlUsers:
        // A role id missing from the hash yields an empty text, not an error.
        return FUserNames.value(ARole.Id);
    }
    return {};
}

TfrmUserRoles::TfrmUserRoles(QWidget* AOwner, TUserRepository* ARepository, const TUser& ACurrentUser)
    : TUserAdminForm(AOwner, WindowTitle, QStringLiteral(" ")), FRepository(ARepository),
      FCurrentUser(ACurrentUser)
{
    InitializeAppUi();
    setObjectName(QStringLiteral("frmUserRoles"));
    SubtitleText()->clear();
    resize(ClientWidth, height());
    // The repository, the right to manage and the user id are read when the editor runs, so a
    // right withdrawn by MayWrite after the window was built is respected here.
    FEditor = [this](TUserRole& ARole) {
        return TfrmUserRole::Execute(FRepository, ARole, CanManage(), FCurrentUser.Id);
    };
    FConfirm = [](const QString& AQuestion) {
        // The global Confirm needs its qualifier: without it the name would resolve to the member
        // Confirm() that returns FConfirm.
        return ::Confirm(AQuestion, WindowTitle, false, QStringLiteral("Usuń"));
    };

    TAppLayoutGroup* buttons = AddPanel(Body(), ldHorizontal);
    FAddButton = AddButton(buttons, "btnAdd", QStringLiteral("Dodaj"), aiAdd,
                           [this] { RunCommand([this] { AddRole(); }); });
    FEditButton =
        AddButton(buttons, QStringLiteral("Edytuj"), aiEdit, [this] { RunCommand([this] { EditRole(); }); });
    FDeleteButton = AddButton(buttons, QStringLiteral("Usuń"), aiDelete,
                              [this] { RunCommand([this] { DeleteRole(); }); });
    FView = AddGrid(Body(), GridHeight);
    FModel = new TUserRoleListModel(this);
    FView->SetSourceModel(FModel);
    // Activating a row does not go through the edit button, so the button's disabled state does
    // not apply; EditRole makes its own checks.
    connect(FView, &TAppListView::RecordActivated, this, [this] { RunCommand([this] { EditRole(); }); });
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    FSummary = AddLabel(Body(), QString(), true);
    AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // The load comes last because it uses the view, the model, the summary label and the buttons
    // created above.
    LoadRoles(0);
}

void TfrmUserRoles::Execute(TUserRepository* ARepository, const TUser& ACurrentUser)
{
    InitializeAppUi();
    TfrmUserRoles form(nullptr, ARepository, ACurrentUser);
    form.exec();
}

bool TfrmUserRoles::CanManage() const
{
    return FRepository && FCurrentUser.IsAdmin && FCurrentUser.IsActive;
}

bool TfrmUserRoles::MayWrite()
{
    if (StoredUserIsAdministrator(FRepository, FCurrentUser.Id, WindowTitle))
        return true;
    // The role was taken away meanwhile: the window becomes what it is for anybody else.
    FCurrentUser.IsAdmin = false;
    // With IsAdmin cleared, CanManage is false, so this reload empties the grid, disables the
    // buttons and puts the administrator-only text in the summary.
    LoadRoles(0);
    ShowStatus(QStringLiteral("Role są dostępne tylko dla administratora."), uskError);
    return false;
}

QString TfrmUserRoles::SummaryText() const
{
    return FSummary->text();
}

void TfrmUserRoles::LoadRoles(int ARoleId)
{
    // The focused id is read before SetRoles replaces the records. An id that is not 0 is taken as
    // given, and if no row has it the focus goes to the first role.
    qint64 id = ARoleId;
    if (id == 0)
        id = ListFocusedId(FView);
    const TUserRoleArray roles = CanManage() ? FRepository->GetRoles(false) : TUserRoleArray();
    QHash<int, QString> userNames;
    // This makes one more repository call per role. Without the right to manage the array is
    // empty, so a null FRepository is not touched here.
    for (const TUserRole& role : roles)
        userNames.insert(role.Id, FRepository->RoleUserNames(role.Id));
    FModel->SetRoles(roles, userNames);
    if (id == 0 || !LocateListId(FView, id)) {
        if (!roles.isEmpty())
            LocateListId(FView, roles.first().Id);
    }
    // The missing right is tested first because the array is empty in that case too, and the hint
    // to add a role would be shown instead.
    if (!CanManage())
        FSummary->setText(QStringLiteral("Role są dostępne tylko dla administratora."));
    else if (!roles.isEmpty())
        FSummary->setText(
            Format(QStringLiteral("Ról: %d. Uprawnienia z ról sumują się z uprawnieniami nadanymi "
                                  "użytkownikowi; nieaktywna rola nie daje uprawnień."),
                   {int(roles.size())}));
    else
        FSummary->setText(
            QStringLiteral("Brak ról - dodaj rolę (np. Księgowa, Kierownik projektu) i przypisz ją "
                           "użytkownikom w oknie użytkownika (zakładka „Role”)."));
    UpdateButtons();
}

int TfrmUserRoles::SelectedIndex() const
{
    return FModel->RowOfId(ListFocusedId(FView));
}

bool TfrmUserRoles::SelectRole(int ARoleId)
{
    const bool found = LocateListId(FView, ARoleId);
    UpdateButtons();
    return found;
}

void TfrmUserRoles::UpdateButtons()
{
    const bool focused = SelectedIndex() >= 0;
    SetControlEnabled(FAddButton, CanManage());
    SetControlEnabled(FEditButton, CanManage() && focused);
    SetControlEnabled(FDeleteButton, CanManage() && focused);
}

bool TfrmUserRoles::AddRole()
{
    if (!CanManage() || !FEditor)
        return false;
    TUserRole role;
    InitRole(role);
    if (!FEditor(role))
        return false;
    LogInfoFmt(QStringLiteral("Administrator %s dodał rolę %s."), {FCurrentUser.Login, role.Name});
    LoadRoles(role.Id);
    ShowStatus(Format(QStringLiteral("Dodano rolę %s."), {role.Name}), uskSuccess);
    return true;
}

bool TfrmUserRoles::EditRole()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0 || !FEditor)
        return false;
    // The editor works on a copy, so a cancelled edit leaves the listed record as it was.
    TUserRole role = FModel->Record(index);
    if (!FEditor(role))
        return false;
    LogInfoFmt(QStringLiteral("Administrator %s zmienił rolę %s."), {FCurrentUser.Login, role.Name});
    LoadRoles(role.Id);
    ShowStatus(Format(QStringLiteral("Zapisano rolę %s."), {role.Name}), uskSuccess);
    return true;
}

bool TfrmUserRoles::DeleteRole()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0)
        return false;
    const TUserRole role = FModel->Record(index);
    if (!FConfirm ||
        !FConfirm(Format(QStringLiteral("Usunąć rolę %s wraz z jej uprawnieniami?"), {role.Name})))
        return false;
    // The store is asked after the question, because the right may be withdrawn while the question
    // is open.
    if (!MayWrite())
        return false;
    if (!RunCommand([&] { FRepository->DeleteRole(role.Id); }))
        return false;
    LogInfoFmt(QStringLiteral("Administrator %s usunął rolę %s."), {FCurrentUser.Login, role.Name});
    // Passing 0 would look for the focused row, possibly the deleted one; -1 skips that. With
    // roles 3, 5 and 8 and 5 deleted, no row has the id -1, so the focus goes to the first
    // remaining role.
    LoadRoles(-1);
    ShowStatus(Format(QStringLiteral("Usunięto rolę %s."), {role.Name}), uskSuccess);
    return true;
}
