/*
 * Edits one role in a window of its own and shows its rights in a grid with a row per registered
 * program function. The grid model keeps the functions but not the rights: it asks the window for
 * them through a callback that reads FPermissions, so each change to that array must be followed
 * by RightsChanged. FPermissions is the working copy, while FRole holds the role as loaded or last
 * saved. Single edits and bulk grants change the working copy, and Save builds a role from the
 * controls, validates it, asks the store again about the signed-in user and only then writes it
 * and replaces FRole.
 */
#include "uUserRoleForm.h"

#include "uUserPermissionForm.h"

#include "access/uUserRepository.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 780;
constexpr int GridHeight = 260;
constexpr int DescriptionHeight = 48;
constexpr int RightColumnWidth = 75;

const QString ReadOnlyText = QStringLiteral("Tylko podgląd - role zmienia administrator.");

} // namespace

// Right number n must land in column rcFirstRight + n, because Value turns the column back into
// the right by subtraction. Send and receive columns that nobody offers are therefore added hidden
// rather than left out.
TRoleRightsListModel::TRoleRightsListModel(const TAppFunctionArray& AFunctions, TRightsOf ARightsOf,
                                           QObject* AParent)
    : TAppRecordListModel(AParent), FRightsOf(std::move(ARightsOf))
{
    SetColumns({ListColumn(QStringLiteral("Klucz"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Grupa"), vtString, 120),
                ListColumn(QStringLiteral("Funkcja"), vtString, 220)});
    const TUserPermissions offered = OfferedSendReceive(AFunctions);
    for (int index = 0; index < UserPermissionCount; ++index) {
        const TUserPermission permission = TUserPermission(index);
        const bool hidden =
            (permission == upSend || permission == upReceive) && !offered.Contains(permission);
        AddColumn(ListColumn(PermissionCaption(permission), vtBoolean, RightColumnWidth, hidden));
    }
    SetRecords(AFunctions);
}

// The rights live outside the records, so the model cannot notice a change by itself and has to be
// told. With 10 functions, -1 refreshes rows 0 to 9 and 4 refreshes row 4 alone; the group and
// caption columns are not touched. An empty list returns early, as its last row would be -1.
void TRoleRightsListModel::RightsChanged(int ARow)
{
    if (RecordCount() == 0)
        return;
    const int first = ARow < 0 ? 0 : ARow;
    const int last = ARow < 0 ? RecordCount() - 1 : ARow;
    Q_EMIT dataChanged(index(first, rcFirstRight), index(last, ColumnCount() - 1));
}

TAppCell TRoleRightsListModel::Value(const TAppFunction& AFunction, int AColumn) const
{
    switch (AColumn) {
    case rcKey:
        // The key counts from 1, so the first function has key 1.
        return RowOf(AFunction) + 1;
    case rcGroup:
        return AFunction.Group;
    case rcFunction:
        return AFunction.Caption;
    default:
        // With rcFirstRight equal to 3, column 3 shows right 0 and column 4 shows right 1.
        return RightCell(AFunction, FRightsOf(AFunction), TUserPermission(AColumn - rcFirstRight));
    }
}

// The title normalises ARole on its own because the base class is constructed before FRole exists.
// A role with Id 0 is a new one.
TfrmUserRole::TfrmUserRole(QWidget* AOwner, TUserRepository* ARepository, const TUserRole& ARole,
                           bool ACanEdit, int ACurrentUserId)
    : TUserAdminForm(AOwner,
                     ARole.Id != 0 ? QStringLiteral("Rola ") + NormalizeRole(ARole).Name
                                   : QStringLiteral("Nowa rola"),
                     QStringLiteral(" ")),
      FRepository(ARepository), FRole(NormalizeRole(ARole)), FCanEdit(ACanEdit),
      FCurrentUserId(ACurrentUserId)
{
    InitializeAppUi();
    setObjectName(QStringLiteral("frmUserRole"));
    SubtitleText()->clear();
    resize(ClientWidth, height());
    // Edits go to this copy, so FRole keeps the stored rights until a save succeeds.
    FPermissions = FRole.Permissions;
    // The default editor is the modal rights dialog in its role wording; SetPermissionEditor can
    // put another function in its place.
    FPermissionEditor = [](const TAppFunction& AFunction, TUserPermissions& APermissions,
                           const QString& AName) {
        return TfrmUserPermission::Execute(AFunction, APermissions, AName, true);
    };

    TAppLayoutGroup* role = AddGroup(Body(), QStringLiteral("Rola"), ldVertical);
    FName = AddText(role, QStringLiteral("Nazwa:"), MaxRoleNameLength);
    FDescription = AddMemo(role, QStringLiteral("Opis:"), DescriptionHeight);
    FActive = AddCheck(role, QStringLiteral("Rola aktywna (nieaktywna nie daje uprawnień użytkownikom)"));

    TAppLayoutGroup* rights = AddGroup(Body(), QStringLiteral("Uprawnienia roli"), ldVertical);
    TAppLayoutGroup* buttons = AddPanel(rights, ldHorizontal);
    // An empty code stands for the focused row, here and on activating a record.
    FEditButton = AddButton(buttons, QStringLiteral("Edytuj"), aiEdit,
                            [this] { RunCommand([this] { EditPermission(QString()); }); });
    FAllButton = AddButton(buttons, QStringLiteral("Wszystkie"), aiAdd, [this] { GrantAll(); });
    FViewOnlyButton =
        AddButton(buttons, QStringLiteral("Tylko podgląd"), aiSearch, [this] { GrantViewOnly(); });
    FClearButton = AddButton(buttons, QStringLiteral("Wyczyść"), aiDelete, [this] { ClearPermissions(); });
    FView = AddGrid(rights, GridHeight);
    // One row per function of the program, in the program's order: not grouped.
    FView->SetGroupingAllowed(false);
    // The callback reads FPermissions at the time of each call, cut to what the function offers.
    // The model is a child of this window, so the captured pointer does not outlive its use.
    FModel = new TRoleRightsListModel(
        RegisteredAppFunctions(),
        [this](const TAppFunction& AFunction) {
            return PermissionsOf(FPermissions, AFunction.Code) * AFunction.Available;
        },
        this);
    FView->SetSourceModel(FModel);
    connect(FView, &TAppListView::RecordActivated, this,
            [this] { RunCommand([this] { EditPermission(QString()); }); });
    // Connected after FModel and the buttons are set, since UpdateButtons uses both.
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    AddLabel(rights,
             QStringLiteral("Podgląd udostępnia funkcję w menu. Uprawnienia roli sumują się z uprawnieniami "
                            "nadanymi użytkownikowi i z innymi jego rolami."),
             true);
    FUsers = AddLabel(Body(), QString(), true);

    FSaveButton = AddEditorFooter([this] { return Save(); });
    // Enter in the name or the description never saves the role: only a focused button answers it.
    FSaveButton->setDefault(false);

    FName->setText(FRole.Name);
    FDescription->setPlainText(FRole.Description);
    FActive->setChecked(FRole.IsActive);
    if (FRole.Id != 0) {
        // Without a repository the names stay empty and the label reads as for a role nobody
        // holds.
        const QString names = FRepository ? FRepository->RoleUserNames(FRole.Id) : QString();
        FUsers->setText(names.isEmpty() ? QStringLiteral("Rola nie jest przypisana żadnemu użytkownikowi.")
                                        : QStringLiteral("Rolę mają: ") + names + QStringLiteral("."));
    } else {
        FUsers->setText(
            QStringLiteral("Rolę przypiszesz użytkownikom w oknie użytkownika (zakładka „Role”)."));
    }
    SetControlEnabled(FName, FCanEdit);
    SetControlEnabled(FDescription, FCanEdit);
    SetControlEnabled(FActive, FCanEdit);
    SetControlEnabled(FSaveButton, FCanEdit);
    if (!FCanEdit)
        ShowStatus(ReadOnlyText, uskInfo);
    // Comes last because it also sets the state of the rights buttons, which depends on FCanEdit
    // and on a focused row.
    FillGrid();
}

bool TfrmUserRole::Execute(TUserRepository* ARepository, TUserRole& ARole, bool ACanEdit, int ACurrentUserId)
{
    // The result is taken from Role(), which is the saved record, and not from EditedRole(), which
    // may hold edits that were never stored.
    return ExecuteEditor<TfrmUserRole>(ARole, &TfrmUserRole::Role, {}, ARepository, ARole, ACanEdit,
                                       ACurrentUserId);
}

QWidget* TfrmUserRole::InitialFocusControl()
{
    return FName;
}

QString TfrmUserRole::UsersText() const
{
    return FUsers->text();
}

TUserRole TfrmUserRole::EditedRole() const
{
    // Starting from FRole carries over the Id and whatever else the window does not show. Without
    // the Id an existing role would look like a new one.
    TUserRole role = FRole;
    role.Name = FName->text();
    role.Description = FDescription->toPlainText();
    role.IsActive = FActive->isChecked();
    role.Permissions = FPermissions;
    return NormalizeRole(role);
}

TUserPermissions TfrmUserRole::GridPermissions(const QString& AFunctionCode) const
{
    // An unknown code gives an empty set. For a known one the stored rights are cut to the offer,
    // so the result matches the ticks in the grid.
    const int index = IndexOfAppFunction(Functions(), AFunctionCode);
    if (index < 0)
        return {};
    return PermissionsOf(FPermissions, Functions().at(index).Code) * Functions().at(index).Available;
}

QString TfrmUserRole::FocusedFunctionCode() const
{
    // The row number serves directly as an index into the functions, which holds as long as the
    // grid shows them ungrouped and in program order. No focused row gives an empty code.
    const int row = ListFocusedIndex(FView);
    return row >= 0 && row < Functions().size() ? Functions().at(row).Code : QString();
}

void TfrmUserRole::FillGrid()
{
    // The focused row is remembered across the refresh; with none, as on opening, the first row is
    // taken.
    const int focused = ListFocusedIndex(FView);
    FModel->RightsChanged();
    if (!Functions().isEmpty())
        FView->FocusRecord(focused >= 0 ? focused : 0);
    UpdateButtons();
}

void TfrmUserRole::UpdateButtons()
{
    const bool any = !Functions().isEmpty();
    SetControlEnabled(FEditButton, FCanEdit && !FocusedFunctionCode().isEmpty());
    SetControlEnabled(FAllButton, FCanEdit && any);
    SetControlEnabled(FViewOnlyButton, FCanEdit && any);
    SetControlEnabled(FClearButton, FCanEdit && any);
}

bool TfrmUserRole::EditPermission(const QString& AFunctionCode)
{
    const int index =
        AFunctionCode.isEmpty() ? ListFocusedIndex(FView) : IndexOfAppFunction(Functions(), AFunctionCode);
    // The permission to edit is tested here as well, because activating a row in the grid reaches
    // this method without going through the disabled button.
    if (index < 0 || index >= Functions().size() || !FCanEdit || !FPermissionEditor)
        return false;
    const TAppFunction function = Functions().at(index);
    // The editor changes this local set, so refusing or cancelling leaves FPermissions alone.
    TUserPermissions set = GridPermissions(function.Code);
    if (!FPermissionEditor(function, set, FName->text().trimmed()))
        return false;
    // Normalised before the cut to the offer, so the result obeys the view rule whatever editor
    // was plugged in.
    SetPermissionsOf(FPermissions, function.Code, NormalizePermissions(set) * function.Available);
    FModel->RightsChanged(index);
    FView->FocusRecord(index);
    UpdateButtons();
    return true;
}

void TfrmUserRole::SetAll(TBulkRights AKind)
{
    if (!FCanEdit)
        return;
    // Works on the registered functions only; rights stored under other codes stay in the role.
    SetBulkRights(FPermissions, Functions(), AKind);
    FillGrid();
}

void TfrmUserRole::GrantAll()
{
    SetAll(brAll);
}

void TfrmUserRole::GrantViewOnly()
{
    SetAll(brViewOnly);
}

void TfrmUserRole::ClearPermissions()
{
    SetAll(brNone);
}

bool TfrmUserRole::Save()
{
    if (!FCanEdit) {
        ShowStatus(ReadOnlyText, uskError);
        return false;
    }
    // A separate copy is validated and written, so a failure at any step below leaves FRole and
    // the working rights unchanged.
    TUserRole role = EditedRole();
    const QString message = ValidateRole(role);
    if (!message.isEmpty()) {
        ShowStatus(message, uskError);
        // Any validation message moves the focus to the name.
        FocusControl(FName);
        return false;
    }
    // FCanEdit was fixed when the window opened, and the user's administrator status may have
    // changed since, so the store is asked just before writing.
    if (!StoredUserIsAdministrator(FRepository, FCurrentUserId, windowTitle())) {
        ShowStatus(ReadOnlyText, uskError);
        return false;
    }
    if (!RunCommand([&] { FRepository->SaveRole(role); }))
        return false;
    // From here on the saved role is the base for further edits: a second save in the same window
    // starts from this record, and Role() returns it to Execute.
    FRole = role;
    FPermissions = role.Permissions;
    FWasSaved = true;
    SetTitle(QStringLiteral("Rola ") + role.Name);
    ShowStatus(QStringLiteral("Zapisano rolę."), uskSuccess);
    return true;
}
