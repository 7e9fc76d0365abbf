#pragma once
// The statements of a client billing as print documents:
//
//   // the client statement ("Zestawienie dla klienta"): portrait, the work done and the
//   // re-invoiced costs
//   TPrintDocument client = TProjectBillingPrint::BuildDocument(billing, company, invoiceText, false);
//   // the statement with costs ("Zestawienie z kosztami"): landscape, adds the billing's
//   // profitability and the details of the re-invoiced costs, for the firm only
//   TPrintDocument internal = TProjectBillingPrint::BuildDocument(billing, company, invoiceText, true);
//   TPrintReport::ShowDocument(client);
//
// The billing is passed as the store loads it (with its lines and cost lines), the company is the
// one the user works in, and the invoice text is the invoice of an invoiced billing (empty for a
// prepared one). The documents hold only what the billing stores and its own totals give.

#include "uPrintDocument.h"

#include "access/uCompany.h"
#include "projects/uProjectBilling.h"

class TProjectBillingPrint
{
public:
    // The billing company in one line: "Name, NIP 123-456-32-18, address line 1, address line 2",
    // leaving out the parts it does not have (the name always stays first, even when empty).
    static QString ContractorText(const TCompany& ACompany);

    // The statement of the billing; AWithCosts gives the internal statement with costs.
    static TPrintDocument BuildDocument(const TProjectBilling& ABilling, const TCompany& ACompany,
                                        const QString& AInvoiceText, bool AWithCosts);
};
