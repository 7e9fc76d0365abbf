/*
 * Lets the user pick a client, tick the tasks and costs to settle and save them as a billing,
 * optionally with an invoice. LoadData reads the candidates into a draft (FDraft), which holds the
 * clients, the rows and their ticks. The grids show copies of the draft's records: FillGrids
 * replaces them after a change of client or basis, ShowTicks only updates the changed ticks.
 * EditedBilling combines the bound fields and the draft on a copy, which feeds both the totals and
 * Save. FBilling takes the new state only once saving has succeeded.
 */
#include "uProjectBillingForm.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 1180;
constexpr int ClientHeight = 640;
constexpr int ClientComboWidth = 420;
constexpr int BasisComboWidth = 200;
constexpr int GridHeight = 300;
constexpr int NotesHeight = 40;

const QString NumberFormat = QStringLiteral(",0.00");

// Task grid columns.
enum
{
    // The order must match the SetColumns call of the task model: Value and the focus lookups
    // address the columns by these numbers.
    tgId,
    tgSelected,
    tgNumber,
    tgProject,
    tgName,
    tgCompleted,
    tgPlannedHours,
    tgActualHours,
    tgHours,
    tgRate,
    tgNet,
    tgActualCost,
    tgResult
};

// Cost grid columns.
enum
{
    // The order must match the SetColumns call of the cost model, where the first column carries a
    // row number instead of a record's id.
    cgRow,
    cgSelected,
    cgProject,
    cgDocument,
    cgDate,
    cgName,
    cgCost,
    cgMarkup,
    cgNet,
    cgVat
};

// Listed in the order of the basis combo's items, so that the combo's index picks the value; the
// literal 0 and 1 set on that combo depend on the same order.
const TBillingBasis BasisItems[] = {bbPlanned, bbActual};

// Other modifiers, such as the one Qt reports for the numeric keypad, do not count and leave the
// key plain.
bool IsPlainKey(const QKeyEvent* AEvent)
{
    return (AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

TAppListColumn NumberColumn(const QString& ACaption, TAppValueType AValueType, int AWidth,
                            bool AHidden = false)
{
    TAppListColumn column = ListColumn(ACaption, AValueType, AWidth, AHidden);
    column.DisplayFormat = NumberFormat;
    return column;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// List models

TBillingTaskListModel::TBillingTaskListModel(bool AAmounts, QObject* AParent)
    : TAppRecordListModel(AParent), FAmounts(AAmounts)
{
    // The hidden first column lets the form find a task's row by its id. Without the right to
    // amounts the four money columns are hidden, and Value leaves them empty as well.
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Rozliczyć"), vtBoolean, 70),
                ListColumn(QStringLiteral("Zadanie"), vtString, 80),
                ListColumn(QStringLiteral("Projekt"), vtString, 150),
                ListColumn(QStringLiteral("Pozycja faktury"), vtString, 260),
                ListColumn(QStringLiteral("Zakończono"), vtDate, 85),
                NumberColumn(QStringLiteral("Godz. plan."), vtFloat, 75),
                NumberColumn(QStringLiteral("Godz. rzecz."), vtFloat, 75),
                NumberColumn(QStringLiteral("Godz. do rozliczenia"), vtFloat, 90),
                NumberColumn(QStringLiteral("Stawka"), vtMoney, 80, !AAmounts),
                NumberColumn(QStringLiteral("Netto"), vtMoney, 95, !AAmounts),
                NumberColumn(QStringLiteral("Koszt rzecz."), vtMoney, 95, !AAmounts),
                NumberColumn(QStringLiteral("Wynik"), vtMoney, 95, !AAmounts)});
}

// The columns open to everyone are answered by the first switch, the money columns by the second,
// after the check of FAmounts. A new money column belongs in the second, or its value would reach
// a user without that right.
TAppCell TBillingTaskListModel::Value(const TBillingTaskCandidate& ACandidate, int AColumn) const
{
    const TProjectBillingLine& line = ACandidate.Line;
    switch (AColumn) {
    case tgId:
        return ACandidate.Task.Id;
    case tgSelected:
        return ACandidate.Ticked;
    case tgNumber:
        return ACandidate.Task.NumberText();
    case tgProject:
        // A project id of 0 means the task has no project to name, and the cell stays empty.
        return ACandidate.Project.Id != 0 ? ACandidate.Project.DisplayName() : QString();
    case tgName:
        return line.Name;
    case tgCompleted:
        // A task without a valid completion time gives a null date rather than one taken from an
        // invalid time.
        return ACandidate.Task.CompletedAt.isValid() ? ACandidate.Task.CompletedAt.date() : QDate();
    case tgPlannedHours:
        return line.PlannedHours.ToDouble();
    case tgActualHours:
        return line.ActualHours.ToDouble();
    case tgHours:
        return line.Hours.ToDouble();
    }
    // Amounts only for a user who may see them.
    if (!FAmounts)
        return {};
    switch (AColumn) {
    case tgRate:
        return line.Rate;
    case tgNet:
        return line.Net;
    case tgActualCost:
        return line.ActualCost;
    case tgResult:
        return line.Result();
    default:
        return {};
    }
}

TBillingCostListModel::TBillingCostListModel(bool AAmounts, QObject* AParent)
    : TAppRecordListModel(AParent), FAmounts(AAmounts)
{
    // Cost, markup and net are hidden without the right to amounts; the VAT rate stays visible,
    // which is why Value answers it before the check.
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Rozliczyć"), vtBoolean, 70),
                ListColumn(QStringLiteral("Projekt"), vtString, 150),
                ListColumn(QStringLiteral("Dokument"), vtString, 170),
                ListColumn(QStringLiteral("Data"), vtDate, 80),
                ListColumn(QStringLiteral("Pozycja faktury"), vtString, 260),
                NumberColumn(QStringLiteral("Koszt"), vtMoney, 95, !AAmounts),
                NumberColumn(QStringLiteral("Narzut (%)"), vtFloat, 75, !AAmounts),
                NumberColumn(QStringLiteral("Netto"), vtMoney, 95, !AAmounts),
                ListColumn(QStringLiteral("VAT"), vtString, 55)});
}

