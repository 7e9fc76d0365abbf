/*
 * Exercises the store of client billings on a test database: saving, numbering, refusals,
 * re-invoiced costs, invoice links and the hold a billing has on its tasks. Each test opens its
 * own TBillingDatabase, writes tasks through the store and hands SaveBilling a billing with little
 * more than task ids. The store completes that same object, so checks can read it at once, and
 * Read fetches the stored state where that matters. A later save or a change of the invoice raises
 * the version, and a save based on an older version is refused.
 */
#include "uTestSupport.h"

#include "uProjectStoreFixture.h"

namespace {

// Passed as the acting user; tests that must tell the creator from the last modifier pass a second
// name.
const QString Anna = QStringLiteral("Anna Nowak");

// Project WWW of the client "Klient" billed at 100 an hour (40 internal), with tasks written
// through the store.
class TBillingDatabase : public TProjectStoreDatabase
{
public:
    // The base class is constructed before this body runs, so Store can already be used to save
    // the project.
    TBillingDatabase()
    {
        Project =
            AddClientProject(QStringLiteral("WWW"), QStringLiteral("Klient"), QStringLiteral("5260001246"));
    }

    TProject AddClientProject(const QString& ACode, const QString& AClient, const QString& ANip,
                              int ACompanyId = 0)
    {
        // The project is returned after SaveProject because callers need its stored Id: NewTask
        // looks up the columns by it. Rates are the same for each project added here, so a
        // different net comes from the hours unless a test changes a rate.
        TProject project = NewProject(ACode, ACompanyId);
        project.ClientName = AClient;
        project.ClientNip = ANip;
        project.ClientRate = C("100");
        project.InternalRate = C("40");
        Store->Board().SaveProject(project, Anna);
        return project;
    }

    // A task of the project in its column of that index (3: done).
    TTask NewTask(const QString& ATitle, Currency AActualHours, int AColumn = 3,
                  const TProject* AProject = nullptr)
    {
        // A null AProject means the fixture's own project. Columns belong to a project, so the
        // index is resolved in that project's list, where AColumn must be valid.
        const TProject& project = AProject ? *AProject : Project;
        TTask task;
        InitTask(task, project.Id, Columns(project.Id)[AColumn].Id);
        task.Title = ATitle;
        task.ActualHours = AActualHours;
        Store->Tasks().SaveTask(task, Anna, false);
        return task;
    }

    TProjectBilling NewBilling(const QList<int>& ATaskIds, const QDate& ADate = QDate(2026, 3, 2),
                               int ACompanyId = 0)
    {
        TProjectBilling billing;
        // A company id of 0 stands for the fixture's company. The lines get nothing but the task
        // id; SaveBilling works out name, hours, rates and net.
        InitBilling(billing, ACompanyId ? ACompanyId : CompanyId, ADate, bbActual);
        for (int id : ATaskIds) {
            TProjectBillingLine line;
            line.TaskId = id;
            billing.Lines.append(line);
        }
        return billing;
    }

    TProjectBilling Save(const QList<int>& ATaskIds, const QDate& ADate = QDate(2026, 3, 2),
                         int ACompanyId = 0)
    {
        // The result is the object as SaveBilling left it, with id, number and computed lines, and
        // not a fresh read from the database.
        TProjectBilling billing = NewBilling(ATaskIds, ADate, ACompanyId);
        Store->Billings().SaveBilling(billing, Anna);
        return billing;
    }

    TProjectBilling Read(int AId)
    {
        TProjectBilling billing;
        // A missing billing ends the whole run through qFatal, because QVERIFY returns without a
        // value and cannot be used in a function that returns one.
        if (!Store->Billings().FindBilling(AId, billing))
            qFatal("billing %d is gone", AId);
        return billing;
    }

    TProject Project;
};

QStringList Numbers(const TProjectBillingArray& ABillings)
{
    // Keeps the order of the array, so a comparison also checks how the store sorted it.
    QStringList numbers;
    for (const TProjectBilling& billing : ABillings)
        numbers << billing.NumberText();
    return numbers;
}

} // namespace

