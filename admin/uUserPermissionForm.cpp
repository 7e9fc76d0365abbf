/*
 * Computes rights sets under the view rule and runs the modal dialog that edits the set of one
 * function. The free functions hold no state and work on what they are given, so other editors can
 * share them. In the dialog the set in FPermissions is the truth and the check boxes only mirror
 * it: a click goes to SetPermission, which recomputes the set, and ShowPermissions then writes
 * every box back under the FUpdating flag. LoadPermissions must come before the dialog is shown,
 * and Execute hands the set back only after it was confirmed.
 */
#include "uUserPermissionForm.h"

#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 480;
constexpr int ClientHeight = 400;
constexpr int RowButtonWidth = 120;
constexpr int FooterButtonWidth = 110;

// Relies on the rights being numbered from 0 to UserPermissionCount - 1 without gaps, because the
// loops and FChecks use the same number as an index.
TUserPermission PermissionAt(int AIndex)
{
    return TUserPermission(AIndex);
}

} // namespace

// Ticking upSend on an empty set gives {upSend}, which normalising turns into {upView, upSend}.
// Unticking upSend then leaves {upView}, while unticking upView instead empties the set at once,
// since normalising a remaining upSend would bring view back.
TUserPermissions TickPermission(TUserPermissions ASet, TUserPermission APermission, bool AChecked)
{
    TUserPermissions set = ASet;
    if (AChecked)
        set.Include(APermission);
    else if (APermission == upView)
        set = TUserPermissions();
    else
        set = set - TUserPermissions{APermission};
    return NormalizePermissions(set);
}

void SetBulkRights(TFunctionPermissionArray& APermissions, const TAppFunctionArray& AFunctions,
                   TBulkRights AKind)
{
    for (const TAppFunction& function : AFunctions) {
        const TUserPermissions set = AKind == brAll        ? function.Available
                                     : AKind == brViewOnly ? TUserPermissions{upView}
                                                           : TUserPermissions();
        // The intersection keeps a bulk grant within the offer: for a function offering {upView,
        // upSend}, brAll gives both and brViewOnly gives {upView}. A function that does not offer
        // view ends with an empty set under brViewOnly.
        SetPermissionsOf(APermissions, function.Code, set * function.Available);
    }
}

TUserPermissions OfferedSendReceive(const TAppFunctionArray& AFunctions)
{
    // The union comes first, so one function offering send and another offering receive together
    // give both.
    TUserPermissions offered;
    for (const TAppFunction& function : AFunctions)
        offered = offered + function.Available;
    return offered * TUserPermissions{upSend, upReceive};
}

TAppCell RightCell(const TAppFunction& AFunction, TUserPermissions ASet, TUserPermission APermission)
{
    // An empty cell differs from false: false still draws an unticked box, which would suggest a
    // right that could be granted.
    if (!AFunction.Available.Contains(APermission))
        return {};
    return ASet.Contains(APermission);
}

TfrmUserPermission::TfrmUserPermission(QWidget* AOwner)
    : TUserAdminForm(AOwner, QStringLiteral("Uprawnienia"), QStringLiteral(" "))
{
    InitializeAppUi();
    setObjectName(QStringLiteral("frmUserPermission"));
    resize(ClientWidth, ClientHeight);

    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Uprawnienia do funkcji"), ldVertical);
    for (int index = 0; index < UserPermissionCount; ++index) {
        const TUserPermission permission = PermissionAt(index);
        QCheckBox* check = AddCheck(group, PermissionCaption(permission));
        FChecks[size_t(index)] = check;
        // One click may change several boxes, so the handler passes through SetPermission instead
        // of touching the box alone. FUpdating stops the boxes set by ShowPermissions from coming
        // back here as clicks.
        connect(check, &QCheckBox::toggled, this, [this, permission](bool AChecked) {
            if (!FUpdating)
                SetPermission(permission, AChecked);
        });
    }
    TAppLayoutGroup* row = AddPanel(group, ldHorizontal);
    btnAll = AddButton(
        row, QStringLiteral("Wszystkie"), aiAdd,
        [this] {
            FPermissions = FFunction.Available;
            ShowPermissions();
        },
        RowButtonWidth);
    btnNone = AddButton(
        row, "btnNone", QStringLiteral("Brak"), aiDelete,
        [this] {
            FPermissions = TUserPermissions();
            ShowPermissions();
        },
        RowButtonWidth);
    lblHint = AddLabel(group, QString(), true);

    btnOk = AddFooterButton(QStringLiteral("Zatwierdź"), aiOk, nullptr, mrOk);
    btnOk->setFixedWidth(FooterButtonWidth);
    btnOk->setDefault(true);
    AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel)->setFixedWidth(FooterButtonWidth);

    // Gives the window a defined state before a real function is loaded. It has to stay at the
    // end, because LoadPermissions writes to the boxes, buttons and hint created above.
    TAppFunction empty;
    empty.Available = DefaultAvailablePermissions;
    LoadPermissions(empty, TUserPermissions(), QString(), false);
}

