/*
 * Exercises the project store on a fixture database: projects, their board columns, the figures of
 * the project list and the lookups behind the writes. A test that needs data builds its own
 * TProjectStoreDatabase, so the tests share no state and need no order among themselves. Writes go
 * through the store or, for tasks and billings, through the fixture, and are then checked in the
 * records handed back and by plain SQL on the tables. Refusals are compared by their whole Polish
 * sentence with ExceptionMessage, where an empty text means that nothing was thrown. The larger
 * figure tests work out their expected sums from TTask's own HoursToBill and LabourCost.
 */
#include "uTestSupport.h"

#include "uProjectStoreFixture.h"

namespace {

// Reads the board straight from the table, past the store, so a test sees what was really written.
// Each row becomes name, position, kind and limit, for example "W toku,2,2,0", and one list
// comparison then covers order and content together.
QStringList ColumnRows(TProjectStoreDatabase& ADb, int AProjectId)
{
    QStringList rows;
    for (const TDbRow& row : ADb.Connection().Query(
             QStringLiteral(
                 "SELECT nazwa, kolejnosc, rodzaj, limit_zadan FROM projekt_kolumna WHERE id_projekt = :p "
                 "ORDER BY kolejnosc"),
             {{QStringLiteral("p"), AProjectId}}))
        rows << QStringLiteral("%1,%2,%3,%4")
                    .arg(row.Text(QStringLiteral("nazwa")))
                    .arg(row.Int(QStringLiteral("kolejnosc")))
                    .arg(row.Int(QStringLiteral("rodzaj")))
                    .arg(row.Int(QStringLiteral("limit_zadan")));
    return rows;
}

// Glues each name to its position, as in "Zrobione3", so that a single comparison shows both the
// order the store returned and the numbers it keeps.
QStringList ColumnNames(const TProjectColumnArray& AColumns)
{
    QStringList names;
    for (const TProjectColumn& column : AColumns)
        names << column.Name + QString::number(column.Position);
    return names;
}

} // namespace

// Lets the kind travel through the test tables, where addColumn and QFETCH carry values by their
// meta type. The macro has to stand at global scope, outside the anonymous namespace above.
Q_DECLARE_METATYPE(TBoardColumnKind)

class TestProjectRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ---- Frame ----

    void providers_data()
    {
        // Qt Test runs the function of the same name without "_data" once for each row here, and
        // fetches the columns by these names and exact types.
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("supported");
        QTest::newRow("SQLite") << "SQLite" << true;
        // The name is compared without regard to case, but as a whole: the next row shows that a
        // longer name starting with a supported one is refused.
        QTest::newRow("any case") << "sql SERVER" << true;
        QTest::newRow("longer") << "SQLite3" << false;
        QTest::newRow("other") << "PostgreSQL" << false;
    }
    void providers()
    {
        QFETCH(QString, provider);
        QFETCH(bool, supported);
        QCOMPARE(TProjectRepository::IsSupportedProvider(provider), supported);
        // The connection is never opened, so the provider must be judged by its name alone when
        // the store is constructed, before a statement could run.
        auto connection = UnconnectedConnection(provider);
        QCOMPARE(ExceptionMessage([&] { TProjectRepository store(connection.get()); }),
                 supported
                     ? QString()
                     : QStringLiteral("Projekty są obsługiwane w bazach SQL Server i SQLite (wybrano: %1).")
                           .arg(provider));
        // A missing connection is refused with its own sentence at construction, not at the first
        // use of the store.
        QCOMPARE(ExceptionMessage([] { TProjectRepository store(nullptr); }),
                 QStringLiteral("Repozytorium projektów wymaga połączenia z bazą danych."));
    }

    // What every write looks up through the store's frame.
    void lookups()
    {
        TProjectStoreDatabase db;
        TProjectStoreFrame frame(&db.Connection());
        // The database holds no project 41 and no company 42, so both lookups must throw and name
        // the id they were asked for, rather than return zero or pass quietly.
        QCOMPARE(ExceptionMessage([&] { frame.ProjectCompanyId(41); }),
                 QStringLiteral("Nie znaleziono projektu (id 41) - mógł zostać usunięty."));
        QCOMPARE(ExceptionMessage([&] { frame.RequireEditable(42); }),
                 QStringLiteral("Nie znaleziono firmy (id 42)."));
        QCOMPARE(frame.ProjectCompanyId(db.AddProject(QStringLiteral("WWW")).Id), db.CompanyId);

        db.AddUser(1, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        db.AddUser(2, QStringLiteral("ewa"), QString());
        // The full name is followed by the login in brackets; a user without a full name is shown
        // by the login alone, and an unknown id gives an empty text instead of an error.
        QCOMPARE(frame.UserDisplayName(1), QStringLiteral("Jan Kowalski (jan)"));
        QCOMPARE(frame.UserDisplayName(2), QStringLiteral("ewa"));
        QCOMPARE(frame.UserDisplayName(3), QString());
        // Id 0 stands for no user. The statement counter, taken before the call, shows that this
        // answer comes without asking the database, unlike the unknown id 3 above, which gives the
        // same empty text.
        const quint64 statements = db.Connection().StatementCount();
        QCOMPARE(frame.UserDisplayName(0), QString());
        QCOMPARE(db.Connection().StatementCount(), statements);
    }

    void plainFunctions()
    {
        QCOMPARE(FormatBillingNumber(7, 2025), QStringLiteral("7/2025"));
        // Number 0 means there is no billing, so the text is empty rather than "0/2025". An
        // invalid date is treated the same way below.
        QCOMPARE(FormatBillingNumber(0, 2025), QString());
        QCOMPARE(IsoDateText(QDate()), QString());
        QCOMPARE(IsoDateText(QDate(2025, 1, 5)), QStringLiteral("2025-01-05"));
    }

    // ---- Projects ----

    void newProjectWithItsBoard()
    {
        TProjectStoreDatabase db;
        // The spaces and lower case are deliberate: the save has to trim and upper-case the code,
        // and write the cleaned value back into the caller's record together with the id, version,
        // author and times.
        TProject project = db.NewProject(QStringLiteral(" www "));
        db.Store->Board().SaveProject(project, QStringLiteral("Jan Kowalski (jan)"));
        QVERIFY(project.Id > 0);
        QCOMPARE(project.Code, QStringLiteral("WWW"));
        QCOMPARE(project.Version, 0);
        QCOMPARE(project.CreatedBy, QStringLiteral("Jan Kowalski (jan)"));
        QCOMPARE(project.CreatedAt, db.Clock);
        QCOMPARE(project.ModifiedAt, db.Clock);
        // The row is read by SQL because the record could carry the right values while the table
        // does not. A new project starts at version 0 and its first task will take number 1.
        const TDbRow row =
            db.Connection()
                .Query(QStringLiteral(
                    "SELECT kod, wersja, nastepny_numer_zadania, stawka_vat, klient_nazwa, wewnetrzny "
                    "FROM projekt"))
                .First();
        QCOMPARE(row.Text(QStringLiteral("kod")), QStringLiteral("WWW"));
        QCOMPARE(row.Int(QStringLiteral("wersja")), 0);
        QCOMPARE(row.Int(QStringLiteral("nastepny_numer_zadania")), 1);
        QCOMPARE(row.Text(QStringLiteral("stawka_vat")), QStringLiteral("23"));
        QVERIFY(row.IsNull(QStringLiteral("klient_nazwa"))); // empty texts are NULL
        QCOMPARE(row.Int(QStringLiteral("wewnetrzny")), 0);
        // Saving a new project also creates its five columns. The third value is the kind: 1 to
        // do, 2 in progress, 3 done, 4 cancelled. Two columns share kind 2, which later tests use
        // to change one of them without breaking the board's rules.
        QCOMPARE(ColumnRows(db, project.Id),
                 (QStringList{"Do zrobienia,1,1,0", "W toku,2,2,0", "Do sprawdzenia,3,2,0", "Zrobione,4,3,0",
                              "Anulowane,5,4,0"}));

        // "Www" becomes WWW before the duplicate check, so it collides with the stored code. The
        // count below proves that the refused save left no row behind, and the next save shows
        // that the code is unique only within a company.
        QCOMPARE(ExceptionMessage([&] { db.AddProject(QStringLiteral("Www")); }),
                 QStringLiteral("Projekt o kodzie WWW już istnieje w firmie."));
        QCOMPARE(db.Count(QStringLiteral("projekt")), qint64(1));
        // Another company may use the code.
        QVERIFY(db.AddProject(QStringLiteral("WWW"),
                              db.AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246")))
                    .Id > 0);
    }

    void amountsAtTheirColumnScale()
    {
        TProjectStoreDatabase db;
        TProject project = db.NewProject(QStringLiteral("WWW"));
        project.RevenueBudget = C("1234,565"); // bound at two decimals, half away from zero
        project.ClientRate = C("0,1");
        project.CostMarkup = C("12,5");
        project.StartDate = QDate(2026, 1, 2);
        db.Store->Board().SaveProject(project, QStringLiteral("Tester"));
        // The record must hold the stored amounts after the save, not the typed ones: 1234,565
        // comes back as 1234,57. The SQL count below checks that the table holds the same rounded
        // value, so record and row cannot drift apart.
        QCOMPARE(project.RevenueBudget, C("1234,57"));
        QCOMPARE(project.ClientRate, C("0,10"));
        QCOMPARE(project.CostMarkup, C("12,50"));
        QCOMPARE(project.StartDate, QDate(2026, 1, 2));
        QCOMPARE(db.Count(QStringLiteral("projekt"),
                          QStringLiteral("budzet_przychod = 1234.57 AND stawka_klient = 0.1")),
                 qint64(1));
    }

    void updatesUnderOptimisticLocking()
    {
        TProjectStoreDatabase db;
        TProject project = db.AddProject(QStringLiteral("WWW"));
        const QDateTime created = db.Clock;

        // A second store object on its own connection to the same file.
        auto other = db.OpenAnother();
        TProjectRepository otherStore(other.get());
        TProject stale;
        // This copy is read at version 0, before the save below raises the row to version 1. That
        // order is what makes it stale.
        QVERIFY(otherStore.Board().FindProject(project.Id, stale));

        // The clock moves by a minute so that the creation time, which must stay, can be told from
        // the modification time, which must follow the save.
        db.Clock = db.Clock.addSecs(60);
        project.Name = QStringLiteral("Strona firmy");
        db.Store->Board().SaveProject(project, QStringLiteral("Ewa"));
        QCOMPARE(project.Version, 1);
        QCOMPARE(project.CreatedAt, created);
        QCOMPARE(project.CreatedBy, QStringLiteral("Tester"));
        QCOMPARE(project.ModifiedBy, QStringLiteral("Ewa"));
        QCOMPARE(project.ModifiedAt, db.Clock);

        // The copy still carries version 0 while the row is at 1, so the save has to be refused
        // instead of overwriting the newer name.
        stale.Name = QStringLiteral("Zmiana nieaktualna");
        const TProject given = stale;
        QVERIFY_THROWS_EXCEPTION(EProjectConflictError,
                                 otherStore.Board().SaveProject(stale, QStringLiteral("Jan")));
        // The same record is tried again: a refused save must not bring its version up to date, or
        // this second attempt would go through and lose the other user's change.
        QCOMPARE(ExceptionMessage([&] { otherStore.Board().SaveProject(stale, QStringLiteral("Jan")); }),
                 QStringLiteral(
                     "Projekt WWW zmienił w międzyczasie inny użytkownik - odśwież dane i wprowadź zmiany "
                     "ponownie."));
        QCOMPARE(stale.Name, given.Name); // the caller's record is kept
        TProject stored;
        QVERIFY(db.Store->Board().FindProject(project.Id, stored));
        QCOMPARE(stored.Name, QStringLiteral("Strona firmy"));
        QCOMPARE(stored.Version, 1);
        // The refused save has to end the transaction it started. One left open on this connection
        // could block the other connection's writes to the same SQLite file.
        QVERIFY(!other->InTransaction());

        // Saving under its own code is no duplicate.
        stored.State = pstFinished;
        // The duplicate check must leave out the project's own row, since the code WWW is of
        // course already stored. The record was just read at version 1, so the save goes through
        // and raises it to 2.
        db.Store->Board().SaveProject(stored, QStringLiteral("Ewa"));
        QCOMPARE(stored.Version, 2);
        QCOMPARE(stored.State, pstFinished);
    }

    void refusedSaves()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int otherCompany = db.AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246"));
        // Each record below is a copy or a new project with one thing wrong, so that the sentence
        // compared can come only from the rule being tested.
        TProject moved = project;
        moved.CompanyId = otherCompany;
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveProject(moved, QStringLiteral("x")); }),
                 QStringLiteral("Projektu nie można przenieść do innej firmy."));
        TProject invalid = project;
        invalid.Code = QStringLiteral("W-W");
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveProject(invalid, QStringLiteral("x")); }),
                 QStringLiteral(
                     "Kod projektu może zawierać tylko litery, cyfry, kropkę i podkreślenie (bez spacji i "
                     "myślnika - myślnik oddziela numer zadania)."));
        TProject orphan = db.NewProject(QStringLiteral("ABC"), 77);
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveProject(orphan, QStringLiteral("x")); }),
                 QStringLiteral("Nie znaleziono firmy (id 77)."));
        // The id does not exist, and the code is changed to an unused one so that the duplicate
        // check does not answer first. The message shows NOWY, so the code is already normalised
        // when the missing row is noticed.
        TProject gone = project;
        gone.Id = project.Id + 100;
        gone.Code = QStringLiteral("nowy");
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveProject(gone, QStringLiteral("x")); }),
                 QStringLiteral("Nie znaleziono projektu NOWY - mógł zostać usunięty."));
        // A failed search returns false and leaves a blank record, so a caller cannot mistake old
        // content for a found project.
        TProject found;
        QVERIFY(!db.Store->Board().FindProject(gone.Id, found));
        QCOMPARE(found.Code, QString());
    }

    void saveJoinsTheCallersTransaction()
    {
        TProjectStoreDatabase db;
        // With a transaction already open, the save must neither commit nor close it. Rolling back
        // afterwards has to remove the project and its five columns alike; a commit inside the
        // save would leave rows in one or both tables.
        db.Connection().StartTransaction();
        TProject project = db.AddProject(QStringLiteral("WWW"));
        QVERIFY(db.Connection().InTransaction());
        db.Connection().Rollback();
        QCOMPARE(db.Count(QStringLiteral("projekt")), qint64(0));
        QCOMPARE(db.Count(QStringLiteral("projekt_kolumna")), qint64(0));
    }

    void projectFigures()
    {
        TProjectStoreDatabase db;
        TProject a = db.NewProject(QStringLiteral("AAA"));
        a.InternalRate = C("100");
        db.Store->Board().SaveProject(a, QStringLiteral("x"));
        const TProjectColumnArray k = db.Columns(a.Id);
        const QDate today = db.Clock.date();

        // Five tasks follow, each for one rule. Open ones are the overdue task, the one due today
        // and the subtask, so three; the done and cancelled ones are closed. Only the first is
        // overdue: a task due today is still in time, and the done one no longer counts although
        // its date passed five days ago.
        TTaskRow overdue;
        overdue.ColumnId = k[0].Id;
        overdue.DueDate = today.addDays(-1);
        overdue.PlannedHours = C("1,1"); // counts as 1,25 h
        const int parent = db.AddTask(a.Id, overdue);
        TTaskRow dueToday;
        dueToday.ColumnId = k[1].Id;
        dueToday.DueDate = today;
        db.AddTask(a.Id, dueToday);
        TTaskRow done; // no hours: a done task counts a quarter of an hour
        done.ColumnId = k[3].Id;
        done.DueDate = today.addDays(-5);
        const int doneTask = db.AddTask(a.Id, done);
        TTaskRow cancelled;
        cancelled.ColumnId = k[4].Id;
        cancelled.PlannedHours = C("2");
        cancelled.ActualHours = C("1");
        cancelled.InternalRate = C("50");
        db.AddTask(a.Id, cancelled);
        TTaskRow subtask;
        subtask.ColumnId = k[0].Id;
        subtask.ParentId = parent;
        db.AddTask(a.Id, subtask);

        TProject closed = db.NewProject(QStringLiteral("BBB"));
        closed.State = pstFinished;
        db.Store->Board().SaveProject(closed, QStringLiteral("x"));
        const int billing = db.AddBilling(1, 2026);
        db.BillTask(billing, doneTask, C("300"));
        db.BillCost(billing, a.Id, pcsPurchase, 7, 1, C("20,5"));

        auto costs = std::make_shared<TFakeCosts>();
        // The first two costs add up to 150,5. The third belongs to project 999 and must not reach
        // any figure here.
        costs->Costs = {HostCost(a.Id, 7, 1, today, QStringLiteral("FZ/1"), C("100")),
                        HostCost(a.Id, 8, 0, today, QStringLiteral("FZ/2"), C("50,5")),
                        HostCost(999, 9, 0, today, QStringLiteral("FZ/3"), C("1"))};
        auto revenues = std::make_shared<TFakeRevenues>();
        TProjectRevenue invoice;
        invoice.ProjectId = a.Id;
        invoice.Amount = C("1000");
        revenues->Revenues = {invoice};

        // Without the host: no external costs and no invoiced amounts.
        TProjectArray projects = db.Store->Board().GetProjects(db.CompanyId, false, QDate());
        QCOMPARE(projects.size(), 1);
        QCOMPARE(projects[0].ExternalCost, C("0"));
        QCOMPARE(projects[0].InvoicedAmount, C("0"));

        db.Store->SetCosts(costs);
        db.Store->SetRevenues(revenues);
        // The invalid date leaves the choice of day to the store, and the overdue count below
        // agrees with the fixture clock's date.
        projects = db.Store->Board().GetProjects(db.CompanyId, true, QDate());
        QCOMPARE(projects.size(), 2);
        const TProject& p = projects[0];
        QCOMPARE(p.Code, QStringLiteral("AAA"));
        QCOMPARE(p.TaskCount, 5);
        QCOMPARE(p.OpenTaskCount, 3);
        QCOMPARE(p.OverdueTaskCount, 1);
        // Planned hours are 1,25 for the overdue task, where 1,1 is rounded up, and 0,25 for the
        // done one, at 100 an hour 150. The cancelled task's 2 planned hours stay out.
        QCOMPARE(p.PlannedHours, C("1,5"));
        QCOMPARE(p.PlannedCost, C("150"));
        // Actual hours are 0,25 for the done task and 1 for the cancelled one. The first costs 25
        // at the project's rate, the second 50 at its own, together 75.
        QCOMPARE(p.ActualHours, C("1,25"));
        QCOMPARE(p.ActualCost, C("75"));
        // A billing takes in tasks and costs alike: 300 for the done task and 20,5 for the
        // purchase. Billing that purchase does not lower the external cost below, which stays at
        // the full 150,5.
        QCOMPARE(p.BilledAmount, C("320,5"));
        QCOMPARE(p.ExternalCost, C("150,5"));
        QCOMPARE(p.InvoicedAmount, C("1000"));
        const TProject& empty = projects[1];
        QCOMPARE(empty.Code, QStringLiteral("BBB"));
        QCOMPARE(empty.TaskCount, 0);
        QCOMPARE(empty.ActualCost, C("0"));
        QCOMPARE(empty.BilledAmount, C("0"));

        // The day given decides what is overdue; the plain list has no figures.
        QCOMPARE(db.Store->Board().GetProjects(db.CompanyId, false, today.addDays(-1))[0].OverdueTaskCount,
                 0);
        QCOMPARE(db.Store->Board().GetProjects(db.CompanyId, false, today.addDays(1))[0].OverdueTaskCount, 2);
        // The plain list is for callers that need only the projects: its figures stay at zero even
        // for AAA, which has five tasks and a billed amount.
        const TProjectArray list = db.Store->Board().GetProjectList(db.CompanyId, true);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].TaskCount, 0);
        QCOMPARE(list[0].BilledAmount, C("0"));
    }

    // The list's hours and labour costs are those of the billing arithmetic, task by task: each
    // task's hours rounded up to quarters (a done one at least a quarter), its cost rounded to
    // grosze before the tasks are added up; cancelled tasks count only in the actual figures.
    void projectFiguresRoundTaskByTask_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("planned");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("taskRate");
        QTest::addColumn<QString>("projectRate");
        // 1,1 hours count as 1,25, and 1,25 times 85,55 is 106,9375, so 106,94 a task and 320,82
        // for three. Rounding only the total would give 320,81, which is the mistake this row
        // catches. A task rate of 0 means the project's rate applies.
        QTest::newRow("quarters up, project rate") << int(bckToDo) << "1,1"
                                                   << "0"
                                                   << "0"
                                                   << "85,55";
        // No planned hours still count as a quarter because the task is done. The actual 0,1 also
        // becomes 0,25, and at 0,02 an hour that is 0,005, exactly half a grosz.
        QTest::newRow("done, at least a quarter") << int(bckDone) << "0"
                                                  << "0,1"
                                                  << "0,02"
                                                  << "10";
        // 0,26 rounds up to 0,5 hours, and 0,5 times 33,33 is 16,665: the result turns on how half
        // a grosz is rounded. The project's rate is zero, so the cost can come only from the
        // task's own.
        QTest::newRow("done, own rate, half a grosz") << int(bckDone) << "0,26"
                                                      << "0,26"
                                                      << "33,33"
                                                      << "0";
        QTest::newRow("cancelled: actual only") << int(bckCancelled) << "2"
                                                << "1"
                                                << "50,01"
                                                << "0";
        // The task is open, so the least quarter of an hour does not apply: no hours booked means
        // no hours and no cost, whatever the project's rate.
        QTest::newRow("in progress, nothing booked") << int(bckInProgress) << "0"
                                                     << "0"
                                                     << "0"
                                                     << "99,99";
        // One task costs nearly a hundred thousand million here, which shows that large amounts
        // keep their grosze through the summing.
        QTest::newRow("large") << int(bckInProgress) << "9999,75"
                               << "9999,5"
                               << "0"
                               << "9999999,99";
    }

    void projectFiguresRoundTaskByTask()
    {
        QFETCH(int, kind);
        QFETCH(QString, planned);
        QFETCH(QString, actual);
        QFETCH(QString, taskRate);
        QFETCH(QString, projectRate);
        TProjectStoreDatabase db;
        TProject project = db.NewProject(QStringLiteral("WWW"));
        project.InternalRate = C(qPrintable(projectRate));
        db.Store->Board().SaveProject(project, QStringLiteral("x"));
        const int column =
            db.Columns(project.Id)[FirstColumnOfKind(db.Columns(project.Id), TBoardColumnKind(kind))].Id;
        // This record is not saved. It carries the same values as the rows below and serves only
        // to work out what one task should count for by the program's own rules.
        TTask task;
        task.ColumnKind = TBoardColumnKind(kind);
        task.PlannedHours = C(qPrintable(planned));
        task.ActualHours = C(qPrintable(actual));
        task.InternalRate = C(qPrintable(taskRate));
        // Several equal tasks are needed to tell rounding each one from rounding the sum; with a
        // single task both would give the same result.
        constexpr int Copies = 3;
        for (int i = 0; i < Copies; ++i) {
            TTaskRow row;
            row.ColumnId = column;
            row.PlannedHours = task.PlannedHours;
            row.ActualHours = task.ActualHours;
            row.InternalRate = task.InternalRate;
            db.AddTask(project.Id, row);
        }
        const TProject listed = db.Store->Board().GetProjects(db.CompanyId, false, QDate()).first();
        // Cancelled tasks still belong to the task count and the actual figures, and drop out of
        // the planned ones only. One task's rounded value is multiplied, never the raw hours.
        const bool counted = task.ColumnKind != bckCancelled;
        QCOMPARE(listed.TaskCount, Copies);
        QCOMPARE(listed.PlannedHours, counted ? task.HoursToBill(bbPlanned) * Copies : Currency());
        QCOMPARE(listed.PlannedCost, counted ? task.LabourCost(project, bbPlanned) * Copies : Currency());
        QCOMPARE(listed.ActualHours, task.HoursToBill(bbActual) * Copies);
        QCOMPARE(listed.ActualCost, task.LabourCost(project, bbActual) * Copies);
    }

    // The list's figures of a mixed company against the same figures added up task by task with
    // the billing arithmetic: tasks of every kind, hours and rates on both sides of the size up to
    // which a task's cost is summed in one part, tasks with their own rate and with the project's,
    // a project without tasks, and another company's projects, tasks and billings, which count
    // in none of the first company's figures.
    void projectFiguresMatchTheTasksAddedUp()
    {
        TProjectStoreDatabase db;
        const QDate today = db.Clock.date();
        const int otherCompany = db.AddCompany(QStringLiteral("Inna"), QStringLiteral("5260001246"));
        struct TExpected
        {
            int Tasks = 0, Open = 0, Overdue = 0;
            Currency PlannedHours, ActualHours, PlannedCost, ActualCost, Billed;
        };
        QHash<int, TExpected> expected;
        const int billing = db.AddBilling(1, 2026);
        const int otherBilling = db.AddBilling(1, 2026, otherCompany);
        // Neighbours such as 1000 and 1000,01 here, or 10000 and 10000,01 among the rates, are
        // meant to fall on different sides of the size named above. A zero task rate brings in the
        // project's rate, which varies around the same point.
        const QList<Currency> hours = {C("0"), C("0,1"), C("1,1"), C("1000"), C("1000,01"), C("9999,75")};
        const QList<Currency> rates = {C("0"), C("33,33"), C("10000"), C("10000,01"), C("250000")};
        const QList<Currency> projectRates = {C("85,55"), C("10000"), C("10000,01")};
        // Numbers the tasks through both companies and is never reset, so the mix of hours, dates
        // and amounts differs from project to project. Five columns by five rates give 25 tasks a
        // project and 150 in all.
        int n = 0;
        for (int company : {db.CompanyId, otherCompany})
            for (qsizetype r = 0; r < projectRates.size(); ++r) {
                TProject project = db.NewProject(QStringLiteral("P%1_%2").arg(company).arg(r), company);
                project.InternalRate = projectRates[r];
                db.Store->Board().SaveProject(project, QStringLiteral("x"));
                const TProjectColumnArray columns = db.Columns(project.Id);
                // The reference stays valid for the rest of the loop body because nothing else is
                // inserted into the hash until the next project; an insertion could move the
                // entries.
                TExpected& sums = expected[project.Id];
                // One transaction holds the project's tasks and billed amounts. Without it SQLite
                // would commit each statement on its own, which is far slower.
                db.Connection().StartTransaction();
                for (const TProjectColumn& column : columns)
                    for (const Currency& rate : rates) {
                        ++n;
                        TTaskRow row;
                        row.ColumnId = column.Id;
                        // The two indexes move at different speeds so that planned and actual
                        // hours form changing pairs. For n = 6 the planned hours are 0 and the
                        // actual ones 1000.
                        row.PlannedHours = hours[n % hours.size()];
                        row.ActualHours = hours[(n / 2) % hours.size()];
                        row.InternalRate = rate;
                        // Every third task gets a date from two days back to two days ahead: n = 6
                        // is due yesterday, n = 3 tomorrow. The others have none and must never
                        // count as overdue.
                        row.DueDate = n % 3 == 0 ? today.addDays(n % 5 - 2) : QDate();
                        const int taskId = db.AddTask(project.Id, row);
                        TTask task;
                        task.ColumnKind = column.Kind;
                        task.PlannedHours = row.PlannedHours;
                        task.ActualHours = row.ActualHours;
                        task.InternalRate = rate;
                        const bool open = column.Kind == bckToDo || column.Kind == bckInProgress;
                        ++sums.Tasks;
                        sums.Open += open ? 1 : 0;
                        // The validity check comes first because an invalid QDate compares as
                        // earlier than a valid one and would make tasks without a date look late.
                        sums.Overdue += open && row.DueDate.isValid() && row.DueDate < today ? 1 : 0;
                        if (column.Kind != bckCancelled) {
                            sums.PlannedHours += task.HoursToBill(bbPlanned);
                            sums.PlannedCost += task.LabourCost(project, bbPlanned);
                        }
                        sums.ActualHours += task.HoursToBill(bbActual);
                        sums.ActualCost += task.LabourCost(project, bbActual);
                        if (column.Kind == bckDone) {
                            // The amount differs for each n, so one credited to the wrong project
                            // or company changes a total instead of cancelling out.
                            const Currency net = C("100,01") * n;
                            db.BillTask(company == db.CompanyId ? billing : otherBilling, taskId, net);
                            sums.Billed += net;
                        }
                    }
                db.Connection().Commit();
            }
        // A project without tasks must still be listed, with zeros, as a query that only joined
        // tasks would drop it. It makes the first company's list one longer than the second's.
        const TProject empty = db.AddProject(QStringLiteral("ZZZ"));
        expected[empty.Id] = TExpected();

        for (int company : {db.CompanyId, otherCompany}) {
            const TProjectArray listed = db.Store->Board().GetProjects(company, true, today);
            QCOMPARE(listed.size(), company == db.CompanyId ? projectRates.size() + 1 : projectRates.size());
            for (const TProject& p : listed) {
                // Checked before the lookup below, since operator[] on the hash would quietly add
                // an empty entry for an unknown project and hide that it does not belong in the
                // list.
                QVERIFY2(expected.contains(p.Id), qPrintable(p.Code));
                const TExpected& sums = expected[p.Id];
                QCOMPARE(p.FiguresOutOfRange, 0);
                QCOMPARE(p.TaskCount, sums.Tasks);
                QCOMPARE(p.OpenTaskCount, sums.Open);
                QCOMPARE(p.OverdueTaskCount, sums.Overdue);
                QCOMPARE(p.PlannedHours, sums.PlannedHours);
                QCOMPARE(p.ActualHours, sums.ActualHours);
                QCOMPARE(p.PlannedCost, sums.PlannedCost);
                QCOMPARE(p.ActualCost, sums.ActualCost);
                QCOMPARE(p.BilledAmount, sums.Billed);
            }
        }
    }

    // The largest rate and hours the rules accept: the costs of nine such tasks are still exact,
    // those of ten no longer fit a money value: that project's costs are marked as out of range,
    // never wrapped around, and the list still loads with its other figures and projects.
    void projectFiguresBeyondTheRangeAreMarked()
    {
        TProjectStoreDatabase db;
        TProject project = db.NewProject(QStringLiteral("WWW"));
        project.InternalRate = MaxProjectAmount;
        db.Store->Board().SaveProject(project, QStringLiteral("x"));
        TTaskRow row;
        row.ColumnId = db.Columns(project.Id)[1].Id;
        row.PlannedHours = MaxTaskHours;
        row.ActualHours = MaxTaskHours;
        TTask task;
        task.ColumnKind = bckInProgress;
        task.PlannedHours = task.ActualHours = MaxTaskHours;
        for (int i = 0; i < 9; ++i)
            db.AddTask(project.Id, row);
        const TProject listed = db.Store->Board().GetProjects(db.CompanyId, false, QDate()).first();
        QCOMPARE(listed.ActualCost, task.LabourCost(project, bbActual) * 9);
        // One task costs 9999,75 times 9999999999,99, which is 99997499999900 once rounded to
        // grosze, and nine make this sum. Ten would be 999974999999000, above the roughly 922
        // million million that a money value can hold.
        QCOMPARE(listed.PlannedCost, C("899977499999100"));
        QCOMPARE(listed.ActualHours, C("89997,75"));

        QCOMPARE(listed.FiguresOutOfRange, 0);
        // A second, ordinary project shows that the mark stays with the project it concerns. ABC
        // sorts before WWW, so it comes first in the list below.
        const TProject other = db.AddProject(QStringLiteral("ABC"));
        db.AddTask(other.Id, db.Columns(other.Id)[1].Id);

        // The tenth task pushes both cost sums over the range. The hours stay far within it, at
        // 99997,5, and must remain readable.
        db.AddTask(project.Id, row);
        const TProjectArray projects = db.Store->Board().GetProjects(db.CompanyId, false, QDate());
        QCOMPARE(projects.size(), 2);
        QCOMPARE(projects.at(0).Code, QStringLiteral("ABC"));
        QCOMPARE(projects.at(0).FiguresOutOfRange, 0);
        QCOMPARE(projects.at(0).TaskCount, 1);
        const TProject beyond = projects.at(1);
        QCOMPARE(beyond.FiguresOutOfRange, pfPlannedCost | pfActualCost);
        QCOMPARE(beyond.TaskCount, 10);
        QCOMPARE(beyond.Figure(pfActualHours), C("99997,5"));
        // Figure refuses a marked value instead of returning the zero kept in the field, and
        // ActualResult, which depends on the cost, fails with it. Revenue does not use the costs
        // and can still be read.
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, beyond.Figure(pfPlannedCost));
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, beyond.Figure(pfActualCost));
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, beyond.ActualResult());
        QCOMPARE(beyond.Revenue(), Currency());
    }

    // The task figures summed by the program's SQL function on SQLite and by the portable query
    // SQL Server runs, over the same tasks: each against the other and against the figures added
    // up task by task with the task record's rules, the marks out of range included. Each project
    // holds one kind of case.
    void taskFiguresAreTheSameOnBothQueries()
    {
        // Amounts are kept as text with a decimal comma and turned into money by C when the task
        // is built. A rate of 0 means that the project's rate is used.
        struct TTaskCase
        {
            TBoardColumnKind Kind;
            const char* Planned;
            const char* Actual;
            const char* Rate;
            int Copies = 1;
        };
        struct TProjectCase
        {
            const char* Code;
            const char* ProjectRate;
            QList<TTaskCase> Tasks;
            // The exact set of figures expected to be marked; 0 means that all four sums fit.
            int OutOfRange;
        };
        const char* maxHours = "9999,75";
        const char* huge = "500000000000000"; // half the range of money: two of them leave it
        // ODD mixes awkward hours, such as 0,01, which counts as 0,25. CANCELLED has huge planned
        // hours that must not count. HOURS overflows by two tasks of 500000000000000, while its
        // zero rates keep the costs in range. COSTS and NINE differ by one task around the limit.
        // ONE overflows within a single task: 1000000000 hours at 10000000 is far beyond money,
        // though its one actual hour fits.
        const QList<TProjectCase> cases = {
            {"ODD",
             "85,55",
             {{bckToDo, "0,01", "1,13", "0"},
              {bckInProgress, "0,26", "0,01", "33,33"},
              {bckInProgress, "1,13", "0,24", "0"},
              {bckDone, "0", "0", "0"},
              {bckDone, "0,01", "0,24", "12,5"},
              {bckDone, "9999,99", "0,5", "10000,01"},
              {bckCancelled, "1,13", "0,01", "0"},
              {bckCancelled, "0", "0", "7"},
              {bckToDo, "0", "0", "0"}},
             0},
            {"OWN", "0", {{bckToDo, "1", "1", "0"}, {bckInProgress, "1,5", "2", "250,5"}}, 0},
            {"CANCELLED", "100", {{bckCancelled, huge, "1", "0"}, {bckDone, "0", "0", "0"}}, 0},
            {"HOURS", "0", {{bckInProgress, huge, huge, "0", 2}}, pfPlannedHours | pfActualHours},
            {"COSTS",
             "9999999999,99",
             {{bckInProgress, maxHours, maxHours, "0", 10}},
             pfPlannedCost | pfActualCost},
            {"NINE", "9999999999,99", {{bckInProgress, maxHours, maxHours, "0", 9}}, 0},
            {"ONE", "0", {{bckDone, "1000000000", "1", "10000000"}}, pfPlannedCost},
            {"EMPTY", "10", {}, 0},
        };

        TProjectStoreDatabase db;
        const QDate today = db.Clock.date();
        // Project records serve as the sums here because they have the same figure fields and mark
        // as the records in the list.
        QHash<int, TProject> expected;
        // Adds a figure of a task with checked arithmetic: the figures only grow, so a total that
        // does not fit is one whose adding up overflowed somewhere.
        const auto add = [](TProject& AProject, TProjectFigure AFigure, Currency& ASum, const auto& ATerm) {
            // The term is passed as a function so that it is worked out inside the try: in the
            // case ONE the task's cost itself overflows, before anything is added. A sum may then
            // hold only part of the tasks, and is cleared further down.
            try {
                ASum += ATerm();
            } catch (const ECurrencyOverflow&) {
                AProject.FiguresOutOfRange |= AFigure;
            }
        };
        int n = 0;
        db.Connection().StartTransaction();
        for (const TProjectCase& c : cases) {
            TProject project = db.NewProject(QString::fromLatin1(c.Code));
            project.InternalRate = C(c.ProjectRate);
            db.Store->Board().SaveProject(project, QStringLiteral("x"));
            const TProjectColumnArray columns = db.Columns(project.Id);
            TProject& sums = expected[project.Id];
            for (const TTaskCase& t : c.Tasks)
                for (int copy = 0; copy < t.Copies; ++copy) {
                    TTask task;
                    task.ColumnKind = t.Kind;
                    task.PlannedHours = C(t.Planned);
                    task.ActualHours = C(t.Actual);
                    task.InternalRate = C(t.Rate);
                    TTaskRow row;
                    row.ColumnId = columns[FirstColumnOfKind(columns, t.Kind)].Id;
                    row.PlannedHours = task.PlannedHours;
                    row.ActualHours = task.ActualHours;
                    row.InternalRate = task.InternalRate;
                    // Due dates alternate: odd tasks are due today and even ones yesterday, so
                    // about half of the open ones are overdue. The counter runs on across
                    // projects, so copies of the same task get different dates.
                    row.DueDate = task.DueDate = ++n % 2 == 0 ? today.addDays(-1) : today;
                    db.AddTask(project.Id, row);
                    ++sums.TaskCount;
                    sums.OpenTaskCount += task.IsClosed() ? 0 : 1;
                    sums.OverdueTaskCount += task.IsOverdue(today) ? 1 : 0;
                    if (t.Kind != bckCancelled) {
                        add(sums, pfPlannedHours, sums.PlannedHours,
                            [&] { return task.HoursToBill(bbPlanned); });
                        add(sums, pfPlannedCost, sums.PlannedCost,
                            [&] { return task.LabourCost(project, bbPlanned); });
                    }
                    add(sums, pfActualHours, sums.ActualHours, [&] { return task.HoursToBill(bbActual); });
                    add(sums, pfActualCost, sums.ActualCost,
                        [&] { return task.LabourCost(project, bbActual); });
                }
            // Checks the expectation itself before the store is asked: the marks from the checked
            // adding must be those written in the table of cases. A wrong number there fails here,
            // not as a difference between queries.
            QCOMPARE(sums.FiguresOutOfRange, c.OutOfRange);
            // A figure out of range holds zero, as the list keeps it.
            for (const auto& [figure, field] : {std::pair{pfPlannedHours, &TProject::PlannedHours},
                                                std::pair{pfActualHours, &TProject::ActualHours},
                                                std::pair{pfPlannedCost, &TProject::PlannedCost},
                                                std::pair{pfActualCost, &TProject::ActualCost}})
                if (sums.FiguresOutOfRange & figure)
                    sums.*field = Currency();
        }
        db.Connection().Commit();

        // Starts from the list without figures, so that what is compared was filled in by the
        // query asked for. The portable one runs here on SQLite too, which lets both work on the
        // same rows.
        const auto read = [&](TTaskFiguresQuery AQuery) {
            TProjectArray projects = db.Store->Board().GetProjectList(db.CompanyId, true);
            ReadTaskFigures(db.Connection(), db.CompanyId, today, projects, AQuery);
            return projects;
        };
        // The store's own list goes through the same comparison, to show that the usual way of
        // calling gives these results too.
        const TProjectArray listed = db.Store->Board().GetProjects(db.CompanyId, true, today);
        const TProjectArray fastest = read(tfqFastest);
        const TProjectArray portable = read(tfqPortable);
        for (const auto& [query, projects] :
             {std::pair{"function", &fastest}, std::pair{"portable", &portable},
              std::pair{"store's list", &listed}}) {
            QCOMPARE(projects->size(), cases.size());
            for (const TProject& p : *projects) {
                // Names the project and the source of the figures. QVERIFY2 is used below because
                // it can show this text, without which a failure would not tell which of the three
                // lists was wrong.
                const QByteArray what = p.Code.toUtf8() + " by the " + query;
                QVERIFY2(expected.contains(p.Id), what);
                const TProject& e = expected[p.Id];
                QVERIFY2(p.FiguresOutOfRange == e.FiguresOutOfRange, what);
                QVERIFY2(p.TaskCount == e.TaskCount, what);
                QVERIFY2(p.OpenTaskCount == e.OpenTaskCount, what);
                QVERIFY2(p.OverdueTaskCount == e.OverdueTaskCount, what);
                QVERIFY2(p.PlannedHours == e.PlannedHours, what);
                QVERIFY2(p.ActualHours == e.ActualHours, what);
                QVERIFY2(p.PlannedCost == e.PlannedCost, what);
                QVERIFY2(p.ActualCost == e.ActualCost, what);
            }
        }
    }

    // Hours that are no number at all (written past the program) fail the list, as reading the
    // task fails, rather than counting as none.
    void taskFiguresRefuseHoursThatAreNoNumber()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int task = db.AddTask(project.Id, db.Columns(project.Id)[0].Id);
        // A first read succeeds, so the failure below can come only from the text written into the
        // hours.
        QCOMPARE(db.Store->Board().GetProjects(db.CompanyId, false, QDate()).first().TaskCount, 1);
        // SQLite accepts text in a numeric column when it cannot be converted, so a row like this
        // can exist. It is written by SQL because the program's money type could not hold such a
        // value.
        db.Connection().Execute(
            QStringLiteral("UPDATE zadanie SET godziny_rzeczywiste = 'dużo' WHERE id = :id"),
            {{QStringLiteral("id"), task}});
        // The user reads a Polish sentence; the function's own words go to the log with the error.
        try {
            // Counting the word as zero would show a plausible but wrong total, so the whole list
            // has to fail. QFAIL ends the test if it does not.
            db.Store->Board().GetProjects(db.CompanyId, false, QDate());
            QFAIL("the list was read");
        } catch (const EDatabaseError& e) {
            QVERIFY(!e.Message().isEmpty());
            QVERIFY(!e.Message().contains(QStringLiteral("ORVELA_TASK_FIGURES")));
            QVERIFY(e.DriverText().contains(QStringLiteral("ORVELA_TASK_FIGURES")));
        }
    }

    // Billed amounts are summed as whole grosze: the floating sum of many large stored decimals
    // drifts from the exact total.
    void billedAmountsAreSummedExactly()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int column = db.Columns(project.Id)[3].Id;
        const int billing = db.AddBilling(1, 2026);
        Currency expected;
        db.Connection().StartTransaction();
        for (int i = 0; i < 200; ++i) {
            // The amounts go down by 0,13 a task, from 9999999999,99 to 9999999999,86 and on, so
            // the grosze differ from row to row. With 0,07 of cost added each time, the 200 steps
            // come to 1999999997425,00 exactly.
            const Currency net = MaxProjectAmount - Currency::FromRaw(i * 1300);
            db.BillTask(billing, db.AddTask(project.Id, column), net);
            db.BillCost(billing, project.Id, pcsPurchase, i + 1, 0, C("0,07"));
            expected += net + C("0,07");
        }
        db.Connection().Commit();
        QCOMPARE(db.Store->Board().GetProjects(db.CompanyId, false, QDate()).first().BilledAmount, expected);
    }

    void listsByCode()
    {
        TProjectStoreDatabase db;
        // Added out of order, and with Ć on purpose: by character code it would come after Z,
        // while the list must place it after C as the Polish alphabet does.
        for (const char* code : {"ZZ", "ĆMA", "CC", "AAA"})
            db.AddProject(QString::fromUtf8(code));
        QStringList codes;
        for (const TProject& project : db.Store->Board().GetProjectList(db.CompanyId, false))
            codes << project.Code;
        QCOMPARE(codes, (QStringList{"AAA", "CC", "ĆMA", "ZZ"}));
        // A company that does not exist has an empty list; it is not an error.
        QCOMPARE(db.Store->Board().GetProjectList(db.CompanyId + 1, true).size(), 0);
    }

    void deletingProjects()
    {
        TProjectStoreDatabase db;
        const TProject busy = db.AddProject(QStringLiteral("WWW"));
        // The subtask counts like any other task, hence the 2 in the message.
        const int parent = db.AddTask(busy.Id, db.Columns(busy.Id)[0].Id);
        TTaskRow subtask;
        subtask.ColumnId = db.Columns(busy.Id)[0].Id;
        subtask.ParentId = parent;
        db.AddTask(busy.Id, subtask);
        QCOMPARE(
            ExceptionMessage([&] { db.Store->Board().DeleteProject(busy.Id); }),
            QStringLiteral(
                "Projekt WWW ma zadania (2) - zamiast usuwać, oznacz go jako zakończony albo anulowany."));

        const TProject costly = db.AddProject(QStringLiteral("KOSZT"));
        auto costs = std::make_shared<TFakeCosts>();
        // The amount is negative to show that costs are counted, not added up: even a correction
        // that lowers the total ties the project down.
        costs->Costs = {HostCost(costly.Id, 1, 0, QDate(2026, 1, 1), QStringLiteral("FZ"), C("-5"))};
        db.Store->SetCosts(costs);
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().DeleteProject(costly.Id); }),
                 QStringLiteral(
                     "Do projektu KOSZT przypisano koszty (1) - zamiast usuwać, oznacz go jako zakończony "
                     "albo anulowany."));
        const TProject sold = db.AddProject(QStringLiteral("FV"));
        auto revenues = std::make_shared<TFakeRevenues>();
        TProjectRevenue invoice;
        invoice.ProjectId = sold.Id;
        // The same invoice is listed twice and the message must say 2. No amount is set, since the
        // number of entries decides here as well.
        revenues->Revenues = {invoice, invoice};
        db.Store->SetRevenues(revenues);
        QCOMPARE(
            ExceptionMessage([&] { db.Store->Board().DeleteProject(sold.Id); }),
            QStringLiteral("Do projektu FV przypisano faktury sprzedaży (2) - zamiast usuwać, oznacz go jako "
                           "zakończony albo anulowany."));

        const TProject free = db.AddProject(QStringLiteral("WOLNY"));
        // With no tasks, costs or invoices the project may go. Its columns must go with it, and a
        // second delete passes silently, so a caller need not check first whether another user was
        // quicker.
        db.Store->Board().DeleteProject(free.Id);
        db.Store->Board().DeleteProject(free.Id); // gone: nothing happens
        TProject found;
        QVERIFY(!db.Store->Board().FindProject(free.Id, found));
        QCOMPARE(db.Count(QStringLiteral("projekt_kolumna"), QStringLiteral("id_projekt = %1").arg(free.Id)),
                 qint64(0));
        // The three refused projects are still there, which shows that no refusal came after a
        // partial delete.
        QCOMPARE(db.Count(QStringLiteral("projekt")), qint64(3));
    }

    // ---- Board columns ----

    void newColumnGoesLast()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        // Leaves a gap in the numbering, so the new column's place shows how it is found: one past
        // the highest position, which gives 10, and not the count plus one, which would give 6.
        db.Connection().Execute(
            QStringLiteral("UPDATE projekt_kolumna SET kolejnosc = 9 WHERE nazwa = 'Anulowane'"));
        TProjectColumn column = MakeProjectColumn(QStringLiteral("  Na   później "), bckToDo, 3);
        column.ProjectId = project.Id;
        column.Position = 2; // ignored
        db.Store->Board().SaveColumn(column);
        QVERIFY(column.Id > 0);
        // Outer spaces are removed and inner runs reduced to one, and the cleaned name is written
        // back to the caller's record as well as stored.
        QCOMPARE(column.Name, QStringLiteral("Na później"));
        QCOMPARE(column.Position, 10);
        TProjectColumn found;
        QVERIFY(db.Store->Board().FindColumn(column.Id, found));
        QCOMPARE(found.Name, QStringLiteral("Na później"));
        QCOMPARE(found.TaskLimit, 3);
        // As with projects, a search that finds nothing also clears the record passed in, which
        // here still held the column found before.
        QVERIFY(!db.Store->Board().FindColumn(column.Id + 100, found));
        QCOMPARE(found.Name, QString());
    }

    void columnRules_data()
    {
        QTest::addColumn<int>("index"); // of the default columns
        QTest::addColumn<QString>("name");
        QTest::addColumn<TBoardColumnKind>("kind");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("message");
        // An empty message marks a row that must be accepted. The column's own row is left out of
        // the duplicate check, so changing only the case of its name is allowed.
        QTest::newRow("own name in other case") << 1 << "W TOKU" << bckInProgress << 0 << "";
        // Names are compared after their spaces are cleaned and without regard to case, so this
        // one equals "Do zrobienia" from the first column. The message quotes the cleaned form.
        QTest::newRow("another column's name")
            << 1 << "  do   ZROBIENIA " << bckInProgress << 0
            << "Kolumna „do ZROBIENIA” występuje dwa razy - nazwy kolumn muszą być różne.";
        QTest::newRow("blank name") << 1 << "   " << bckInProgress << 0 << "Podaj nazwę kolumny.";
        QTest::newRow("limit") << 1 << "W toku" << bckInProgress << 1000
                               << "Limit zadań w kolumnie: od 0 (bez limitu) do 999.";
        QTest::newRow("last done column")
            << 3 << "Zrobione" << bckCancelled << 0
            << "Tablica musi mieć co najmniej jedną kolumnę rodzaju „Zakończone”.";
        QTest::newRow("last to-do column")
            << 0 << "Do zrobienia" << bckInProgress << 0
            << "Tablica musi mieć co najmniej jedną kolumnę rodzaju „Do zrobienia” - "
               "trafiają do niej nowe zadania.";
        // Allowed because the column has no tasks and another in-progress column remains. The same
        // change on a column with tasks is refused in the next test.
        QTest::newRow("empty column to done") << 2 << "Do sprawdzenia" << bckDone << 0 << "";
    }
    void columnRules()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(TBoardColumnKind, kind);
        QFETCH(int, limit);
        QFETCH(QString, message);
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        // Taken before the save so that a refused one can be shown to have changed nothing in the
        // board's rows.
        const QStringList before = ColumnRows(db, project.Id);
        TProjectColumn column = db.Columns(project.Id)[index];
        column.Name = name;
        column.Kind = kind;
        column.TaskLimit = limit;
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveColumn(column); }), message);
        if (!message.isEmpty())
            QCOMPARE(ColumnRows(db, project.Id), before);
        else
            QCOMPARE(db.Columns(project.Id)[index].Kind, kind);
    }

    void kindOfAColumnWithTasks_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<TBoardColumnKind>("kind");
        QTest::addColumn<bool>("billed");
        QTest::addColumn<QString>("message");
        // To do and in progress are both open kinds, so tasks may stay while the column changes
        // between them. Crossing between open and closed is what is refused, in either direction.
        QTest::newRow("in progress to to-do") << 1 << bckToDo << false << "";
        QTest::newRow("in progress to done")
            << 1 << bckDone << false
            << "Kolumna „W toku” ma zadania - nie można zmienić jej rodzaju na "
               "zamknięty. Przenieś najpierw zadania do innej kolumny.";
        // Done and cancelled are both closed, so the change is allowed as long as no task in the
        // column has been billed.
        QTest::newRow("done to cancelled") << 3 << bckCancelled << false << "";
        QTest::newRow("done to to-do")
            << 3 << bckToDo << false
            << "Kolumna „Zrobione” ma zadania - nie można zmienić jej rodzaju na otwarty. "
               "Przenieś najpierw zadania do innej kolumny.";
        // Billed tasks stay among the finished ones.
        QTest::newRow("billed, done to cancelled")
            << 3 << bckCancelled << true
            << "Zadanie WWW-1 w kolumnie „Zrobione” jest rozliczone z klientem "
               "(rozliczenie 4/2026) - zostaje wśród zakończonych, więc kolumna "
               "nie może zmienić rodzaju na „Anulowane”. Najpierw usuń rozliczenie.";
        // A billed task blocks only the move away from done; saving the column with its kind
        // unchanged must still work.
        QTest::newRow("billed, renamed") << 3 << bckDone << true << "";
    }
    void kindOfAColumnWithTasks()
    {
        QFETCH(int, index);
        QFETCH(TBoardColumnKind, kind);
        QFETCH(bool, billed);
        QFETCH(QString, message);
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        // Without it, turning "Zrobione" into another kind would be refused for being the last
        // done column, and the rules about tasks would not be reached. It goes last, so the
        // indexes in the table above still point at the default columns.
        TProjectColumn archive =
            MakeProjectColumn(QStringLiteral("Archiwum"), bckDone, 0); // a second done column
        archive.ProjectId = project.Id;
        db.Store->Board().SaveColumn(archive);
        TProjectColumn column = db.Columns(project.Id)[index];
        const int task = db.AddTask(project.Id, column.Id);
        if (billed)
            db.BillTask(db.AddBilling(4, 2026), task, C("10"));
        column.Kind = kind;
        // Gives the save a changed name as well, one that is cleaned back to the old text, so the
        // messages above quote the name without the extra space.
        column.Name += QStringLiteral(" ");
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveColumn(column); }), message);
        // Covers both outcomes in one line: an accepted save must have stored the new kind, and a
        // refused one must have left the old kind in place.
        QCOMPARE(db.Columns(project.Id)[index].Kind == kind, message.isEmpty());
    }

    void columnOfAnotherProjectIsNotFound()
    {
        TProjectStoreDatabase db;
        const TProject first = db.AddProject(QStringLiteral("A"));
        const TProject second = db.AddProject(QStringLiteral("B"));
        TProjectColumn column = db.Columns(second.Id)[1];
        // The id is that of a column in B, the project that of A. The save has to match both, or
        // it would change or move a column on another project's board.
        column.ProjectId = first.Id;
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveColumn(column); }),
                 QStringLiteral("Nie znaleziono kolumny - mogła zostać usunięta."));
        // The project is looked up before the column, so a missing project is reported as such.
        column.ProjectId = 99;
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().SaveColumn(column); }),
                 QStringLiteral("Nie znaleziono projektu (id 99) - mógł zostać usunięty."));
        // Two boards of five columns make ten, listed project by project, so index 5 is the first
        // column of the second project.
        QCOMPARE(db.Store->Board().GetCompanyColumns(db.CompanyId).size(), 10);
        QCOMPARE(db.Store->Board().GetCompanyColumns(db.CompanyId)[5].ProjectId, second.Id);
    }

    void deletingColumns()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        TProjectColumnArray columns = db.Columns(project.Id);
        db.AddTask(project.Id, columns[0].Id);
        QCOMPARE(
            ExceptionMessage([&] { db.Store->Board().DeleteColumn(columns[0].Id); }),
            QStringLiteral(
                "Kolumna „Do zrobienia” ma zadania (1) - przenieś je do innej kolumny przed usunięciem."));
        // The column is empty, so this refusal comes from the rule that a board keeps at least one
        // done column, not from the rule about tasks.
        QCOMPARE(ExceptionMessage([&] { db.Store->Board().DeleteColumn(columns[3].Id); }),
                 QStringLiteral("Tablica musi mieć co najmniej jedną kolumnę rodzaju „Zakończone”."));
        db.Store->Board().DeleteColumn(columns[2].Id);
        db.Store->Board().DeleteColumn(columns[2].Id); // gone: nothing happens
        // Deleting the third column must close the gap: "Zrobione" moves from 4 to 3 and
        // "Anulowane" from 5 to 4.
        QCOMPARE(ColumnNames(db.Columns(project.Id)),
                 (QStringList{"Do zrobienia1", "W toku2", "Zrobione3", "Anulowane4"}));
    }

    void movingColumns_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("delta");
        // The expected order lists the columns by their original numbers, counted from 1. Moving
        // the first by three gives "2 3 4 1 5": the ones it passes each shift one place to the
        // left.
        QTest::addColumn<QString>("order");
        QTest::newRow("first three right") << 0 << 3 << "2 3 4 1 5";
        QTest::newRow("last one left") << 4 << -1 << "1 2 3 5 4";
        // A move past either end stops there and changes nothing; it neither wraps round nor
        // fails.
        QTest::newRow("first left") << 0 << -1 << "1 2 3 4 5";
        QTest::newRow("last right") << 4 << 1 << "1 2 3 4 5";
        QTest::newRow("zero") << 2 << 0 << "1 2 3 4 5";
    }
    void movingColumns()
    {
        QFETCH(int, index);
        QFETCH(int, delta);
        QFETCH(QString, order);
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const TProjectColumnArray before = db.Columns(project.Id);
        db.Store->Board().MoveColumn(before[index].Id, delta);
        QStringList result;
        int position = 0;
        for (const TProjectColumn& column : db.Columns(project.Id)) {
            // Checks that the positions still run from 1 without gaps after the move, which the
            // order alone would not show.
            QCOMPARE(column.Position, ++position);
            result << QString::number(ColumnArrayIndexOf(before, column.Id) + 1);
        }
        QCOMPARE(result.join(QLatin1Char(' ')), order);
        db.Store->Board().MoveColumn(999, 1); // no such column: nothing happens
    }

    void equalPositionsByIdOrder()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        // Equal positions cannot be ordered by position, so the id must break the tie. Otherwise
        // the database could return the columns in a different order from one read to the next.
        db.Connection().Execute(QStringLiteral("UPDATE projekt_kolumna SET kolejnosc = 1"));
        QCOMPARE(ColumnNames(db.Columns(project.Id)),
                 (QStringList{"Do zrobienia1", "W toku1", "Do sprawdzenia1", "Zrobione1", "Anulowane1"}));
    }
};

// The moc file is included after the class because a Q_OBJECT class defined in a .cpp needs its
// generated code in the same translation unit, where the class is visible.
ORVELA_TEST_MAIN(TestProjectRepository)
#include "tst_uProjectRepository.moc"
