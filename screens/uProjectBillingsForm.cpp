/*
 * Lists the billings of one company and runs the commands on the focused one: adding, opening,
 * invoicing, unlinking, deleting and printing. The window keeps the loaded billings in FItems,
 * which feeds both the grid and the commands; a command finds its billing by the id of the focused
 * row. Each command checks rights and state itself, works through the store, the invoicing
 * collaborator or a replaceable callback, and after a change reloads the list before reporting in
 * the status line. Controls must exist before the first load, because loading fills the model, the
 * summary and the button states.
 */
#include "uProjectBillingsForm.h"

#include "uPrintReport.h"
#include "uProjectBillingForm.h"
#include "uProjectBillingPrint.h"

#include "ui/uAppDialog.h"
#include "ui/uAppGridSearch.h"
#include "ui/uAppUi.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 1180;
constexpr int ClientHeight = 600;
constexpr int GridHeight = 380;
constexpr int SearchWidth = 200;
constexpr int PromptWidth = 480;

const QString WindowTitle = QStringLiteral("Rozliczenia z klientami");
const QString MoneyFormat = QStringLiteral(",0.00");

} // namespace

// ---- The list's model ----

TBillingListModel::TBillingListModel(QObject* AParent,
                                     std::function<QString(const TProjectBilling&)> AInvoiceText)
    : TAppRecordListModel(AParent), FInvoiceText(std::move(AInvoiceText))
{
    // Both helpers only add a display format to a plain column, so that money and hours show two
    // decimals and the margin one.
    const auto money = [](const QString& ACaption, int AWidth) {
        TAppListColumn column = ListColumn(ACaption, vtMoney, AWidth);
        column.DisplayFormat = MoneyFormat;
        return column;
    };
    const auto number = [](const QString& ACaption, int AWidth, const QString& AFormat) {
        TAppListColumn column = ListColumn(ACaption, vtFloat, AWidth);
        column.DisplayFormat = AFormat;
        return column;
    };
    // The order of this list is the order of the column constants that Value switches on. A column
    // put in the middle shifts those after it, so the constants and this list have to change
    // together.
    SetColumns(
        {ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
         ListColumn(QStringLiteral("Numer"), vtString, 70), ListColumn(QStringLiteral("Data"), vtDate, 80),
         ListColumn(QStringLiteral("Klient"), vtString, 200), ListColumn(QStringLiteral("NIP"), vtString, 95),
         ListColumn(QStringLiteral("Według"), vtString, 170),
         ListColumn(QStringLiteral("Zadań"), vtInteger, 55),
         number(QStringLiteral("Godzin"), 70, QStringLiteral(",0.00")), money(QStringLiteral("Netto"), 100),
         money(QStringLiteral("Koszt plan."), 95), money(QStringLiteral("Koszt rzecz."), 95),
         money(QStringLiteral("Wynik"), 95), number(QStringLiteral("Marża %"), 65, QStringLiteral(",0.0")),
         ListColumn(QStringLiteral("Stan"), vtString, 100),
         ListColumn(QStringLiteral("Faktura"), vtString, 130),
         ListColumn(QStringLiteral("Uwagi"), vtString, 160),
         ListColumn(QStringLiteral("Kosztów (refaktura)"), vtInteger, 70),
         money(QStringLiteral("Koszty zewn."), 95), money(QStringLiteral("Narzut"), 90)});
}

