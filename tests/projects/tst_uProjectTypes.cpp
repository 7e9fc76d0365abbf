/*
 * Checks the plain value layer of projects and tasks: numbers stored for enums, Polish captions,
 * record defaults, derived amounts, history texts, rounding, VAT rates and list helpers. Slots
 * ending in _data build the rows that the slot of the same name then runs through one at a time.
 * Each slot makes its own records, so their order does not matter. The one state they share with
 * other code is the list of registered application functions, which the last slot empties before
 * filling.
 */
#include "access/uUser.h"
#include "projects/uProjectTypes.h"
#include "uTestCurrency.h"
#include "uTestSupport.h"

class TestProjectTypes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The round trips show only that both directions agree; they would also pass if both were
    // shifted alike. The literal numbers further down tie the mapping to fixed stored values.
    void storedNumbersAndFallbacks()
    {
        // Every value goes out as ordinal + 1 and comes back as itself.
        for (int kind = prkOrder; kind <= prkGrant; ++kind)
            QCOMPARE(ProjectKindFromDb(ProjectKindToDb(TProjectKind(kind))), TProjectKind(kind));
        for (int state = pstPlanned; state <= pstCancelled; ++state)
            QCOMPARE(ProjectStateFromDb(ProjectStateToDb(TProjectState(state))), TProjectState(state));
        for (int kind = bckToDo; kind <= bckCancelled; ++kind)
            QCOMPARE(ColumnKindFromDb(ColumnKindToDb(TBoardColumnKind(kind))), TBoardColumnKind(kind));
        for (int priority = tprLow; priority <= tprUrgent; ++priority)
            QCOMPARE(TaskPriorityFromDb(TaskPriorityToDb(TTaskPriority(priority))), TTaskPriority(priority));
        // The loop trusts tekResumed to be the last kind. A kind added after it would be stored as
        // 8 and would break the fallback check for 8 below.
        for (int kind = tekComment; kind <= tekResumed; ++kind)
            QCOMPARE(TaskEventKindFromDb(TaskEventKindToDb(TTaskEventKind(kind))), TTaskEventKind(kind));
        QCOMPARE(ProjectKindToDb(prkOrder), 1);
        QCOMPARE(TaskEventKindToDb(tekResumed), 7);
        QCOMPARE(BillingBasisToDb(bbActual), 2);

        // An unknown number gives a default instead of an error, and the default is not always the
        // first value: states fall back to pstActive, priorities to tprNormal.
        QCOMPARE(ProjectKindFromDb(0), prkOrder);
        QCOMPARE(ProjectKindFromDb(9), prkOrder);
        QCOMPARE(ProjectStateFromDb(7), pstActive);
        QCOMPARE(BillingBasisFromDb(1), bbPlanned);
        QCOMPARE(BillingBasisFromDb(2), bbActual);
        // The fallback is bbActual, stored as 2, so an unset 0 is not read as the neighbouring 1,
        // bbPlanned.
        QCOMPARE(BillingBasisFromDb(0), bbActual);
        QCOMPARE(ColumnKindFromDb(5), bckToDo);
        QCOMPARE(TaskPriorityFromDb(-1), tprNormal);
        QCOMPARE(TaskEventKindFromDb(8), tekComment);
    }

    void captions()
    {
        QCOMPARE(ProjectKindCaption(prkIpBox), QStringLiteral("Kwalifikowane prawo IP (IP Box)"));
        QCOMPARE(ProjectStateCaption(pstActive), QStringLiteral("W realizacji"));
        QCOMPARE(BillingBasisCaption(bbActual), QStringLiteral("Roboczogodziny rzeczywiste"));
        QCOMPARE(ColumnKindCaption(bckDone), QStringLiteral("Zakończone"));
        QCOMPARE(TaskPriorityCaption(tprUrgent), QStringLiteral("Pilny"));
        QCOMPARE(TaskEventKindCaption(tekDueDate), QStringLiteral("Termin"));
        QCOMPARE(TaskStatusCaption(tdsOverdue), QStringLiteral("Po terminie"));
        // Outside the enum a caption is empty; unlike the FromDb functions, it does not fall back
        // to the default value's caption.
        QCOMPARE(ProjectKindCaption(TProjectKind(4)), QString());
        QCOMPARE(TaskStatusCaption(TTaskDisplayStatus(-1)), QString());
        // Cancelled counts as closed for a project, not just finished work.
        QVERIFY(IsClosedProjectState(pstCancelled) && !IsClosedProjectState(pstPlanned));
        QVERIFY(IsClosedColumnKind(bckDone) && !IsClosedColumnKind(bckInProgress));
    }

    void initialisedRecords()
    {
        TProject project;
        // The old name is there to prove that InitProject wipes a reused record and does not
        // merely fill in defaults.
        project.Name = QStringLiteral("stare");
        InitProject(project, 4);
        QCOMPARE(project.CompanyId, 4);
        QVERIFY(project.Name.isEmpty());
        QCOMPARE(project.State, pstActive);
        // The rate is kept as its code from VatRates(), without the percent sign that
        // VatRateCaption adds.
        QCOMPARE(project.VatRate, QStringLiteral("23"));
        QCOMPARE(project.BillingBasis, bbActual);

        TTask task;
        InitTask(task, 2, 3);
        QCOMPARE(task.ProjectId, 2);
        QCOMPARE(task.ColumnId, 3);
        QCOMPARE(task.Priority, tprNormal);
        QVERIFY(task.Billable);

        TTaskFilter filter;
        InitTaskFilter(filter, 9);
        QCOMPARE(filter.CompanyId, 9);
        // A fresh filter is not neutral: it takes subtasks in but leaves closed projects out.
        QVERIFY(filter.IncludeSubtasks);
        QVERIFY(!filter.IncludeClosedProjects);
    }

    void projectFigures()
    {
        TProject project;
        project.Name = QStringLiteral("Strona");
        QCOMPARE(project.DisplayName(), QStringLiteral("Strona"));
        // With no code the name stands alone; the " - " appears only once there is something to
        // put before it.
        project.Code = QStringLiteral("WWW");
        QCOMPARE(project.DisplayName(), QStringLiteral("WWW - Strona"));
        project.RevenueBudget = C("1000");
        project.CostBudget = C("300");
        project.ExternalBudget = C("200,5");
        project.BilledAmount = C("400");
        project.InvoicedAmount = C("100,25");
        project.ActualCost = C("150");
        project.ExternalCost = C("50");
        // Budget fields only: 1000 - 300 - 200,5 = 499,5.
        QCOMPARE(project.PlannedResult(), C("499,5"));
        // Billed and invoiced amounts add up: 400 + 100,25 = 500,25. The revenue budget plays no
        // part.
        QCOMPARE(project.Revenue(), C("500,25"));
        // Both actual costs come off the revenue: 500,25 - 150 - 50 = 300,25.
        QCOMPARE(project.ActualResult(), C("300,25"));
        // Budget less external cost, 200,5 - 50; the project's own actual cost of 150 does not
        // reduce it.
        QCOMPARE(project.ExternalBudgetLeft(), C("150,5"));
    }

    void eventTexts_data()
    {
        // The kind travels as int, which the test data system already knows, and is cast back to
        // the enum in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("oldValue");
        QTest::addColumn<QString>("newValue");
        QTest::addColumn<QString>("expected");
        // A comment shows its text alone, while the other kinds in this table start with their
        // caption.
        QTest::newRow("comment") << int(tekComment) << QStringLiteral("Gotowe?") << QString() << QString()
                                 << QStringLiteral("Gotowe?");
        // Without a text the caption stands alone, with no trailing colon.
        QTest::newRow("created without text")
            << int(tekCreated) << QString() << QString() << QString() << QStringLiteral("Utworzono");
        QTest::newRow("on hold with reason")
            << int(tekOnHold) << QStringLiteral("czeka na klienta") << QString() << QString()
            << QStringLiteral("Wstrzymano: czeka na klienta");
        // An empty side of a change is shown as "(brak)", so the arrow always has something at
        // both ends; the next row empties the other side.
        QTest::newRow("moved, no old value")
            << int(tekMoved) << QString() << QString() << QStringLiteral("W toku")
            << QStringLiteral("Przeniesiono: (brak) → W toku");
        QTest::newRow("due date cleared") << int(tekDueDate) << QString() << QStringLiteral("2026-03-01")
                                          << QString() << QStringLiteral("Termin: 2026-03-01 → (brak)");
    }
    void eventTexts()
    {
        // QFETCH finds a column by the variable's name and type, so both must match addColumn
        // above.
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, oldValue);
        QFETCH(QString, newValue);
        QFETCH(QString, expected);
        TTaskEvent event;
        event.Kind = TTaskEventKind(kind);
        event.Text = text;
        event.OldValue = oldValue;
        event.NewValue = newValue;
        QCOMPARE(event.DisplayText(), expected);
    }

    // Amounts in labels are read whole: the blanks inside them are no-break spaces (written "~"
    // here), and what is shown reads back as the amount.
    void moneyAndHoursTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Currency>("shown");
        QTest::newRow("thousands") << FormatMoney(C("1200,5")) << "1~200,50~zł" << C("1200,5");
        QTest::newRow("zero") << FormatMoney(C("0")) << "0,00~zł" << C("0");
        // The last column holds the rounded amount, as the text has two decimals: -1234567,891
        // reads back as -1234567,89.
        QTest::newRow("negative millions")
            << FormatMoney(C("-1234567,891")) << "-1~234~567,89~zł" << C("-1234567,89");
        QTest::newRow("half a grosz") << FormatMoney(C("0,005")) << "0,01~zł" << C("0,01");
        QTest::newRow("hours") << FormatHours(C("1,25")) << "1,25~h" << C("1,25");
        QTest::newRow("thousands of hours, grouped as in the lists")
            << FormatHours(C("9999,75")) << "9~999,75~h" << C("9999,75");
    }
    void moneyAndHoursTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(Currency, shown);
        QCOMPARE(text, QString(expected).replace(QLatin1Char('~'), QChar(0x00A0)));
        QVERIFY(!text.contains(QLatin1Char(' ')));
        // Cuts off the unit at the last no-break space: "1~200,50~zł" leaves "1~200,50". The
        // grouping blanks stay in, so Parse has to accept them.
        const QString number = text.left(text.lastIndexOf(QChar(0x00A0)));
        QCOMPARE(Currency::Parse(number), shown);
    }

    void roundingOfHoursAndMoney_data()
    {
        QTest::addColumn<Currency>("value");
        QTest::addColumn<Currency>("hoursUp");
        QTest::addColumn<Currency>("hoursUpMinQuarter");
        QTest::addColumn<Currency>("money");
        // Hours go up to the next quarter however small the excess, while money rounds to the
        // nearest hundredth, here 0.
        QTest::newRow("0,0001") << C("0,0001") << C("0,25") << C("0,25") << C("0");
        QTest::newRow("0,26") << C("0,26") << C("0,5") << C("0,5") << C("0,26");
        QTest::newRow("1,1") << C("1,1") << C("1,25") << C("1,25") << C("1,1");
        QTest::newRow("2,25") << C("2,25") << C("2,25") << C("2,25") << C("2,25");
        // Zero hours stay zero in RoundHoursUp; only the MinQuarter variant lifts them to 0,25.
        // Negative hours, as in the next row, are treated like zero by both.
        QTest::newRow("zero") << C("0") << C("0") << C("0,25") << C("0");
        QTest::newRow("-3") << C("-3") << C("0") << C("0,25") << C("-3");
        QTest::newRow("0,125") << C("0,125") << C("0,25") << C("0,25") << C("0,13");
        // Halves of money round away from zero on both sides: 0,125 gives 0,13 and -0,125 gives
        // -0,13.
        QTest::newRow("-0,125") << C("-0,125") << C("0") << C("0,25") << C("-0,13");
        QTest::newRow("0,1249") << C("0,1249") << C("0,25") << C("0,25") << C("0,12");
        QTest::newRow("0,005") << C("0,005") << C("0,25") << C("0,25") << C("0,01");
        QTest::newRow("-0,005") << C("-0,005") << C("0") << C("0,25") << C("-0,01");
        QTest::newRow("0,0049") << C("0,0049") << C("0,25") << C("0,25") << C("0");
    }
    void roundingOfHoursAndMoney()
    {
        QFETCH(Currency, value);
        QFETCH(Currency, hoursUp);
        QFETCH(Currency, hoursUpMinQuarter);
        QFETCH(Currency, money);
        QCOMPARE(RoundHoursUp(value), hoursUp);
        QCOMPARE(RoundHoursUpMinQuarter(value), hoursUpMinQuarter);
        QCOMPARE(RoundMoney(value), money);
    }

    void vatRates()
    {
        // The list comparison also fixes the order of the rates.
        QCOMPARE(VatRates(), (QStringList{QStringLiteral("23"), QStringLiteral("8"), QStringLiteral("5"),
                                          QStringLiteral("0 KR"), QStringLiteral("zw"), QStringLiteral("oo"),
                                          QStringLiteral("np I"), QStringLiteral("np II")}));
        // Letter case and outer whitespace are ignored, but a doubled blank inside the code, as
        // below, makes it invalid.
        QVERIFY(IsValidVatRate(QStringLiteral("  NP II \t")));
        QVERIFY(IsValidVatRate(QStringLiteral("0 kr")));
        QVERIFY(!IsValidVatRate(QStringLiteral("7")));
        QVERIFY(!IsValidVatRate(QStringLiteral("np  II")));
        QCOMPARE(NormalizeVatRate(QStringLiteral(" ZW ")), QStringLiteral("zw"));
        // An unknown rate comes back trimmed, not emptied, so a normalized value still needs
        // IsValidVatRate.
        QCOMPARE(NormalizeVatRate(QStringLiteral(" 7 ")), QStringLiteral("7"));
        QCOMPARE(VatRateCaption(QStringLiteral("23")), QStringLiteral("23%"));
        QCOMPARE(VatRateCaption(QStringLiteral("zw")), QStringLiteral("zw"));
        // Starting with a digit is not enough for a percent sign; "0 KR" stays as it is.
        QCOMPARE(VatRateCaption(QStringLiteral("0 KR")), QStringLiteral("0 KR"));
    }

    void listRoutines()
    {
        TTaskIds ids = {1, 2};
        // Positions outside the list are clamped to its ends: -5 puts 9 first, 10 puts 8 last, and
        // 1 puts 7 after the 9, giving 9, 7, 1, 2, 8.
        TaskIdsInsert(ids, -5, 9);
        TaskIdsInsert(ids, 10, 8);
        TaskIdsInsert(ids, 1, 7);
        QCOMPARE(ids, (TTaskIds{9, 7, 1, 2, 8}));
        QCOMPARE(TaskIdsIndexOf(ids, 2), 3);
        TaskIdsDelete(ids, 0);
        QCOMPARE(ids.first(), 7);

        TProjectColumnArray columns = {MakeProjectColumn(QStringLiteral("A"), bckToDo, 0),
                                       MakeProjectColumn(QStringLiteral("B"), bckDone, 2),
                                       MakeProjectColumn(QStringLiteral("C"), bckDone, 0)};
        columns[1].Id = 5;
        QCOMPARE(ColumnArrayIndexOf(columns, 5), 1);
        QCOMPARE(columns[1].TaskLimit, 2);
        try {
            // Deleting does not clamp as inserting does. With three columns, 3 is just past the
            // end and must throw, and the message names the allowed range.
            ColumnArrayDelete(columns, 3);
            QFAIL("no error");
        } catch (const ERangeError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Indeks 3 poza zakresem tablicy (0..2)."));
        }
        // An empty list has no valid index, so even 0 throws.
        TTaskIds empty;
        QVERIFY_THROWS_EXCEPTION(ERangeError, TaskIdsDelete(empty, 0));
        ColumnArrayDelete(columns, 1);
        QCOMPARE(columns.size(), 2);

        const TTaskChecklistArray items = {{1, 1, 1, QStringLiteral("a"), true},
                                           {2, 1, 2, QStringLiteral("b"), false},
                                           {3, 1, 3, QStringLiteral("c"), true}};
        // The last field is the done mark, set on "a" and "c", hence 2.
        QCOMPARE(ChecklistDoneCount(items), 2);
        QCOMPARE(ChecklistArrayIndexOf(items, 3), 2);
        QCOMPARE(ChecklistArrayIndexOf(items, 4), -1);
    }

    void projectFunctionsRegister()
    {
        // The registry outlives a single call, so entries registered earlier would upset the count
        // of 3 and the positions compared below.
        ClearAppFunctions();
        RegisterProjectFunctions(QStringLiteral("Projekty"));
        const TAppFunctionArray functions = RegisteredAppFunctions();
        // A wrong size ends the test here, before at(i) could reach past the end.
        QCOMPARE(functions.size(), 3);
        const QStringList codes = {QStringLiteral("PROJECTS"), QStringLiteral("PROJECT_TASKS"),
                                   QStringLiteral("PROJECT_BILLING")};
        const QStringList captions = {
            QStringLiteral("Projekty"), QStringLiteral("Zadania projektów (tablica Kanban)"),
            QStringLiteral("Rozliczenia projektów (stawki, koszty, faktury dla klientów)")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(functions.at(i).Code, codes.at(i));
            QCOMPARE(functions.at(i).Caption, captions.at(i));
            QCOMPARE(functions.at(i).Group, QStringLiteral("Projekty"));
            QCOMPARE(functions.at(i).Available, (TUserPermissions{upView, upAdd, upEdit, upDelete, upPrint}));
        }
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included in that same file, after
// the class.
ORVELA_TEST_MAIN(TestProjectTypes)
#include "tst_uProjectTypes.moc"
