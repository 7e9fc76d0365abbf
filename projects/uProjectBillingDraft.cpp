/*
 * Gathers what one billing could contain and turns the user's ticks into a billing record. The
 * constructor collects the clients from the projects behind the tasks and costs. Choose then
 * filters both lists down to candidates, sets their ticks and has BuildLines compute their lines,
 * so the candidate lists stay empty until it has run. Later ticks change the candidates in place,
 * and Edited copies the ticked lines into a billing that TotalsText can sum up. Nothing is stored
 * here: the billing store computes the lines again when it saves.
 */
#include "uProjectBillingDraft.h"

#include "foundation/uAppFormat.h"

namespace {

// The constant true lets a caller write FEditable && TickAll(...): a draft that only views stops
// at the first operand, so its ticks stay and the answer is false. An empty list still gives true.
template <typename TCandidates> bool TickAll(TCandidates& ACandidates, bool ATicked)
{
    for (auto& candidate : ACandidates)
        candidate.Ticked = ATicked;
    return true;
}

} // namespace

TProjectCostArray BillableCosts(const TProjectCostArray& AReported, const TProjectBilling& ABilling)
{
    TProjectCostArray costs;
    // The test of Id against 0 matters for a new billing: its Id and the BillingId of a free cost
    // are both 0, so without the test a cost refused by CostRebillError would pass as this
    // billing's own.
    for (const TProjectCost& cost : AReported)
        if (CostRebillError(cost).isEmpty() || (ABilling.Id != 0 && cost.BillingId == ABilling.Id))
            costs.append(cost);
    for (const TProjectBillingCost& line : ABilling.Costs) {
        // A cost is recognised by source, document id and line number together; one already taken
        // from the report keeps its reported, current data.
        if (CostArrayIndexOf(costs, line.Source, line.SourceId, line.LineNo) >= 0)
            continue;
        TProjectCost cost;
        cost.Source = line.Source;
        cost.SourceId = line.SourceId;
        cost.LineNo = line.LineNo;
        cost.ProjectId = line.ProjectId;
        cost.DocumentNo = line.DocumentNo;
        cost.Description = line.Name;
        cost.Amount = line.Cost;
        cost.VatRate = line.VatRate;
        // The markup the line was billed with travels on as the cost's own, so both fields have to
        // be set together.
        cost.HasMarkup = true;
        cost.MarkupPercent = line.MarkupPercent;
        cost.BillingId = ABilling.Id;
        cost.BillingNumber = ABilling.NumberText();
        costs.append(cost);
    }
    return costs;
}

TProjectBillingDraft::TProjectBillingDraft(const TProjectBilling& ABilling, const TProjectArray& AProjects,
                                           const TTaskArray& ATasks, const TProjectCostArray& ACosts,
                                           int AProjectId, bool AEditable)
    : FBilling(ABilling), FProjects(AProjects), FAllTasks(ATasks), FAllCosts(ACosts), FProjectId(AProjectId),
      FEditable(AEditable), FBasis(ABilling.Basis)
{
    // A stored billing's client goes in first and therefore has index 0, which is what
    // DefaultClient returns for a stored billing.
    if (FBilling.Id != 0)
        FClients.append(FBilling.Client());
    const auto addClient = [this](int AProjectOfItem) {
        const TProjectClient client = ClientOfProject(ProjectOf(AProjectOfItem));
        // Counts items, not projects: three tasks of one project without a client add 3.
        if (client.IsEmpty())
            ++FWithoutClient;
        else if (ClientArrayIndexOf(FClients, client) < 0)
            FClients.append(client);
    };
    for (const TTask& task : std::as_const(FAllTasks))
        addClient(task.ProjectId);
    for (const TProjectCost& cost : std::as_const(FAllCosts))
        addClient(cost.ProjectId);
}

TProject TProjectBillingDraft::ProjectOf(int AProjectId) const
{
    // An unknown id gives a default TProject instead of an error, so callers need no check of
    // their own.
    const int index = ProjectArrayIndexOf(FProjects, AProjectId);
    return index >= 0 ? FProjects.at(index) : TProject();
}

