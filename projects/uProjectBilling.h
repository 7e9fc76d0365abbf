#pragma once
// Client billings: finished, billable tasks (hours times the client's rate) and re-invoiced
// external costs (cost plus markup) settled with one client. The records, the client key, the
// arithmetic of lines and totals with its two rounding stages, why a task cannot be billed, and
// the validation of a whole billing. The project store recomputes every line with these
// functions inside its transaction; the billing editor computes the same lines to show them.
//
// Rounding: a product of hours and a rate is rounded to four decimals (ties to even) and then to
// 0,01 (ties away from zero): 0,25 h at 0,0198 gives 0,01. Sums are exact.

#include "uProjectCosts.h"
#include "uProjectTypes.h"

enum TBillingState : int
{
    blsPrepared,
    blsInvoiced
};

int BillingStateToDb(TBillingState AState);
TBillingState BillingStateFromDb(int AValue);      // 2: blsInvoiced, anything else blsPrepared
QString BillingStateCaption(TBillingState AState); // "Zafakturowane", else "Przygotowane"

// The client of a project or a billing.
struct TProjectClient
{
    QString Name;
    QString Nip;

    // "NIP:<NIP upper-cased>" when there is a NIP, else the folded, collapsed name. Two clients
    // with equal keys are the same client.
    QString Key() const;
    bool IsEmpty() const;
    // "Firma (NIP 1234567890)", or "(klient bez nazwy)" for an empty name.
    QString DisplayText() const;
};
using TProjectClientArray = QList<TProjectClient>;

TProjectClient ClientOfProject(const TProject& AProject);
bool SameClient(const TProjectClient& A, const TProjectClient& B);
// The first element that is the same client, or -1.
int ClientArrayIndexOf(const TProjectClientArray& AClients, const TProjectClient& AClient);

// AResult / ANet x 100 in double precision; 0 when ANet is 0.
double MarginPercent(Currency AResult, Currency ANet);
// "33,3%": one decimal (ties away from zero), decimal comma.
QString FormatPercent(Currency AResult, Currency ANet);

// One billed task.
struct TProjectBillingLine
{
    static constexpr int MaxNameLength = 512;

    int Id = 0;
    int BillingId = 0;
    int TaskId = 0;
    int Position = 0; // 1 to n within the billing
    QString Name;     // the invoice line's text, at most 512
    Currency Hours;   // billed hours, whole quarters, at least 0,25
    Currency Rate;    // the client's hourly rate
    Currency Net;
    QString VatRate;
    Currency PlannedHours; // both kinds of hours, rounded as billed hours are
    Currency ActualHours;
    Currency InternalRate;
    Currency PlannedCost; // labour cost on planned and on actual hours
    Currency ActualCost;
    int ProjectId = 0;      // for display
    QString TaskNumberText; // for display

    Currency Result() const; // Net - ActualCost
};
using TProjectBillingLineArray = QList<TProjectBillingLine>;

// One re-invoiced cost.
struct TProjectBillingCost
{
    static constexpr int MaxNameLength = 512;
    static constexpr int MaxDocumentNoLength = 256;

    int Id = 0;
    int BillingId = 0;
    int Position = 0;
    TProjectCostSource Source = pcsPurchase;
    int SourceId = 0;
    int LineNo = 0;
    int ProjectId = 0;
    QString Name; // at most 512
    QString DocumentNo;
    Currency Cost;
    Currency MarkupPercent;
    Currency Net;
    QString VatRate;
    QString ProjectCode;

    Currency MarkupAmount() const; // Net - Cost
};
using TProjectBillingCostArray = QList<TProjectBillingCost>;

struct TProjectBilling
{
    static constexpr int MaxNotesLength = 500;
    static constexpr int MaxInvoiceNumberLength = 256;

    int Id = 0;
    int CompanyId = 0;
    int Year = 0;
    int Sequence = 0; // per company and year; 0 until first stored
    QDate Date;
    QString ClientName;
    QString ClientNip;
    TBillingBasis Basis = bbPlanned;
    TBillingState State = blsPrepared;
    int InvoiceId = 0;     // a linked sales invoice of a host program, 0 when none
    QString InvoiceNumber; // at most 256
    QString Notes;         // at most 500
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;
    TProjectBillingLineArray Lines;
    TProjectBillingCostArray Costs;

    QString NumberText() const; // "12/2026"; empty before the first save
    TProjectClient Client() const;
    Currency LinesNet() const;
    Currency CostsNet() const;
    Currency TotalNet() const;
    Currency PlannedCost() const;
    Currency ActualCost() const;
    Currency ExternalCost() const; // the cost lines' Cost
    Currency ActualResult() const; // TotalNet - ActualCost - ExternalCost
    Currency PlannedResult() const;
    TTaskIds TaskIds() const; // in line order
    bool IsPrepared() const;
};
using TProjectBillingArray = QList<TProjectBilling>;

// Sums, exact.
Currency BillingLinesHours(const TProjectBillingLineArray& ALines);
Currency BillingLinesNet(const TProjectBillingLineArray& ALines);
Currency BillingLinesPlannedCost(const TProjectBillingLineArray& ALines);
Currency BillingLinesActualCost(const TProjectBillingLineArray& ALines);
Currency BillingCostsNet(const TProjectBillingCostArray& ACosts);
Currency BillingCostsCost(const TProjectBillingCostArray& ACosts);

int BillingLineArrayIndexOfTask(const TProjectBillingLineArray& ALines, int ATaskId);
int BillingCostArrayIndexOf(const TProjectBillingCostArray& ACosts, TProjectCostSource ASource, int ASourceId,
                            int ALineNo);
int BillingArrayIndexOf(const TProjectBillingArray& ABillings, int AId);

// A new prepared billing.
void InitBilling(TProjectBilling& ABilling, int ACompanyId, const QDate& ADate, TBillingBasis ABasis);

// Hours times rate, to four decimals (ties to even) and then to 0,01 (ties away from zero).
Currency BilledProduct(Currency AHours, Currency ARate);
// The rules of TTask::HoursToBill and TTask::EffectiveInternalRate over bare values, for the
// figures summed without whole task records: a task's hours in a column of AKind up to whole
// quarters, in a done column at least 0,25; a task's own rate, else the project's.
Currency TaskHoursToBill(Currency AHours, TBoardColumnKind AKind);
Currency TaskRate(Currency ATaskRate, Currency AProjectRate);

// The line of a task: its text, billed hours, rate and net, and its labour cost on both bases.
TProjectBillingLine MakeBillingLine(const TTask& ATask, const TProject& AProject, TBillingBasis ABasis);
// Why the task cannot be billed (not done, not billable, already billed), or empty.
QString TaskBillingError(const TTask& ATask);
// The line of a re-invoiced cost with its markup.
TProjectBillingCost MakeBillingCost(const TProjectCost& ACost, const TProject& AProject);
// The first error of the billing, or empty.
QString ValidateBilling(const TProjectBilling& ABilling);

// The extension point through which a host accounting program issues and shows the sales
// invoice of a billing. Nothing in this program implements it: without one, a billing is linked
// to an invoice only by a number entered by hand.
class IProjectInvoicing
{
public:
    virtual ~IProjectInvoicing() = default;
    // Issues the invoice for a stored, prepared billing.
    virtual bool CreateInvoice(const TProjectBilling& ABilling, int& AInvoiceId, QString& AInvoiceNumber) = 0;
    // The current number of a linked invoice; empty when the invoice no longer exists.
    virtual QString InvoiceNumber(int AInvoiceId) = 0;
    virtual void ShowInvoice(int AInvoiceId) = 0;
};
