#include "uProjectBillingForm.h"

#include "uStoreWrite.h"

#include "ui/uAppUi.h"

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

const TBillingBasis BasisItems[] = {bbPlanned, bbActual};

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

TAppCell TBillingTaskListModel::Value(const TBillingTaskRow& ARow, int AColumn) const
{
    const TProjectBillingLine& line = ARow.Line;
    switch (AColumn) {
    case tgId:
        return ARow.Id;
    case tgSelected:
        return ARow.Selected;
    case tgNumber:
        return ARow.Number;
    case tgProject:
        return ARow.Project;
    case tgName:
        return line.Name;
    case tgCompleted:
        return ARow.Completed;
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

TAppCell TBillingCostListModel::Value(const TBillingCostRow& ARow, int AColumn) const
{
    const TProjectBillingCost& line = ARow.Line;
    switch (AColumn) {
    case cgRow:
        return ARow.Id;
    case cgSelected:
        return ARow.Selected;
    case cgProject:
        return ARow.Project;
    case cgDocument:
        return ARow.Document;
    case cgDate:
        return ARow.Date;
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
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno rozliczenia wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmProjectBilling"));
    FRepository = ARepository;
    FCompany = ACompany;
    FBilling = ABilling;
    FAccess = AAccess;
    FInvoicing = std::move(AInvoicing);
    FProjectId = AProjectId;
    // Changing a billing takes the add right of billings, never their edit right.
    FCanEdit = FAccess.CanAddBilling() && FBilling.IsPrepared();

    resize(ClientWidth, ClientHeight);
    BuildControls();

    FFields.Show(FBilling);

    LoadData();

    FFields.SetEditable(this, FCanEdit);
    for (QWidget* control :
         std::initializer_list<QWidget*>{FToggleButton, FSelectAllButton, FSelectNoneButton, FSaveButton})
        SetControlEnabled(control, FCanEdit);
    SetControlVisible(FInvoiceButton, bool(FInvoicing));
    SetControlEnabled(FInvoiceButton, FInvoicing && FCanEdit);
    UpdateTotals();

    if (!FBilling.IsPrepared())
        SetStatus(Format(
            QStringLiteral("Rozliczenie zafakturowane (faktura %s) - podgląd. Zmiana dopiero po "
                           "odłączeniu faktury na liście rozliczeń."),
            {FBilling.InvoiceNumber.isEmpty() ? QStringLiteral("(robocza)") : FBilling.InvoiceNumber}));
    else if (!FAccess.CanAddBilling())
        SetStatus(QStringLiteral("Tylko podgląd - brak uprawnienia do rozliczeń z klientami."));
}

void TfrmProjectBilling::BuildControls()
{
    TAppLayoutGroup* head = AddPanel(Body(), ldHorizontal);
    FClient = AddCombo(head, "cbClient", QStringLiteral("Klient:"), QStringList(), ClientComboWidth);
    // The client's items come with the data (LoadData); the billing takes the chosen one.
    FFields.Add(
        FClient, [](const TProjectBilling&) {},
        [this](TProjectBilling& ABilling) {
            if (HasClient()) {
                const TProjectClient& client = FClients.at(FClient->currentIndex());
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
    connect(FClient, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            RebuildCandidates(true);
    });
    connect(FBasis, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading && FView)
            FillTaskGrid();
    });

    TAppLayoutGroup* ticks = AddPanel(Body(), ldHorizontal);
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

    FSaveButton = AddFooterButton(
        "btnSave", QStringLiteral("Zapisz"), aiSave,
        [this] {
            if (!Save())
                SetModalResult(mrNone);
        },
        mrOk);
    FInvoiceButton = AddFooterButton(
        "btnSaveAndInvoice", QStringLiteral("Zapisz i wystaw fakturę"), aiBilling,
        [this] {
            if (!SaveAndInvoice())
                SetModalResult(mrNone);
        },
        mrOk);
    if (FCanEdit)
        AddFooterButton("btnClose", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    else
        AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
}

bool TfrmProjectBilling::Execute(TProjectRepository* ARepository, const TCompany& ACompany,
                                 TProjectBilling& ABilling, const TProjectAccess& AAccess,
                                 std::shared_ptr<IProjectInvoicing> AInvoicing, int AProjectId)
{
    InitializeAppUi();
    TfrmProjectBilling form(nullptr, ARepository, ACompany, ABilling, AAccess, std::move(AInvoicing),
                            AProjectId);
    form.exec();
    if (!form.WasSaved())
        return false;
    ABilling = form.Billing();
    return true;
}

QWidget* TfrmProjectBilling::InitialFocusControl()
{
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
    return IsCostsTabShown() && FTabs->Tabs()->currentWidget() == FCostsTab;
}

TBillingBasis TfrmProjectBilling::ChosenBasis() const
{
    const int item = FBasis->currentIndex();
    return item >= 0 && item < int(std::size(BasisItems)) ? BasisItems[item] : bbActual;
}

bool TfrmProjectBilling::HasClient() const
{
    const int index = FClient->currentIndex();
    return index >= 0 && index < FClients.size();
}

TProject TfrmProjectBilling::ProjectOf(int AProjectId) const
{
    const int index = ProjectArrayIndexOf(FProjects, AProjectId);
    return index >= 0 ? FProjects.at(index) : TProject();
}

void TfrmProjectBilling::LoadData()
{
    FLoading = true;
    const auto done = qScopeGuard([this] { FLoading = false; });
    FProjects = FRepository->Board().GetProjects(FCompany.Id, true, QDate());
    FTasks = FCanEdit ? FRepository->Tasks().GetUnbilledTasks(FCompany.Id, 0) : TTaskArray();
    // A stored billing always shows its own tasks, billed as they are.
    for (const TProjectBillingLine& line : std::as_const(FBilling.Lines)) {
        TTask task;
        if (FRepository->Tasks().FindTask(line.TaskId, task) && TaskArrayIndexOf(FTasks, task.Id) < 0)
            FTasks.append(task);
    }
    FSelected = FBilling.TaskIds();
    LoadCosts();

    FClients.clear();
    if (FBilling.Id != 0)
        FClients.append(FBilling.Client());
    int withoutClient = 0;
    const auto addClient = [&](int AProjectId) {
        const TProjectClient client = ClientOfProject(ProjectOf(AProjectId));
        if (client.IsEmpty())
            ++withoutClient;
        else if (ClientArrayIndexOf(FClients, client) < 0)
            FClients.append(client);
    };
    for (const TTask& task : std::as_const(FTasks))
        addClient(task.ProjectId);
    for (const TProjectCost& cost : std::as_const(FCosts))
        addClient(cost.ProjectId);

    FClient->clear();
    for (const TProjectClient& client : std::as_const(FClients))
        FClient->addItem(client.DisplayText());
    int clientIndex = FClients.isEmpty() ? -1 : 0;
    if (FBilling.Id == 0 && FProjectId != 0) {
        const int project = ProjectArrayIndexOf(FProjects, FProjectId);
        if (project >= 0) {
            const int index = ClientArrayIndexOf(FClients, ClientOfProject(FProjects.at(project)));
            if (index >= 0)
                clientIndex = index;
            FBasis->setCurrentIndex(FProjects.at(project).BillingBasis == bbPlanned ? 0 : 1);
        }
    }
    FClient->setCurrentIndex(clientIndex);

    if (withoutClient > 0)
        SetStatus(
            Format(QStringLiteral("Zadania i koszty projektów bez klienta (%d) nie trafią do rozliczenia - "
                                  "uzupełnij klienta w danych projektu."),
                   {withoutClient}));
    FLoading = false;
    RebuildCandidates(FBilling.Id == 0);
}

void TfrmProjectBilling::LoadCosts()
{
    FCosts.clear();
    if (FCanEdit && FRepository->Costs())
        for (const TProjectCost& cost : FRepository->Billings().GetCosts(FCompany.Id, 0))
            if (CostRebillError(cost).isEmpty() || (FBilling.Id != 0 && cost.BillingId == FBilling.Id))
                FCosts.append(cost);
    // The billing's own cost lines stay shown when the source no longer reports their costs.
    for (const TProjectBillingCost& line : std::as_const(FBilling.Costs)) {
        if (CostArrayIndexOf(FCosts, line.Source, line.SourceId, line.LineNo) >= 0)
            continue;
        TProjectCost cost;
        cost.Source = line.Source;
        cost.SourceId = line.SourceId;
        cost.LineNo = line.LineNo;
        cost.ProjectId = line.ProjectId;
        cost.DocumentNo = line.DocumentNo;
        cost.Description = line.Name;
        cost.Amount = line.Cost;
        cost.VatRate = line.VatRate;
        cost.HasMarkup = true;
        cost.MarkupPercent = line.MarkupPercent;
        cost.BillingId = FBilling.Id;
        cost.BillingNumber = FBilling.NumberText();
        FCosts.append(cost);
    }
}

void TfrmProjectBilling::RebuildCandidates(bool ASelectDefault)
{
    FCandidates.clear();
    FCostCandidates.clear();
    if (!FCanEdit) {
        FCandidates = FTasks;
        FCostCandidates = FCosts;
    } else if (HasClient()) {
        const TProjectClient client = FClients.at(FClient->currentIndex());
        for (const TTask& task : std::as_const(FTasks))
            if (SameClient(ClientOfProject(ProjectOf(task.ProjectId)), client))
                FCandidates.append(task);
        for (const TProjectCost& cost : std::as_const(FCosts))
            if (SameClient(ClientOfProject(ProjectOf(cost.ProjectId)), client))
                FCostCandidates.append(cost);
    }

    if (ASelectDefault) {
        FSelected.clear();
        for (const TTask& task : std::as_const(FCandidates))
            if (FProjectId == 0 || task.ProjectId == FProjectId)
                FSelected.append(task.Id);
    }
    FCostSelected.clear();
    for (const TProjectCost& cost : std::as_const(FCostCandidates))
        FCostSelected.append(ASelectDefault ? FProjectId == 0 || cost.ProjectId == FProjectId
                                            : BillingCostArrayIndexOf(FBilling.Costs, cost.Source,
                                                                      cost.SourceId, cost.LineNo) >= 0);
    FillTaskGrid();
}

void TfrmProjectBilling::FillTaskGrid()
{
    const int focused = ListFocusedInteger(FView, tgId);
    const TBillingBasis basis = ChosenBasis();
    FLines.clear();
    QList<TBillingTaskRow> rows;
    for (const TTask& task : std::as_const(FCandidates)) {
        const TProject project = ProjectOf(task.ProjectId);
        // A prepared billing is shown as it would be billed now; an invoiced one as it was.
        const int stored = BillingLineArrayIndexOfTask(FBilling.Lines, task.Id);
        const TProjectBillingLine line = FBilling.IsPrepared() || stored < 0
                                             ? MakeBillingLine(task, project, basis)
                                             : FBilling.Lines.at(stored);
        FLines.append(line);
        rows.append({task.Id, FSelected.contains(task.Id), task.NumberText(),
                     project.Id != 0 ? project.DisplayName() : QString(),
                     task.CompletedAt.isValid() ? task.CompletedAt.date() : QDate(), line});
    }
    FTaskModel->SetRecords(rows);
    if ((focused == 0 || !LocateListInteger(FView, focused, tgId)) && !FCandidates.isEmpty())
        LocateListInteger(FView, FCandidates.first().Id, tgId);
    FillCostGrid();
    UpdateTotals();
}

void TfrmProjectBilling::FillCostGrid()
{
    const int focused = ListFocusedInteger(FCostView, cgRow);
    FCostLines.clear();
    QList<TBillingCostRow> rows;
    for (int i = 0; i < FCostCandidates.size(); ++i) {
        const TProjectCost& cost = FCostCandidates.at(i);
        const TProject project = ProjectOf(cost.ProjectId);
        const int stored = BillingCostArrayIndexOf(FBilling.Costs, cost.Source, cost.SourceId, cost.LineNo);
        const TProjectBillingCost line =
            FBilling.IsPrepared() || stored < 0 ? MakeBillingCost(cost, project) : FBilling.Costs.at(stored);
        FCostLines.append(line);
        rows.append({i + 1, bool(FCostSelected.at(i)), project.Id != 0 ? project.DisplayName() : QString(),
                     CostSourceCaption(cost.Source) + QLatin1Char(' ') + cost.DocumentNo, cost.Date, line});
    }
    FCostModel->SetRecords(rows);
    if ((focused == 0 || !LocateListInteger(FCostView, focused, cgRow)) && !FCostCandidates.isEmpty())
        LocateListInteger(FCostView, 1, cgRow);
}

TProjectBilling TfrmProjectBilling::EditedBilling() const
{
    TProjectBilling billing = FBilling;
    if (!FCanEdit)
        return billing;
    FFields.Read(billing);
    billing.Lines.clear();
    for (int i = 0; i < FCandidates.size() && i < FLines.size(); ++i)
        if (FSelected.contains(FCandidates.at(i).Id))
            billing.Lines.append(FLines.at(i));
    billing.Costs.clear();
    for (int i = 0; i < FCostCandidates.size() && i < FCostLines.size(); ++i)
        if (FCostSelected.at(i))
            billing.Costs.append(FCostLines.at(i));
    return billing;
}

void TfrmProjectBilling::UpdateTotals()
{
    if (!FTotals)
        return;
    SetControlEnabled(FToggleButton, FCanEdit && (!FCandidates.isEmpty() || !FCostCandidates.isEmpty()));
    if (FCandidates.isEmpty() && FCostCandidates.isEmpty()) {
        FTotals->setText(QStringLiteral(
            "Brak zakończonych zadań ani kosztów do rozliczenia z tym klientem (zadania oznaczone do "
            "rozliczenia, w kolumnie „zakończone”; koszty z dokumentów przypisanych do projektów)."));
        return;
    }
    const TProjectBilling billing = EditedBilling();
    QString costPart;
    if (!FCostCandidates.isEmpty())
        costPart = Format(QStringLiteral("; kosztów do refaktury: %d z %d"),
                          {int(billing.Costs.size()), int(FCostCandidates.size())});
    const QString hours = FormatHours(BillingLinesHours(billing.Lines));
    if (!FAccess.CanViewBilling()) {
        FTotals->setText(Format(QStringLiteral("Zaznaczono zadań: %d z %d, roboczogodzin: %s%s."),
                                {int(billing.Lines.size()), int(FCandidates.size()), hours, costPart}));
        return;
    }
    const Currency costs = BillingCostsCost(billing.Costs);
    if (!billing.Costs.isEmpty())
        costPart += Format(QStringLiteral(" (koszt %s, narzut %s)"),
                           {FormatMoney(costs), FormatMoney(BillingCostsNet(billing.Costs) - costs)});
    FTotals->setText(Format(
        QStringLiteral("Zaznaczono zadań: %d z %d, roboczogodzin: %s%s. Netto %s; koszt planowany %s, "
                       "rzeczywisty %s; wynik %s (%s przychodu)."),
        {int(billing.Lines.size()), int(FCandidates.size()), hours, costPart, FormatMoney(billing.TotalNet()),
         FormatMoney(BillingLinesPlannedCost(billing.Lines) + costs),
         FormatMoney(BillingLinesActualCost(billing.Lines) + costs), FormatMoney(billing.ActualResult()),
         FormatPercent(billing.ActualResult(), billing.TotalNet())}));
}

bool TfrmProjectBilling::SelectClient(int AIndex)
{
    if (!FCanEdit || AIndex < 0 || AIndex >= FClients.size())
        return false;
    if (FClient->currentIndex() == AIndex)
        RebuildCandidates(true);
    else
        FClient->setCurrentIndex(AIndex); // its change rebuilds
    return true;
}

void TfrmProjectBilling::SetSelected(int ATaskId, bool ASelected)
{
    if (!FCanEdit)
        return;
    const bool present = FSelected.contains(ATaskId);
    if (ASelected && !present)
        FSelected.append(ATaskId);
    else if (!ASelected && present)
        FSelected.removeAll(ATaskId);
    TickTaskRow(TaskArrayIndexOf(FCandidates, ATaskId), ASelected);
    UpdateTotals();
}

void TfrmProjectBilling::SelectAll(bool ASelected)
{
    if (!FCanEdit)
        return;
    FSelected.clear();
    for (int i = 0; i < FCandidates.size(); ++i) {
        if (ASelected)
            FSelected.append(FCandidates.at(i).Id);
        TickTaskRow(i, ASelected);
    }
    UpdateTotals();
}

void TfrmProjectBilling::TickTaskRow(int ARow, bool ASelected)
{
    if (ARow < 0 || ARow >= FTaskModel->RecordCount())
        return;
    TBillingTaskRow row = FTaskModel->Record(ARow);
    row.Selected = ASelected;
    FTaskModel->SetRecord(ARow, row);
}

void TfrmProjectBilling::TickCostRow(int ARow, bool ASelected)
{
    if (ARow < 0 || ARow >= FCostModel->RecordCount())
        return;
    TBillingCostRow row = FCostModel->Record(ARow);
    row.Selected = ASelected;
    FCostModel->SetRecord(ARow, row);
}

bool TfrmProjectBilling::ToggleFocused()
{
    if (!FCanEdit)
        return false;
    const int id = ListFocusedInteger(FView, tgId);
    if (id == 0)
        return false;
    SetSelected(id, !IsSelected(id));
    return true;
}

bool TfrmProjectBilling::IsCostSelected(int AIndex) const
{
    return AIndex >= 0 && AIndex < FCostSelected.size() && FCostSelected.at(AIndex);
}

void TfrmProjectBilling::SetCostSelected(int AIndex, bool ASelected)
{
    if (!FCanEdit || AIndex < 0 || AIndex >= FCostSelected.size())
        return;
    FCostSelected[AIndex] = ASelected;
    TickCostRow(AIndex, ASelected);
    UpdateTotals();
}

void TfrmProjectBilling::SelectAllCosts(bool ASelected)
{
    if (!FCanEdit)
        return;
    for (int i = 0; i < FCostSelected.size(); ++i) {
        FCostSelected[i] = ASelected;
        TickCostRow(i, ASelected);
    }
    UpdateTotals();
}

bool TfrmProjectBilling::ToggleFocusedCost()
{
    if (!FCanEdit)
        return false;
    const int index = ListFocusedInteger(FCostView, cgRow) - 1;
    if (index < 0 || index >= FCostSelected.size())
        return false;
    SetCostSelected(index, !FCostSelected.at(index));
    return true;
}

bool TfrmProjectBilling::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Tylko podgląd - rozliczenia nie można zmienić."), true);
        return false;
    }
    TProjectBilling billing = EditedBilling();
    if (billing.Lines.isEmpty() && billing.Costs.isEmpty()) {
        SetStatus(QStringLiteral("Zaznacz zadania lub koszty do rozliczenia."), true);
        FocusControl(FView);
        return false;
    }
    if (!RunStoreWrite(this, [&] { FRepository->Billings().SaveBilling(billing, FAccess.UserName); }))
        return false;
    FBilling = billing;
    FWasSaved = true;
    SetTitle(QStringLiteral("Rozliczenie ") + FBilling.NumberText());
    SetStatus(Format(QStringLiteral("Zapisano rozliczenie %s: zadań %d, kosztów %d, netto %s."),
                     {FBilling.NumberText(), int(FBilling.Lines.size()), int(FBilling.Costs.size()),
                      FormatMoney(FBilling.TotalNet())}));
    return true;
}

bool TfrmProjectBilling::SaveAndInvoice()
{
    if (!FInvoicing || !Save())
        return false;
    int invoiceId = 0;
    QString invoiceNumber;
    if (!FInvoicing->CreateInvoice(FBilling, invoiceId, invoiceNumber)) {
        SetStatus(
            Format(QStringLiteral("Rozliczenie %s zapisane bez faktury - fakturę wystawisz później z listy "
                                  "rozliczeń."),
                   {FBilling.NumberText()}));
        return false;
    }
    if (!RunStoreWrite(this, [&] {
            FRepository->Billings().SetBillingInvoice(FBilling.Id, FBilling.Version, invoiceId, invoiceNumber,
                                                      FAccess.UserName);
        }))
        return false;
    FRepository->Billings().FindBilling(FBilling.Id, FBilling);
    SetStatus(Format(
        QStringLiteral("Rozliczenie %s zafakturowane (faktura %s)."),
        {FBilling.NumberText(), invoiceNumber.isEmpty() ? QStringLiteral("(robocza)") : invoiceNumber}));
    return true;
}

bool TfrmProjectBilling::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Space or Enter ticks the focused row; Enter never reaches "Zapisz".
    if ((AWatched == FView || AWatched == FCostView) && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            IsPlainKey(key)) {
            if (AWatched == FView)
                ToggleFocused();
            else
                ToggleFocusedCost();
            AEvent->accept();
            return true;
        }
    }
    return TAppCodeForm::eventFilter(AWatched, AEvent);
}
