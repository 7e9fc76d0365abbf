#pragma once
// The client billings of the company: their amounts, costs, results, state and invoice, and the
// commands on a billing: a new one and opening one in the billing editor, marking it invoiced by
// an invoice issued outside the program (or, through an invoicing collaborator, issuing and
// showing the invoice), unlinking the invoice, deleting it, and printing its statement for the
// client or with the firm's own costs. It reads and writes only through the project store.
//
// Changing a billing takes the add right of billings, deleting the delete right, printing the
// print right; every command asks the right again when it runs. The dialogs it opens are hooks a
// host may replace (the editor, the yes/no question, the invoice-number prompt, the printing).

#include "uPrintDocument.h"

#include "access/uCompany.h"
#include "projects/uProjectAccess.h"
#include "projects/uProjectBilling.h"
#include "projects/uProjectRepository.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"

#include <QDate>
#include <functional>
#include <memory>

class QLabel;
class TAppGridSearch;

// Opens the billing editor; true when the billing was saved, ABilling then holding it as stored.
using TProjectBillingEditorFunc = std::function<bool(TProjectBilling& ABilling)>;
// A yes/no question; true for yes.
using TProjectConfirmFunc = std::function<bool(const QString& AText)>;
// Asks for a text; true when confirmed, AValue then holding the trimmed text.
using TProjectTextPromptFunc = std::function<bool(const QString& ACaption, QString& AValue)>;
// Shows a print document (the preview, from which the user prints or exports).
using TPrintDocumentProc = std::function<void(const TPrintDocument& ADocument)>;

// The billings of the list.
class TBillingListModel : public TAppRecordListModel<TProjectBilling>
{
public:
    enum TColumn
    {
        blId,
        blNumber,
        blDate,
        blClient,
        blNip,
        blBasis,
        blTasks,
        blHours,
        blNet,
        blPlannedCost,
        blActualCost,
        blResult,
        blMargin,
        blState,
        blInvoice,
        blNotes,
        blCosts,
        blExternalCost,
        blMarkup
    };

    // AInvoiceText gives the "Faktura" column's text of a billing.
    TBillingListModel(QObject* AParent, std::function<QString(const TProjectBilling&)> AInvoiceText);

protected:
    TAppCell Value(const TProjectBilling& ABilling, int AColumn) const override;

private:
    std::function<QString(const TProjectBilling&)> FInvoiceText;
};

class TfrmProjectBillings : public TAppCodeForm
{
    Q_OBJECT
public:
    // ARepository is borrowed (EArgumentNilException without one); AInvoicing issues invoices
    // (none in this program); a null AToday means today: the date new billings get.
    TfrmProjectBillings(QWidget* AOwner, TProjectRepository* ARepository, const TCompany& ACompany,
                        const TProjectAccess& AAccess, std::shared_ptr<IProjectInvoicing> AInvoicing,
                        const QDate& AToday = QDate());

    // The modal prompt for the number of an invoice issued outside the program.
    static bool PromptText(const QString& ACaption, QString& AValue);

    // Reloads the list and focuses the billing (0: the one focused now, else the newest).
    void LoadBillings(int ASelectId = 0);
    // The index in Items() of the focused billing; -1 when none.
    int SelectedIndex() const;
    bool SelectBilling(int AId);

    // The commands; each true when it did its work.
    bool AddBilling(int AProjectId = 0);
    bool OpenBilling();
    bool CreateInvoice();
    bool MarkInvoiced();
    bool ShowInvoice();
    bool UnlinkInvoice();
    bool DeleteBilling();
    bool PrintBilling(bool AWithCosts);

    // The "Faktura" text of a billing.
    QString InvoiceText(const TProjectBilling& ABilling) const;

    const TProjectBillingArray& Items() const { return FItems; }
    TAppListView* View() const { return FView; }
    TBillingListModel* Model() const { return FModel; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    QString SummaryText() const;
    QDate Today() const { return FToday; }
    QPushButton* AddBillingButton() const { return FAddButton; }
    QPushButton* OpenButton() const { return FOpenButton; }
    QPushButton* InvoiceButton() const { return FInvoiceButton; }
    QPushButton* ExternalButton() const { return FExternalButton; }
    QPushButton* ShowInvoiceButton() const { return FShowInvoiceButton; }
    QPushButton* UnlinkButton() const { return FUnlinkButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* PrintCostsButton() const { return FPrintCostsButton; }
    QPushButton* RefreshButton() const { return FRefreshButton; }

    TProjectBillingEditorFunc Editor() const { return FEditor; }
    void SetEditor(TProjectBillingEditorFunc AEditor) { FEditor = std::move(AEditor); }
    TProjectConfirmFunc ConfirmFunc() const { return FConfirm; }
    void SetConfirm(TProjectConfirmFunc AConfirm) { FConfirm = std::move(AConfirm); }
    TProjectTextPromptFunc InvoiceNumberPrompt() const { return FPrompt; }
    void SetInvoiceNumberPrompt(TProjectTextPromptFunc APrompt) { FPrompt = std::move(APrompt); }
    TPrintDocumentProc PrintProc() const { return FPrintProc; }
    void SetPrintProc(TPrintDocumentProc AProc) { FPrintProc = std::move(AProc); }

private:
    void BuildControls();
    void UpdateButtons();
    // The focused billing when it is prepared (and a row is focused); -1 otherwise.
    int SelectedPreparedIndex() const;

    TProjectRepository* FRepository = nullptr;
    TCompany FCompany;
    TProjectAccess FAccess;
    std::shared_ptr<IProjectInvoicing> FInvoicing;
    QDate FToday;
    TProjectBillingArray FItems;

    TAppListView* FView = nullptr;
    TBillingListModel* FModel = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FOpenButton = nullptr;
    QPushButton* FInvoiceButton = nullptr;
    QPushButton* FExternalButton = nullptr;
    QPushButton* FShowInvoiceButton = nullptr;
    QPushButton* FUnlinkButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    QPushButton* FPrintCostsButton = nullptr;
    QPushButton* FRefreshButton = nullptr;

    TProjectBillingEditorFunc FEditor;
    TProjectConfirmFunc FConfirm;
    TProjectTextPromptFunc FPrompt;
    TPrintDocumentProc FPrintProc;
};
