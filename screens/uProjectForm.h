#pragma once
// The editor of one project: its data, budget and rates, and the columns of its task board; two
// more tabs list the external costs and the sales invoices assigned to the project when the
// store has a source for them (a host program's). The store and the project rules keep every
// rule of the data; the editor maps their answers to tabs, controls and status texts.
//
// Column changes (add, edit, delete, move) are written at once, independently of "Zapisz" and
// "Anuluj"; cancelling discards only the unsaved project fields.
//
//   TProject project;
//   InitProject(project, company.Id);
//   if (TfrmProject::Execute(&store, project, access, nullptr))
//       ...; // project is the stored record, with its id and its five board columns

#include "projects/uProjectAccess.h"
#include "projects/uProjectRepository.h"
#include "projects/uProjectRules.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppFieldTable.h"
#include "ui/uAppListModel.h"

#include <QHash>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Picks a client from the host's register; true when one was picked, the strings then holding
// its name and tax number.
using TProjectClientLookupFunc = std::function<bool(QString& AClientName, QString& AClientNip)>;
// Opens the editor of a board column; true when it was saved, the record then holding it.
using TProjectColumnEditorFunc = std::function<bool(TProjectColumn& AColumn)>;
// A yes/no question; true for yes.
using TProjectConfirmFunc = std::function<bool(const QString& AText)>;

// The columns of a project's board, with the number of tasks in each.
class TProjectColumnListModel : public TAppRecordListModel<TProjectColumn>
{
public:
    enum TColumn
    {
        pcId,
        pcPosition,
        pcName,
        pcKind,
        pcTaskLimit,
        pcTaskCount
    };

    explicit TProjectColumnListModel(QObject* AParent = nullptr);
    // The columns with their task counts by column id.
    void SetBoardColumns(const TProjectColumnArray& AColumns, const QHash<int, int>& ATaskCounts);

protected:
    TAppCell Value(const TProjectColumn& AColumn, int AIndex) const override;

private:
    QHash<int, int> FTaskCounts;
};

// The host's costs of the project; a row's id is its number from 1.
class TProjectCostListModel : public TAppListModelBase
{
public:
    enum TColumn
    {
        ccRow,
        ccDate,
        ccSource,
        ccDocument,
        ccCounterparty,
        ccDescription,
        ccAmount,
        ccMarkup,
        ccBilling
    };

    explicit TProjectCostListModel(QObject* AParent = nullptr);
    void SetCosts(const TProjectCostArray& ACosts);
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;

protected:
    QVariant CellValue(int ARow, int AColumn) const override;
    qint64 RowId(int ARow) const override { return ARow + 1; }

private:
    TProjectCostArray FCosts;
};

// The host's sales invoices of the project; a row's id is its number from 1.
class TProjectRevenueListModel : public TAppListModelBase
{
public:
    enum TColumn
    {
        rcRow,
        rcDate,
        rcDocument,
        rcCounterparty,
        rcDescription,
        rcAmount
    };

    explicit TProjectRevenueListModel(QObject* AParent = nullptr);
    void SetRevenues(const TProjectRevenueArray& ARevenues);
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;

protected:
    QVariant CellValue(int ARow, int AColumn) const override;
    qint64 RowId(int ARow) const override { return ARow + 1; }

private:
    TProjectRevenueArray FRevenues;
};

class TfrmProject : public TAppCodeForm
{
    Q_OBJECT
public:
    // AProject is stored (Id set) or new (prepared with InitProject). Raises EArgumentNilException
    // without a store.
    TfrmProject(QWidget* AOwner, TProjectRepository* ARepository, const TProject& AProject,
                const TProjectAccess& AAccess);

    // Shows the editor modally; true when the project was saved, AProject then holding the saved
    // record. AClientLookup may be empty (no client register).
    static bool Execute(TProjectRepository* ARepository, TProject& AProject, const TProjectAccess& AAccess,
                        TProjectClientLookupFunc AClientLookup);

    // The project as the controls describe it, normalised.
    TProject EditedProject() const;
    // Validates and saves; a refusal goes to the status line and leaves the window open.
    bool Save();
    // Asks the client lookup for the client; false without one or without the right to edit.
    bool LookupClient();

    void LoadColumns(int ASelectId);
    int SelectedColumnIndex() const;
    bool AddColumn();
    bool EditColumn();
    bool DeleteColumn();
    void MoveColumn(int ADelta);

