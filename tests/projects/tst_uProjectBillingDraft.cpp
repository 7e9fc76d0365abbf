/*
 * Checks the selection of tasks and costs behind a client billing, on fixed projects, tasks and
 * costs built in memory. A draft takes a billing, the candidates, a project id and an editable
 * flag; Choose then picks a client and sets the ticks, the setters change ticks and basis, and
 * Edited and TotalsText turn the selection into a billing and a summary. Tests that look at ticks
 * or lines therefore call Choose first. The fixtures depend on order: helpers fetch projects and
 * tasks by index, and expected lists follow the task and cost order.
 */
#include "projects/uProjectBillingDraft.h"
#include "uTestCurrency.h"
#include "uTestSupport.h"

namespace {

// Projects 1 and 2 bill ACME (by its NIP; the second spells the name otherwise), project 3 the
// florist, project 4 is the firm's own without a client.
TProject Project(int AId, const QString& ACode, const QString& AClient, const QString& ANip,
                 TBillingBasis ABasis)
{
    // An hour brings 100 and costs 40 inside the firm; the sums expected in totals_data rest on
    // these two rates.
    TProject project;
    project.Id = AId;
    project.CompanyId = 1;
    project.Code = ACode;
    project.Name = ACode;
    project.ClientName = AClient;
    project.ClientNip = ANip;
    project.ClientRate = C("100");
    project.InternalRate = C("40");
    project.VatRate = QStringLiteral("23");
    project.BillingBasis = ABasis;
    return project;
}

TProjectArray Projects()
{
    // StoredBilling and billableCosts fetch project 2 as at(1), so a project inserted before it
    // would give their lines the wrong project. The tests expect ACME as client 0 and the florist
    // as client 1.
    return {Project(1, QStringLiteral("WWW"), QStringLiteral("ACME"), QStringLiteral("1234563218"), bbActual),
            Project(2, QStringLiteral("APP"), QStringLiteral("Acme sp. z o.o."), QStringLiteral("1234563218"),
                    bbPlanned),
            Project(3, QStringLiteral("SKLEP"), QStringLiteral("Kwiaciarnia"), QString(), bbActual),
            Project(4, QStringLiteral("WEW"), QString(), QString(), bbActual)};
}

TTask Task(int AId, int AProjectId, const QString& ATitle, const char* APlanned, const char* AActual)
{
    // InitTask comes first so that nothing it sets can overwrite the values below. All tasks are
    // done and billable, which leaves the project, the client and the ticks to decide what a test
    // sees.
    TTask task;
    InitTask(task, AProjectId, 0);
    task.Id = AId;
    task.Number = AId;
    task.ColumnKind = bckDone;
    task.Billable = true;
    task.Title = ATitle;
    task.PlannedHours = C(APlanned);
    task.ActualHours = C(AActual);
    return task;
}

// In the order the store lists unbilled tasks.
TTaskArray Tasks()
{
    // Tasks 11 and 13 have different planned and actual hours, so a wrong basis shows: 11 gives 1
    // or 2 hours, 13 gives 3 or 0.1, the latter billed as 0.25. Tasks 12 and 14 give one hour
    // either way.
    return {Task(11, 1, QStringLiteral("Strona"), "1", "2"), Task(12, 3, QStringLiteral("Koszyk"), "1", "1"),
            Task(13, 2, QStringLiteral("Logowanie"), "3", "0.1"),
            Task(14, 4, QStringLiteral("Porządki"), "1", "1")};
}

TProjectCost Cost(int ASourceId, int AProjectId, const char* AAmount)
{
    // The project ties a cost to its client. With the markup of 10 %, an amount of 50 becomes 55
    // net and 20 becomes 22.
    TProjectCost cost;
    cost.Source = pcsPurchase;
    cost.SourceId = ASourceId;
    cost.ProjectId = AProjectId;
    cost.DocumentNo = QStringLiteral("FZ/%1").arg(ASourceId);
    cost.Description = QStringLiteral("Koszt %1").arg(ASourceId);
    cost.Amount = C(AAmount);
    cost.VatRate = QStringLiteral("23");
    cost.HasMarkup = true;
    cost.MarkupPercent = C("10");
    return cost;
}

TProjectBilling NewBilling()
{
    // No id, number, line or cost is set here, as for a billing not saved yet.
    TProjectBilling billing;
    InitBilling(billing, 1, QDate(2026, 3, 10), bbActual);
    return billing;
}

// A stored billing of ACME billing task 13 at the hours it had then, and cost 21.
TProjectBilling StoredBilling(TBillingState AState)
{
    TProjectBilling billing = NewBilling();
    // billableCosts matches this id with the BillingId of reported costs, and Sequence with Year
    // gives the number 1/2026 it expects.
    billing.Id = 5;
    billing.Sequence = 1;
    billing.Year = 2026;
    billing.State = AState;
    billing.ClientName = QStringLiteral("ACME");
    billing.ClientNip = QStringLiteral("1234563218");
    TProjectBillingLine line = MakeBillingLine(Tasks().at(2), Projects().at(1), bbActual);
    // Neither basis gives 7 hours for task 13 (0.25 actual, 3 planned), so a line kept as stored
    // can be told from a recomputed one. Only Hours is replaced; Net stays as MakeBillingLine
    // computed it.
    line.Hours = C("7");
    billing.Lines = {line};
    billing.Costs = {MakeBillingCost(Cost(21, 2, "50"), Projects().at(1))};
    return billing;
}

// What AText says of each candidate, or of each ticked one.
template <typename TCandidates, typename TText>
QStringList Texts(const TCandidates& ACandidates, bool ATickedOnly, TText AText)
{
    // Serves tasks and costs alike, as both candidate types have a Ticked member. The order of the
    // candidates is kept, so the result compares directly with an ordered list.
    QStringList texts;
    for (const auto& candidate : ACandidates)
        if (!ATickedOnly || candidate.Ticked)
            texts << AText(candidate);
    return texts;
}

QStringList Titles(const TProjectBillingDraft& ADraft, bool ATickedOnly)
{
    return Texts(ADraft.Tasks(), ATickedOnly, [](const TBillingTaskCandidate& A) { return A.Task.Title; });
}

QStringList CostIds(const TProjectBillingDraft& ADraft, bool ATickedOnly)
{
    return Texts(ADraft.Costs(), ATickedOnly,
                 [](const TBillingCostCandidate& A) { return QString::number(A.Cost.SourceId); });
}

QStringList ClientNames(const TProjectBillingDraft& ADraft)
{
    QStringList names;
    for (const TProjectClient& client : ADraft.Clients())
        names << client.Name;
    return names;
}

// Costs 21 and 23 are ACME's through projects 2 and 1, cost 22 is the florist's. Cost 21 is also
// the one StoredBilling holds.
const TProjectCostArray Costs{Cost(21, 2, "50"), Cost(22, 3, "30"), Cost(23, 1, "20")};

} // namespace

