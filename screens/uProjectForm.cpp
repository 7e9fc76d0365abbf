/*
 * Shows one project in a tabbed editor and saves it as a whole, while the commands on its board
 * columns write to the store at once, apart from Save. FFields ties controls to project members:
 * ShowProject fills the controls through it, and EditedProject reads them back over a copy of the
 * held project, which Save validates and stores. The cost and revenue tabs list documents from the
 * store and open them at their source. The tabs and the footer have to be built before ShowProject
 * runs, because it touches controls of all of them.
 */
#include "uProjectForm.h"

#include "uProjectColumnForm.h"

#include "ui/uAppControls.h"
#include "ui/uAppDialog.h"
#include "ui/uAppListModel.h"
#include "ui/uAppUi.h"

#include "access/uCompany.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 780;
constexpr int CodeWidth = 120;
constexpr int KindComboWidth = 260;
constexpr int StateComboWidth = 160;
constexpr int NipWidth = 140;
constexpr int DescriptionHeight = 70;
constexpr int BudgetWidth = 130;
constexpr int RateWidth = 110;
constexpr int VatComboWidth = 80;
constexpr int BasisComboWidth = 200;
constexpr int MarkupWidth = 90;
constexpr int GridHeight = 200;

// Lengths the store accepts.

const QString MoneyFormat = QStringLiteral(",0.00");

TAppListColumn MoneyColumn(const QString& ACaption, int AWidth)
{
    TAppListColumn column = ListColumn(ACaption, vtMoney, AWidth);
    column.DisplayFormat = MoneyFormat;
    return column;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// List models

TProjectColumnListModel::TProjectColumnListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // Positions and limits are left out of the summary, since adding them up would give a number
    // without meaning.
    TAppListColumn position = ListColumn(QStringLiteral("Lp."), vtInteger, 40);
    position.SummaryExcluded = true;
    TAppListColumn limit = ListColumn(QStringLiteral("Limit zadań"), vtInteger, 90);
    limit.SummaryExcluded = true;
    // The order here has to match the pc constants, because Value picks the cell by the column's
    // index.
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true), position,
                ListColumn(QStringLiteral("Nazwa"), vtString, 200),
                ListColumn(QStringLiteral("Rodzaj"), vtString, 140), limit,
                ListColumn(QStringLiteral("Zadań"), vtInteger, 70)});
}

void TProjectColumnListModel::SetBoardColumns(const TProjectColumnArray& AColumns,
                                              const QHash<int, int>& ATaskCounts)
{
    // The counts are set before the records: replacing the rows can make the grid ask for cells at
    // once, and Value would then read the counts of the previous load.
    FTaskCounts = ATaskCounts;
    SetRecords(AColumns);
}

TAppCell TProjectColumnListModel::Value(const TProjectColumn& AColumn, int AIndex) const
{
    switch (AIndex) {
    case pcId:
        return qint64(AColumn.Id);
    case pcPosition:
        return qint64(AColumn.Position);
    case pcName:
        return AColumn.Name;
    case pcKind:
        return ColumnKindCaption(AColumn.Kind);
    case pcTaskLimit:
        // A limit of 0 means no limit, so the cell stays empty instead of showing a 0 that would
        // read as "no tasks allowed".
        return AColumn.TaskLimit >= 1 ? TAppCell(AColumn.TaskLimit) : TAppCell();
    case pcTaskCount:
        // A column missing from the hash counts as 0 tasks, because QHash::value returns a default
        // value for an unknown key.
        return qint64(FTaskCounts.value(AColumn.Id));
    default:
        return {};
    }
}

TProjectCostListModel::TProjectCostListModel(QObject* AParent) : TAppListModelBase(AParent)
{
    TAppListColumn markup = ListColumn(QStringLiteral("Narzut dokumentu (%)"), vtMoney, 90);
    markup.DisplayFormat = MoneyFormat;
    markup.SummaryExcluded = true;
    // The order has to match the cc constants that CellValue switches on. The first column, "Lp.",
    // also serves as the row's id when the focused document is looked up.
    SetColumns({ListColumn(QStringLiteral("Lp."), vtInteger, 0, true),
                ListColumn(QStringLiteral("Data"), vtDate, 80),
                ListColumn(QStringLiteral("Rodzaj"), vtString, 110),
                ListColumn(QStringLiteral("Dokument"), vtString, 110),
                ListColumn(QStringLiteral("Kontrahent"), vtString, 150),
                ListColumn(QStringLiteral("Opis"), vtString, 180), MoneyColumn(QStringLiteral("Koszt"), 100),
                markup, ListColumn(QStringLiteral("Refaktura"), vtString, 90)});
}

void TProjectCostListModel::SetCosts(const TProjectCostArray& ACosts)
{
    // Rows go and come rather than the model being reset, as in TAppRecordListModel.
    if (!FCosts.isEmpty()) {
        // Qt takes the last row inclusively, so 3 costs are removed as rows 0 to 2. An empty array
        // would give the range 0 to -1, which is not valid, hence the tests for emptiness around
        // both steps.
        beginRemoveRows(QModelIndex(), 0, int(FCosts.size()) - 1);
        FCosts.clear();
        endRemoveRows();
    }
    if (!ACosts.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(ACosts.size()) - 1);
        FCosts = ACosts;
        endInsertRows();
    }
}

