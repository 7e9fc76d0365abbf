#pragma once
// The editor of one column of a project's task board: its name, kind and task limit. Only the
// project editor opens it; it saves through the project store, which keeps the board's rules.

#include "projects/uProjectRepository.h"
#include "ui/uAppCodeForm.h"

class QComboBox;
class QLineEdit;

class TfrmProjectColumn : public TAppCodeForm
{
    Q_OBJECT
public:
    // AColumn is stored (Id set) or new (ProjectId set). Without ACanEdit the column is only shown.
    // Raises EArgumentNilException without a store.
    TfrmProjectColumn(QWidget* AOwner, TProjectRepository* ARepository, const TProjectColumn& AColumn,
                      bool ACanEdit);

    // Shows the editor modally; true when the column was saved, AColumn then holding it as stored.
    static bool Execute(TProjectRepository* ARepository, TProjectColumn& AColumn, bool ACanEdit);

    // The column as the controls describe it.
    TProjectColumn EditedColumn() const;
    // Validates and saves; a refusal goes to the status line and leaves the window open.
    bool Save();

    const TProjectColumn& Column() const { return FColumn; }
    bool WasSaved() const { return FWasSaved; }
    QLineEdit* NameEdit() const { return FName; }
    QComboBox* KindCombo() const { return FKind; }
    TAppMoneyEdit* LimitEdit() const { return FLimit; }
    QPushButton* SaveButton() const { return FSaveButton; }

protected:
    QWidget* InitialFocusControl() override;

private:
    TProjectRepository* FRepository = nullptr;
    TProjectColumn FColumn;
    bool FCanEdit = false;
    bool FWasSaved = false;
    QLineEdit* FName = nullptr;
    QComboBox* FKind = nullptr;
    TAppMoneyEdit* FLimit = nullptr;
    QPushButton* FSaveButton = nullptr;
};
