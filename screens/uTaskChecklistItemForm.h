#pragma once
// The small editor of one point of a task's checklist: its text and whether it is done. A new
// point goes last in the list when saved. Opened read-only for a user who may not change the task.

#include "projects/uProjectRepository.h"
#include "ui/uAppCodeForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TfrmTaskChecklistItem : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmTaskChecklistItem(QWidget* AOwner, TProjectRepository* ARepository, const TTaskChecklistItem& AItem,
                          bool ACanEdit);

    // Shows the editor modally; true when the point was saved, AItem then holding it (with its id).
    static bool Execute(TProjectRepository* ARepository, TTaskChecklistItem& AItem, bool ACanEdit);

    // Saves through the store; a refusal goes to the status line and leaves the window open.
    bool Save();

    const TTaskChecklistItem& Item() const { return FItem; }
    bool WasSaved() const { return FWasSaved; }
    QLineEdit* TextEdit() const { return FText; }
    QCheckBox* DoneCheck() const { return FDone; }
    QPushButton* SaveButton() const { return FSaveButton; }

protected:
    QWidget* InitialFocusControl() override;

private:
    TProjectRepository* FRepository = nullptr;
    TTaskChecklistItem FItem;
    bool FCanEdit = false;
    bool FWasSaved = false;
    QLineEdit* FText = nullptr;
    QCheckBox* FDone = nullptr;
    QPushButton* FSaveButton = nullptr;
};