int TProjectCostListModel::rowCount(const QModelIndex& AParent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return AParent.isValid() ? 0 : int(FCosts.size());
}

QVariant TProjectCostListModel::CellValue(int ARow, int AColumn) const
{
    const TProjectCost& cost = FCosts.at(ARow);
    switch (AColumn) {
    case ccRow:
        // Numbers run from 1, and SelectedCostIndex subtracts the 1 again to get back to the
        // array. The two have to change together.
        return qint64(ARow + 1);
    case ccDate:
        // A document without a valid date gives an empty cell.
        return cost.Date.isValid() ? QVariant(cost.Date) : QVariant();
    case ccSource:
        return CostSourceCaption(cost.Source);
    case ccDocument:
        return cost.DocumentNo;
    case ccCounterparty:
        return cost.Counterparty;
    case ccDescription:
        return cost.Description;
    case ccAmount:
        return QVariant::fromValue(cost.Amount);
    case ccMarkup:
        // An empty cell tells a document without its own markup from one whose own markup is 0 %.
        return cost.HasMarkup ? QVariant::fromValue(cost.MarkupPercent) : QVariant();
    case ccBilling:
        return cost.BillingNumber;
    default:
        return QVariant();
    }
}

TProjectRevenueListModel::TProjectRevenueListModel(QObject* AParent) : TAppListModelBase(AParent)
{
    // As with the costs, this order has to match the rc constants in CellValue, and "Lp." doubles
    // as the row's id.
    SetColumns(
        {ListColumn(QStringLiteral("Lp."), vtInteger, 0, true),
         ListColumn(QStringLiteral("Data"), vtDate, 80), ListColumn(QStringLiteral("Faktura"), vtString, 120),
         ListColumn(QStringLiteral("Nabywca"), vtString, 180),
         ListColumn(QStringLiteral("Opis"), vtString, 200), MoneyColumn(QStringLiteral("Netto"), 110)});
}

void TProjectRevenueListModel::SetRevenues(const TProjectRevenueArray& ARevenues)
{
    // Rows go and come rather than the model being reset, as in TAppRecordListModel.
    if (!FRevenues.isEmpty()) {
        // The same steps as in SetCosts: the old rows are announced and removed first, then the
        // new ones inserted, so that rowCount agrees with what the views were told after each
        // step.
        beginRemoveRows(QModelIndex(), 0, int(FRevenues.size()) - 1);
        FRevenues.clear();
        endRemoveRows();
    }
    if (!ARevenues.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(ARevenues.size()) - 1);
        FRevenues = ARevenues;
        endInsertRows();
    }
}

int TProjectRevenueListModel::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : int(FRevenues.size());
}

