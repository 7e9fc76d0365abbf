/*
 * Shows the projects of one company in a grid with a filter, a search box and a summary line, and
 * runs the commands on the selected project. LoadProjects is the centre: it reads the projects
 * from the store, keeps those the filter passes, sums them and gives them to the list model. The
 * commands find their project in FVisible through the focused id, check rights and callbacks, hand
 * the work to an editor, opener or the store, and reload after a change. Totals that overflow
 * become empty values, which the summary shows as words while the rest stays readable.
 */
#include "uProjectsForm.h"

#include "ui/uAppControls.h"
#include "ui/uAppDialog.h"
#include "ui/uAppGridSearch.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 1180;
constexpr int ClientHeight = 600;
constexpr int FilterWidth = 260;
constexpr int GridHeight = 380;
constexpr int SearchWidth = 200;

const QString MoneyFormat = QStringLiteral(",0.00");

TAppListColumn ProjectColumn(const QString& ACaption, TAppValueType AType, int AWidth, bool AHidden = false)
{
    TAppListColumn column = ListColumn(ACaption, AType, AWidth, AHidden);
    // Decided by value type, not by meaning: the two hour columns are also vtMoney, so they get
    // this format although they are not amounts.
    if (AType == vtMoney)
        column.DisplayFormat = MoneyFormat;
    return column;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The list model

TProjectListModel::TProjectListModel(bool AShowMoney, bool AShowInvoiced, QObject* AParent)
    : TAppRecordListModel(AParent), FShowMoney(AShowMoney)
{
    // Columns without permission are hidden rather than left out, so the column numbers stay the
    // same for every user and keep matching the constants that Value switches on. A column added
    // here needs its constant at the same place in the enumeration.
    const bool hideMoney = !AShowMoney;
    SetColumns({ProjectColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ProjectColumn(QStringLiteral("Kod"), vtString, 90),
                ProjectColumn(QStringLiteral("Nazwa"), vtString, 220),
                ProjectColumn(QStringLiteral("Rodzaj"), vtString, 170),
                ProjectColumn(QStringLiteral("Klient"), vtString, 160),
                ProjectColumn(QStringLiteral("Stan"), vtString, 100),
                ProjectColumn(QStringLiteral("Od"), vtDate, 80),
                ProjectColumn(QStringLiteral("Do"), vtDate, 80),
                ProjectColumn(QStringLiteral("Zadania otwarte"), vtInteger, 80),
                ProjectColumn(QStringLiteral("Zadania razem"), vtInteger, 80),
                ProjectColumn(QStringLiteral("Po terminie"), vtInteger, 80),
                ProjectColumn(QStringLiteral("Budżet przychodów"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Budżet kosztów pracy"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Wynik planowany"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Godz. planowane"), vtMoney, 90),
                ProjectColumn(QStringLiteral("Godz. rzeczywiste"), vtMoney, 90),
                ProjectColumn(QStringLiteral("Koszt pracy planowany"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Koszt pracy rzeczywisty"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Rozliczono"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Wynik rzeczywisty"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Budżet kosztów zewn."), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Koszty zewnętrzne"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Budżet zewn. pozostało"), vtMoney, 110, hideMoney),
                ProjectColumn(QStringLiteral("Faktury poza rozliczeniami"), vtMoney, 110,
                              hideMoney || !AShowInvoiced),
                ProjectColumn(QStringLiteral("Wewnętrzny"), vtString, 80)});
}

// Tests a range of column constants, so it depends on their order: a new amount column must lie
// between plRevenueBudget and plInvoiced, and a column in that range that is not an amount must be
// excluded by name, as the hours are.
bool TProjectListModel::IsMoneyColumn(int AColumn)
{
    return AColumn >= plRevenueBudget && AColumn <= plInvoiced && AColumn != plPlannedHours &&
           AColumn != plActualHours;
}

TAppCell TProjectListModel::Value(const TProject& AProject, int AColumn) const
{
    // Hiding a column is a matter of the view; its cells can still be asked for. Returning an
    // empty cell here keeps the amounts out of the model's answers too.
    if (!FShowMoney && IsMoneyColumn(AColumn))
        return {};
    switch (AColumn) {
    case plId:
        return qint64(AProject.Id);
    case plCode:
        return AProject.Code;
    case plName:
        return AProject.Name;
    case plKind:
        return ProjectKindCaption(AProject.Kind);
    case plClient:
        return AProject.ClientName;
    case plState:
        return ProjectStateCaption(AProject.State);
    case plStartDate:
        return AProject.StartDate;
    case plEndDate:
        return AProject.EndDate;
    case plOpenTasks:
        return qint64(AProject.OpenTaskCount);
    case plTasks:
        return qint64(AProject.TaskCount);
    case plOverdueTasks:
        return qint64(AProject.OverdueTaskCount);
    case plRevenueBudget:
        return AProject.RevenueBudget;
    case plCostBudget:
        return AProject.CostBudget;
    case plPlannedResult:
        return AProject.PlannedResult();
    case plPlannedHours:
        return AProject.Figure(pfPlannedHours);
    case plActualHours:
        return AProject.Figure(pfActualHours);
    case plPlannedCost:
        return AProject.Figure(pfPlannedCost);
    case plActualCost:
        return AProject.Figure(pfActualCost);
    case plBilled:
        return AProject.Figure(pfBilled);
    case plActualResult:
        return AProject.ActualResult();
    case plExternalBudget:
        return AProject.ExternalBudget;
    case plExternalCost:
        return AProject.Figure(pfExternalCost);
    case plExternalBudgetLeft:
        return AProject.ExternalBudgetLeft();
    case plInvoiced:
        return AProject.Figure(pfInvoiced);
    case plInternal:
        // A project that is not internal gets an empty cell rather than a "no", so the marked rows
        // stand out.
        return AProject.Internal ? QStringLiteral("tak") : QString();
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Totals

namespace {

// Adds one figure to a running total. An overflow empties the total, and an empty total stays
// empty: with 100.00, then a figure that overflows, then 50.00, the result is empty and not 50.00,
// which would pass for a complete sum. The figure comes as a function so that an overflow while
// computing it is caught here as well.
void AddTo(TProjectListSum& ASum, const std::function<Currency()>& AFigure)
{
    if (!ASum)
        return;
    try {
        ASum = *ASum + AFigure();
    } catch (const ECurrencyOverflow&) {
        ASum.reset();
    }
}

// An amount of the summary, or the words for one that cannot be shown.
QString SumText(const std::function<Currency()>& AValue)
{
    // The value is computed inside the try block, which is why callers pass a function: a
    // subtraction that overflows in the argument would otherwise throw before this function was
    // entered.
    try {
        return FormatMoney(AValue());
    } catch (const ECurrencyOverflow&) {
        return ValueOutOfRangeText;
    }
}

// Turns an empty total back into an exception, so that arithmetic on several totals fails as a
// whole and SumText replaces it with words. The dereference below relies on RaiseOutOfRange not
// returning.
Currency SumValue(const TProjectListSum& ASum)
{
    if (!ASum)
        Currency::RaiseOutOfRange();
    return *ASum;
}

} // namespace

// Adds one listed project to the totals. Each total is guarded separately, so an overflow in the
// costs leaves the revenue budget and the counts usable.
void TProjectListTotals::Add(const TProject& AProject)
{
    ++Count;
    OpenTasks += AProject.OpenTaskCount;
    OverdueTasks += AProject.OverdueTaskCount;
    AddTo(RevenueBudget, [&] { return AProject.RevenueBudget; });
    // Labour and external budgets are added together, because the summary shows a single cost
    // figure and takes the planned result from it. With 600.00 and 150.00 the total grows by
    // 750.00.
    AddTo(CostBudget, [&] { return AProject.CostBudget + AProject.ExternalBudget; });
    AddTo(Billed, [&] { return AProject.Figure(pfBilled); });
    AddTo(Invoiced, [&] { return AProject.Figure(pfInvoiced); });
    AddTo(ActualCost, [&] { return AProject.Figure(pfActualCost) + AProject.Figure(pfExternalCost); });
    // However many figures of a project are out of range, its code is listed once.
    if (AProject.FiguresOutOfRange != 0)
        OutOfRange << AProject.Code;
}

// Builds the line under the grid. AAnyProject tells whether the company has a project at all, not
// whether the filter let one through, so an empty filter result gives a line with zero counts
// instead of the invitation to add a project.
QString TProjectListTotals::SummaryText(bool AAnyProject, bool AShowMoney) const
{
    if (!AAnyProject)
        return QStringLiteral(
            "Brak projektów - dodaj projekt (zlecenie, prace B+R, prawo IP Box, projekt z dofinansowaniem).");
    // A figure too large to show leaves the list usable; the project is named so that its tasks
    // can be put right.
    const QString outOfRange =
        OutOfRange.isEmpty() ? QString()
        : OutOfRange.size() == 1
            ? Format(QStringLiteral(" Sum projektu %s nie można pokazać - przekraczają zakres kwot programu; "
                                    "sprawdź godziny i stawki jego zadań."),
                     {OutOfRange.first()})
            : Format(
                  QStringLiteral(" Sum projektów %s nie można pokazać - przekraczają zakres kwot programu; "
                                 "sprawdź godziny i stawki ich zadań."),
                  {OutOfRange.join(QStringLiteral(", "))});
    if (!AShowMoney)
        return Format(QStringLiteral("Projektów: %d. Zadania otwarte: %d, po terminie: %d."),
                      {Count, OpenTasks, OverdueTasks}) +
               outOfRange;
    // The invoice part is left out only when its total is known to be zero. An empty total is not
    // zero: it keeps the part and shows the out-of-range words in it.
    const QString invoiced = Invoiced && Invoiced->IsZero()
                                 ? QString()
                                 : QStringLiteral(", faktury poza rozliczeniami ") +
                                       SumText([this] { return SumValue(Invoiced); });
    return Format(QStringLiteral("Projektów: %d. Zadania otwarte: %d, po terminie: %d. Budżet: przychody %s, "
                                 "koszty %s, wynik planowany %s. Wykonanie: rozliczono %s%s, koszty (praca i "
                                 "zewnętrzne) %s, wynik %s."),
                  {Count, OpenTasks, OverdueTasks, SumText([this] { return SumValue(RevenueBudget); }),
                   SumText([this] { return SumValue(CostBudget); }),
                   SumText([this] { return SumValue(RevenueBudget) - SumValue(CostBudget); }),
                   SumText([this] { return SumValue(Billed); }), invoiced,
                   SumText([this] { return SumValue(ActualCost); }), SumText([this] {
                       // Billed 1000.00, invoices outside billings 200.00 and costs 900.00 give a
                       // result of 300.00. If one of the three totals is empty, the result is
                       // shown as out of range too.
                       return SumValue(Billed) + SumValue(Invoiced) - SumValue(ActualCost);
                   })}) +
           outOfRange;
}

// ---------------------------------------------------------------------------------------------
// The window

TfrmProjects::TfrmProjects(QWidget* AOwner, TProjectRepository* ARepository, const TCompany& ACompany,
                           const TProjectAccess& AAccess, const QDate& AToday)
    : TAppCodeForm(AOwner, QStringLiteral("Projekty"),
                   Format(QStringLiteral("%s (NIP %s)"), {ACompany.ShortName, ACompany.FormattedNip()})),
      FRepository(ARepository), FCompany(ACompany), FAccess(AAccess),
      FToday(AToday.isValid() ? AToday : QDate::currentDate())
{
    // Checked before the controls are built, since BuildControls and LoadProjects both dereference
    // the repository.
    if (!FRepository)
        throw EArgumentNilException(QStringLiteral("Okno projektów wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmProjects"));
    SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError>());
    // The lambda reads FClientLookup when the editor opens, so a lookup set after construction is
    // used as well.
    FEditor = [this](TProject& AProject) {
        return TfrmProject::Execute(FRepository, AProject, FAccess, FClientLookup);
    };
    FConfirm = [](const QString& AText) {
        return ::Confirm(AText, QStringLiteral("Projekty"), false, QStringLiteral("Usuń"));
    };
    resize(ClientWidth, ClientHeight);
    BuildControls();
    // Both setters run with no callback so that the two optional buttons start hidden; they need
    // the buttons, so they follow BuildControls. Loading comes last because it fills the finished
    // grid and summary.
    SetBillingEditor(nullptr);
    SetBoardOpener(nullptr);
    LoadProjects(0);
}

void TfrmProjects::BuildControls()
{
    TAppLayoutGroup* toolbar = AddPanel(Body(), "grpToolbar", ldHorizontal);
    FAddButton = AddButton(toolbar, "btnAdd", QStringLiteral("Dodaj"), aiAdd, [this] { AddProject(); });
    FEditButton = AddButton(toolbar, "btnEdit", QStringLiteral("Edytuj"), aiEdit, [this] { EditProject(); });
    FDeleteButton =
        AddButton(toolbar, "btnDelete", QStringLiteral("Usuń"), aiDelete, [this] { DeleteProject(); });
    FBoardButton =
        AddButton(toolbar, "btnBoard", QStringLiteral("Tablica zadań"), aiBoard, [this] { OpenBoard(); });
    FBillButton = AddButton(toolbar, "btnBill", QStringLiteral("Rozlicz z klientem..."), aiBilling,
                            [this] { BillProject(); });
    AddButton(toolbar, "btnRefresh", QStringLiteral("Odśwież"), aiRefresh, [this] { LoadProjects(0); });
    FFilter = AddCombo(toolbar, "cbFilter", QStringLiteral("Pokaż:"),
                       {QStringLiteral("Bieżące (planowane i w realizacji)"), QStringLiteral("Wszystkie"),
                        QStringLiteral("Zakończone i anulowane")},
                       FilterWidth);
    // Set before the signal is connected. The other way round, a changed index would start
    // LoadProjects while the view and the model do not exist yet.
    FFilter->setCurrentIndex(int(plfCurrent));
    connect(FFilter, &QComboBox::currentIndexChanged, this, [this] { LoadProjects(0); });

    FView = AddGrid(Body(), "grdProjects", GridHeight);
    FModel = new TProjectListModel(FAccess.CanViewBilling(), FRepository->Revenues() != nullptr, this);
    FView->SetSourceModel(FModel);
    StretchParents(FView);
    connect(FView, &TAppListView::RecordActivated, this, [this] { EditProject(); });
    // A Qt view gets a new selection model when a model is set on it, so this connection has to
    // follow SetSourceModel.
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });

    FGridSearch = new TAppGridSearch(this, toolbar, {FView}, SearchWidth);

    FSummary = AddLabel(Body(), "lblSummary", QString(), true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
}

QString TfrmProjects::SummaryText() const
{
    return FSummary->text();
}

// Installs or removes the billing window. Seeing the button takes the right to view billings and
// an editor; UpdateButtons enables it only with the right to add them, so a user who may just view
// sees it disabled.
void TfrmProjects::SetBillingEditor(TProjectBillEditorFunc AEditor)
{
    FBillingEditor = std::move(AEditor);
    SetControlVisible(FBillButton, FAccess.CanViewBilling() && FBillingEditor);
    UpdateButtons();
}

void TfrmProjects::SetBoardOpener(TProjectBoardOpener AProc)
{
    FBoardProc = std::move(AProc);
    SetControlVisible(FBoardButton, bool(FBoardProc));
    UpdateButtons();
}

// The combo box items stand in the order of the filter constants, so the index converts directly.
// An index of -1, when nothing is chosen, falls back to the current projects.
TProjectListFilter TfrmProjects::Filter() const
{
    const int index = FFilter->currentIndex();
    return index == int(plfAll) || index == int(plfClosed) ? TProjectListFilter(index) : plfCurrent;
}

void TfrmProjects::SetFilter(TProjectListFilter AFilter)
{
    // Setting a combo box to the index it already has emits no signal, so the reload must be
    // called directly in that case.
    if (FFilter->currentIndex() == int(AFilter))
        LoadProjects(0);
    else
        FFilter->setCurrentIndex(int(AFilter)); // reloads
}

bool TfrmProjects::Passes(const TProject& AProject) const
{
    switch (Filter()) {
    case plfAll:
        return true;
    case plfClosed:
        return IsClosedProjectState(AProject.State);
    default:
        return !IsClosedProjectState(AProject.State);
    }
}

// Reloads the list and selects ASelectId. Zero keeps the focused project; an id that is not among
// the rows, for instance because the filter drops it, moves the selection to the first row.
void TfrmProjects::LoadProjects(int ASelectId)
{
    if (ASelectId == 0)
        ASelectId = int(ListFocusedId(FView));
    // The filter is the window's: the store gives every project with its figures. A figure or
    // total too large for money shows as such, and the summary names its project.
    const TProjectArray all = FRepository->Board().GetProjects(FCompany.Id, true, FToday);
    TProjectArray visible;
    TProjectListTotals totals;
    for (const TProject& project : all)
        if (Passes(project)) {
            visible.append(project);
            // Only rows that pass the filter are summed, so the summary describes what is listed:
            // of five projects with two closed, the current filter counts three.
            totals.Add(project);
        }
    const QString summary = totals.SummaryText(!all.isEmpty(), FAccess.CanViewBilling());
    // The members change only after reading and summing have succeeded, so an exception up to here
    // leaves the old list intact. FVisible is replaced before the model, because selection signals
    // from the reset look up the focused id in it.
    FAll = all;
    FVisible = visible;
    FModel->SetRecords(FVisible);
    if ((ASelectId == 0 || !LocateListId(FView, ASelectId)) && !FVisible.isEmpty())
        LocateListId(FView, FVisible.first().Id);
    FSummary->setText(summary);
    UpdateButtons();
}

int TfrmProjects::SelectedIndex() const
{
    // Looks the project up by id, not by grid row, so the answer does not depend on how the view
    // orders its rows. Callers treat a negative index as no selection.
    return ProjectArrayIndexOf(FVisible, int(ListFocusedId(FView)));
}

bool TfrmProjects::SelectProject(int AId)
{
    const bool found = AId != 0 && LocateListId(FView, AId);
    UpdateButtons();
    return found;
}

void TfrmProjects::UpdateButtons()
{
    // The summary label is created after the buttons and the grid, so its presence shows that
    // everything used below exists.
    if (!FSummary)
        return; // still being built
    const bool selected = SelectedIndex() >= 0;
    SetControlEnabled(FAddButton, FAccess.CanAddProject());
    // Editing needs just a selection here; the user's rights go to the editor along with the
    // project.
    SetControlEnabled(FEditButton, selected);
    SetControlEnabled(FDeleteButton, FAccess.CanDeleteProject() && selected);
    SetControlEnabled(FBoardButton, FBoardProc && selected);
    SetControlEnabled(FBillButton, FAccess.CanAddBilling() && FBillingEditor && selected);
}

bool TfrmProjects::AddProject()
{
    if (!FAccess.CanAddProject() || !FEditor)
        return false;
    TProject project;
    InitProject(project, FCompany.Id);
    if (!FEditor(project))
        return false;
    // The editor has put the stored record into project, so its Id is now the new one and can be
    // selected.
    LoadProjects(project.Id);
    SetStatus(Format(QStringLiteral("Dodano projekt %s."), {project.DisplayName()}));
    return true;
}

bool TfrmProjects::EditProject()
{
    const int index = SelectedIndex();
    if (index < 0 || !FEditor)
        return false;
    // A copy, because the editor writes into it and the reload replaces FVisible. The id is kept
    // apart to find the same row again whatever the editor leaves in the record.
    TProject project = FVisible.at(index);
    const int id = project.Id;
    const bool saved = FEditor(project);
    // Columns may have changed even when the project itself was not saved.
    LoadProjects(id);
    if (saved)
        SetStatus(Format(QStringLiteral("Zapisano projekt %s."), {project.DisplayName()}));
    return saved;
}

bool TfrmProjects::DeleteProject()
{
    const int index = SelectedIndex();
    if (!FAccess.CanDeleteProject() || index < 0)
        return false;
    const TProject project = FVisible.at(index);
    // Without a confirmation callback nothing is deleted; a missing question counts as a no.
    if (!FConfirm ||
        !FConfirm(Format(QStringLiteral("Usunąć projekt %s? Projekt z zadaniami zamyka się (stan "
                                        "„Zakończony” albo „Anulowany”) zamiast usuwać."),
                         {project.DisplayName()})))
        return false;
    if (!RunCommand([&] { FRepository->Board().DeleteProject(project.Id); }))
        return false;
    // The focused id may still be that of the deleted project. It is no longer found after the
    // reload, and the selection then falls to the first row.
    LoadProjects(0);
    SetStatus(Format(QStringLiteral("Usunięto projekt %s."), {project.DisplayName()}));
    return true;
}

bool TfrmProjects::OpenBoard()
{
    const int index = SelectedIndex();
    if (!FBoardProc || index < 0)
        return false;
    FBoardProc(FVisible.at(index).Id);
    return true;
}

bool TfrmProjects::BillProject()
{
    const int index = SelectedIndex();
    if (!FAccess.CanAddBilling() || !FBillingEditor || index < 0)
        return false;
    const TProject project = FVisible.at(index);
    TProjectBilling billing;
    // The new billing starts with the project's own billing basis and the window's day, which is
    // also the day the list was loaded for.
    InitBilling(billing, FCompany.Id, FToday, project.BillingBasis);
    if (!FBillingEditor(billing, project.Id))
        return false;
    // The reload fetches the figures again, so the billed amount and the result in the row and the
    // summary take the new billing into account.
    LoadProjects(project.Id);
    SetStatus(Format(QStringLiteral("Zapisano rozliczenie %s (%s): netto %s."),
                     {billing.NumberText(), billing.ClientName, FormatMoney(billing.TotalNet())}));
    return true;
}