// The type of each cell follows the type declared for its column: counts and ids go out as qint64,
// hours and margin as double, money as Currency. An unknown column gives an empty cell.
TAppCell TBillingListModel::Value(const TProjectBilling& ABilling, int AColumn) const
{
    switch (AColumn) {
    case blId:
        return qint64(ABilling.Id);
    case blNumber:
        return ABilling.NumberText();
    case blDate:
        return ABilling.Date;
    case blClient:
        return ABilling.ClientName;
    case blNip:
        return ABilling.ClientNip;
    case blBasis:
        return BillingBasisCaption(ABilling.Basis);
    case blTasks:
        return qint64(ABilling.Lines.size());
    case blHours:
        return BillingLinesHours(ABilling.Lines).ToDouble();
    case blNet:
        return ABilling.TotalNet();
    case blPlannedCost:
        return ABilling.PlannedCost();
    case blActualCost:
        return ABilling.ActualCost();
    case blResult:
        return ABilling.ActualResult();
    case blMargin:
        // A share of a zero net has no value, so the cell stays empty instead of dividing by zero
        // or showing a misleading 0.
        if (ABilling.TotalNet().IsZero())
            return {};
        return RoundMoney(Currency::FromDouble(MarginPercent(ABilling.ActualResult(), ABilling.TotalNet())))
            .ToDouble();
    case blState:
        return BillingStateCaption(ABilling.State);
    case blInvoice:
        // The callback can look up the present number of a linked invoice; without one the number
        // stored in the billing is shown.
        return FInvoiceText ? FInvoiceText(ABilling) : ABilling.InvoiceNumber;
    case blNotes:
        return ABilling.Notes;
    case blCosts:
        return qint64(ABilling.Costs.size());
    case blExternalCost:
        return ABilling.ExternalCost();
    case blMarkup:
        // The markup is what the costs are billed for less what they cost, so 1100 net for 1000 of
        // external cost shows 100.
        return ABilling.CostsNet() - ABilling.ExternalCost();
    default:
        return {};
    }
}

// ---- The window ----

TfrmProjectBillings::TfrmProjectBillings(QWidget* AOwner, TProjectRepository* ARepository,
                                         const TCompany& ACompany, const TProjectAccess& AAccess,
                                         std::shared_ptr<IProjectInvoicing> AInvoicing, const QDate& AToday)
    : TAppCodeForm(AOwner, WindowTitle,
                   Format(QStringLiteral("%s (NIP %s)"), {ACompany.ShortName, ACompany.FormattedNip()}))
{
    // Checked before anything else in the body, since LoadBillings at the end of the constructor
    // already uses the repository.
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno rozliczeń wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmProjectBillings"));
    // Names the exceptions that count as a refused command. The print errors are among them
    // because PrintBilling goes through RunCommand as the store commands do.
    SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError, EPrintDocumentError, EPrintReportError>());
    FRepository = ARepository;
    FCompany = ACompany;
    FAccess = AAccess;
    FInvoicing = std::move(AInvoicing);
    // An invalid date falls back to the current one. FToday becomes the date of billings begun
    // from this window.
    FToday = AToday.isValid() ? AToday : QDate::currentDate();

    // The editor, the confirmation, the number prompt and the printing are held as callbacks, so
    // they can be replaced without touching the commands. The commands test the callback they need
    // and return false when it is empty.
    FEditor = [this](TProjectBilling& ABilling) {
        return TfrmProjectBilling::Execute(FRepository, FCompany, ABilling, FAccess, FInvoicing, 0);
    };
    FConfirm = [](const QString& AText) { return Confirm(AText, WindowTitle, false); };
    FPrompt = &TfrmProjectBillings::PromptText;
    FPrintProc = [](const TPrintDocument& ADocument) { TPrintReport::ShowDocument(ADocument); };

    resize(ClientWidth, ClientHeight);
    // The order matters: LoadBillings writes to FModel, FView and FSummary, which BuildControls
    // creates.
    BuildControls();
    LoadBillings(0);
}