QVariant TProjectRevenueListModel::CellValue(int ARow, int AColumn) const
{
    const TProjectRevenue& revenue = FRevenues.at(ARow);
    switch (AColumn) {
    case rcRow:
        // SelectedRevenueIndex relies on this number being the array index plus 1.
        return qint64(ARow + 1);
    case rcDate:
        return revenue.Date.isValid() ? QVariant(revenue.Date) : QVariant();
    case rcDocument:
        return revenue.DocumentNo;
    case rcCounterparty:
        return revenue.Counterparty;
    case rcDescription:
        return revenue.Description;
    case rcAmount:
        return QVariant::fromValue(revenue.Amount);
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------------------------------------
// The editor

TfrmProject::TfrmProject(QWidget* AOwner, TProjectRepository* ARepository, const TProject& AProject,
                         const TProjectAccess& AAccess)
    : TAppCodeForm(AOwner, AProject.Id != 0 ? QStringLiteral("Projekt ") + AProject.Code
                                            : QStringLiteral("Nowy projekt"))
{
    // The store is tested before anything is built, so the other methods use FRepository without
    // testing it.
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno projektu wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmProject"));
    SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError>());
    FRepository = ARepository;
    FProject = AProject;
    FAccess = AAccess;
    // An existing project takes the edit right and a new one, with Id 0, the add right. Without it
    // the window still opens, but only for viewing.
    FCanEdit = FProject.Id != 0 ? FAccess.CanEditProject() : FAccess.CanAddProject();
    // AddColumn and EditColumn both open the column editor through this hook. It passes FCanEdit
    // on, so that without the right the column is shown but cannot be changed.
    FColumnEditor = [this](TProjectColumn& AColumn) {
        return TfrmProjectColumn::Execute(FRepository, AColumn, FCanEdit);
    };
    FConfirm = [](const QString& AText) {
        return ::Confirm(AText, QStringLiteral("Kolumny tablicy"), false, QStringLiteral("Usuń"));
    };
    resize(ClientWidth, height());

    FTabs = AddGroup(Body(), "grpTabs", QString(), ldTabbed);
    FTabs->OwnItem()->SetAlignVert(avClient);
    // The pages are added in the order in which the tabs appear. All five are needed before
    // ShowProject, which fills labels and grids on them.
    BuildDataTab();
    BuildBudgetTab();
    BuildColumnsTab();
    BuildCostsTab();
    BuildRevenuesTab();

    FSaveButton = AddEditorFooter([this] { return Save(); });
    // A message of the rules says which field to change and how: it is read whole, on further
    // lines where the footer is too narrow for it, never cut off with an ellipsis.
    StatusLabel()->setWordWrap(true);
    // Word wrap is switched on after the footer was built, so the footer has to be laid out again
    // to take it into account.
    Footer()->Relayout();

    ShowProject();
}

void TfrmProject::BuildDataTab()
{
    FDataTab = AddGroup(FTabs, "tabData", QStringLiteral("Dane"), ldVertical);

    TAppLayoutGroup* names = AddPanel(FDataTab, ldHorizontal);
    FCode =
        AddText(names,
                {"edCode", QStringLiteral("Kod projektu - prefiks numerów zadań (np. WWW → WWW-14); litery, "
                                          "cyfry, kropka, podkreślenie")},
                QStringLiteral("Kod:"), TProject::MaxCodeLength, CodeWidth);
    // The binding names the control, the member it edits and, through Error, the validation field
    // it stands for. Save passes the field of a failed validation to FocusError, so a field bound
    // without Error has no control registered for it to lead the user to.
    FFields.Text(FCode, &TProject::Code).Error(pjfCode);
    FName = AddText(names, "edName", QStringLiteral("Nazwa:"), TProject::MaxNameLength);
    FFields.Text(FName, &TProject::Name).Error(pjfName);
    names->OwnItem()->SetAlignHorz(ahClient);

    TAppLayoutGroup* kinds = AddPanel(FDataTab, ldHorizontal);
    QStringList kindItems;
    // The binding below receives the combo and the member but no table of kinds, so the position
    // in this list has to equal the enum value. A kind added in the middle of one and not the
    // other would shift those after it.
    for (TProjectKind kind : {prkOrder, prkResearch, prkIpBox, prkGrant})
        kindItems << ProjectKindCaption(kind);
    FFields.Index(AddCombo(kinds, "cbKind", QStringLiteral("Rodzaj:"), kindItems, KindComboWidth),
                  &TProject::Kind, std::optional(prkOrder));
    QStringList stateItems;
    // As with the kinds, the order has to follow the values of TProjectState.
    for (TProjectState state : {pstPlanned, pstActive, pstFinished, pstCancelled})
        stateItems << ProjectStateCaption(state);
    FFields.Index(AddCombo(kinds, "cbState", QStringLiteral("Stan:"), stateItems, StateComboWidth),
                  &TProject::State, std::optional(pstActive));
    FFields.Check(
        AddCheck(kinds,
                 {"chInternal", QStringLiteral("Projekt firmy bez klienta - nie pojawia się na fakturach "
                                               "sprzedaży; koszty (faktury zakupu, wydatki, amortyzację) "
                                               "można do niego przypisywać")},
                 QStringLiteral("Projekt wewnętrzny")),
        &TProject::Internal);

    TAppLayoutGroup* client = AddGroup(FDataTab, QStringLiteral("Klient"), ldHorizontal);
    // The name and NIP edits are kept in members because LookupClient reads them and writes the
    // chosen client back into them.
    FClientName = AddText(client, "edClientName", QStringLiteral("Nazwa:"), TProject::MaxClientNameLength);
    FFields.Text(FClientName, &TProject::ClientName).Error(pjfClient);
    FClientNip =
        AddText(client, "edClientNip", QStringLiteral("NIP:"), TProject::MaxClientNipLength, NipWidth);
    FFields.Text(FClientNip, &TProject::ClientNip);
    // The button is built in any case; SetClientLookup decides whether it is shown and enabled.
    FClientButton = AddButton(client, "btnClient", QStringLiteral("Z kartoteki..."), aiContractor,
                              [this] { LookupClient(); });

    TAppLayoutGroup* dates = AddPanel(FDataTab, ldHorizontal);
    FFields.Date(AddDate(dates, "deStart", QStringLiteral("Rozpoczęcie:")), &TProject::StartDate);
    FFields.Date(AddDate(dates, "deEnd", QStringLiteral("Zakończenie:")), &TProject::EndDate).Error(pjfDates);

    QPlainTextEdit* description =
        AddMemo(FDataTab, "memDescription", QStringLiteral("Opis:"), DescriptionHeight);
    // A QPlainTextEdit has no maximum length of its own, unlike the line edits above, which get
    // theirs when they are created.
    LimitMemoLength(description, TProject::MaxDescriptionLength);
    // The description takes the height the page has below the dates (the pages are as high as
    // the tallest, the board's columns): its built height is its least, not an empty band under it.
    description->setMaximumHeight(QWIDGETSIZE_MAX);
    StretchParents(description);
    FFields.Memo(description, &TProject::Description).Error(pjfDescription);
}

void TfrmProject::BuildBudgetTab()
{
    FBudgetTab = AddGroup(FTabs, "tabBudget", QStringLiteral("Budżet i stawki"), ldVertical);

    TAppLayoutGroup* budget = AddGroup(FBudgetTab, QStringLiteral("Budżet"), ldVertical);
    TAppLayoutGroup* amounts = AddPanel(budget, ldHorizontal);
    // These three amounts are kept in members because UpdateResult works out the planned result
    // from what they show at the moment.
    FRevenue = AddNumber(amounts, "neRevenue", QStringLiteral("Planowane przychody:"), 2, BudgetWidth);
    FFields.Money(FRevenue, &TProject::RevenueBudget).Error(pjfBudget);
    FCost = AddNumber(amounts, "neCost", QStringLiteral("Koszty pracy:"), 2, BudgetWidth);
    FFields.Money(FCost, &TProject::CostBudget);
    FExternal =
        AddNumber(amounts,
                  {"neExternal", QStringLiteral("Budżet kosztów zewnętrznych - faktury zakupu, wydatki i "
                                                "amortyzacja przypisane do projektu")},
                  QStringLiteral("Koszty zewnętrzne:"), 2, BudgetWidth);
    FFields.Money(FExternal, &TProject::ExternalBudget);
    FResult = AddLabel(budget, "lblResult", QString(), true);
    // The planned result follows the typing, before anything is saved.
    for (TAppMoneyEdit* edit : {FRevenue, FCost, FExternal})
        connect(edit, &TAppMoneyEdit::ValueChanged, this, [this] { UpdateResult(); });

    // Without the edit right of billing the rates stay as stored, whatever the controls show.
    const auto billingRight = [this] { return FAccess.CanEditBilling(); };
    TAppLayoutGroup* billing =
        AddGroup(FBudgetTab, QStringLiteral("Rozliczenie zadań z klientem"), ldVertical);
    TAppLayoutGroup* rates = AddPanel(billing, ldHorizontal);
    // From here on the fields carry the billing guard, which is asked through a function instead
    // of being fixed while the page is built. The budget amounts above have no such guard and
    // depend on the right to change the project alone.
    FFields
        .Money(AddNumber(rates, "neClientRate", QStringLiteral("Stawka dla klienta (zł/h netto):"), 2,
                         RateWidth),
               &TProject::ClientRate)
        .Error(pjfRates)
        .Guard(billingRight);
    FFields
        .Money(AddNumber(rates, "neInternalRate", QStringLiteral("Stawka wewnętrzna (zł/h):"), 2, RateWidth),
               &TProject::InternalRate)
        .Guard(billingRight);
    // Every amount up to the largest the rules accept shows whole.
    for (const char* name : {"neRevenue", "neCost", "neExternal", "neClientRate", "neInternalRate"})
        if (auto* edit = FBudgetTab->findChild<TAppMoneyEdit*>(QLatin1String(name)))
            edit->SetLargestValue(MaxProjectAmount);
    TAppLayoutGroup* terms = AddPanel(billing, ldHorizontal);
    QStringList vatItems;
    for (const QString& rate : VatRates())
        vatItems << VatRateCaption(rate);
    QComboBox* vatRate = AddCombo(terms, "cbVatRate", QStringLiteral("Stawka VAT:"), vatItems, VatComboWidth);
    FFields
        .Add(
            vatRate,
            [vatRate](const TProject& AProject) {
                // The stored rate is compared without regard to case. One that is not in VatRates
                // leaves -1, so the combo shows no choice rather than a wrong rate.
                int vat = -1;
                const QStringList rates = VatRates();
                for (int i = 0; i < rates.size(); ++i)
                    if (rates.at(i).compare(AProject.VatRate, Qt::CaseInsensitive) == 0)
                        vat = i;
                vatRate->setCurrentIndex(vat);
            },
            [vatRate](TProject& AProject) {
                const QStringList rates = VatRates();
                // With nothing chosen the project keeps the rate it has. A stored rate missing
                // from the list is shown as -1 and therefore survives a save unchanged; writing a
                // default here would replace it silently.
                if (vatRate->currentIndex() >= 0 && vatRate->currentIndex() < rates.size())
                    AProject.VatRate = rates.at(vatRate->currentIndex());
            })
        .Guard(billingRight);
    // The two captions stand in the order of the enum values, as for the kinds and states on the
    // data page.
    FFields
        .Index(AddCombo(terms, "cbBasis", QStringLiteral("Rozliczenie według:"),
                        {BillingBasisCaption(bbPlanned), BillingBasisCaption(bbActual)}, BasisComboWidth),
               &TProject::BillingBasis)
        .Guard(billingRight);
    AddLabel(billing,
             QStringLiteral("Zadania rozlicza się według roboczogodzin (co 15 minut, co najmniej 15 minut na "
                            "zadanie) × stawka dla klienta. Stawka wewnętrzna to koszt godziny pracy - do "
                            "oceny rentowności. Zadanie może mieć własne stawki."),
             true);

    TAppLayoutGroup* rebill =
        AddGroup(FBudgetTab, QStringLiteral("Refaktura kosztów zewnętrznych"), ldVertical);
    FFields
        .Money(AddNumber(rebill, "neMarkup", QStringLiteral("Narzut (%):"), 2, MarkupWidth),
               &TProject::CostMarkup)
        .Error(pjfMarkup)
        .Guard(billingRight);
    AddLabel(rebill,
             QStringLiteral("Koszty zewnętrzne (faktury zakupu, wydatki, amortyzacja) można przenieść do "
                            "rozliczenia z klientem: netto = koszt + narzut. Faktura zakupu może mieć własny "
                            "narzut."),
             true);

    // The label stays empty until ShowProject fills it, and it is hidden for a project that is not
    // stored yet.
    FActuals = AddLabel(FBudgetTab, "lblActuals", QString(), true);
}

void TfrmProject::BuildColumnsTab()
{
    FColumnsTab = AddGroup(FTabs, "tabColumns", QStringLiteral("Kolumny tablicy"), ldVertical);
    TAppLayoutGroup* commands = AddPanel(FColumnsTab, ldHorizontal);
    FColumnAddButton =
        AddButton(commands, "btnColumnAdd", QStringLiteral("Dodaj"), aiAdd, [this] { AddColumn(); });
    FColumnEditButton =
        AddButton(commands, "btnColumnEdit", QStringLiteral("Edytuj"), aiEdit, [this] { EditColumn(); });
    FColumnDeleteButton =
        AddButton(commands, "btnColumnDelete", QStringLiteral("Usuń"), aiDelete, [this] { DeleteColumn(); });
    // The step is the change of position on the board: -1 towards the first column, 1 towards the
    // last.
    FColumnLeftButton =
        AddButton(commands, "btnColumnLeft", QStringLiteral("W lewo"), aiPrior, [this] { MoveColumn(-1); });
    FColumnRightButton =
        AddButton(commands, "btnColumnRight", QStringLiteral("W prawo"), aiNext, [this] { MoveColumn(1); });

    FColumnsView = AddGrid(FColumnsTab, "grdColumns", GridHeight);
    FColumnsModel = new TProjectColumnListModel(this);
    FColumnsView->SetSourceModel(FColumnsModel);
    // The board's order is the columns' order: the grid keeps it.
    FColumnsView->setSortingEnabled(false);
    StretchParents(FColumnsView);
    connect(FColumnsView, &TAppListView::RecordActivated, this, [this] { EditColumn(); });
    // This connection has to come after SetSourceModel: giving a Qt view another model also gives
    // it another selection model, and a connection to the earlier one would no longer report the
    // focused row.
    connect(FColumnsView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateColumnButtons(); });
    // This label has to stay the last control built on the page. UpdateColumnButtons takes a null
    // FColumnsInfo as the sign that the page is unfinished, so once the label exists the five
    // buttons must exist too.
    FColumnsInfo = AddLabel(FColumnsTab, "lblColumnsInfo", QString(), true);
}