TAppCell TBillingCostListModel::Value(const TBillingCostCandidate& ACandidate, int AColumn) const
{
    const TProjectBillingCost& line = ACandidate.Line;
    switch (AColumn) {
    case cgRow:
        // Counted from 1: the first cost gives 1 and the third gives 3, which leaves 0 free to
        // mean that no row is focused.
        return RowOf(ACandidate) + 1;
    case cgSelected:
        return ACandidate.Ticked;
    case cgProject:
        return ACandidate.Project.Id != 0 ? ACandidate.Project.DisplayName() : QString();
    case cgDocument:
        return CostSourceCaption(ACandidate.Cost.Source) + QLatin1Char(' ') + ACandidate.Cost.DocumentNo;
    case cgDate:
        return ACandidate.Cost.Date;
    case cgName:
        return line.Name;
    case cgVat:
        return VatRateCaption(line.VatRate);
    }
    // Amounts only for a user who may see them.
    if (!FAmounts)
        return {};
    switch (AColumn) {
    case cgCost:
        return line.Cost;
    case cgMarkup:
        return line.MarkupPercent.ToDouble();
    case cgNet:
        return line.Net;
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// The editor

TfrmProjectBilling::TfrmProjectBilling(QWidget* AOwner, TProjectRepository* ARepository,
                                       const TCompany& ACompany, const TProjectBilling& ABilling,
                                       const TProjectAccess& AAccess,
                                       std::shared_ptr<IProjectInvoicing> AInvoicing, int AProjectId)
    : TAppCodeForm(AOwner,
                   ABilling.Id != 0 ? QStringLiteral("Rozliczenie ") + ABilling.NumberText()
                                    : QStringLiteral("Nowe rozliczenie z klientem"),
                   Format(QStringLiteral("%s (NIP %s)"), {ACompany.ShortName, ACompany.FormattedNip()}))
{
    // Checked before the controls are built, because BuildControls and LoadData both use the
    // repository without testing it again.
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno rozliczenia wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmProjectBilling"));
    SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError>());
    FRepository = ARepository;
    FCompany = ACompany;
    FBilling = ABilling;
    FAccess = AAccess;
    FInvoicing = std::move(AInvoicing);
    FProjectId = AProjectId;
    // Changing a billing takes the add right of billings, never their edit right.
    FCanEdit = FAccess.CanAddBilling() && FBilling.IsPrepared();

    resize(ClientWidth, ClientHeight);
    // Needs the members assigned above: the rights decide which columns and which closing caption
    // are used, the repository and the billing whether the costs tab is visible.
    BuildControls();

    // Comes before LoadData, which takes the basis shown here as its starting choice. FDraft is
    // still null at this point, so the change handler of the basis combo does nothing.
    FFields.Show(FBilling);

    LoadData();

    FFields.SetEditable(this, FCanEdit);
    for (QWidget* control :
         std::initializer_list<QWidget*>{FToggleButton, FSelectAllButton, FSelectNoneButton, FSaveButton})
        SetControlEnabled(control, FCanEdit);
    SetControlVisible(FInvoiceButton, bool(FInvoicing));
    SetControlEnabled(FInvoiceButton, FInvoicing && FCanEdit);
    // Has to follow the loop above: that enables the toggle button by the edit right alone, while
    // this call turns it off again when there are no tasks and no costs.
    UpdateTotals();

    // Where both reasons for a read-only window apply, the invoiced state is reported rather than
    // the missing right.
    if (!FBilling.IsPrepared())
        SetStatus(Format(
            QStringLiteral("Rozliczenie zafakturowane (faktura %s) - podgląd. Zmiana dopiero po "
                           "odłączeniu faktury na liście rozliczeń."),
            {FBilling.InvoiceNumber.isEmpty() ? QStringLiteral("(robocza)") : FBilling.InvoiceNumber}));
    else if (!FAccess.CanAddBilling())
        SetStatus(QStringLiteral("Tylko podgląd - brak uprawnienia do rozliczeń z klientami."));
}

// Builds the window from top to bottom and binds the fields to the billing. The handlers are
// connected before any data is loaded, so they have to cope with signals sent while the combos are
// being filled.
void TfrmProjectBilling::BuildControls()
{
    TAppLayoutGroup* head = AddPanel(Body(), ldHorizontal);
    FClient = AddCombo(head, "cbClient", QStringLiteral("Klient:"), QStringList(), ClientComboWidth);
    // The client's items come with the data (LoadData); the billing takes the chosen one.
    FFields.Add(
        FClient, [](const TProjectBilling&) {},
        [this](TProjectBilling& ABilling) {
            // The client comes from the draft, not from the combo's text. With no client chosen
            // the billing keeps the name and NIP it already had.
            if (FDraft && FDraft->ClientIndex() >= 0) {
                const TProjectClient& client = FDraft->Clients().at(FDraft->ClientIndex());
                ABilling.ClientName = client.Name;
                ABilling.ClientNip = client.Nip;
            }
        });
    FFields.Date(AddDate(head, "deDate", QStringLiteral("Data rozliczenia:")), &TProjectBilling::Date);
    FBasis = AddCombo(head, "cbBasis", QStringLiteral("Rozliczenie według:"),
                      {BillingBasisCaption(bbPlanned), BillingBasisCaption(bbActual)}, BasisComboWidth);
    FFields.Add(
        FBasis,
        [this](const TProjectBilling& ABilling) {
            FBasis->setCurrentIndex(ABilling.Basis == bbPlanned ? 0 : 1);
        },
        [this](TProjectBilling& ABilling) { ABilling.Basis = ChosenBasis(); });
    // While LoadData fills the combo, clearing it and adding the first item change its index too;
    // without the FLoading test each such change would choose a client from a list still being
    // built.
    connect(FClient, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            ChooseClient(true);
    });
    // The draft is tested as well as FLoading, because showing the billing's basis in the
    // constructor can send this signal before the draft exists. The client is not chosen again,
    // but the grids are refilled, since the basis affects whole records and not just ticks.
    connect(FBasis, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading && FDraft) {
            FDraft->SetBasis(ChosenBasis());
            FillGrids();
        }
    });

    TAppLayoutGroup* ticks = AddPanel(Body(), ldHorizontal);
    // The three buttons serve both grids: the tab in front at the moment of the click decides
    // whether tasks or costs are changed.
    FToggleButton = AddButton(ticks, "btnToggle", QStringLiteral("Zaznacz / odznacz"), aiOk, [this] {
        if (CostsTabActive())
            ToggleFocusedCost();
        else
            ToggleFocused();
    });
    FSelectAllButton = AddButton(ticks, "btnSelectAll", QStringLiteral("Zaznacz wszystkie"), aiOkAll, [this] {
        if (CostsTabActive())
            SelectAllCosts(true);
        else
            SelectAll(true);
    });
    FSelectNoneButton = AddButton(ticks, "btnSelectNone", QStringLiteral("Odznacz wszystkie"), aiNo, [this] {
        if (CostsTabActive())
            SelectAllCosts(false);
        else
            SelectAll(false);
    });

    // Showing amounts follows the viewing right, which is asked for separately from the add right
    // behind FCanEdit.
    const bool amounts = FAccess.CanViewBilling();
    FTabs = AddGroup(Body(), "grpTabs", QString(), ldTabbed);
    FTabs->OwnItem()->SetAlignVert(avClient);

    TAppLayoutGroup* tasksTab = AddGroup(FTabs, "tabTasks", QStringLiteral("Zadania"), ldVertical);
    FView = AddGrid(tasksTab, "grdTasks", GridHeight);
    FTaskModel = new TBillingTaskListModel(amounts, this);
    FView->SetSourceModel(FTaskModel);
    connect(FView, &TAppListView::RecordActivated, this, [this] { ToggleFocused(); });
    FView->installEventFilter(this);

    FCostsTab = AddGroup(FTabs, "tabCosts", QStringLiteral("Koszty do refaktury"), ldVertical);
    FCostView = AddGrid(FCostsTab, "grdCosts", GridHeight);
    FCostModel = new TBillingCostListModel(amounts, this);
    FCostView->SetSourceModel(FCostModel);
    connect(FCostView, &TAppListView::RecordActivated, this, [this] { ToggleFocusedCost(); });
    FCostView->installEventFilter(this);
    // Without a cost source only a billing that already re-invoices costs has anything to show.
    FTabs->Tabs()->setTabVisible(FTabs->Tabs()->indexOf(FCostsTab),
                                 FRepository->Costs() != nullptr || !FBilling.Costs.isEmpty());

    FTotals = AddLabel(Body(), "lblTotals", QString(), false);
    // The totals run to a long line: on a narrow window (a laptop screen at 150 %) they wrap
    // rather than widen the window past the screen.
    FTotals->setWordWrap(true);
    QPlainTextEdit* notes = AddMemo(Body(), "memNotes", QStringLiteral("Uwagi:"), NotesHeight);
    LimitMemoLength(notes, TProjectBilling::MaxNotesLength);
    FFields.Memo(notes, &TProjectBilling::Notes);

    FSaveButton = AddSaveButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { return Save(); });
    FInvoiceButton = AddSaveButton("btnSaveAndInvoice", QStringLiteral("Zapisz i wystaw fakturę"), aiBilling,
                                   [this] { return SaveAndInvoice(); });
    if (FCanEdit)
        AddFooterButton("btnClose", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    else
        AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
}

