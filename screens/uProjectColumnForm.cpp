/*
 * Edits one board column on a copy and hands it to the store only once that copy passes
 * validation. The constructor builds the controls and fills them from the column; Save reads them
 * back through EditedColumn, validates the result and stores it inside RunCommand. The held column
 * and the saved flag change last, so a refused save leaves both as they were, and Execute hands
 * the held column back to its caller.
 */
#include "uProjectColumnForm.h"

#include "projects/uProjectRules.h"

#include "access/uCompany.h"
#include "foundation/uAppException.h"
#include "foundation/uAppInputText.h"
#include "foundation/uAppText.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <limits>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 520;
constexpr int KindComboWidth = 220;
constexpr int LimitWidth = 90;

} // namespace

TfrmProjectColumn::TfrmProjectColumn(QWidget* AOwner, TProjectRepository* ARepository,
                                     const TProjectColumn& AColumn, bool ACanEdit)
    : TAppCodeForm(AOwner, AColumn.Id != 0 ? QStringLiteral("Kolumna ") + AColumn.Name
                                           : QStringLiteral("Nowa kolumna tablicy"))
{
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno kolumny wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmProjectColumn"));
    SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError>());
    FRepository = ARepository;
    FColumn = AColumn;
    FCanEdit = ACanEdit;
    resize(ClientWidth, height());

    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Kolumna tablicy"), ldVertical);
    FName = AddText(group, "edName", QStringLiteral("Nazwa:"), TProjectColumn::MaxNameLength);
    QStringList kinds;
    // The position in this list has to equal the enum value: the constructor sets the combo index
    // from int(Kind), and EditedColumn casts the index back.
    for (TBoardColumnKind kind : {bckToDo, bckInProgress, bckDone, bckCancelled})
        kinds << ColumnKindCaption(kind);
    FKind = AddCombo(group, "cbKind", QStringLiteral("Rodzaj:"), kinds, KindComboWidth);
    FLimit = AddNumber(group, "neLimit", QStringLiteral("Limit zadań (0 - bez limitu):"), 0, LimitWidth);
    AddLabel(Body(),
             QStringLiteral("Rodzaj kolumny decyduje o statusie zadań: „Zakończone” i „Anulowane” zamykają "
                            "zadanie (data zakończenia), nowe zadania trafiają do pierwszej kolumny „Do "
                            "zrobienia”. Przekroczenie limitu tylko ostrzega."),
             true);

    FSaveButton = AddEditorFooter([this] { return Save(); });

    FName->setText(FColumn.Name);
    FKind->setCurrentIndex(int(FColumn.Kind));
    FLimit->SetValue(Currency::FromInt(FColumn.TaskLimit));
    for (QWidget* control : std::initializer_list<QWidget*>{FName, FKind, FLimit, FSaveButton})
        SetControlEnabled(control, FCanEdit);
}

bool TfrmProjectColumn::Execute(TProjectRepository* ARepository, TProjectColumn& AColumn, bool ACanEdit)
{
    return ExecuteEditor<TfrmProjectColumn>(AColumn, &TfrmProjectColumn::Column, {}, ARepository, AColumn,
                                            ACanEdit);
}

QWidget* TfrmProjectColumn::InitialFocusControl()
{
    return FName;
}

TProjectColumn TfrmProjectColumn::EditedColumn() const
{
    // Starting from the held column keeps what has no control here, such as its Id and ProjectId.
    TProjectColumn column = FColumn;
    column.Name = OneLineText(FName->text());
    column.Kind = FKind->currentIndex() >= 0 ? TBoardColumnKind(FKind->currentIndex()) : bckToDo;
    // A number too large for the limit stays too large, so that validation refuses it.
    const qint64 limit = FLimit->Value().RoundHalfAwayFromZero(0).Raw() / Currency::Scale;
    // Clamping comes before the cast to int: 3000000000 becomes 2147483647, where a bare cast
    // would wrap to -1294967296 and lose the fact that the number was too large.
    column.TaskLimit =
        int(std::clamp<qint64>(limit, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return column;
}

bool TfrmProjectColumn::Save()
{
    // Save tests the right itself and does not rely on the disabled button, as it can also be
    // called directly.
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Tylko podgląd - kolumny tablicy są zablokowane."), true);
        return false;
    }
    TProjectColumn column = EditedColumn();
    const QString error = ValidateColumn(column);
    if (!error.isEmpty()) {
        SetStatus(error, true);
        return false;
    }
    if (!RunCommand([&] { FRepository->Board().SaveColumn(column); }))
        return false;
    FColumn = column;
    FWasSaved = true;
    return true;
}