void TfrmProject::BuildCostsTab()
{
    FCostsTab = AddGroup(FTabs, "tabCosts", QStringLiteral("Koszty zewnętrzne"), ldVertical);
    FCostOpenButton = AddButton(FCostsTab, "btnCostOpen", QStringLiteral("Otwórz dokument"), aiSearch,
                                [this] { OpenCostDocument(); });
    FCostsView = AddGrid(FCostsTab, "grdCosts", GridHeight);
    FCostsModel = new TProjectCostListModel(this);
    FCostsView->SetSourceModel(FCostsModel);
    // Activating a row does the same as the button above the grid.
    connect(FCostsView, &TAppListView::RecordActivated, this, [this] { OpenCostDocument(); });
    FCostsInfo = AddLabel(FCostsTab, "lblCostsInfo", QString(), true);
}

void TfrmProject::BuildRevenuesTab()
{
    FRevenuesTab = AddGroup(FTabs, "tabRevenues", QStringLiteral("Przychody z faktur"), ldVertical);
    FRevenueOpenButton = AddButton(FRevenuesTab, "btnRevenueOpen", QStringLiteral("Otwórz fakturę"), aiSearch,
                                   [this] { OpenRevenueDocument(); });
    FRevenuesView = AddGrid(FRevenuesTab, "grdRevenues", GridHeight);
    FRevenuesModel = new TProjectRevenueListModel(this);
    FRevenuesView->SetSourceModel(FRevenuesModel);
    connect(FRevenuesView, &TAppListView::RecordActivated, this, [this] { OpenRevenueDocument(); });
    FRevenuesInfo = AddLabel(FRevenuesTab, "lblRevenuesInfo", QString(), true);
}