    void LoadCosts();
    int SelectedCostIndex() const;
    bool OpenCostDocument();
    void LoadRevenues();
    int SelectedRevenueIndex() const;
    bool OpenRevenueDocument();

    const TProject& Project() const { return FProject; }
    bool WasSaved() const { return FWasSaved; }
    bool CanEdit() const { return FCanEdit; }
    const TProjectColumnArray& Columns() const { return FColumns; }

    // The caption of the tab shown, and whether a tab is shown.
    QString CurrentTabCaption() const;
    bool IsTabShown(TAppLayoutGroup* ATab) const;
    const TProjectCostArray& CostItems() const { return FCostItems; }
    const TProjectRevenueArray& RevenueItems() const { return FRevenueItems; }

    // A host may replace the windows the editor opens and the questions it asks.
    TProjectClientLookupFunc ClientLookup() const { return FClientLookup; }
    // "Z kartoteki..." shows only while a lookup is set.
    void SetClientLookup(TProjectClientLookupFunc ALookup);
    TProjectColumnEditorFunc ColumnEditor() const { return FColumnEditor; }
    void SetColumnEditor(TProjectColumnEditorFunc AEditor) { FColumnEditor = std::move(AEditor); }
    TProjectConfirmFunc Confirm() const { return FConfirm; }
    void SetConfirm(TProjectConfirmFunc AConfirm) { FConfirm = std::move(AConfirm); }

protected:
    QWidget* InitialFocusControl() override;

private:
    void BuildDataTab();
    void BuildBudgetTab();
    void BuildColumnsTab();
    void BuildCostsTab();
    void BuildRevenuesTab();
    void ShowProject();
    void UpdateResult();
    void UpdateColumnButtons();
    void SetTabShown(TAppLayoutGroup* ATab, bool AShown);

    TProjectRepository* FRepository = nullptr;
    TProject FProject;
    TProjectAccess FAccess;
    bool FCanEdit = false;
    bool FWasSaved = false;

    TAppLayoutGroup* FTabs = nullptr;
    TAppLayoutGroup* FDataTab = nullptr;
    TAppLayoutGroup* FBudgetTab = nullptr;
    TAppLayoutGroup* FColumnsTab = nullptr;
    TAppLayoutGroup* FCostsTab = nullptr;
    TAppLayoutGroup* FRevenuesTab = nullptr;

    // The project's fields: shown, read, made read-only and focused on an error through the table.
    TAppFieldTable<TProject, TProjectField> FFields;
    QLineEdit* FCode = nullptr;
    QLineEdit* FName = nullptr;
    QLineEdit* FClientName = nullptr;
    QLineEdit* FClientNip = nullptr;
    QPushButton* FClientButton = nullptr;
    TAppMoneyEdit* FRevenue = nullptr;
    TAppMoneyEdit* FCost = nullptr;
    TAppMoneyEdit* FExternal = nullptr;
    QLabel* FResult = nullptr;
    QLabel* FActuals = nullptr;

    TProjectCostArray FCostItems;
    TAppListView* FCostsView = nullptr;
    TProjectCostListModel* FCostsModel = nullptr;
    QPushButton* FCostOpenButton = nullptr;
    QLabel* FCostsInfo = nullptr;
    TProjectRevenueArray FRevenueItems;
    TAppListView* FRevenuesView = nullptr;
    TProjectRevenueListModel* FRevenuesModel = nullptr;
    QPushButton* FRevenueOpenButton = nullptr;
    QLabel* FRevenuesInfo = nullptr;

    TProjectColumnArray FColumns;
    TAppListView* FColumnsView = nullptr;
    TProjectColumnListModel* FColumnsModel = nullptr;
    QPushButton* FColumnAddButton = nullptr;
    QPushButton* FColumnEditButton = nullptr;
    QPushButton* FColumnDeleteButton = nullptr;
    QPushButton* FColumnLeftButton = nullptr;
    QPushButton* FColumnRightButton = nullptr;
    QLabel* FColumnsInfo = nullptr;

    QPushButton* FSaveButton = nullptr;

    TProjectClientLookupFunc FClientLookup;
    TProjectColumnEditorFunc FColumnEditor;
    TProjectConfirmFunc FConfirm;
};