void TfrmProjectBillings::BuildControls()
{
    TAppLayoutGroup* toolbar = AddPanel(Body(), "grpToolbar", ldHorizontal);
    FAddButton =
        AddButton(toolbar, "btnAdd", QStringLiteral("Nowe rozliczenie"), aiAdd, [this] { AddBilling(0); });
    FOpenButton = AddButton(toolbar, "btnOpen", QStringLiteral("Otwórz"), aiEdit, [this] { OpenBilling(); });
    FInvoiceButton = AddButton(toolbar, "btnInvoice", QStringLiteral("Wystaw fakturę"), aiBilling,
                               [this] { CreateInvoice(); });
    FExternalButton = AddButton(toolbar, "btnExternal", QStringLiteral("Faktura spoza programu..."), aiEdit,
                                [this] { MarkInvoiced(); });
    FShowInvoiceButton = AddButton(toolbar, "btnShowInvoice", QStringLiteral("Pokaż fakturę"), aiSearch,
                                   [this] { ShowInvoice(); });
    FUnlinkButton =
        AddButton(toolbar, "btnUnlink", QStringLiteral("Odłącz fakturę"), aiNo, [this] { UnlinkInvoice(); });
    FDeleteButton =
        AddButton(toolbar, "btnDelete", QStringLiteral("Usuń"), aiDelete, [this] { DeleteBilling(); });
    FPrintButton = AddButton(toolbar, "btnPrint", QStringLiteral("Zestawienie dla klienta"), aiPrint,
                             [this] { PrintBilling(false); });
    FPrintCostsButton = AddButton(toolbar, "btnPrintCosts", QStringLiteral("Zestawienie z kosztami"), aiPrint,
                                  [this] { PrintBilling(true); });
    FRefreshButton =
        AddButton(toolbar, "btnRefresh", QStringLiteral("Odśwież"), aiRefresh, [this] { LoadBillings(0); });

    FView = AddGrid(Body(), "grdBillings", GridHeight);
    FModel = new TBillingListModel(this,
                                   [this](const TProjectBilling& ABilling) { return InvoiceText(ABilling); });
    // The model is set before the connections below, because a Qt view takes a new selection model
    // when its model is set and an earlier connection would stay with the old one.
    FView->SetSourceModel(FModel);
    connect(FView, &TAppListView::RecordActivated, this, [this] { OpenBilling(); });
    // Button states depend on the focused billing, so they are worked out again whenever the
    // current row changes.
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });

    FGridSearch = new TAppGridSearch(this, toolbar, {FView}, SearchWidth);

    FSummary = AddLabel(Body(), "lblSummary", QString(), true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    // Issuing and showing invoices are the collaborator's work.
    SetControlVisible(FInvoiceButton, bool(FInvoicing));
    // Without a collaborator both buttons are hidden, not just disabled. The button for an outside
    // invoice stays, so a billing can still be marked as invoiced.
    SetControlVisible(FShowInvoiceButton, bool(FInvoicing));
}

QString TfrmProjectBillings::SummaryText() const
{
    return FSummary->text();
}

// The invoice as shown in the list, in the unlink question and on the statements. An invoice id of
// 0 means no linked invoice, and the stored number is given as it is: empty for a billing without
// one, or the number typed in by MarkInvoiced.
QString TfrmProjectBillings::InvoiceText(const TProjectBilling& ABilling) const
{
    if (ABilling.InvoiceId == 0)
        return ABilling.InvoiceNumber;
    // A linked invoice cannot be looked up without the collaborator, so the stored number has to
    // do, or "(robocza)" when there is none.
    if (!FInvoicing)
        return ABilling.InvoiceNumber.isEmpty() ? QStringLiteral("(robocza)") : ABilling.InvoiceNumber;
    // The collaborator's number wins over the stored one. An empty answer is shown as a deleted
    // invoice even if the billing still holds a number.
    const QString number = FInvoicing->InvoiceNumber(ABilling.InvoiceId);
    return number.isEmpty() ? QStringLiteral("(faktura usunięta)") : number;
}