bool TfrmProject::Execute(TProjectRepository* ARepository, TProject& AProject, const TProjectAccess& AAccess,
                          TProjectClientLookupFunc AClientLookup)
{
    // The lookup is handed over once the form exists, not before: the constructor runs
    // ShowProject, which clears the lookup and hides its button. Execute moves AClientLookup into
    // the form, so its own copy is not usable afterwards.
    return ExecuteEditor<TfrmProject>(
        AProject, &TfrmProject::Project,
        [&](TfrmProject& AForm) { AForm.SetClientLookup(std::move(AClientLookup)); }, ARepository, AProject,
        AAccess);
}

QWidget* TfrmProject::InitialFocusControl()
{
    // A new project starts at its code, the first field to fill in; a stored one already has a
    // code, so the focus goes to the name.
    return FProject.Id != 0 ? FName : FCode;
}

void TfrmProject::SetTabShown(TAppLayoutGroup* ATab, bool AShown)
{
    // Hiding takes away the tab but not the page. Its controls stay alive, so FFields can still
    // show and read the fields on a hidden budget page.
    FTabs->Tabs()->setTabVisible(FTabs->Tabs()->indexOf(ATab), AShown);
}

bool TfrmProject::IsTabShown(TAppLayoutGroup* ATab) const
{
    return FTabs->Tabs()->isTabVisible(FTabs->Tabs()->indexOf(ATab));
}

QString TfrmProject::CurrentTabCaption() const
{
    return FTabs->Tabs()->tabText(FTabs->Tabs()->currentIndex());
}

