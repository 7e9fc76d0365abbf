#pragma once
// The editor of one client billing: the client, the date, the basis (planned or actual hours)
// and notes, the finished tasks and the re-invoiced costs of that client (from any of its
// projects) ticked as the billing's lines, and the totals as they would be billed. The lines
// shown are a preview computed with the domain's line builders; saving leaves the final
// computation to the store, which rebuilds every line from the current data in its transaction.
// An invoiced billing, or a user without the add right of billings, only views.
//
//   TProjectBilling billing;
//   InitBilling(billing, company.Id, QDate::currentDate(), bbActual);
//   if (TfrmProjectBilling::Execute(&store, company, billing, access, nullptr, 0))
//       ...; // billing is the stored billing, with its number, version and lines

#include "access/uCompany.h"
#include "projects/uProjectAccess.h"
#include "projects/uProjectBilling.h"
#include "projects/uProjectBillingDraft.h"
#include "projects/uProjectRepository.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppFieldTable.h"
#include "ui/uAppListModel.h"

#include <QList>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;

// The candidate tasks of the billing's draft; the amounts stay empty for a user who may not see them.
class TBillingTaskListModel : public TAppRecordListModel<TBillingTaskCandidate>
{
public:
    TBillingTaskListModel(bool AAmounts, QObject* AParent);

protected:
    TAppCell Value(const TBillingTaskCandidate& ACandidate, int AColumn) const override;
    qint64 RecordId(const TBillingTaskCandidate& ACandidate) const override { return ACandidate.Task.Id; }

private:
    bool FAmounts;
};

// The re-invoiceable costs of the draft, each identified by its place from 1.
class TBillingCostListModel : public TAppRecordListModel<TBillingCostCandidate>
{
public:
    TBillingCostListModel(bool AAmounts, QObject* AParent);

protected:
    TAppCell Value(const TBillingCostCandidate& ACandidate, int AColumn) const override;
    qint64 RecordId(const TBillingCostCandidate& ACandidate) const override { return RowOf(ACandidate) + 1; }

private:
    bool FAmounts;
};

class TfrmProjectBilling : public TAppCodeForm
{
    Q_OBJECT
public:
    // ABilling is a new billing (InitBilling) or one the store read; AProjectId the project the
    // billing is begun for (0: none). AInvoicing issues invoices; none in this program. Raises
    // EArgumentNilException without a store.
    TfrmProjectBilling(QWidget* AOwner, TProjectRepository* ARepository, const TCompany& ACompany,
                       const TProjectBilling& ABilling, const TProjectAccess& AAccess,
                       std::shared_ptr<IProjectInvoicing> AInvoicing, int AProjectId);

    // Shows the editor modally; true when the billing was saved, ABilling then holding it.
    static bool Execute(TProjectRepository* ARepository, const TCompany& ACompany, TProjectBilling& ABilling,
                        const TProjectAccess& AAccess, std::shared_ptr<IProjectInvoicing> AInvoicing,
                        int AProjectId);

    // The billing as it would be saved.
    TProjectBilling EditedBilling() const;
    // Chooses the client of the combo's item and ticks its tasks and costs afresh; false when
    // the window only views or there is no such item.
    bool SelectClient(int AIndex);

    bool IsSelected(int ATaskId) const { return FDraft && FDraft->IsTaskTicked(ATaskId); }
    void SetSelected(int ATaskId, bool ASelected);
    void SelectAll(bool ASelected);
    // Ticks or unticks the focused task; false when none is focused.
    bool ToggleFocused();
    bool IsCostSelected(int AIndex) const { return FDraft && FDraft->IsCostTicked(AIndex); }
    void SetCostSelected(int AIndex, bool ASelected);
    void SelectAllCosts(bool ASelected);
    bool ToggleFocusedCost();

    // A refusal goes to the status line and leaves the window open.
    bool Save();
    // Saves and has the collaborator issue the invoice; false at once without one.
    bool SaveAndInvoice();

    const TProjectBilling& Billing() const { return FBilling; }
    bool WasSaved() const { return FWasSaved; }
    bool CanEdit() const { return FCanEdit; }
    // The candidates as the draft holds them now, in the lists' order.
    TTaskArray Candidates() const;
    TProjectCostArray CostCandidates() const;
    bool IsCostsTabShown() const;
    int ProjectId() const { return FProjectId; }

protected:
    QWidget* InitialFocusControl() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildControls();
    void LoadData();
    // Chooses the client of the combo for the draft; ADefaultTicks ticks its candidates afresh.
    void ChooseClient(bool ADefaultTicks);
    // Shows the draft's candidates anew, the focused rows kept where they still are.
    void FillGrids();
    // Shows the draft's ticks in the rows, which keep their place and focus.
    void ShowTicks();
    void UpdateTotals();
    TBillingBasis ChosenBasis() const;
    bool CostsTabActive() const;

    TProjectRepository* FRepository = nullptr;
    TCompany FCompany;
    TProjectBilling FBilling;
    TProjectAccess FAccess;
    std::shared_ptr<IProjectInvoicing> FInvoicing;
    int FProjectId = 0;
    bool FCanEdit = false;
    bool FWasSaved = false;
    bool FLoading = false;
    // Built once the data is loaded.
    std::unique_ptr<TProjectBillingDraft> FDraft;

    // The billing's own fields: shown, read and made read-only through the table.
    TAppFieldTable<TProjectBilling> FFields;
    QComboBox* FClient = nullptr;
    QComboBox* FBasis = nullptr;
    TAppLayoutGroup* FTabs = nullptr;
    TAppLayoutGroup* FCostsTab = nullptr;
    TAppListView* FView = nullptr;
    TBillingTaskListModel* FTaskModel = nullptr;
    TAppListView* FCostView = nullptr;
    TBillingCostListModel* FCostModel = nullptr;
    QPushButton* FToggleButton = nullptr;
    QPushButton* FSelectAllButton = nullptr;
    QPushButton* FSelectNoneButton = nullptr;
    QLabel* FTotals = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FInvoiceButton = nullptr;
};