// Reads the list again and restores the focus: on ASelectId, or for 0 on the row focused so far.
// If that billing is not found, the first one takes the focus.
void TfrmProjectBillings::LoadBillings(int ASelectId)
{
    // Has to be read before SetRecords, which replaces the rows the focus belongs to.
    const int select = ASelectId != 0 ? ASelectId : int(ListFocusedId(FView));
    FItems = FRepository->Billings().GetBillings(FCompany.Id);
    FModel->SetRecords(FItems);

    Currency net;
    Currency actualCost;
    int prepared = 0;
    for (const TProjectBilling& billing : std::as_const(FItems)) {
        net += billing.TotalNet();
        // The cost here is work plus external costs, to match TotalNet, which includes the
        // re-invoiced costs. With net 1000, work 600 and external costs 100 the summary shows cost
        // 700, result 300.
        actualCost += billing.ActualCost() + billing.ExternalCost();
        if (billing.IsPrepared())
            ++prepared;
    }
    if ((select == 0 || !LocateListId(FView, select)) && !FItems.isEmpty())
        LocateListId(FView, FItems.first().Id);

    if (FItems.isEmpty())
        FSummary->setText(
            QStringLiteral("Brak rozliczeń - „Nowe rozliczenie” zbiera zakończone zadania klienta "
                           "(także z kilku projektów) i koszty do refaktury jako pozycje faktury."));
    else
        FSummary->setText(
            Format(QStringLiteral("Rozliczeń: %d (bez faktury: %d). Netto %s, koszt rzeczywisty %s, "
                                  "wynik %s (%s)."),
                   {int(FItems.size()), prepared, FormatMoney(net), FormatMoney(actualCost),
                    FormatMoney(net - actualCost), FormatPercent(net - actualCost, net)}));
    // Called explicitly because the state of the focused billing may have changed although the
    // current row did not.
    UpdateButtons();
}

int TfrmProjectBillings::SelectedIndex() const
{
    // Goes by id, not by row number, as the grid's order need not be that of FItems. The result is
    // negative when no billing is focused.
    return BillingArrayIndexOf(FItems, int(ListFocusedId(FView)));
}

// Index of the focused billing if it is still prepared, otherwise -1. Invoicing and deleting start
// from here, so an invoiced billing is turned away before the store is asked.
int TfrmProjectBillings::SelectedPreparedIndex() const
{
    const int index = SelectedIndex();
    return index >= 0 && FItems.at(index).IsPrepared() ? index : -1;
}

bool TfrmProjectBillings::SelectBilling(int AId)
{
    // An id of 0 stands for no billing and is never searched for.
    const bool found = AId != 0 && LocateListId(FView, AId);
    UpdateButtons();
    return found;
}

// Repeats the conditions the commands check themselves, so a change of a rule has to be made in
// both places.
void TfrmProjectBillings::UpdateButtons()
{
    const int index = SelectedIndex();
    const bool selected = index >= 0;
    // The test of selected comes first so that at() is not called with a negative index; the
    // invoice button below relies on the same order.
    const bool prepared = selected && FItems.at(index).IsPrepared();
    const bool add = FAccess.CanAddBilling();
    SetControlEnabled(FAddButton, add);
    SetControlEnabled(FOpenButton, selected);
    SetControlEnabled(FInvoiceButton, FInvoicing && add && prepared);
    SetControlEnabled(FExternalButton, add && prepared);
    SetControlEnabled(FShowInvoiceButton, FInvoicing && selected && FItems.at(index).InvoiceId != 0);
    // The reverse of the invoicing buttons: unlinking needs the same right but a billing that is
    // no longer prepared.
    SetControlEnabled(FUnlinkButton, add && selected && !prepared);
    SetControlEnabled(FDeleteButton, FAccess.CanDeleteBilling() && prepared);
    SetControlEnabled(FPrintButton, FAccess.CanPrintBilling() && selected);
    SetControlEnabled(FPrintCostsButton, FAccess.CanPrintBilling() && selected);
}

// AProjectId serves only to take over the project's billing basis. With 0, or a project that is
// not found, the basis stays at actual hours.
bool TfrmProjectBillings::AddBilling(int AProjectId)
{
    if (!FAccess.CanAddBilling() || !FEditor)
        return false;
    TProjectBilling billing;
    InitBilling(billing, FCompany.Id, FToday, bbActual);
    TProject project;
    if (AProjectId != 0 && FRepository->Board().FindProject(AProjectId, project))
        billing.Basis = project.BillingBasis;
    if (!FEditor(billing))
        return false;
    // On success the editor has put the stored billing into the variable, so its id can be focused
    // and its new number reported.
    LoadBillings(billing.Id);
    SetStatus(Format(QStringLiteral("Zapisano rozliczenie %s."), {billing.NumberText()}));
    return true;
}