void TfrmProject::ShowProject()
{
    FFields.Show(FProject);
    // The result is worked out from the controls, so it has to come after Show has filled them.
    UpdateResult();

    // A figure the project list could not sum shows as such, never as a number.
    const auto shown = [](auto AFormat, auto AValue) -> QString {
        // The value arrives as a function so that it is worked out inside this try. Passed as a
        // plain value, it would be computed by the caller, and an overflow would leave ShowProject
        // instead of becoming a text.
        try {
            return AFormat(AValue());
        } catch (const ECurrencyOverflow&) {
            return ValueOutOfRangeText;
        }
    };
    const auto money = [&](TProjectFigure AFigure) {
        return shown(FormatMoney, [&] { return FProject.Figure(AFigure); });
    };
    // A project without an Id has no work or costs yet, so the text is neither built nor shown.
    if (FProject.Id != 0)
        FActuals->setText(
            Format(QStringLiteral(
                       "Wykonanie: roboczogodziny planowane %s, rzeczywiste %s; koszt pracy planowany %s, "
                       "rzeczywisty %s; koszty zewnętrzne %s (budżet %s, pozostało %s); rozliczono z "
                       "klientem %s, faktury sprzedaży poza rozliczeniami %s; wynik rzeczywisty %s."),
                   {shown(FormatHours, [&] { return FProject.Figure(pfPlannedHours); }),
                    shown(FormatHours, [&] { return FProject.Figure(pfActualHours); }), money(pfPlannedCost),
                    money(pfActualCost), money(pfExternalCost), FormatMoney(FProject.ExternalBudget),
                    shown(FormatMoney, [&] { return FProject.ExternalBudgetLeft(); }), money(pfBilled),
                    money(pfInvoiced), shown(FormatMoney, [&] { return FProject.ActualResult(); })}));
    SetControlVisible(FActuals, FProject.Id != 0);

    // The cost and revenue pages need three things: the right to view billing, a source of such
    // documents in the store, and a stored project to which documents can be assigned. The budget
    // page needs just the right.
    const bool stored = FProject.Id != 0;
    SetTabShown(FBudgetTab, FAccess.CanViewBilling());
    SetTabShown(FCostsTab, FAccess.CanViewBilling() && FRepository->Costs() && stored);
    SetTabShown(FRevenuesTab, FAccess.CanViewBilling() && FRepository->Revenues() && stored);
    // Without a lookup the client button has nothing to open, so it stays hidden until
    // SetClientLookup is called with one.
    SetClientLookup(nullptr);

    // The fields and the save button are set separately, as the button is not one of the bound
    // fields.
    FFields.SetEditable(this, FCanEdit);
    SetControlEnabled(FSaveButton, FCanEdit);
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - brak uprawnienia do zmian projektów."));

    // The 0 asks for no particular column, so LoadColumns keeps the focused one or falls back to
    // the first.
    LoadColumns(0);
    LoadCosts();
    LoadRevenues();
}

void TfrmProject::UpdateResult()
{
    // With revenues of 10 000, labour costs of 6 000 and external costs of 1 500 the result is 2
    // 500. It is negative when the costs exceed the revenues.
    const Currency result = FRevenue->Value() - FCost->Value() - FExternal->Value();
    FResult->setText(QStringLiteral("Wynik planowany (przychody - koszty pracy - koszty zewnętrzne): ") +
                     FormatMoney(result));
}

void TfrmProject::SetClientLookup(TProjectClientLookupFunc ALookup)
{
    FClientLookup = std::move(ALookup);
    // Whether the button is shown depends on the lookup alone; to be enabled it also needs the
    // right to edit. In a view-only window with a lookup it is therefore visible but disabled.
    SetControlVisible(FClientButton, bool(FClientLookup));
    SetControlEnabled(FClientButton, bool(FClientLookup) && FCanEdit);
}

TProject TfrmProject::EditedProject() const
{
    // Reading over a copy of the held project keeps what has no control here, such as the Id, the
    // company and the summed figures. FProject itself changes in Save, after the store has
    // accepted the project.
    TProject p = FProject;
    FFields.Read(p);
    return NormalizeProject(p);
}

bool TfrmProject::Save()
{
    // The right is tested here as well, so Save does not depend on the button being disabled.
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Tylko podgląd - zmiany projektu są zablokowane."), true);
        return false;
    }
    // The same normalized project is validated, stored and then held, so the rules judge exactly
    // what goes to the store.
    TProject edited = EditedProject();
    const TProjectValidationResult validation = ValidateProject(edited);
    if (!validation.IsValid()) {
        SetStatus(validation.Message, true);
        // The focus goes to the control bound to the failed field with Error, while the message is
        // already in the status line.
        FFields.FocusError(this, validation.Field);
        return false;
    }
    // When the store refuses, RunCommand returns false and the method ends here: the held project,
    // the title and the saved flag keep their values, and the controls keep what was typed.
    if (!RunCommand([&] { FRepository->Board().SaveProject(edited, FAccess.UserName); }))
        return false;
    // This has to come before LoadColumns, which reads FProject.Id. With the old project of a
    // first save that Id would still be 0, and the list would stay empty.
    FProject = edited;
    FWasSaved = true;
    SetTitle(QStringLiteral("Projekt ") + FProject.Code);
    SetStatus(QStringLiteral("Zapisano projekt."));
    // A new project gets its board columns when it is saved, so they can be listed only now.
    LoadColumns(0);
    return true;
}

bool TfrmProject::LookupClient()
{
    if (!FClientLookup || !FCanEdit)
        return false;
    // The lookup works on copies, so a cancelled choice leaves both edits untouched. A confirmed
    // one changes just the controls; the project takes the client over when it is saved.
    QString name = FClientName->text();
    QString nip = FClientNip->text();
    if (!FClientLookup(name, nip))
        return false;
    FClientName->setText(name);
    FClientNip->setText(nip);
    return true;
}