int TProjectBillingDraft::DefaultClient() const
{
    if (FClients.isEmpty())
        return -1;
    if (FBilling.Id == 0 && FProjectId != 0) {
        const int project = ProjectArrayIndexOf(FProjects, FProjectId);
        if (project >= 0) {
            const int index = ClientArrayIndexOf(FClients, ClientOfProject(FProjects.at(project)));
            // The project's client is missing from the list when none of the tasks and costs given
            // belongs to that client; the first client is then taken.
            if (index >= 0)
                return index;
        }
    }
    return 0;
}

TBillingBasis TProjectBillingDraft::DefaultBasis(TBillingBasis AOther) const
{
    // A stored billing keeps the basis passed in, even when the project it was opened from prefers
    // another.
    if (FBilling.Id != 0 || FProjectId == 0)
        return AOther;
    const int project = ProjectArrayIndexOf(FProjects, FProjectId);
    return project >= 0 ? FProjects.at(project).BillingBasis : AOther;
}

void TProjectBillingDraft::Choose(int AClientIndex, TBillingBasis ABasis, bool ADefaultTicks)
{
    // An index outside the list becomes -1, and an editable draft then offers no candidates at
    // all.
    FClientIndex = AClientIndex >= 0 && AClientIndex < FClients.size() ? AClientIndex : -1;
    FBasis = ABasis;
    FTasks.clear();
    FCosts.clear();
    // Decides whether an item becomes a candidate. The test of FClientIndex has to come before
    // FClients.at, which must not be called with -1.
    const auto offered = [this](int AProjectId) {
        return !FEditable || (FClientIndex >= 0 &&
                              SameClient(ClientOfProject(ProjectOf(AProjectId)), FClients.at(FClientIndex)));
    };
    // With default ticks and a draft begun for project 7, a task of project 7 starts ticked and
    // one of project 9 does not; begun for project 0, both do. Without default ticks the stored
    // lines decide.
    for (const TTask& task : std::as_const(FAllTasks))
        if (offered(task.ProjectId))
            FTasks.append({task,
                           ProjectOf(task.ProjectId),
                           {},
                           ADefaultTicks ? IsDefaultTick(task.ProjectId)
                                         : BillingLineArrayIndexOfTask(FBilling.Lines, task.Id) >= 0});
    for (const TProjectCost& cost : std::as_const(FAllCosts))
        if (offered(cost.ProjectId))
            FCosts.append({cost,
                           ProjectOf(cost.ProjectId),
                           {},
                           ADefaultTicks ? IsDefaultTick(cost.ProjectId)
                                         : BillingCostArrayIndexOf(FBilling.Costs, cost.Source, cost.SourceId,
                                                                   cost.LineNo) >= 0});
    BuildLines();
}

void TProjectBillingDraft::SetBasis(TBillingBasis ABasis)
{
    FBasis = ABasis;
    BuildLines();
}

void TProjectBillingDraft::BuildLines()
{
    // A prepared billing is shown as it would be billed now; an invoiced one as it was.
    const bool now = FBilling.IsPrepared();
    // Rewrites the lines in place and leaves ticks and order alone, which is why SetBasis can call
    // it without losing the user's choice.
    for (TBillingTaskCandidate& candidate : FTasks) {
        const int stored = BillingLineArrayIndexOfTask(FBilling.Lines, candidate.Task.Id);
        candidate.Line = now || stored < 0 ? MakeBillingLine(candidate.Task, candidate.Project, FBasis)
                                           : FBilling.Lines.at(stored);
    }
    for (TBillingCostCandidate& candidate : FCosts) {
        const TProjectCost& cost = candidate.Cost;
        const int stored = BillingCostArrayIndexOf(FBilling.Costs, cost.Source, cost.SourceId, cost.LineNo);
        candidate.Line =
            now || stored < 0 ? MakeBillingCost(cost, candidate.Project) : FBilling.Costs.at(stored);
    }
}

int TProjectBillingDraft::TaskIndexOf(int ATaskId) const
{
    for (int i = 0; i < FTasks.size(); ++i)
        if (FTasks.at(i).Task.Id == ATaskId)
            return i;
    return -1;
}

bool TProjectBillingDraft::IsTaskTicked(int ATaskId) const
{
    const int index = TaskIndexOf(ATaskId);
    return index >= 0 && FTasks.at(index).Ticked;
}