bool TfrmProjectBilling::Execute(TProjectRepository* ARepository, const TCompany& ACompany,
                                 TProjectBilling& ABilling, const TProjectAccess& AAccess,
                                 std::shared_ptr<IProjectInvoicing> AInvoicing, int AProjectId)
{
    return ExecuteEditor<TfrmProjectBilling>(ABilling, &TfrmProjectBilling::Billing, {}, ARepository,
                                             ACompany, ABilling, AAccess, std::move(AInvoicing), AProjectId);
}

QWidget* TfrmProjectBilling::InitialFocusControl()
{
    // Work on a new billing starts with choosing its client; for a stored or read-only one the
    // focus goes straight to the tasks.
    if (!FCanEdit || FBilling.Id != 0)
        return FView;
    return FClient;
}

bool TfrmProjectBilling::IsCostsTabShown() const
{
    return FTabs->Tabs()->isTabVisible(FTabs->Tabs()->indexOf(FCostsTab));
}

bool TfrmProjectBilling::CostsTabActive() const
{
    // The visibility is part of the test, so that while the costs tab is hidden the buttons always
    // act on the tasks.
    return IsCostsTabShown() && FTabs->Tabs()->currentWidget() == FCostsTab;
}

TBillingBasis TfrmProjectBilling::ChosenBasis() const
{
    const int item = FBasis->currentIndex();
    // An empty combo has index -1, which falls outside the table and gives bbActual.
    return item >= 0 && item < int(std::size(BasisItems)) ? BasisItems[item] : bbActual;
}

