#pragma once
// Client billings with their task lines and re-invoiced costs, and the costs and sales invoices
// a host program hands over: the part of the project store for the aggregate "billing" (see
// uProjectRepository.h for the rules every operation keeps).

#include "uProjectBilling.h"
#include "uProjectCosts.h"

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

    TProjectCostArray GetCosts(int ACompanyId, int AProjectId);
    TProjectCostArray GetUnbilledCosts(int ACompanyId, int AProjectId);
    TProjectRevenueArray GetRevenues(int ACompanyId, int AProjectId);
    QString BilledCostNumbers(TProjectCostSource ASource, int ASourceId);

    TProjectBillingArray GetBillings(int ACompanyId);
    bool FindBilling(int AId, TProjectBilling& ABilling);
    void SaveBilling(TProjectBilling& ABilling, const QString& AUser);
    void DeleteBilling(int AId);
    void SetBillingInvoice(int AId, int AExpectedVersion, int AInvoiceId, const QString& AInvoiceNumber,
                           const QString& AUser);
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