bool TfrmProjectBillings::OpenBilling()
{
    const int index = SelectedIndex();
    if (index < 0 || !FEditor)
        return false;
    // A copy, because the editor changes its argument and LoadBillings replaces FItems. Opening
    // needs no right here; the editor itself decides whether it only views.
    TProjectBilling billing = FItems.at(index);
    const int id = billing.Id;
    const bool saved = FEditor(billing);
    // Whatever happened in the editor, the list shows the billing as it is stored now.
    LoadBillings(id);
    if (saved)
        SetStatus(Format(QStringLiteral("Zapisano rozliczenie %s."), {billing.NumberText()}));
    return saved;
}

// Works in two steps: the collaborator issues the invoice and returns its id and number, then the
// store links them to the billing. The link needs both values, so the order cannot be turned
// round.
bool TfrmProjectBillings::CreateInvoice()
{
    const int index = SelectedPreparedIndex();
    if (!FInvoicing || !FAccess.CanAddBilling() || index < 0)
        return false;
    const TProjectBilling billing = FItems.at(index);
    int invoiceId = 0;
    QString invoiceNumber;
    // When no invoice was made, nothing has been written to the billing, so the list is not
    // reloaded.
    if (!FInvoicing->CreateInvoice(billing, invoiceId, invoiceNumber)) {
        SetStatus(QStringLiteral("Faktura nie została zapisana - rozliczenie bez zmian."));
        return false;
    }
    if (!RunCommand([&] {
            // The version is the one loaded with the list, so the store receives the state the
            // user was looking at.
            FRepository->Billings().SetBillingInvoice(billing.Id, billing.Version, invoiceId, invoiceNumber,
                                                      FAccess.UserName);
        }))
        return false;
    LoadBillings(billing.Id);
    SetStatus(Format(QStringLiteral("Rozliczenie %s zafakturowane."), {billing.NumberText()}));
    return true;
}

bool TfrmProjectBillings::MarkInvoiced()
{
    const int index = SelectedPreparedIndex();
    if (!FAccess.CanAddBilling() || index < 0 || !FPrompt)
        return false;
    const TProjectBilling billing = FItems.at(index);
    QString number;
    if (!FPrompt(Format(QStringLiteral("Numer faktury do rozliczenia %s (%s):"),
                        {billing.NumberText(), billing.ClientName}),
                 number))
        return false;
    // Trimmed here too, since FPrompt may be another callback than PromptText, which trims its own
    // result.
    number = number.trimmed();
    if (!RunCommand([&] {
            // Id 0 records an invoice that is not linked to the collaborator: InvoiceText then
            // returns the typed number unchanged, and ShowInvoice stays unavailable.
            FRepository->Billings().SetBillingInvoice(billing.Id, billing.Version, 0, number,
                                                      FAccess.UserName);
        }))
        return false;
    LoadBillings(billing.Id);
    SetStatus(Format(QStringLiteral("Rozliczenie %s oznaczone jako zafakturowane (faktura %s)."),
                     {billing.NumberText(), number}));
    return true;
}

bool TfrmProjectBillings::ShowInvoice()
{
    const int index = SelectedIndex();
    // Only linked invoices can be shown; one entered by number has the id 0 and is turned away.
    if (!FInvoicing || index < 0 || FItems.at(index).InvoiceId == 0)
        return false;
    FInvoicing->ShowInvoice(FItems.at(index).InvoiceId);
    return true;
}