class TestProjectBillings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstBillingOfTheYear()
    {
        TBillingDatabase db;
        const TTask task = db.NewTask(QStringLiteral("Projekt strony"), C("1,25"));
        TProjectBilling billing = db.NewBilling({task.Id});
        billing.ClientName = QStringLiteral("ktoś inny"); // always taken from the projects
        billing.Notes = QStringLiteral("  do faktury marcowej ");
        db.Store->Billings().SaveBilling(billing, Anna);

        // The first save gives version 0; saving again makes it 1. The client comes from the
        // project in place of the name set above, and the notes lose their outer spaces.
        QCOMPARE(billing.NumberText(), QStringLiteral("1/2026"));
        QCOMPARE(billing.Version, 0);
        QCOMPARE(billing.State, blsPrepared);
        QCOMPARE(billing.ClientName, QStringLiteral("Klient"));
        QCOMPARE(billing.ClientNip, QStringLiteral("5260001246"));
        QCOMPARE(billing.Notes, QStringLiteral("do faktury marcowej"));
        QCOMPARE(billing.CreatedBy, Anna);
        QCOMPARE(billing.CreatedAt, db.Clock);
        QCOMPARE(billing.Lines.size(), 1);
        const TProjectBillingLine& line = billing.Lines.first();
        QCOMPARE(line.Position, 1);
        QCOMPARE(line.Name, QStringLiteral("Projekt strony"));
        // The 1.25 hours bring 125 at the client rate of 100 and cost 50 at the internal rate of
        // 40.
        QCOMPARE(line.Hours, C("1,25"));
        QCOMPARE(line.Rate, C("100"));
        QCOMPARE(line.Net, C("125"));
        QCOMPARE(line.VatRate, QStringLiteral("23"));
        QCOMPARE(line.ActualCost, C("50"));
        QCOMPARE(line.TaskNumberText, QStringLiteral("WWW-1"));
        QCOMPARE(line.ProjectId, db.Project.Id);
        QCOMPARE(billing.TotalNet(), C("125"));

        // Saving a billing shows on the other side too: the task carries its number and leaves the
        // unbilled list, and the project's billed amount becomes 125.
        TTask billed;
        QVERIFY(db.Store->Tasks().FindTask(task.Id, billed));
        QCOMPARE(billed.BillingNumber, QStringLiteral("1/2026"));
        QVERIFY(db.Store->Tasks().GetUnbilledTasks(db.CompanyId, 0).isEmpty());
        QCOMPARE(db.Store->Board().GetProjects(db.CompanyId, false, QDate()).first().BilledAmount, C("125"));

        // Starts as a filled copy, which shows that FindBilling clears its result when the id is
        // not found instead of leaving old values in it.
        TProjectBilling missing = billing;
        QVERIFY(!db.Store->Billings().FindBilling(billing.Id + 1, missing));
        QCOMPARE(missing.Id, 0);
        QVERIFY(missing.Lines.isEmpty());
        db.Store->Billings().DeleteBilling(billing.Id + 1); // nothing happens
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie")), qint64(1));
    }

    void linesFromTheTasks_data()
    {
        QTest::addColumn<Currency>("hours");
        QTest::addColumn<Currency>("projectRate");
        QTest::addColumn<Currency>("taskRate");
        QTest::addColumn<Currency>("billedHours");
        QTest::addColumn<Currency>("net");
        // A done task bills at least a quarter, so 0 hours become 0.25 and bring 25. 1.1 hours go
        // up to 1.25. 0.25 × 0.5 = 0.125 rounds up to 0.13. A task rate of 0 leaves the project's
        // rate in force, while 0.01 replaces 100 and gives 2 × 0.01 = 0.02.
        QTest::newRow("done with no hours") << C("0") << C("100") << C("0") << C("0,25") << C("25");
        QTest::newRow("hours up to a quarter") << C("1,1") << C("100") << C("0") << C("1,25") << C("125");
        QTest::newRow("half a grosz up") << C("0,25") << C("0,5") << C("0") << C("0,25") << C("0,13");
        QTest::newRow("the task's own rate") << C("2") << C("100") << C("0,01") << C("2") << C("0,02");
    }
    void linesFromTheTasks()
    {
        QFETCH(Currency, hours);
        QFETCH(Currency, projectRate);
        QFETCH(Currency, taskRate);
        QFETCH(Currency, billedHours);
        QFETCH(Currency, net);
        TBillingDatabase db;
        // Both rates must be stored before the billing is saved, since its lines are computed from
        // the stored project and task and not from anything the billing carries.
        db.Project.ClientRate = projectRate;
        db.Store->Board().SaveProject(db.Project, Anna);
        TTask task = db.NewTask(QStringLiteral("Zadanie"), hours);
        task.ClientRate = taskRate;
        db.Store->Tasks().SaveTask(task, Anna, false);
        const TProjectBilling billing = db.Save({task.Id});
        QCOMPARE(billing.Lines.first().Hours, billedHours);
        QCOMPARE(billing.Lines.first().Net, net);
    }

    void numberedPerCompanyAndYear()
    {
        TBillingDatabase db;
        QList<int> tasks;
        for (int i = 0; i < 7; ++i)
            tasks << db.NewTask(QStringLiteral("Zadanie"), C("1")).Id;
        const int otherCompany = db.AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246"));
        const TProject other =
            db.AddClientProject(QStringLiteral("INNY"), QStringLiteral("Klient"), QString(), otherCompany);
        const TTask otherTask = db.NewTask(QStringLiteral("Obce"), C("1"), 3, &other);

        // The number follows the year of the date, not the order of saving: the third billing is
        // dated 2025 and becomes 1/2025. The other company gets 1/2026 although that number is
        // already in use here.
        const TProjectBilling first = db.Save({tasks[0]});
        const TProjectBilling second = db.Save({tasks[1]}, QDate(2026, 3, 5));
        const TProjectBilling previousYear = db.Save({tasks[2]}, QDate(2025, 12, 31));
        QCOMPARE(db.Save({otherTask.Id}, QDate(2026, 3, 1), otherCompany).NumberText(),
                 QStringLiteral("1/2026"));
        QCOMPARE(first.NumberText(), QStringLiteral("1/2026"));
        QCOMPARE(second.NumberText(), QStringLiteral("2/2026"));
        QCOMPARE(previousYear.NumberText(), QStringLiteral("1/2025"));
        // The newest number comes first: 2026 before 2025, and 2 before 1 within the year. The
        // list also loads the lines, which the next check reads.
        QCOMPARE(Numbers(db.Store->Billings().GetBillings(db.CompanyId)),
                 (QStringList{QStringLiteral("2/2026"), QStringLiteral("1/2026"), QStringLiteral("1/2025")}));
        QCOMPARE(db.Store->Billings().GetBillings(db.CompanyId).last().Lines.first().TaskId, tasks[2]);

        // The only billing of a year deleted: its number is free again.
        db.Store->Billings().DeleteBilling(previousYear.Id);
        QCOMPARE(db.Save({tasks[3]}, QDate(2025, 6, 1)).NumberText(), QStringLiteral("1/2025"));
        // A lower number is never reused; the highest is.
        db.Store->Billings().DeleteBilling(first.Id);
        // The next number is one above the highest left in the year. With 2/2026 remaining, the
        // gap at 1 stays and 3 is given; once 3 is deleted the highest is 2 again, and 3 returns.
        const TProjectBilling third = db.Save({tasks[4]});
        QCOMPARE(third.NumberText(), QStringLiteral("3/2026"));
        db.Store->Billings().DeleteBilling(third.Id);
        QCOMPARE(db.Save({tasks[5]}).NumberText(), QStringLiteral("3/2026"));
        // The deleted billings' tasks can be billed again.
        QCOMPARE(db.Save({tasks[0], tasks[4]}).Lines.size(), 2);
    }

    void savedAgainFromTheCurrentTasks()
    {
        TBillingDatabase db;
        TTask first = db.NewTask(QStringLiteral("Pierwsze"), C("1"));
        const TTask second = db.NewTask(QStringLiteral("Drugie"), C("2"));
        TProjectBilling billing = db.Save({first.Id});
        const int id = billing.Id;

        // The caller's line values are not trusted; its order is kept; the year and number stay.
        db.Project.ClientRate = C("120");
        // The new rate is stored before the second save, which recomputes both lines with it: 2 ×
        // 120 = 240 and 1 × 120 = 120, in place of the 99 hours and the net of 1 set below.
        db.Store->Board().SaveProject(db.Project, Anna);
        TProjectBillingLine line = billing.Lines.first();
        line.Hours = C("99");
        line.Net = C("1");
        TProjectBillingLine added;
        added.TaskId = second.Id;
        // The added line goes first, so the task billed earlier moves from position 1 to 2.
        billing.Lines = {added, line};
        // The date moves into another year on purpose: a number is given at the first save and
        // does not follow later dates.
        billing.Date = QDate(2027, 1, 15);
        db.Clock = db.Clock.addDays(1);
        db.Store->Billings().SaveBilling(billing, QStringLiteral("Ewa"));
        QCOMPARE(billing.Id, id);
        QCOMPARE(billing.NumberText(), QStringLiteral("1/2026"));
        QCOMPARE(billing.Date, QDate(2027, 1, 15));
        QCOMPARE(billing.Version, 1);
        QCOMPARE(billing.CreatedBy, Anna);
        QCOMPARE(billing.ModifiedBy, QStringLiteral("Ewa"));
        QCOMPARE(billing.Lines.size(), 2);
        QCOMPARE(billing.Lines[0].TaskId, second.Id);
        QCOMPARE(billing.Lines[0].Net, C("240"));
        QCOMPARE(billing.Lines[1].Position, 2);
        QCOMPARE(billing.Lines[1].Hours, C("1"));
        QCOMPARE(billing.Lines[1].Net, C("120"));

        // Plays a user who read the billing before the last save: the copy says version 0 while
        // the store has 1.
        TProjectBilling stale = billing;
        stale.Version = 0;
        QCOMPARE(ExceptionMessage([&] { db.Store->Billings().SaveBilling(stale, Anna); }),
                 QStringLiteral(
                     "Rozliczenie 1/2026 zmienił w międzyczasie inny użytkownik - odśwież dane i wprowadź "
                     "zmiany ponownie."));
        // Takes the current version again, so that the version check cannot answer in place of the
        // company check.
        stale = billing;
        stale.CompanyId = db.AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246"));
        QCOMPARE(ExceptionMessage([&] { db.Store->Billings().SaveBilling(stale, Anna); }),
                 QStringLiteral("Rozliczenia nie można przenieść do innej firmy."));
        // Neither refused save changed the stored billing.
        QCOMPARE(db.Read(id).Version, 1);
    }

    void refusedBillings_data()
    {
        // case_ names the change that refusedBillings makes to a valid billing; the plain word is
        // a C++ keyword. Qt Test stores a streamed const char* as QString, so the literals fit the
        // declared columns.
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("message");
        QTest::newRow("no lines") << "empty"
                                  << "Zaznacz zadania lub koszty do rozliczenia.";
        QTest::newRow("open task")
            << "open"
            << "Zadanie WWW-2 nie jest zakończone - rozlicza się tylko zadania z kolumny "
               "zakończonych.";
        QTest::newRow("billed elsewhere") << "billed"
                                          << "Zadanie WWW-1 jest już rozliczone (rozliczenie 1/2026).";
        QTest::newRow("missing task") << "missing"
                                      << "Nie znaleziono zadania rozliczenia - mogło zostać usunięte.";
        QTest::newRow("task twice") << "twice"
                                    << "Zadanie WWW-3 występuje w rozliczeniu więcej niż raz.";
        QTest::newRow("another client")
            << "client"
            << "Rozliczenie obejmuje zadania i koszty jednego klienta - projekt INNY ma klienta Inny "
               "klient, a pozostałe pozycje - Klient (NIP 5260001246).";
        QTest::newRow("no client") << "no client"
                                   << "Projekt BEZ nie ma klienta - uzupełnij klienta w danych projektu.";
        QTest::newRow("another company") << "company"
                                         << "Zadanie OBCY-1 należy do projektu innej firmy.";
        QTest::newRow("costs without the host")
            << "costs"
            << "Refaktura kosztów wymaga programu z dokumentami kosztowymi (np. Tallemo).";
        QTest::newRow("no company") << "no company"
                                    << "Nie znaleziono firmy (id 999).";
    }
    void refusedBillings()
    {
        QFETCH(QString, case_);
        QFETCH(QString, message);
        TBillingDatabase db;
        // The order of creation sets the numbers quoted in the messages: WWW-1 is billed, WWW-2
        // open in column 1, WWW-3 done. Saving a billing for WWW-1 also uses up 1/2026.
        const TTask billed = db.NewTask(QStringLiteral("Rozliczone"), C("1"));
        db.Save({billed.Id});
        const TTask open = db.NewTask(QStringLiteral("Otwarte"), C("1"), 1);
        const TTask done = db.NewTask(QStringLiteral("Zrobione"), C("1"));
        // Valid as it stands. Each branch then breaks one thing, so the message shows which rule
        // refused the billing.
        TProjectBilling billing = db.NewBilling({done.Id});
        if (case_ == QStringLiteral("empty")) {
            billing.Lines.clear();
        } else if (case_ == QStringLiteral("open")) {
            billing.Lines.first().TaskId = open.Id;
        } else if (case_ == QStringLiteral("billed")) {
            billing.Lines.first().TaskId = billed.Id;
        } else if (case_ == QStringLiteral("missing")) {
            billing.Lines.first().TaskId = 999;
        } else if (case_ == QStringLiteral("twice")) {
            billing.Lines.append(billing.Lines.first());
        } else if (case_ == QStringLiteral("client") || case_ == QStringLiteral("no client")) {
            // Both cases add a line for a task of a second project. A different client name
            // clashes with the first line's client; an empty one leaves the project without anyone
            // to bill.
            const bool noClient = case_ == QStringLiteral("no client");
            const TProject other =
                db.AddClientProject(noClient ? QStringLiteral("BEZ") : QStringLiteral("INNY"),
                                    noClient ? QString() : QStringLiteral("Inny klient"), QString());
            billing.Lines.append(
                db.NewBilling({db.NewTask(QStringLiteral("Obce"), C("1"), 3, &other).Id}).Lines);
        } else if (case_ == QStringLiteral("company")) {
            // The client has the same name as in WWW, so it is the company that sets this task
            // apart. The task replaces the one on the first line and is not added to it.
            const TProject other =
                db.AddClientProject(QStringLiteral("OBCY"), QStringLiteral("Klient"), QString(),
                                    db.AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246")));
            billing.Lines.first().TaskId = db.NewTask(QStringLiteral("Obce"), C("1"), 3, &other).Id;
        } else if (case_ == QStringLiteral("costs")) {
            // SetCosts was not called in this test, so the store has no source to look the cost up
            // in and refuses the line.
            TProjectBillingCost cost;
            cost.SourceId = 1;
            billing.Costs.append(cost);
        } else if (case_ == QStringLiteral("no company")) {
            billing.CompanyId = 999;
        }
        QCOMPARE(ExceptionMessage([&] { db.Store->Billings().SaveBilling(billing, Anna); }), message);
        // One billing with one line comes from the setup. Higher counts would mean that a refused
        // save left part of a billing behind.
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie")), qint64(1));
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie_pozycja")), qint64(1));
    }

    void oneClientOfSeveralProjects()
    {
        TBillingDatabase db;
        // The name is spelled otherwise but the NIP is the same, which makes it the same client.
        const TProject second = db.AddClientProject(
            QStringLiteral("APP"), QStringLiteral("Klient Sp. z o.o."), QStringLiteral("5260001246"));
        // Without a NIP the names decide, and case, Polish diacritics and repeated spaces do not
        // count: this name and the next one are taken as equal.
        const TProject byName =
            db.AddClientProject(QStringLiteral("ZN"), QStringLiteral("ŁÓDŹ  Sp"), QString());
        const TProject byName2 =
            db.AddClientProject(QStringLiteral("ZN2"), QStringLiteral("lodz sp"), QString());
        const TProjectBilling billing = db.Save({db.NewTask(QStringLiteral("A"), C("1")).Id,
                                                 db.NewTask(QStringLiteral("B"), C("1"), 3, &second).Id});
        QCOMPARE(billing.Lines.size(), 2);
        QCOMPARE(billing.ClientName, QStringLiteral("Klient")); // the first project's
        QCOMPARE(billing.Lines[1].TaskNumberText, QStringLiteral("APP-1"));
        const TProjectBilling named = db.Save({db.NewTask(QStringLiteral("C"), C("1"), 3, &byName).Id,
                                               db.NewTask(QStringLiteral("D"), C("1"), 3, &byName2).Id});
        // Save would have thrown had the two names counted as different clients, so getting a
        // number shows that they matched.
        QCOMPARE(named.NumberText(), QStringLiteral("2/2026"));
    }

    void reinvoicedCosts()
    {
        TBillingDatabase db;
        // The 10 % set here appears in the nets below: 100 becomes 110, and 0.05 becomes 0.055,
        // rounded up to 0.06. It has to be stored before the billing is saved.
        db.Project.CostMarkup = C("10");
        db.Store->Board().SaveProject(db.Project, Anna);
        // The pointer is shared with the store, so a cost removed from this list later is gone for
        // the store as well.
        auto costs = std::make_shared<TFakeCosts>();
        TProjectCost hosting =
            HostCost(db.Project.Id, 7, 1, QDate(2026, 2, 1), QStringLiteral("FZ/1"), C("100"));
        // The first cost has a description and its line is named after it; the second has none set
        // here and is named by the kind and number of its document. The VAT rate ZW comes back in
        // lower case.
        hosting.Description = QStringLiteral("Hosting");
        hosting.VatRate = QStringLiteral("ZW");
        costs->Costs = {hosting,
                        HostCost(db.Project.Id, 8, 0, QDate(2026, 2, 2), QStringLiteral("FZ/2"), C("0,05"))};
        db.Store->SetCosts(costs);

        TProjectBilling billing = db.NewBilling({});
        for (const TProjectCost& cost : db.Store->Billings().GetUnbilledCosts(db.CompanyId, 0)) {
            // Source, SourceId and LineNo say which cost is meant. The store finds the rest
            // itself, so the net given here is replaced.
            TProjectBillingCost line;
            line.Source = cost.Source;
            line.SourceId = cost.SourceId;
            line.LineNo = cost.LineNo;
            line.Net = C("1"); // recalculated
            billing.Costs.append(line);
        }
        db.Store->Billings().SaveBilling(billing, Anna);
        QCOMPARE(billing.Costs.size(), 2);
        QCOMPARE(billing.Costs[0].Name, QStringLiteral("Hosting"));
        QCOMPARE(billing.Costs[0].Net, C("110"));
        QCOMPARE(billing.Costs[0].VatRate, QStringLiteral("zw"));
        QCOMPARE(billing.Costs[0].ProjectCode, QStringLiteral("WWW"));
        QCOMPARE(billing.Costs[1].Name, QStringLiteral("Faktura zakupu FZ/2"));
        QCOMPARE(billing.Costs[1].Net, C("0,06"));
        QCOMPARE(billing.Costs[1].Position, 2);
        QCOMPARE(billing.ClientName, QStringLiteral("Klient"));
        // Once re-invoiced, both costs leave the unbilled list, and the billing's number can be
        // found from the source document.
        QVERIFY(db.Store->Billings().GetUnbilledCosts(db.CompanyId, 0).isEmpty());
        QCOMPARE(db.Store->Billings().BilledCostNumbers(pcsPurchase, 7), QStringLiteral("1/2026"));

        db.Store->Billings().SaveBilling(billing, Anna); // its own costs are accepted again
        QCOMPARE(billing.Version, 1);
        // The copied line points at a cost that billing 1/2026 already holds, so a second billing
        // may not take it.
        TProjectBilling another = db.NewBilling({});
        another.Costs = {billing.Costs[0]};
        QCOMPARE(ExceptionMessage([&] { db.Store->Billings().SaveBilling(another, Anna); }),
                 QStringLiteral(
                     "Koszt Faktura zakupu FZ/1 - Hosting jest już refakturowany (rozliczenie 1/2026)."));
        // The source no longer reports the first document. A save looks the costs up again, so it
        // fails as a whole, and the stored billing keeps both of its costs.
        costs->Costs.removeFirst();
        QCOMPARE(ExceptionMessage([&] { db.Store->Billings().SaveBilling(billing, Anna); }),
                 QStringLiteral(
                     "Koszt Faktura zakupu FZ/1 nie jest już przypisany do projektu (dokument zmieniony "
                     "albo usunięty) - odśwież listę kosztów."));
        QCOMPARE(db.Read(billing.Id).Costs.size(), 2);
    }

    void invoiceFreezesTheBilling()
    {
        TBillingDatabase db;
        const TTask task = db.NewTask(QStringLiteral("Projekt strony"), C("1,25"));
        TProjectBilling billing = db.Save({task.Id});
        // The arguments after the billing id are the expected version, the invoice id, its number
        // and the user. A blank number with invoice id 0 names no invoice. A version of -1 skips
        // the version check, while 3 is compared with the stored 0 and refused.
        QCOMPARE(ExceptionMessage([&] {
                     db.Store->Billings().SetBillingInvoice(billing.Id, -1, 0, QStringLiteral("  "), Anna);
                 }),
                 QStringLiteral("Podaj numer faktury."));
        QCOMPARE(ExceptionMessage([&] {
                     db.Store->Billings().SetBillingInvoice(billing.Id, 3, 0, QStringLiteral("FV/1"), Anna);
                 }),
                 QStringLiteral("Rozliczenie 1/2026 zmienił w międzyczasie inny użytkownik - odśwież dane."));
        QCOMPARE(db.Read(billing.Id).Version, 0);

        // Version 0 is the current one, so the link is made: the number is stored trimmed, and the
        // version becomes 1.
        db.Store->Billings().SetBillingInvoice(billing.Id, 0, 0, QStringLiteral(" FV/1/2026 "),
                                               QStringLiteral("Ewa"));
        billing = db.Read(billing.Id);
        QCOMPARE(billing.State, blsInvoiced);
        QCOMPARE(billing.InvoiceNumber, QStringLiteral("FV/1/2026"));
        QCOMPARE(billing.Version, 1);
        QCOMPARE(billing.ModifiedBy, QStringLiteral("Ewa"));
        // With no invoice id given, the column holds NULL and not 0. The query needs no condition
        // because the database has one billing.
        QVERIFY(db.Connection().Value(QStringLiteral("SELECT id_faktura FROM projekt_rozliczenie")).isNull());

        // An invoiced billing refuses a change, a deletion and a second invoice alike, until
        // ClearBillingInvoice takes the link away.
        QCOMPARE(ExceptionMessage([&] { db.Store->Billings().SaveBilling(billing, Anna); }),
                 QStringLiteral(
                     "Rozliczenie 1/2026 jest zafakturowane - aby je zmienić, najpierw odłącz fakturę."));
        QCOMPARE(ExceptionMessage([&] { db.Store->Billings().DeleteBilling(billing.Id); }),
                 QStringLiteral(
                     "Rozliczenie 1/2026 jest zafakturowane - aby je usunąć, najpierw odłącz fakturę."));
        QCOMPARE(ExceptionMessage([&] {
                     db.Store->Billings().SetBillingInvoice(billing.Id, -1, 5, QStringLiteral("FV/2"), Anna);
                 }),
                 QStringLiteral("Rozliczenie 1/2026 ma już fakturę FV/1/2026."));

        // Version 1 is the current one. Clearing the link empties the number, returns the billing
        // to the prepared state and counts as a change, so the version becomes 2.
        db.Store->Billings().ClearBillingInvoice(billing.Id, 1, Anna);
        billing = db.Read(billing.Id);
        QCOMPARE(billing.State, blsPrepared);
        QCOMPARE(billing.InvoiceNumber, QString());
        QCOMPARE(billing.Version, 2);
        db.Store->Billings().ClearBillingInvoice(billing.Id, 0,
                                                 Anna); // prepared already: nothing, no version check
        QCOMPARE(db.Read(billing.Id).Version, 2);

        // An invoice id is enough by itself, so the number may be empty. Passing -1 works although
        // the version is now 2.
        db.Store->Billings().SetBillingInvoice(billing.Id, -1, 77, QString(), Anna); // the host's invoice
        QCOMPARE(db.Read(billing.Id).InvoiceId, 77);
    }

    void billedTaskStaysDone()
    {
        TBillingDatabase db;
        TTask task = db.NewTask(QStringLiteral("Projekt strony"), C("1,25"));
        db.Save({task.Id});
        // A second done column, so that a billed task has somewhere to move without leaving the
        // done ones.
        TProjectColumn accepted = MakeProjectColumn(QStringLiteral("Odebrane"), bckDone, 0);
        accepted.ProjectId = db.Project.Id;
        db.Store->Board().SaveColumn(accepted);
        // Read after SaveColumn, so the indexes used below count the new column too.
        const TProjectColumnArray k = db.Columns(db.Project.Id);
        // The local copy is older than the billing, so it is read again before the edits below
        // build on it.
        QVERIFY(db.Store->Tasks().FindTask(task.Id, task));

        const QString stays = QStringLiteral("Zadanie WWW-1 jest rozliczone z klientem (rozliczenie 1/2026) "
                                             "- zostaje wśród zakończonych (nie można go "
                                             "otworzyć ponownie ani anulować). Najpierw usuń rozliczenie.");
        // A move to one of these columns would take the task out of the done ones, so it would
        // reopen or cancel a task already billed.
        for (int column : {0, 1, 4})
            QCOMPARE(ExceptionMessage(
                         [&] { db.Store->Tasks().MoveTask(task.Id, k[column].Id, 0, -1, Anna, false); }),
                     stays);
        // Saving a task with another ColumnId also moves it, so this path has to refuse as
        // MoveTask does.
        TTask reopened = task;
        reopened.ColumnId = k[4].Id;
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().SaveTask(reopened, Anna, false); }), stays);
        QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().DeleteTask(task.Id); }),
                 QStringLiteral(
                     "Zadanie WWW-1 jest rozliczone z klientem (rozliczenie 1/2026) - nie można go usunąć. "
                     "Najpierw usuń rozliczenie."));

        // Among done columns it moves; its title and hours that round to the billed quarter change.
        db.Store->Tasks().MoveTask(task.Id, accepted.Id, 0, -1, Anna, false);
        QVERIFY(db.Store->Tasks().FindTask(task.Id, task));
        QCOMPARE(task.ColumnName, QStringLiteral("Odebrane"));
        // 1.1 hours round up to 1.25, the quantity already billed, so the billing still agrees
        // with the task and the save is allowed.
        task.Title = QStringLiteral("Strona firmy");
        task.ActualHours = C("1,1");
        db.Store->Tasks().SaveTask(task, Anna, false);
        QCOMPARE(task.Title, QStringLiteral("Strona firmy"));

        const QString frozen = QStringLiteral("Zadanie WWW-1 jest rozliczone z klientem (rozliczenie 1/2026) "
                                              "- roboczogodzin, stawek i opisu dla klienta "
                                              "nie można już zmienić. Najpierw usuń rozliczenie.");
        // Each round changes a single field in a fresh copy, so each of the four is shown to
        // refuse by itself. The 1.5 hours are a full quarter step above the billed 1.25 and would
        // alter the line.
        for (int change = 0; change < 4; ++change) {
            TTask changed = task;
            if (change == 0)
                changed.ActualHours = C("1,5");
            else if (change == 1)
                changed.ClientRate = C("90");
            else if (change == 2)
                changed.Billable = false;
            else
                changed.ClientDescription = QStringLiteral("Strona");
            QCOMPARE(ExceptionMessage([&] { db.Store->Tasks().SaveTask(changed, Anna, false); }), frozen);
        }
    }

    // Another workstation links the invoice at the moment of the delete (a trigger stands in for
    // it): the delete refuses instead of removing an invoiced billing, and its lines come back.
    void invoiceLinkedDuringTheDelete()
    {
        TBillingDatabase db;
        const TProjectBilling billing = db.Save({db.NewTask(QStringLiteral("Zadanie"), C("1")).Id});
        // TEMP ties the trigger to this connection, which the store must share for it to fire. It
        // runs just as the line is being deleted, so until then the billing still looks prepared.
        db.Connection().ExecuteDirect(QStringLiteral(
            "CREATE TEMP TRIGGER faktura_w_miedzyczasie BEFORE DELETE ON projekt_rozliczenie_pozycja BEGIN "
            "UPDATE projekt_rozliczenie SET stan = 2, numer_faktury = 'FV/9' WHERE id = OLD.id_rozliczenie; "
            "END"));
        // The failure has to undo the whole delete. The line returns, and so does the prepared
        // state that the trigger had overwritten; otherwise the delete after DROP TRIGGER would be
        // refused as one of an invoiced billing.
        QVERIFY_THROWS_EXCEPTION(EProjectConflictError, db.Store->Billings().DeleteBilling(billing.Id));
        QCOMPARE(db.Read(billing.Id).Lines.size(), 1);
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie_pozycja")), qint64(1));

        db.Connection().ExecuteDirect(QStringLiteral("DROP TRIGGER faktura_w_miedzyczasie"));
        db.Store->Billings().DeleteBilling(billing.Id);
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie")), qint64(0));
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie_pozycja")), qint64(0));
        // The task outlives its billing and is unbilled again.
        QCOMPARE(db.Store->Tasks().GetUnbilledTasks(db.CompanyId, 0).size(), 1);
    }
};

ORVELA_TEST_MAIN(TestProjectBillings)
#include "tst_uProjectBillings.moc"