// ---- Board columns ----

int TfrmProject::SelectedColumnIndex() const
{
    // The row is found by its column's Id and not by its place in the grid. The result is negative
    // when no row is focused, which the callers test for.
    return ColumnArrayIndexOf(FColumns, int(ListFocusedId(FColumnsView)));
}

void TfrmProject::LoadColumns(int ASelectId)
{
    // The focused Id is read before the model is refilled, because the refill removes the rows and
    // the focus with them.
    if (ASelectId == 0)
        ASelectId = int(ListFocusedId(FColumnsView));
    // An unsaved project has no columns in the store, so the list is emptied without asking it.
    FColumns = FProject.Id != 0 ? FRepository->Board().GetColumns(FProject.Id) : TProjectColumnArray();
    QHash<int, int> counts;
    // The task count is asked once per column, so the number of calls to the store grows with the
    // board.
    for (const TProjectColumn& column : std::as_const(FColumns))
        counts.insert(column.Id, FRepository->Board().ColumnTaskCount(column.Id));
    FColumnsModel->SetBoardColumns(FColumns, counts);
    // The first column takes the focus when none was focused or the wanted one is gone, for
    // example after it was deleted. An empty list is left without focus.
    if ((ASelectId == 0 || !LocateListId(FColumnsView, ASelectId)) && !FColumns.isEmpty())
        LocateListId(FColumnsView, FColumns.first().Id);
    FColumnsInfo->setText(
        FProject.Id != 0
            ? QStringLiteral(
                  "Kolejność kolumn = kolejność na tablicy. Wymagana co najmniej jedna kolumna „Do "
                  "zrobienia” i jedna „Zakończone”; kolumny z zadaniami nie można usunąć.")
            : QStringLiteral("Kolumny tablicy (Do zrobienia, W toku, Do sprawdzenia, Zrobione, Anulowane) "
                             "powstaną po zapisaniu projektu - potem możesz je zmienić."));
    // The buttons are updated here too, not just on a change of the focused row, as the number of
    // columns may have changed while the focus did not.
    UpdateColumnButtons();
}

void TfrmProject::UpdateColumnButtons()
{
    if (!FColumnsInfo)
        return; // still being built
    const bool can = FCanEdit && FProject.Id != 0;
    const int i = SelectedColumnIndex();
    SetControlEnabled(FColumnAddButton, can);
    // Editing needs a focused row but not the right to edit, because without that right the column
    // editor opens for viewing.
    SetControlEnabled(FColumnEditButton, i >= 0);
    SetControlEnabled(FColumnDeleteButton, can && i >= 0);
    // On a board of five columns, index 0 cannot go left and index 4 cannot go right. With a
    // single column both buttons are disabled.
    SetControlEnabled(FColumnLeftButton, can && i > 0);
    SetControlEnabled(FColumnRightButton, can && i >= 0 && i < FColumns.size() - 1);
}

bool TfrmProject::AddColumn()
{
    // A column belongs to a project by its Id, so there is nothing to attach it to until the
    // project has been saved.
    if (!FCanEdit || FProject.Id == 0) {
        SetStatus(QStringLiteral("Najpierw zapisz projekt - kolumny dodaje się do zapisanego projektu."),
                  true);
        return false;
    }
    // The editor starts with an empty name, the kind "in progress" and the limit 0, which means no
    // limit.
    TProjectColumn column = MakeProjectColumn(QString(), bckInProgress, 0);
    column.ProjectId = FProject.Id;
    // The editor stores the column itself and leaves it in the variable as stored. Its new Id is
    // what LoadColumns then uses to focus the added row.
    if (!FColumnEditor || !FColumnEditor(column))
        return false;
    LoadColumns(column.Id);
    SetStatus(Format(QStringLiteral("Dodano kolumnę %s."), {column.Name}));
    return true;
}

bool TfrmProject::EditColumn()
{
    const int index = SelectedColumnIndex();
    if (index < 0 || !FColumnEditor)
        return false;
    // The editor gets a copy, so closing it without saving leaves the entry in FColumns as it was.
    TProjectColumn column = FColumns.at(index);
    if (!FColumnEditor(column))
        return false;
    LoadColumns(column.Id);
    SetStatus(Format(QStringLiteral("Zapisano kolumnę %s."), {column.Name}));
    return true;
}

bool TfrmProject::DeleteColumn()
{
    const int index = SelectedColumnIndex();
    if (!FCanEdit || index < 0)
        return false;
    // This has to be a copy: LoadColumns replaces FColumns, so a reference into it would no longer
    // be valid when the name is used for the message at the end.
    const TProjectColumn column = FColumns.at(index);
    // A missing confirmation hook counts as "no", so nothing is deleted without an answer.
    if (!FConfirm ||
        !FConfirm(Format(QStringLiteral("Usunąć kolumnę %s z tablicy projektu?"), {column.Name})))
        return false;
    // The store may refuse, since a column that still has tasks cannot be deleted. RunCommand then
    // returns false and the list stays as it is.
    if (!RunCommand([&] { FRepository->Board().DeleteColumn(column.Id); }))
        return false;
    // At this point the grid still has the deleted column focused. LoadColumns picks up its Id,
    // does not find it after the refill and moves the focus to the first column.
    LoadColumns(0);
    SetStatus(Format(QStringLiteral("Usunięto kolumnę %s."), {column.Name}));
    return true;
}