bool TfrmUserPermission::Execute(const TAppFunction& AFunction, TUserPermissions& APermissions,
                                 const QString& AUserName, bool AForRole)
{
    InitializeAppUi();
    TfrmUserPermission form(nullptr);
    form.LoadPermissions(AFunction, APermissions, AUserName, AForRole);
    if (form.exec() != mrOk)
        return false;
    // Written only after mrOk, so a cancelled dialog leaves the caller's set as it was.
    APermissions = form.Permissions();
    return true;
}

void TfrmUserPermission::LoadPermissions(const TAppFunction& AFunction, TUserPermissions APermissions,
                                         const QString& AUserName, bool AForRole)
{
    FFunction = AFunction;
    // Normalising must precede the cut to the offer. With {upSend} stored for a function offering
    // {upView}, normalising gives {upView, upSend} and the cut leaves {upView}; in the reverse
    // order nothing would remain.
    FPermissions = NormalizePermissions(APermissions) * FFunction.Available;

    const QString title = FFunction.Caption.isEmpty() ? FFunction.Code : FFunction.Caption;
    QStringList parts;
    if (!FFunction.Group.isEmpty())
        parts << QStringLiteral("Grupa: ") + FFunction.Group;
    if (!AUserName.isEmpty())
        parts << (AForRole ? QStringLiteral("Rola: ") : QStringLiteral("Użytkownik: ")) + AUserName;
    SetTitle(title);
    setWindowTitle(QStringLiteral("Uprawnienia - ") + title);
    SubtitleText()->setText(parts.join(QStringLiteral(" · ")));
    lblHint->setText(
        QStringLiteral(
            "Podgląd udostępnia funkcję w menu. Pozostałe uprawnienia wymagają podglądu - "
            "zaznaczenie dowolnego z nich zaznacza podgląd, odznaczenie podglądu czyści pozostałe. ") +
        (AForRole ? QStringLiteral("Zmiany zostaną zapisane razem z rolą.")
                  : QStringLiteral("Zmiany zostaną zapisane razem z użytkownikiem.")));

    for (int index = 0; index < UserPermissionCount; ++index) {
        const TUserPermission permission = PermissionAt(index);
        QCheckBox* check = FChecks[size_t(index)];
        const bool offered = FFunction.Available.Contains(permission);
        check->setEnabled(offered);
        check->setToolTip(offered ? QString() : QStringLiteral("Uprawnienie niedostępne dla tej funkcji."));
    }
    // Send and receive disappear when not offered, while the other rights stay visible but
    // disabled with a tooltip.
    SetControlVisible(CheckBox(upSend), FFunction.Available.Contains(upSend));
    SetControlVisible(CheckBox(upReceive), FFunction.Available.Contains(upReceive));
    ShowPermissions();
}

void TfrmUserPermission::SetPermission(TUserPermission APermission, bool AChecked)
{
    if (!FFunction.Available.Contains(APermission))
        return;
    // Cut to the offer again, since normalising may add view to the set even where the function
    // does not offer it.
    FPermissions = TickPermission(FPermissions, APermission, AChecked) * FFunction.Available;
    ShowPermissions();
}

QCheckBox* TfrmUserPermission::CheckBox(TUserPermission APermission) const
{
    // The range is checked before the value is used as an index; a value outside it gives nullptr.
    return APermission >= 0 && APermission < UserPermissionCount ? FChecks[size_t(APermission)] : nullptr;
}

void TfrmUserPermission::ShowPermissions()
{
    // The flag must cover the whole loop: setChecked emits toggled for each box that changes, and
    // a handler running midway would rebuild the set from a half-updated window.
    FUpdating = true;
    for (int index = 0; index < UserPermissionCount; ++index)
        FChecks[size_t(index)]->setChecked(FPermissions.Contains(PermissionAt(index)));
    FUpdating = false;
    // Each button is enabled only while pressing it would change the set.
    SetControlEnabled(btnAll, FPermissions != FFunction.Available);
    SetControlEnabled(btnNone, !FPermissions.IsEmpty());
    UpdateStatus();
}

void TfrmUserPermission::UpdateStatus()
{
    ShowStatus(QStringLiteral("Uprawnienia: ") + PermissionsText(FPermissions),
               FPermissions.IsEmpty() ? uskWarning : uskInfo);
}