// Returns an invoiced billing to the prepared ones, for both linked and typed-in invoices. Only
// the billing is changed through the store; the collaborator is not called.
bool TfrmProjectBillings::UnlinkInvoice()
{
    const int index = SelectedIndex();
    if (!FAccess.CanAddBilling() || index < 0 || FItems.at(index).IsPrepared() || !FConfirm)
        return false;
    const TProjectBilling billing = FItems.at(index);
    if (!FConfirm(Format(
            QStringLiteral("Odłączyć fakturę %s od rozliczenia %s? Rozliczenie wróci do przygotowanych "
                           "(będzie można je zmienić, usunąć albo wystawić nową fakturę); sama faktura "
                           "się nie zmieni."),
            {InvoiceText(billing), billing.NumberText()})))
        return false;
    if (!RunCommand([&] {
            FRepository->Billings().ClearBillingInvoice(billing.Id, billing.Version, FAccess.UserName);
        }))
        return false;
    LoadBillings(billing.Id);
    SetStatus(Format(QStringLiteral("Odłączono fakturę od rozliczenia %s."), {billing.NumberText()}));
    return true;
}

bool TfrmProjectBillings::DeleteBilling()
{
    const int index = SelectedPreparedIndex();
    if (!FAccess.CanDeleteBilling() || index < 0 || !FConfirm)
        return false;
    // Copied so that the number is still at hand for the status line once the row is gone.
    const TProjectBilling billing = FItems.at(index);
    if (!FConfirm(
            Format(QStringLiteral("Usunąć rozliczenie %s (%s, zadań: %d, kosztów: %d)? Zadania i koszty "
                                  "wrócą do rozliczenia."),
                   {billing.NumberText(), billing.ClientName, int(billing.Lines.size()),
                    int(billing.Costs.size())})))
        return false;
    if (!RunCommand([&] { FRepository->Billings().DeleteBilling(billing.Id); }))
        return false;
    // The focused id is still that of the deleted billing, which the reloaded list no longer has,
    // so the focus goes to the first row.
    LoadBillings(0);
    SetStatus(Format(QStringLiteral("Usunięto rozliczenie %s."), {billing.NumberText()}));
    return true;
}

bool TfrmProjectBillings::PrintBilling(bool AWithCosts)
{
    const int index = SelectedIndex();
    if (!FAccess.CanPrintBilling() || index < 0 || !FPrintProc)
        return false;
    // A reference is enough, as this method does not reload the list.
    const TProjectBilling& billing = FItems.at(index);
    // Only an invoiced billing passes an invoice text; for others the empty text makes the
    // statement leave out the invoice pair.
    const QString invoice = billing.State == blsInvoiced ? InvoiceText(billing) : QString();
    return RunCommand(
        [&] { FPrintProc(TProjectBillingPrint::BuildDocument(billing, FCompany, invoice, AWithCosts)); });
}

// The default for FPrompt: a small modal form of its own. Returns false on cancel and leaves
// AValue as it was.
bool TfrmProjectBillings::PromptText(const QString& ACaption, QString& AValue)
{
    InitializeAppUi();
    TAppCodeForm form(nullptr, QStringLiteral("Faktura spoza programu"));
    form.setObjectName(QStringLiteral("frmInvoiceNumber"));
    form.resize(PromptWidth, form.height());
    // The length limit is the billing's own, so a longer number cannot be typed in.
    QLineEdit* edit =
        form.AddText(form.Body(), "edInvoiceNumber", ACaption, TProjectBilling::MaxInvoiceNumberLength);
    edit->setText(AValue);
    form.AddLabel(form.Body(),
                  QStringLiteral("Rozliczenie zostanie oznaczone jako zafakturowane tą fakturą."), true);
    QPushButton* save = form.AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, nullptr, mrOk);
    // Enter saves, and with the focus set to the field below the number can be typed and confirmed
    // from the keyboard alone.
    save->setDefault(true);
    form.AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    form.FitToContent();
    edit->setFocus();
    if (form.exec() != mrOk)
        return false;
    AValue = edit->text().trimmed();
    return true;
}