void TfrmProject::MoveColumn(int ADelta)
{
    const int index = SelectedColumnIndex();
    if (!FCanEdit || index < 0)
        return;
    // The Id is taken before the move because the index no longer fits afterwards. Reloading with
    // it keeps the focus on the moved column, so pressing the button again moves the same one
    // further.
    const int id = FColumns.at(index).Id;
    if (!RunCommand([&] { FRepository->Board().MoveColumn(id, ADelta); }))
        return;
    LoadColumns(id);
}

// ---- Costs and sales invoices of the host ----

int TfrmProject::SelectedCostIndex() const
{
    // The id of a row is its "Lp.", counted from 1: id 3 gives index 2, and id 0, with no row
    // focused, gives -1. As the number belongs to the document and not to its place on screen,
    // this also holds when the grid is sorted.
    const int row = int(ListFocusedId(FCostsView)) - 1;
    return row >= 0 && row < FCostItems.size() ? row : -1;
}

int TfrmProject::SelectedRevenueIndex() const
{
    // This follows SelectedCostIndex, with the row numbers that the revenue model gives out.
    const int row = int(ListFocusedId(FRevenuesView)) - 1;
    return row >= 0 && row < FRevenueItems.size() ? row : -1;
}

void TfrmProject::LoadCosts()
{
    // Without a source of costs, or for a project not stored yet, the list is empty and the store
    // is not asked.
    const bool source = FRepository->Costs() && FProject.Id != 0;
    FCostItems =
        source ? FRepository->Billings().GetCosts(FProject.CompanyId, FProject.Id) : TProjectCostArray();
    FCostsModel->SetCosts(FCostItems);
    // The id 1 is the "Lp." of the first document, so the first one loaded gets the focus.
    if (!FCostItems.isEmpty())
        LocateListId(FCostsView, 1);
    if (FCostItems.isEmpty()) {
        FCostsInfo->setText(QStringLiteral(
            "Brak dokumentów kosztowych przypisanych do projektu - projekt wybiera się na fakturze zakupu "
            "(także dla pozycji), w zapisie wydatku w KPiR albo na karcie środka trwałego (amortyzacja)."));
    } else {
        // The total comes from the documents just loaded and not from the project's own figure, so
        // it agrees with the rows in the grid. With a budget of 5 000 and costs of 6 200 the
        // remaining amount shows as -1 200.
        const Currency total = CostArrayTotal(FCostItems);
        FCostsInfo->setText(
            Format(QStringLiteral("Koszty zewnętrzne: %d, razem %s; budżet %s, pozostało %s."),
                   {int(FCostItems.size()), FormatMoney(total), FormatMoney(FProject.ExternalBudget),
                    FormatMoney(FProject.ExternalBudget - total)}));
    }
    SetControlEnabled(FCostOpenButton, !FCostItems.isEmpty());
}

void TfrmProject::LoadRevenues()
{
    // The same conditions as for the costs, with the source of sales invoices in place of the
    // source of costs.
    const bool source = FRepository->Revenues() && FProject.Id != 0;
    FRevenueItems = source ? FRepository->Billings().GetRevenues(FProject.CompanyId, FProject.Id)
                           : TProjectRevenueArray();
    FRevenuesModel->SetRevenues(FRevenueItems);
    if (!FRevenueItems.isEmpty())
        LocateListId(FRevenuesView, 1);
    if (FRevenueItems.isEmpty()) {
        FRevenuesInfo->setText(QStringLiteral(
            "Brak faktur sprzedaży przypisanych do projektu - projekt wybiera się na fakturze sprzedaży. "
            "Faktury wystawione z rozliczeń z klientem są w rozliczeniach."));
    } else {
        const Currency total = RevenueArrayTotal(FRevenueItems);
        // Actual revenues are the listed invoices plus what was billed to the client: 3 000 and 7
        // 000 give 10 000. Invoices issued from billings are not in this list, so adding the two
        // does not count them twice.
        FRevenuesInfo->setText(
            Format(QStringLiteral("Faktury sprzedaży poza rozliczeniami: %d, netto razem %s; rozliczenia z "
                                  "klientem %s; przychody rzeczywiste %s (budżet przychodów %s)."),
                   {int(FRevenueItems.size()), FormatMoney(total), FormatMoney(FProject.BilledAmount),
                    FormatMoney(total + FProject.BilledAmount), FormatMoney(FProject.RevenueBudget)}));
    }
    SetControlEnabled(FRevenueOpenButton, !FRevenueItems.isEmpty());
}

bool TfrmProject::OpenCostDocument()
{
    const int index = SelectedCostIndex();
    IProjectCosts* costs = FRepository->Costs();
    // The source is tested again here, since the command can be called without its button.
    if (index < 0 || !costs)
        return false;
    costs->OpenDocument(FCostItems.at(index));
    // The document may have been changed or reassigned while it was open, so the list and its
    // totals are read again. The focus returns to the first row.
    LoadCosts();
    return true;
}

bool TfrmProject::OpenRevenueDocument()
{
    const int index = SelectedRevenueIndex();
    IProjectRevenues* revenues = FRepository->Revenues();
    if (index < 0 || !revenues)
        return false;
    revenues->OpenDocument(FRevenueItems.at(index));
    // As with the costs, the list is read again after the invoice was opened, which also brings
    // the totals under the grid up to date.
    LoadRevenues();
    return true;
}
