#pragma once
// Client billings with their task lines and re-invoiced costs, and the costs and sales invoices
// a host program hands over: the part of the project store for the aggregate "billing" (see
// uProjectStoreFrame.h for the rules every operation keeps).

#include "uProjectBilling.h"
#include "uProjectCosts.h"
#include <QList>

class TProjectBoardStore;
class TProjectStoreFrame;
class TProjectTaskStore;

class TProjectBillingStore
{
public:
    TProjectBillingStore(TProjectStoreFrame& AFrame, TProjectBoardStore& ABoard, TProjectTaskStore& ATasks)
        : FFrame(AFrame), FBoard(ABoard), FTasks(ATasks)
    {
    }

    // The host's costs, each labelled with the billing that re-invoices it, by date, document
    // number and line.
    TProjectCostArray GetCosts(int ACompanyId, int AProjectId);
    // Still re-invoiceable.
    TProjectCostArray GetUnbilledCosts(int ACompanyId, int AProjectId);
    // By date, document number.
    TProjectRevenueArray GetRevenues(int ACompanyId, int AProjectId);
    // "1/2026, 3/2026": the billings re-invoicing lines of one cost document.
    QString BilledCostNumbers(TProjectCostSource ASource, int ASourceId);

    // The company's billings with their task lines and cost lines, newest first.
    TProjectBillingArray GetBillings(int ACompanyId);
    // False and a cleared record when there is none.
    bool FindBilling(int AId, TProjectBilling& ABilling);
    // Recalculates the lines and the client from the current tasks, projects and host costs (only
    // the task ids and cost keys of the caller's lines count), validates and stores the billing
    // as prepared. A new billing takes the next number of its company and the year of its date;
    // an update keeps its number and must be prepared and of the version the caller read. On
    // return ABilling holds the billing as stored.
    void SaveBilling(TProjectBilling& ABilling, const QString& AUser);
    // Deletes a prepared billing, freeing its tasks and costs; an invoiced one is refused, also
    // when its invoice was linked after the caller looked. Nothing happens for a missing id.
    void DeleteBilling(int AId);
    // Links a sales invoice (an id of the host's invoice, or 0 with the number of an invoice made
    // elsewhere) and freezes the billing. AExpectedVersion as in MoveTask.
    void SetBillingInvoice(int AId, int AExpectedVersion, int AInvoiceId, const QString& AInvoiceNumber,
                           const QString& AUser);
    // Unlinks the invoice; a prepared billing stays as it is.
    void ClearBillingInvoice(int AId, int AExpectedVersion, const QString& AUser);

private:
    // The hook's costs labelled with the billing that re-invoices each, unsorted.
    TProjectCostArray CostsWithBillings(int ACompanyId, int AProjectId);
    // Billings by a condition on r naming one parameter, with their lines and cost lines.
    TProjectBillingArray QueryBillings(const QString& ACondition, const QString& AParam, int AValue);
    // FindBilling that raises EProjectError for a billing that is gone.
    TProjectBilling RequireBilling(int AId);
    // Rebuilds the lines, the cost lines and the client of a billing from the current data:
    // the task of each line must still be done, billable and in no other billing, the cost of
    // each cost line still assigned and not re-invoiced elsewhere, every project of the
    // billing's company with one and the same client. Raises EProjectError otherwise.
    void CalculateBilling(TProjectBilling& ABilling);
    // The lines and cost lines of a billing, written anew by SaveBilling (inside its
    // transaction) and removed with the billing.
    void InsertBillingLines(const TProjectBilling& ABilling);
    void DeleteBillingLines(int AId);
    void UpdateBillingInvoice(const TProjectBilling& AStored, int AExpectedVersion, TBillingState AState,
                              int AInvoiceId, const QString& AInvoiceNumber, const QString& AUser);

    TProjectStoreFrame& FFrame;
    TProjectBoardStore& FBoard;
    TProjectTaskStore& FTasks;
};

struct TDbMappedTable;

// The tables of this store's records and the columns its record maps name (the schema test
// holds them against the tables the schema steps create).
QList<TDbMappedTable> BillingMappedTables();