class TestProjectBillingDraft : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The clients offered, the one chosen first and the basis a new billing starts with.
    void clients_data()
    {
        // A projectId of 0 means no project, and defaultClient is an index into clients. The basis
        // travels as int because a row value must have exactly the type its column was declared
        // with.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("projectId");
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<int>("defaultClient");
        QTest::addColumn<int>("basis");
        const QStringList acmeFirst{QStringLiteral("ACME"), QStringLiteral("Kwiaciarnia")};
        QTest::newRow("new, for no project") << false << 0 << acmeFirst << 0 << int(bbActual);
        QTest::newRow("new, for the florist's project") << false << 3 << acmeFirst << 1 << int(bbActual);
        // The project's basis, its client found through the same NIP.
        QTest::newRow("new, for ACME's second project") << false << 2 << acmeFirst << 0 << int(bbPlanned);
        // Project 4 has no client to offer and 99 is not among the projects; both rows fall back
        // to client 0 and the actual basis.
        QTest::newRow("new, for the own project") << false << 4 << acmeFirst << 0 << int(bbActual);
        QTest::newRow("new, for an unknown project") << false << 99 << acmeFirst << 0 << int(bbActual);
        // A stored billing keeps its client and basis whatever the project.
        QTest::newRow("stored, for the florist's project") << true << 3 << acmeFirst << 0 << int(bbActual);
    }
    void clients()
    {
        QFETCH(bool, stored);
        QFETCH(int, projectId);
        // No Choose is needed here: the client list, the defaults and the count of candidates
        // without a client are ready once the draft is built.
        const TProjectBillingDraft draft(stored ? StoredBilling(blsPrepared) : NewBilling(), Projects(),
                                         Tasks(), Costs, projectId, true);
        QTEST(ClientNames(draft), "clients");
        QTEST(draft.DefaultClient(), "defaultClient");
        QTEST(int(draft.DefaultBasis(bbActual)), "basis");
        // The own project's task; its costs would count too.
        QCOMPARE(draft.WithoutClient(), 1);
    }

    void noClients()
    {
        // Task 14 alone belongs to a project without a client, so there is nobody to bill. The
        // default client is then -1, and the task is still counted.
        const TProjectBillingDraft draft(NewBilling(), Projects(), {Tasks().at(3)}, {}, 0, true);
        QVERIFY(draft.Clients().isEmpty());
        QCOMPARE(draft.DefaultClient(), -1);
        QCOMPARE(draft.WithoutClient(), 1);
    }

    // Which candidates a client has and which of them are ticked.
    void candidatesAndTicks_data()
    {
        // The tasks and costs columns hold what Choose offers, ticked and tickedCosts the part it
        // ticks. With defaultTicks true the ticks follow the project, with false they follow what
        // the billing already holds.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("projectId");
        QTest::addColumn<int>("client");
        QTest::addColumn<bool>("defaultTicks");
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("costs");
        QTest::addColumn<QStringList>("tickedCosts");
        const QStringList acme{QStringLiteral("Strona"), QStringLiteral("Logowanie")};
        const QStringList acmeCosts{QStringLiteral("21"), QStringLiteral("23")};
        QTest::newRow("every candidate of the client")
            << false << true << 0 << 0 << true << acme << acme << acmeCosts << acmeCosts;
        // Project 2 narrows the ticks, not the list: task 11 and cost 23 of project 1 stay on
        // offer, unticked.
        QTest::newRow("only the project's own")
            << false << true << 2 << 0 << true << acme << QStringList{QStringLiteral("Logowanie")}
            << acmeCosts << QStringList{QStringLiteral("21")};
        // The florist's Koszyk and cost 22 are offered but belong to project 3, so ticking by
        // project 2 leaves both unticked.
        QTest::newRow("another client than the project's")
            << false << true << 2 << 1 << true << QStringList{QStringLiteral("Koszyk")} << QStringList()
            << QStringList{QStringLiteral("22")} << QStringList();
        QTest::newRow("no client chosen") << false << true << 0 << -1 << true << QStringList()
                                          << QStringList() << QStringList() << QStringList();
        // The ticks come from the stored lines, task 13 and cost 21; the client's other candidates
        // can still be added.
        QTest::newRow("stored: what the billing holds")
            << true << true << 0 << 0 << false << acme << QStringList{QStringLiteral("Logowanie")}
            << acmeCosts << QStringList{QStringLiteral("21")};
        // Viewing shows all it was given, for whichever client.
        QTest::newRow("only viewing")
            << true << false << 0 << 1 << false
            << QStringList{QStringLiteral("Strona"), QStringLiteral("Koszyk"), QStringLiteral("Logowanie"),
                           QStringLiteral("Porządki")}
            << QStringList{QStringLiteral("Logowanie")}
            << QStringList{QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23")}
            << QStringList{QStringLiteral("21")};
    }
    void candidatesAndTicks()
    {
        QFETCH(bool, stored);
        QFETCH(bool, editable);
        QFETCH(int, projectId);
        QFETCH(int, client);
        QFETCH(bool, defaultTicks);
        TProjectBillingDraft draft(stored ? StoredBilling(blsPrepared) : NewBilling(), Projects(), Tasks(),
                                   Costs, projectId, editable);
        draft.Choose(client, bbActual, defaultTicks);
        QTEST(Titles(draft, false), "tasks");
        QTEST(Titles(draft, true), "ticked");
        QTEST(CostIds(draft, false), "costs");
        QTEST(CostIds(draft, true), "tickedCosts");
        // The edited billing bills the ticked candidates, in their order.
        const TProjectBilling edited = draft.Edited(NewBilling());
        // An editable draft puts the ticked candidates into the billing. A read-only one hands
        // back the billing it was given, here the empty one, although task 13 is ticked in the
        // draft.
        if (editable) {
            QCOMPARE(edited.Lines.size(), Titles(draft, true).size());
            for (int i = 0, line = 0; i < draft.Tasks().size(); ++i)
                if (draft.Tasks().at(i).Ticked)
                    QCOMPARE(edited.Lines.at(line++).TaskId, draft.Tasks().at(i).Task.Id);
            QCOMPARE(edited.Costs.size(), CostIds(draft, true).size());
        } else {
            QVERIFY(edited.Lines.isEmpty() && edited.Costs.isEmpty());
        }
    }

    // A prepared billing bills every candidate as it is now, on the chosen basis; an invoiced one
    // shows the line it stored. The basis recomputes the lines and keeps the ticks.
    void lines_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("basis");
        QTest::addColumn<QString>("storedTaskHours"); // the line of task 13, which the billing holds
        QTest::addColumn<QString>("otherTaskHours");  // task 11, which it does not
        // Billed hours go up to a full quarter, so the actual 0.1 of task 13 becomes 0.25. The
        // stored 7 survives only in the invoiced rows, while task 11, which the billing does not
        // hold, follows the basis in both states.
        QTest::newRow("prepared, actual") << int(blsPrepared) << int(bbActual) << "0,25"
                                          << "2";
        QTest::newRow("prepared, planned") << int(blsPrepared) << int(bbPlanned) << "3"
                                           << "1";
        QTest::newRow("invoiced, actual") << int(blsInvoiced) << int(bbActual) << "7"
                                          << "2";
        QTest::newRow("invoiced, planned") << int(blsInvoiced) << int(bbPlanned) << "7"
                                           << "1";
    }
    void lines()
    {
        QFETCH(int, state);
        QFETCH(int, basis);
        QFETCH(QString, storedTaskHours);
        QFETCH(QString, otherTaskHours);
        TProjectBillingDraft draft(StoredBilling(TBillingState(state)), Projects(), Tasks(), Costs, 0, true);
        // Starting on the opposite basis gives SetBasis something to recompute. Without default
        // ticks only the stored task 13 is ticked, so task 11 is ticked by hand before the change
        // and must still be ticked after it.
        draft.Choose(0, basis == bbActual ? bbPlanned : bbActual, false);
        QVERIFY(draft.SetTaskTicked(11, true));
        draft.SetBasis(TBillingBasis(basis));
        // TaskIndexOf turns a task id into an index in Tasks(). The pointer from qPrintable lives
        // only until the end of the full expression, so it is used within the call and not kept.
        QCOMPARE(draft.Tasks().at(draft.TaskIndexOf(13)).Line.Hours, C(qPrintable(storedTaskHours)));
        QCOMPARE(draft.Tasks().at(draft.TaskIndexOf(11)).Line.Hours, C(qPrintable(otherTaskHours)));
        // The net follows the recomputed hours: 2 at 100 give 200 on the actual basis, 1 gives 100
        // on the planned one.
        QCOMPARE(draft.Tasks().at(draft.TaskIndexOf(11)).Line.Net,
                 BilledProduct(C(qPrintable(otherTaskHours)), C("100")));
        QVERIFY(draft.IsTaskTicked(11) && draft.IsTaskTicked(13));
    }

    // Ticks change only in an editable draft and only for candidates.
    void ticking()
    {
        TProjectBillingDraft draft(NewBilling(), Projects(), Tasks(), Costs, 0, true);
        draft.Choose(0, bbActual, true);
        // Tasks are ticked by id, costs by their index in Costs(). A setter returns false when it
        // refuses.
        QVERIFY(draft.SetTaskTicked(11, false));
        QVERIFY(!draft.IsTaskTicked(11) && draft.IsTaskTicked(13));
        QVERIFY(!draft.SetTaskTicked(12, true)); // the florist's
        QVERIFY(!draft.IsTaskTicked(12));
        // For ACME, cost 21 has index 0 and cost 23 index 1, so the 2 and -1 tried below are out
        // of range and are refused.
        QVERIFY(draft.SetCostTicked(1, false));
        QVERIFY(draft.IsCostTicked(0) && !draft.IsCostTicked(1));
        QVERIFY(!draft.SetCostTicked(2, true) && !draft.SetCostTicked(-1, true));
        QVERIFY(draft.TickAllTasks(false) && draft.TickAllCosts(true));
        QVERIFY(Titles(draft, true).isEmpty());
        QCOMPARE(CostIds(draft, true).size(), 2);
        // Choosing the client again ticks afresh.
        draft.Choose(0, bbActual, true);
        QCOMPARE(Titles(draft, true).size(), 2);

        // A read-only draft refuses all four setters and keeps the ticks of the stored billing.
        // Its Edited returns the billing passed in, hence the 7 hours at the end.
        TProjectBillingDraft viewing(StoredBilling(blsInvoiced), Projects(), Tasks(), Costs, 0, false);
        viewing.Choose(0, bbActual, false);
        QVERIFY(!viewing.SetTaskTicked(13, false) && !viewing.SetCostTicked(0, false));
        QVERIFY(!viewing.TickAllTasks(false) && !viewing.TickAllCosts(false));
        QVERIFY(viewing.IsTaskTicked(13) && viewing.IsCostTicked(0));
        QCOMPARE(viewing.Edited(StoredBilling(blsInvoiced)).Lines.at(0).Hours, C("7"));
    }

    // Which reported costs a billing may re-invoice, and its own lines the source lost.
    void billableCosts()
    {
        // Billing 5 is the stored one used below and 6 is another, so cost 31 is its own and cost
        // 32 is taken.
        TProjectCost billedHere = Cost(31, 1, "10");
        billedHere.BillingId = 5;
        billedHere.BillingNumber = QStringLiteral("1/2026");
        TProjectCost billedElsewhere = Cost(32, 1, "10");
        billedElsewhere.BillingId = 6;
        billedElsewhere.BillingNumber = QStringLiteral("2/2026");
        // Cost 30 is free, 31 and 32 are billed, 33 is zero and 34 negative. A new billing gets 30
        // alone; billing 5 gets 30 and 31, with cost 21 from its own lines appended last.
        const TProjectCostArray reported{Cost(30, 1, "10"), billedHere, billedElsewhere, Cost(33, 1, "0"),
                                         Cost(34, 1, "-5")};
        TProjectBilling stored = StoredBilling(blsPrepared); // re-invoices cost 21, reported no more
        const auto ids = [](const TProjectCostArray& ACosts) {
            QList<int> result;
            for (const TProjectCost& cost : ACosts)
                result << cost.SourceId;
            return result;
        };
        QCOMPARE(ids(BillableCosts(reported, NewBilling())), (QList<int>{30}));
        const TProjectCostArray costs = BillableCosts(reported, stored);
        QCOMPARE(ids(costs), (QList<int>{30, 31, 21}));
        // The lost cost is restored from the billing itself: project, amount and markup from the
        // line, id and number from the billing. Computed again, 50 plus 10 % gives the same 55.
        const TProjectCost& lost = costs.last();
        QCOMPARE(lost.ProjectId, 2);
        QCOMPARE(lost.Amount, C("50"));
        QCOMPARE(lost.MarkupPercent, C("10"));
        QCOMPARE(lost.BillingId, 5);
        QCOMPARE(lost.BillingNumber, QStringLiteral("1/2026"));
        // Rebuilt, it gives the line the billing holds.
        QCOMPARE(MakeBillingCost(lost, Projects().at(1)).Net, stored.Costs.at(0).Net);
    }

    void totals_data()
    {
        QTest::addColumn<int>("client");
        QTest::addColumn<bool>("amounts");
        QTest::addColumn<bool>("untickFirstCost");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing to bill")
            << -1 << true << false
            << QStringLiteral("Brak zakończonych zadań ani kosztów do rozliczenia z tym klientem (zadania "
                              "oznaczone do rozliczenia, w kolumnie „zakończone”; koszty z dokumentów "
                              "przypisanych do projektów).");
        // With amounts off, the text ends after the counts and hours and no money is shown. Cost
        // 21 is unticked, hence 1 of 2.
        QTest::newRow("without amounts")
            << 0 << false << true
            << QStringLiteral(
                   "Zaznaczono zadań: 2 z 2, roboczogodzin: 2,25\u00A0h; kosztów do refaktury: 1 z 2.");
        // Tasks 225,00 at 40,00 an hour inside; costs 20,00 plus 10 %.
        QTest::newRow("with amounts")
            << 0 << true << true
            << QStringLiteral(
                   "Zaznaczono zadań: 2 z 2, roboczogodzin: 2,25\u00A0h; kosztów do refaktury: 1 z 2 "
                   "(koszt 20,00\u00A0zł, narzut 2,00\u00A0zł). Netto 247,00\u00A0zł; koszt planowany "
                   "180,00\u00A0zł, "
                   "rzeczywisty 110,00\u00A0zł; wynik 137,00\u00A0zł (55,5% przychodu).");
        // One hour at 100 less 40 leaves 60, or 60 %. With no cost ticked, the bracket with cost
        // and markup is absent.
        QTest::newRow("no cost ticked")
            << 1 << true << true
            << QStringLiteral(
                   "Zaznaczono zadań: 1 z 1, roboczogodzin: 1,00\u00A0h; kosztów do refaktury: 0 z 1. "
                   "Netto 100,00\u00A0zł; koszt planowany 40,00\u00A0zł, rzeczywisty 40,00\u00A0zł; wynik "
                   "60,00\u00A0zł "
                   "(60,0% przychodu).");
    }
    void totals()
    {
        QFETCH(int, client);
        QFETCH(bool, amounts);
        QFETCH(bool, untickFirstCost);
        TProjectBillingDraft draft(NewBilling(), Projects(), Tasks(), Costs, 0, true);
        draft.Choose(client, bbActual, true);
        if (untickFirstCost)
            draft.SetCostTicked(0, false);
        // For the row with amounts, 2 + 0.25 hours bring 225 and cost 23 brings 22, together 247.
        // The planned cost is 4 × 40 + 20 = 180, the actual 2.25 × 40 + 20 = 110; the result is
        // 247 - 110 = 137, which is 55.5 % of 247.
        QTEST(draft.TotalsText(draft.Edited(NewBilling()), amounts), "text");
    }
};

// The class has Q_OBJECT in a source file, so the moc file is included after it.
ORVELA_TEST_MAIN(TestProjectBillingDraft)
#include "tst_uProjectBillingDraft.moc"