bool TProjectBillingDraft::IsCostTicked(int AIndex) const
{
    return AIndex >= 0 && AIndex < FCosts.size() && FCosts.at(AIndex).Ticked;
}

bool TProjectBillingDraft::SetTaskTicked(int ATaskId, bool ATicked)
{
    const int index = TaskIndexOf(ATaskId);
    if (!FEditable || index < 0)
        return false;
    FTasks[index].Ticked = ATicked;
    return true;
}

bool TProjectBillingDraft::SetCostTicked(int AIndex, bool ATicked)
{
    // The index is a place in Costs() and holds until the next Choose, which builds the list anew.
    if (!FEditable || AIndex < 0 || AIndex >= FCosts.size())
        return false;
    FCosts[AIndex].Ticked = ATicked;
    return true;
}

bool TProjectBillingDraft::TickAllTasks(bool ATicked)
{
    return FEditable && TickAll(FTasks, ATicked);
}

bool TProjectBillingDraft::TickAllCosts(bool ATicked)
{
    return FEditable && TickAll(FCosts, ATicked);
}

// Takes lines and costs from the ticks and everything else from AFields, the basis included.
// AFields should therefore carry the draft's current basis, because the store recomputes the lines
// on the billing's own Basis.
TProjectBilling TProjectBillingDraft::Edited(const TProjectBilling& AFields) const
{
    TProjectBilling billing = AFields;
    if (!FEditable)
        return billing;
    billing.Lines.clear();
    for (const TBillingTaskCandidate& candidate : FTasks)
        if (candidate.Ticked)
            billing.Lines.append(candidate.Line);
    billing.Costs.clear();
    for (const TBillingCostCandidate& candidate : FCosts)
        if (candidate.Ticked)
            billing.Costs.append(candidate.Line);
    return billing;
}

QString TProjectBillingDraft::TotalsText(const TProjectBilling& AEdited, bool AAmounts) const
{
    // Looks at the candidates, not the ticks: with candidates but nothing ticked, the normal text
    // with zero counts appears.
    if (FTasks.isEmpty() && FCosts.isEmpty())
        return QStringLiteral(
            "Brak zakończonych zadań ani kosztów do rozliczenia z tym klientem (zadania oznaczone do "
            "rozliczenia, w kolumnie „zakończone”; koszty z dokumentów przypisanych do projektów).");
    QString costPart;
    if (!FCosts.isEmpty())
        costPart = Format(QStringLiteral("; kosztów do refaktury: %d z %d"),
                          {int(AEdited.Costs.size()), int(FCosts.size())});
    const QString hours = FormatHours(BillingLinesHours(AEdited.Lines));
    if (!AAmounts)
        return Format(QStringLiteral("Zaznaczono zadań: %d z %d, roboczogodzin: %s%s."),
                      {int(AEdited.Lines.size()), int(FTasks.size()), hours, costPart});
    const Currency costs = BillingCostsCost(AEdited.Costs);
    // The markup shown is net minus cost: costs of 200,00 re-invoiced at 220,00 give 20,00.
    if (!AEdited.Costs.isEmpty())
        costPart += Format(QStringLiteral(" (koszt %s, narzut %s)"),
                           {FormatMoney(costs), FormatMoney(BillingCostsNet(AEdited.Costs) - costs)});
    // Re-invoiced costs are added to both the planned and the actual labour cost, since they are
    // the same on either basis. Labour of 300,00 planned and 350,00 actual with costs of 200,00
    // shows 500,00 and 550,00.
    return Format(
        QStringLiteral("Zaznaczono zadań: %d z %d, roboczogodzin: %s%s. Netto %s; koszt planowany %s, "
                       "rzeczywisty %s; wynik %s (%s przychodu)."),
        {int(AEdited.Lines.size()), int(FTasks.size()), hours, costPart, FormatMoney(AEdited.TotalNet()),
         FormatMoney(BillingLinesPlannedCost(AEdited.Lines) + costs),
         FormatMoney(BillingLinesActualCost(AEdited.Lines) + costs), FormatMoney(AEdited.ActualResult()),
         FormatPercent(AEdited.ActualResult(), AEdited.TotalNet())});
}