// Collects the projects, tasks and costs, builds the draft from them and sets the combos to its
// defaults. A read-only window fetches no unbilled tasks or reported costs, so it is limited to
// what belongs to the billing itself.
void TfrmProjectBilling::LoadData()
{
    FLoading = true;
    // Resets the flag also when a repository call throws; otherwise the combos would go on
    // ignoring the user's changes.
    const auto done = qScopeGuard([this] { FLoading = false; });
    const TProjectArray projects = FRepository->Board().GetProjects(FCompany.Id, true, QDate());
    TTaskArray tasks = FCanEdit ? FRepository->Tasks().GetUnbilledTasks(FCompany.Id, 0) : TTaskArray();
    // A stored billing always shows its own tasks, billed as they are.
    for (const TProjectBillingLine& line : std::as_const(FBilling.Lines)) {
        // A task that is no longer found is skipped and one already listed is not added twice:
        // with unbilled tasks 5 and 7 and billing lines for 7 and 9, both found, the list becomes
        // 5, 7, 9.
        TTask task;
        if (FRepository->Tasks().FindTask(line.TaskId, task) && TaskArrayIndexOf(tasks, task.Id) < 0)
            tasks.append(task);
    }
    // The reported costs are requested only for an editable billing and when the repository has a
    // cost source; in other cases the list starts empty.
    const TProjectCostArray reported = FCanEdit && FRepository->Costs()
                                           ? FRepository->Billings().GetCosts(FCompany.Id, 0)
                                           : TProjectCostArray();
    FDraft = std::make_unique<TProjectBillingDraft>(FBilling, projects, tasks,
                                                    BillableCosts(reported, FBilling), FProjectId, FCanEdit);

    // The items follow the order of the draft's clients, so a combo index is also an index into
    // Clients(). Sorting the combo on its own would select the wrong client.
    FClient->clear();
    for (const TProjectClient& client : FDraft->Clients())
        FClient->addItem(client.DisplayText());
    FClient->setCurrentIndex(FDraft->DefaultClient());
    // The combo still holds the basis shown by the constructor; it is offered to the draft, whose
    // answer may differ from it.
    FBasis->setCurrentIndex(FDraft->DefaultBasis(ChosenBasis()) == bbPlanned ? 0 : 1);

    if (FDraft->WithoutClient() > 0)
        SetStatus(
            Format(QStringLiteral("Zadania i koszty projektów bez klienta (%d) nie trafią do rozliczenia - "
                                  "uzupełnij klienta w danych projektu."),
                   {FDraft->WithoutClient()}));
    FLoading = false;
    // The changes made above were ignored by the handlers, so the choice is made here once, with
    // the combos settled. Only a new billing (Id 0) asks for the default ticks.
    ChooseClient(FBilling.Id == 0);
}

