#pragma once
// The billing being edited, without any controls: the clients it may be made for, the finished
// tasks and re-invoiceable costs of the chosen client as candidates, each with the line it would
// give and whether it is ticked, and the billing those ticks make with its totals. The billing
// editor loads the data, builds a draft and shows its candidates; each click changes the draft
// and the editor shows the draft again. A candidate keeps its line and tick together, so no list
// has to stay aligned with another by position.
//
//   TProjectBillingDraft draft(billing, projects, tasks, BillableCosts(reported, billing), 0, true);
//   draft.Choose(draft.DefaultClient(), bbActual, true);
//   draft.SetTaskTicked(taskId, false);
//   const TProjectBilling edited = draft.Edited(billing); // the ticked lines, in candidate order
//
// Editable draft: the candidates are the tasks and costs of the chosen client (from any of its
// projects); a draft that only views shows all it was given, whatever the client.
// Lines: a prepared billing shows every line as it would be billed now (from the task or cost as
// it is); an invoiced one shows the lines it stored, and a line it did not store as billed now.
// Ticks: the default ticks (a new billing, another client chosen) are every candidate, or only
// those of the project the billing was begun for; otherwise a candidate is ticked when the billing
// holds its line.

#include "uProjectBilling.h"
#include "uProjectCosts.h"
#include "uProjectTypes.h"

// A task the billing may bill.
struct TBillingTaskCandidate
{
    TTask Task;
    TProject Project; // the task's; an empty project when the company has no such project
    TProjectBillingLine Line;
    bool Ticked = false;
};
using TBillingTaskCandidateArray = QList<TBillingTaskCandidate>;

// A cost the billing may re-invoice.
struct TBillingCostCandidate
{
    TProjectCost Cost;
    TProject Project;
    TProjectBillingCost Line;
    bool Ticked = false;
};
using TBillingCostCandidateArray = QList<TBillingCostCandidate>;

// The costs the billing may re-invoice out of those the cost source reported: the rebillable ones
// and those already re-invoiced by this billing, then each cost line of the billing the source no
// longer reports, rebuilt from the line.
TProjectCostArray BillableCosts(const TProjectCostArray& AReported, const TProjectBilling& ABilling);

class TProjectBillingDraft
{
public:
    // AProjects: the company's projects; ATasks and ACosts: everything the billing may bill.
    // AProjectId: the project the billing is begun for (0: none). AEditable: the user may change
    // the billing. No client is chosen and there are no candidates until Choose.
    TProjectBillingDraft(const TProjectBilling& ABilling, const TProjectArray& AProjects,
                         const TTaskArray& ATasks, const TProjectCostArray& ACosts, int AProjectId,
                         bool AEditable);

    // The clients offered, each once: a stored billing's own client first, then those of the
    // tasks' and the costs' projects in their order.
    const TProjectClientArray& Clients() const { return FClients; }
    // The tasks and costs of projects without a client, never offered.
    int WithoutClient() const { return FWithoutClient; }
    // The client chosen first: for a new billing begun for a project that project's client, else
    // the first client; -1 without clients.
    int DefaultClient() const;
    // The basis a new billing begun for a project takes from it; AOther otherwise.
    TBillingBasis DefaultBasis(TBillingBasis AOther) const;

    // Chooses the client (an index of Clients; another index chooses none) and builds the
    // candidates with their lines on the basis; ADefaultTicks ticks them afresh.
    void Choose(int AClientIndex, TBillingBasis ABasis, bool ADefaultTicks);
    // The lines on another basis; the ticks stay.
    void SetBasis(TBillingBasis ABasis);
    int ClientIndex() const { return FClientIndex; }
    TBillingBasis Basis() const { return FBasis; }

    const TBillingTaskCandidateArray& Tasks() const { return FTasks; }
    const TBillingCostCandidateArray& Costs() const { return FCosts; }
    // The place of the task among the candidates, or -1.
    int TaskIndexOf(int ATaskId) const;
    bool IsTaskTicked(int ATaskId) const;
    bool IsCostTicked(int AIndex) const;
    // False, and nothing changes, for a draft that only views or a candidate that is not there.
    bool SetTaskTicked(int ATaskId, bool ATicked);
    bool SetCostTicked(int AIndex, bool ATicked);
    bool TickAllTasks(bool ATicked);
    bool TickAllCosts(bool ATicked);

    // AFields with the ticked lines and costs in candidate order; AFields as it is for a draft
    // that only views.
    TProjectBilling Edited(const TProjectBilling& AFields) const;
    // What the ticks come to, as the editor shows it under the lists; the amounts only when
    // AAmounts (the user may see them).
    QString TotalsText(const TProjectBilling& AEdited, bool AAmounts) const;

private:
    TProject ProjectOf(int AProjectId) const;
    void BuildLines();
    bool IsDefaultTick(int AProjectId) const { return FProjectId == 0 || AProjectId == FProjectId; }

    TProjectBilling FBilling;
    TProjectArray FProjects;
    TTaskArray FAllTasks;
    TProjectCostArray FAllCosts;
    int FProjectId = 0;
    bool FEditable = false;
    TProjectClientArray FClients;
    int FWithoutClient = 0;
    int FClientIndex = -1;
    TBillingBasis FBasis = bbActual;
    TBillingTaskCandidateArray FTasks;
    TBillingCostCandidateArray FCosts;
};
