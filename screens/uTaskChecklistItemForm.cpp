/*
 * Edits one checklist point in a small window: the constructor fills the text and the check box
 * from a copy of the point, and Save sends their values to the store. Execute runs the window and
 * hands the saved point back to its caller. The form's copy is replaced only once the store has
 * accepted the save, so a refusal leaves it as it was.
 */
#include "uTaskChecklistItemForm.h"

#include "access/uCompany.h"
#include "foundation/uAppException.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 560; // at 100 %

} // namespace

TfrmTaskChecklistItem::TfrmTaskChecklistItem(QWidget* AOwner, TProjectRepository* ARepository,
                                             const TTaskChecklistItem& AItem, bool ACanEdit)
    : TAppCodeForm(AOwner, AItem.Id != 0 ? QStringLiteral("Punkt listy kontrolnej")
                                         : QStringLiteral("Nowy punkt listy kontrolnej"))
{
    // Tested before the pointer is stored, because Save uses it without a test of its own.
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno listy kontrolnej wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmTaskChecklistItem"));
    SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError>());
    FRepository = ARepository;
    FItem = AItem;
    FCanEdit = ACanEdit;
    resize(ClientWidth, height());

    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Lista kontrolna"), ldVertical);
    FText = AddText(group, "edText", QStringLiteral("Treść:"), TTaskChecklistItem::MaxTextLength);
    FDone = AddCheck(group, "chDone", QStringLiteral("Wykonany"));
    FSaveButton = AddEditorFooter([this] { return Save(); });

    FText->setText(FItem.Text);
    FDone->setChecked(FItem.Done);
    for (QWidget* control : std::initializer_list<QWidget*>{FText, FDone, FSaveButton})
        SetControlEnabled(control, FCanEdit);
}

bool TfrmTaskChecklistItem::Execute(TProjectRepository* ARepository, TTaskChecklistItem& AItem, bool ACanEdit)
{
    return ExecuteEditor<TfrmTaskChecklistItem>(AItem, &TfrmTaskChecklistItem::Item, {}, ARepository, AItem,
                                                ACanEdit);
}

QWidget* TfrmTaskChecklistItem::InitialFocusControl()
{
    return FText;
}

bool TfrmTaskChecklistItem::Save()
{
    // Save is public, so it checks the right itself and does not rely on the disabled button.
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Tylko podgląd - lista kontrolna jest zablokowana."), true);
        return false;
    }
    TTaskChecklistItem item = FItem;
    item.Text = FText->text();
    item.Done = FDone->isChecked();
    if (!RunCommand([&] { FRepository->Tasks().SaveChecklistItem(item); }))
        return false;
    // Taken over only now, so that Item() returns what was really saved.
    FItem = item;
    FWasSaved = true;
    return true;
}