// Needs the draft to exist. The combo's index goes to it unchanged, so with no clients it receives
// -1. Passing true asks the draft for its default ticks, as every change of client by the user
// does.
void TfrmProjectBilling::ChooseClient(bool ADefaultTicks)
{
    FDraft->Choose(FClient->currentIndex(), ChosenBasis(), ADefaultTicks);
    FillGrids();
}

void TfrmProjectBilling::FillGrids()
{
    // Both focused rows have to be noted before the models get their new records, because the old
    // rows are gone afterwards.
    const int focusedTask = ListFocusedInteger(FView, tgId);
    const int focusedCost = ListFocusedInteger(FCostView, cgRow);
    FTaskModel->SetRecords(FDraft->Tasks());
    FCostModel->SetRecords(FDraft->Costs());
    // The first task gets the focus when none had it or the old one is no longer listed: if task
    // 12 was focused and the new client has tasks 30 and 31, locating 12 fails and 30 is focused.
    if ((focusedTask == 0 || !LocateListInteger(FView, focusedTask, tgId)) && !FDraft->Tasks().isEmpty())
        LocateListInteger(FView, FDraft->Tasks().first().Task.Id, tgId);
    // Costs are found again by row number, so after a change of client the same number may stand
    // for another cost. If row 4 was focused and only three costs remain, the focus goes to row 1.
    if ((focusedCost == 0 || !LocateListInteger(FCostView, focusedCost, cgRow)) && !FDraft->Costs().isEmpty())
        LocateListInteger(FCostView, 1, cgRow);
    UpdateTotals();
}

