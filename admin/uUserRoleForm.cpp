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
    FPermissions = FRole.Permissions;
    FFunctions = RegisteredAppFunctions();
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
    FEditButton = AddButton(buttons, QStringLiteral("Edytuj"), aiEdit,
                            [this] { Guard([this] { EditPermission(QString()); }); });
    FAllButton = AddButton(buttons, QStringLiteral("Wszystkie"), aiAdd, [this] { GrantAll(); });
    FViewOnlyButton =
        AddButton(buttons, QStringLiteral("Tylko podgląd"), aiSearch, [this] { GrantViewOnly(); });
    FClearButton = AddButton(buttons, QStringLiteral("Wyczyść"), aiDelete, [this] { ClearPermissions(); });
    FView = AddGrid(rights, GridHeight);
    AddListColumn(FView, QStringLiteral("Klucz"), vtInteger, 0, true);
    AddListColumn(FView, QStringLiteral("Grupa"), vtString, 120);
    AddListColumn(FView, QStringLiteral("Funkcja"), vtString, 220);
    const TUserPermissions offered = OfferedSendReceive(FFunctions);
    for (int index = 0; index < UserPermissionCount; ++index) {
        const TUserPermission permission = TUserPermission(index);
        const bool hidden =
            (permission == upSend || permission == upReceive) && !offered.Contains(permission);
        AddListColumn(FView, PermissionCaption(permission), vtBoolean, RightColumnWidth, hidden);
    }
    connect(FView, &TAppListView::RecordActivated, this,
            [this] { Guard([this] { EditPermission(QString()); }); });
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    AddLabel(rights,
             QStringLiteral("Podgląd udostępnia funkcję w menu. Uprawnienia roli sumują się z uprawnieniami "
                            "nadanymi użytkownikowi i z innymi jego rolami."),
             true);
    FUsers = AddLabel(Body(), QString(), true);

    FSaveButton = AddFooterButton(
        QStringLiteral("Zapisz"), aiSave,
        [this] {
            bool saved = false;
            Guard([&] { saved = Save(); });
            if (!saved)
                SetModalResult(mrNone);
        },
        mrOk);
    AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    FName->setText(FRole.Name);
    FDescription->setPlainText(FRole.Description);
    FActive->setChecked(FRole.IsActive);
    if (FRole.Id != 0) {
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
    FillGrid();
}

bool TfrmUserRole::Execute(TUserRepository* ARepository, TUserRole& ARole, bool ACanEdit, int ACurrentUserId)
{
    InitializeAppUi();
    TfrmUserRole form(nullptr, ARepository, ARole, ACanEdit, ACurrentUserId);
    form.exec();
    if (!form.WasSaved())
        return false;
    ARole = form.Role();
    return true;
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
    TUserRole role = FRole;
    role.Name = FName->text();
    role.Description = FDescription->toPlainText();
    role.IsActive = FActive->isChecked();
    role.Permissions = FPermissions;
    return NormalizeRole(role);
}

TUserPermissions TfrmUserRole::GridPermissions(const QString& AFunctionCode) const
{
    const int index = IndexOfAppFunction(FFunctions, AFunctionCode);
    if (index < 0)
        return {};
    return PermissionsOf(FPermissions, FFunctions.at(index).Code) * FFunctions.at(index).Available;
}

QString TfrmUserRole::FocusedFunctionCode() const
{
    const int row = ListFocusedInteger(FView, rcKey) - 1;
    return row >= 0 && row < FFunctions.size() ? FFunctions.at(row).Code : QString();
}

void TfrmUserRole::FillRow(int ARow)
{
    const TAppFunction& function = FFunctions.at(ARow);
    const TUserPermissions set = GridPermissions(function.Code);
    SetListValue(FView, ARow, rcKey, ARow + 1);
    SetListValue(FView, ARow, rcGroup, function.Group);
    SetListValue(FView, ARow, rcFunction, function.Caption);
    SetRightCells(FView, ARow, rcFirstRight, function, set);
}

void TfrmUserRole::FillGrid()
{
    const QString focused = FocusedFunctionCode();
    SetListRecordCount(FView, int(FFunctions.size()));
    for (int row = 0; row < FFunctions.size(); ++row)
        FillRow(row);
    FView->ListModel()->Flush();
    const int index = focused.isEmpty() ? -1 : IndexOfAppFunction(FFunctions, focused);
    if (!FFunctions.isEmpty())
        LocateListInteger(FView, index >= 0 ? index + 1 : 1, rcKey);
    UpdateButtons();
}

void TfrmUserRole::UpdateButtons()
{
    const bool any = !FFunctions.isEmpty();
    SetControlEnabled(FEditButton, FCanEdit && !FocusedFunctionCode().isEmpty());
    SetControlEnabled(FAllButton, FCanEdit && any);
    SetControlEnabled(FViewOnlyButton, FCanEdit && any);
    SetControlEnabled(FClearButton, FCanEdit && any);
}

bool TfrmUserRole::EditPermission(const QString& AFunctionCode)
{
    const int index = AFunctionCode.isEmpty() ? ListFocusedInteger(FView, rcKey) - 1
                                              : IndexOfAppFunction(FFunctions, AFunctionCode);
    if (index < 0 || index >= FFunctions.size() || !FCanEdit || !FPermissionEditor)
        return false;
    const TAppFunction function = FFunctions.at(index);
    TUserPermissions set = GridPermissions(function.Code);
    if (!FPermissionEditor(function, set, FName->text().trimmed()))
        return false;
    SetPermissionsOf(FPermissions, function.Code, NormalizePermissions(set) * function.Available);
    FillRow(index);
    FView->ListModel()->Flush();
    LocateListInteger(FView, index + 1, rcKey);
    UpdateButtons();
    return true;
}

void TfrmUserRole::SetAll(TBulkRights AKind)
{
    if (!FCanEdit)
        return;
    SetBulkRights(FPermissions, FFunctions, AKind);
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
    TUserRole role = EditedRole();
    const QString message = ValidateRole(role);
    if (!message.isEmpty()) {
        ShowStatus(message, uskError);
        FocusControl(FName);
        return false;
    }
    if (!StoredUserIsAdministrator(FRepository, FCurrentUserId, windowTitle())) {
        ShowStatus(ReadOnlyText, uskError);
        return false;
    }
    if (!StoreWrite([&] { FRepository->SaveRole(role); }))
        return false;
    FRole = role;
    FPermissions = role.Permissions;
    FWasSaved = true;
    SetTitle(QStringLiteral("Rola ") + role.Name);
    ShowStatus(QStringLiteral("Zapisano rolę."), uskSuccess);
    return true;
}
