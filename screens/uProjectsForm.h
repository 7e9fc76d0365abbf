#pragma once
// The list of a company's projects with their task counts, budgets, hours, costs and results,
// filtered by state; the starting point of the commands on a project: add or edit it in the
// project editor, delete it, open its task board and bill its client. The main window docks it
// as the tab "PROJECTS". Money columns (and the money part of the summary) show only to users
// with the view right of billing.
//
// The dialogs it opens are hooks a host may replace; a hook that nothing provides stays empty and
// hides its command (the board opener, set by the main window; the billing editor).

#include "uProjectForm.h"

#include "access/uCompany.h"
#include "projects/uProjectAccess.h"
#include "projects/uProjectBilling.h"
#include "projects/uProjectRepository.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"

#include <QDate>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class TAppGridSearch;

enum TProjectListFilter
{
    plfCurrent, // planned and active
    plfAll,
    plfClosed // finished and cancelled
};

// Opens the project editor; true when the project was saved, the record then holding it.
using TProjectEditorFunc = std::function<bool(TProject& AProject)>;
// Opens the billing editor for a new billing of the project; true when the billing was saved,
// the record then holding it.
using TProjectBillEditorFunc = std::function<bool(TProjectBilling& ABilling, int AProjectId)>;
// Opens the task board of the project.
using TProjectBoardOpener = std::function<void(int AProjectId)>;

// The projects of the list with their figures.
class TProjectListModel : public TAppRecordListModel<TProject>
{
public:
    enum TColumn
    {
        plId,
        plCode,
        plName,
        plKind,
        plClient,
        plState,
        plStartDate,
        plEndDate,
        plOpenTasks,
        plTasks,
        plOverdueTasks,
        plRevenueBudget,
        plCostBudget,
        plPlannedResult,
        plPlannedHours,
        plActualHours,
        plPlannedCost,
        plActualCost,
        plBilled,
        plActualResult,
        plExternalBudget,
        plExternalCost,
        plExternalBudgetLeft,
        plInvoiced,
        plInternal
    };

    // Without AShowMoney the money columns (hours aside) are hidden and empty; without
    // AShowInvoiced the invoiced amounts are.
    TProjectListModel(bool AShowMoney, bool AShowInvoiced, QObject* AParent = nullptr);
    // A money column other than the hours.
    static bool IsMoneyColumn(int AColumn);

protected:
    TAppCell Value(const TProject& AProject, int AColumn) const override;

private:
    bool FShowMoney;
};

// A money total of a list: empty once a figure added to it, or the sum itself, left the range of
// money; the summary then says so in its place.
using TProjectListSum = std::optional<Currency>;

// The totals of the projects a list shows, and its summary line.
struct TProjectListTotals
{
    int Count = 0;
    int OpenTasks = 0;
    int OverdueTasks = 0;
    TProjectListSum RevenueBudget = Currency();
    TProjectListSum CostBudget = Currency(); // labour and external
    TProjectListSum Billed = Currency();
    TProjectListSum Invoiced = Currency();
    TProjectListSum ActualCost = Currency(); // labour and external
    // The codes of the projects with a figure too large to show, in the order added.
    QStringList OutOfRange;

    void Add(const TProject& AProject);
    // The summary for a company with AAnyProject projects at all; the money part with AShowMoney.
    QString SummaryText(bool AAnyProject, bool AShowMoney) const;
};

class TfrmProjects : public TAppCodeForm
{
    Q_OBJECT
public:
    // ARepository is borrowed (EArgumentNilException without one); a null AToday means today.
    TfrmProjects(QWidget* AOwner, TProjectRepository* ARepository, const TCompany& ACompany,
                 const TProjectAccess& AAccess, const QDate& AToday = QDate());

    // Reloads the list and focuses the project (0: the one focused now; else the first row).
    void LoadProjects(int ASelectId);
    void SetFilter(TProjectListFilter AFilter);
    TProjectListFilter Filter() const;
    // The index in Items() of the focused project, -1 when none.
    int SelectedIndex() const;
    bool SelectProject(int AId);

    // The commands; true when the command did its work.
    bool AddProject();
    bool EditProject();
    bool DeleteProject();
    bool OpenBoard();
    bool BillProject();

    const TProjectArray& Items() const { return FVisible; }
    QDate Today() const { return FToday; }
    TAppListView* View() const { return FView; }
    TProjectListModel* Model() const { return FModel; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    QString SummaryText() const;
    QPushButton* AddProjectButton() const { return FAddButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* BoardButton() const { return FBoardButton; }
    QPushButton* BillButton() const { return FBillButton; }

    // A host may replace the windows the list opens and the questions it asks.
    TProjectEditorFunc Editor() const { return FEditor; }
    void SetEditor(TProjectEditorFunc AEditor) { FEditor = std::move(AEditor); }
    TProjectConfirmFunc Confirm() const { return FConfirm; }
    void SetConfirm(TProjectConfirmFunc AConfirm) { FConfirm = std::move(AConfirm); }
    TProjectBillEditorFunc BillingEditor() const { return FBillingEditor; }
    // "Rozlicz z klientem..." shows only while a billing editor is set.
    void SetBillingEditor(TProjectBillEditorFunc AEditor);
    TProjectBoardOpener BoardProc() const { return FBoardProc; }
    // "Tablica zadań" shows only while an opener is set.
    void SetBoardOpener(TProjectBoardOpener AProc);
    TProjectClientLookupFunc ClientLookup() const { return FClientLookup; }
    void SetClientLookup(TProjectClientLookupFunc ALookup) { FClientLookup = std::move(ALookup); }
    IProjectInvoicing* Invoicing() const { return FInvoicing.get(); }
    void SetInvoicing(std::shared_ptr<IProjectInvoicing> AInvoicing) { FInvoicing = std::move(AInvoicing); }

private:
    void BuildControls();
    void UpdateButtons();
    bool Passes(const TProject& AProject) const;

    TProjectRepository* FRepository = nullptr;
    TCompany FCompany;
    TProjectAccess FAccess;
    QDate FToday;
    TProjectArray FAll;
    TProjectArray FVisible;
    QComboBox* FFilter = nullptr;
    TAppListView* FView = nullptr;
    TProjectListModel* FModel = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FBoardButton = nullptr;
    QPushButton* FBillButton = nullptr;

    TProjectEditorFunc FEditor;
    TProjectConfirmFunc FConfirm;
    TProjectBoardOpener FBoardProc;
    TProjectClientLookupFunc FClientLookup;
    TProjectBillEditorFunc FBillingEditor;
    std::shared_ptr<IProjectInvoicing> FInvoicing;
};