// Compares the models with the draft index by index, so both must hold the same records in the
// same order, as FillGrids leaves them. Only rows whose tick differs are replaced; a change to
// anything else in a record needs FillGrids.
void TfrmProjectBilling::ShowTicks()
{
    for (int i = 0; i < FDraft->Tasks().size(); ++i)
        if (FTaskModel->Record(i).Ticked != FDraft->Tasks().at(i).Ticked)
            FTaskModel->SetRecord(i, FDraft->Tasks().at(i));
    for (int i = 0; i < FDraft->Costs().size(); ++i)
        if (FCostModel->Record(i).Ticked != FDraft->Costs().at(i).Ticked)
            FCostModel->SetRecord(i, FDraft->Costs().at(i));
    UpdateTotals();
}

// Returns the draft's whole task list in grid order, whether the tasks are ticked or not.
TTaskArray TfrmProjectBilling::Candidates() const
{
    TTaskArray tasks;
    for (const TBillingTaskCandidate& candidate : FDraft->Tasks())
        tasks.append(candidate.Task);
    return tasks;
}

// As with Candidates, the ticks play no part here.
TProjectCostArray TfrmProjectBilling::CostCandidates() const
{
    TProjectCostArray costs;
    for (const TBillingCostCandidate& candidate : FDraft->Costs())
        costs.append(candidate.Cost);
    return costs;
}

// Works on a copy, so it can be called after every tick for the totals without touching FBilling.
// In a read-only window the controls are not read and the stored field values stand.
TProjectBilling TfrmProjectBilling::EditedBilling() const
{
    TProjectBilling billing = FBilling;
    if (FCanEdit)
        FFields.Read(billing);
    return FDraft->Edited(billing);
}

void TfrmProjectBilling::UpdateTotals()
{
    // Without the label there is nowhere to write, and without the draft nothing to add up.
    if (!FTotals || !FDraft)
        return;
    // Rows in either list are enough, whichever tab is in front; on a tab with no focused row the
    // toggle simply returns false.
    SetControlEnabled(FToggleButton, FCanEdit && (!FDraft->Tasks().isEmpty() || !FDraft->Costs().isEmpty()));
    // The text is computed from the same edited copy that Save would store, and the viewing right
    // is passed along for the amounts.
    FTotals->setText(FDraft->TotalsText(EditedBilling(), FAccess.CanViewBilling()));
}

bool TfrmProjectBilling::SelectClient(int AIndex)
{
    if (!FCanEdit || AIndex < 0 || AIndex >= FDraft->Clients().size())
        return false;
    // A combo sends no change signal when it is given the index it already has, so that case
    // chooses directly. Either way ChooseClient(true) runs once, and the default ticks are
    // requested even for the client already selected.
    if (FClient->currentIndex() == AIndex)
        ChooseClient(true);
    else
        FClient->setCurrentIndex(AIndex); // its change chooses
    return true;
}

void TfrmProjectBilling::SetSelected(int ATaskId, bool ASelected)
{
    // The draft is changed first, and its answer decides whether the rows and totals are
    // refreshed. SelectAll and the two cost methods below follow the same pattern.
    if (FDraft->SetTaskTicked(ATaskId, ASelected))
        ShowTicks();
}

void TfrmProjectBilling::SelectAll(bool ASelected)
{
    if (FDraft->TickAllTasks(ASelected))
        ShowTicks();
}

bool TfrmProjectBilling::ToggleFocused()
{
    // An id of 0 means that no row is focused, and nothing is toggled.
    const int id = ListFocusedInteger(FView, tgId);
    if (!FCanEdit || id == 0)
        return false;
    SetSelected(id, !IsSelected(id));
    return true;
}

// AIndex counts from 0 in the draft's cost list, unlike the row column of the grid, which counts
// from 1.
void TfrmProjectBilling::SetCostSelected(int AIndex, bool ASelected)
{
    if (FDraft->SetCostTicked(AIndex, ASelected))
        ShowTicks();
}

