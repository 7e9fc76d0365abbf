#pragma once
// External costs and sales invoices that a host accounting program assigns to projects: the
// records it hands them over in, their texts, the markup by which a cost is re-invoiced to the
// client and the checks that a cost may still be re-invoiced. The two hooks through which the
// project store asks the host are abstract: nothing in this program implements them, so with no
// host there are no external costs and no invoiced revenue.

#include "uProjectTypes.h"

enum TProjectCostSource : int
{
    pcsPurchase,
    pcsExpense,
    pcsDepreciation
};

int CostSourceToDb(TProjectCostSource ASource);
TProjectCostSource CostSourceFromDb(int AValue);       // outside 1..3: pcsPurchase
QString CostSourceCaption(TProjectCostSource ASource); // empty outside the enumeration

// One cost document line of the host assigned to a project. Source, SourceId and LineNo together
// identify it; a line is re-invoiced at most once.
struct TProjectCost
{
    TProjectCostSource Source = pcsPurchase;
    int SourceId = 0; // the document in the host
    int LineNo = 0;   // the line or part of the document, 0 when not used
    int ProjectId = 0;
    QDate Date;
    QString DocumentNo;
    QString Counterparty;
    QString Description;
    Currency Amount; // zero or negative for a correction that lowers a cost
    QString VatRate; // proposed for the re-invoice line when it is one of VatRates()
    bool HasMarkup = false;
    Currency MarkupPercent; // the cost's own markup, used instead of the project's when HasMarkup
    // The billing re-invoicing the cost, filled by the project store (a host's values are
    // overwritten); 0 and empty when not re-invoiced.
    int BillingId = 0;
    QString BillingNumber;

    bool IsBilled() const;
    // "Faktura zakupu FZ/1/2026 - Hosting": caption, trimmed number, collapsed description.
    QString DisplayText() const;
    Currency EffectiveMarkup(const TProject& AProject) const;
};
using TProjectCostArray = QList<TProjectCost>;

// One sales invoice assigned to a project outside billings.
struct TProjectRevenue
{
    int InvoiceId = 0;
    int ProjectId = 0;
    QDate Date;
    QString DocumentNo;
    QString Counterparty;
    QString Description;
    Currency Amount;

    // "FV/3/2026 - Klient", or the number alone.
    QString DisplayText() const;
};
using TProjectRevenueArray = QList<TProjectRevenue>;

// The host's costs: of one project of the company, or of all its projects for AProjectId 0.
class IProjectCosts
{
public:
    virtual ~IProjectCosts() = default;
    virtual TProjectCostArray GetCosts(int ACompanyId, int AProjectId) = 0;
    // Opens the cost's source document in the host.
    virtual void OpenDocument(const TProjectCost& ACost) = 0;
};

// The host's sales invoices assigned to projects, as IProjectCosts for costs.
class IProjectRevenues
{
public:
    virtual ~IProjectRevenues() = default;
    virtual TProjectRevenueArray GetRevenues(int ACompanyId, int AProjectId) = 0;
    virtual void OpenDocument(const TProjectRevenue& ARevenue) = 0;
};

// The first cost with that key, or -1.
int CostArrayIndexOf(const TProjectCostArray& ACosts, TProjectCostSource ASource, int ASourceId, int ALineNo);
Currency CostArrayTotal(const TProjectCostArray& ACosts); // exact sum of Amount
Currency RevenueArrayTotal(const TProjectRevenueArray& ARevenues);

// The amount charged for a re-invoiced cost: the exact amount x (100 + markup) / 100, rounded
// once to 0,01 (ties away from zero). 0,05 at 10 % gives 0,06; 50,03 at 33,33 % (66,704999) 66,70.
Currency CostNetWithMarkup(Currency AAmount, Currency AMarkupPercent);
// "Narzut na koszty refakturowane: od 0 do 1000%." outside 0..1000, else empty.
QString ValidateMarkup(Currency AMarkupPercent);
// Why the cost cannot be re-invoiced (already billed; no amount above zero), or empty.
QString CostRebillError(const TProjectCost& ACost);