void TfrmProjectBilling::SelectAllCosts(bool ASelected)
{
    if (FDraft->TickAllCosts(ASelected))
        ShowTicks();
}

bool TfrmProjectBilling::ToggleFocusedCost()
{
    // Turns the row number into an index: row 3 gives 2, while no focused row gives 0 - 1 = -1,
    // which the test below refuses.
    const int index = ListFocusedInteger(FCostView, cgRow) - 1;
    if (!FCanEdit || index < 0 || index >= FDraft->Costs().size())
        return false;
    SetCostSelected(index, !IsCostSelected(index));
    return true;
}

// Returns true only when the billing was stored. Each refusal leaves FBilling and the ticks as
// they were, so the user can correct the choice and try again.
bool TfrmProjectBilling::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Tylko podgląd - rozliczenia nie można zmienić."), true);
        return false;
    }
    TProjectBilling billing = EditedBilling();
    // One ticked task or one ticked cost is enough; only a billing with neither is refused.
    if (billing.Lines.isEmpty() && billing.Costs.isEmpty()) {
        SetStatus(QStringLiteral("Zaznacz zadania lub koszty do rozliczenia."), true);
        FocusControl(FView);
        return false;
    }
    if (!RunCommand([&] { FRepository->Billings().SaveBilling(billing, FAccess.UserName); }))
        return false;
    // Taken over only after the command has succeeded. SaveAndInvoice relies on it, as it passes
    // on the id and version of FBilling.
    FBilling = billing;
    // Stays set even when SaveAndInvoice then returns false, because the billing has been stored
    // by that time.
    FWasSaved = true;
    // A window opened for a new billing has carried a title without a number until now.
    SetTitle(QStringLiteral("Rozliczenie ") + FBilling.NumberText());
    SetStatus(Format(QStringLiteral("Zapisano rozliczenie %s: zadań %d, kosztów %d, netto %s."),
                     {FBilling.NumberText(), int(FBilling.Lines.size()), int(FBilling.Costs.size()),
                      FormatMoney(FBilling.TotalNet())}));
    return true;
}

// Runs three separate steps: save the billing, create the invoice, record the invoice on the
// billing. The order matters, since the invoice is made from the saved billing and the last step
// needs both the billing's id and the invoice's.
bool TfrmProjectBilling::SaveAndInvoice()
{
    if (!FInvoicing || !Save())
        return false;
    int invoiceId = 0;
    QString invoiceNumber;
    // No invoice is not an error of the billing: the save above is kept and the status says so,
    // but the method returns false.
    if (!FInvoicing->CreateInvoice(FBilling, invoiceId, invoiceNumber)) {
        SetStatus(
            Format(QStringLiteral("Rozliczenie %s zapisane bez faktury - fakturę wystawisz później z listy "
                                  "rozliczeń."),
                   {FBilling.NumberText()}));
        return false;
    }
    if (!RunCommand([&] {
            FRepository->Billings().SetBillingInvoice(FBilling.Id, FBilling.Version, invoiceId, invoiceNumber,
                                                      FAccess.UserName);
        }))
        return false;
    // The invoice was recorded in the repository from separate values, so the billing is fetched
    // again to bring FBilling up to that state.
    FRepository->Billings().FindBilling(FBilling.Id, FBilling);
    SetStatus(Format(
        QStringLiteral("Rozliczenie %s zafakturowane (faktura %s)."),
        {FBilling.NumberText(), invoiceNumber.isEmpty() ? QStringLiteral("(robocza)") : invoiceNumber}));
    return true;
}

bool TfrmProjectBilling::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Space ticks the focused row, as Enter and a double click do (the list's activation).
    if ((AWatched == FView || AWatched == FCostView) && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Space together with Shift, Ctrl or Alt is left alone and goes on to the base class.
        if (key->key() == Qt::Key_Space && IsPlainKey(key)) {
            if (AWatched == FView)
                ToggleFocused();
            else
                ToggleFocusedCost();
            AEvent->accept();
            // Returning true stops the event here, so the list does not act on the same key press
            // as well. This holds even when nothing was toggled, for instance in a read-only
            // window.
            return true;
        }
    }
    return TAppCodeForm::eventFilter(AWatched, AEvent);
}
