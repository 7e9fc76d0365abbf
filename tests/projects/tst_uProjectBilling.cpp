/*
 * Tests the arithmetic and the rules for billing project work to a client: hours rounded up to
 * quarters, rates, markups, VAT rates, totals and the messages for invalid data. Helpers build a
 * project, finished tasks and costs, which MakeBillingLine and MakeBillingCost turn into the
 * positions of a billing. The totals and the validation are then tried on that billing. Amounts
 * are compared exactly, so changing a value in a helper shifts expected results in several tests.
 */
#include "projects/uProjectBilling.h"
#include "uTestCurrency.h"
#include "uTestSupport.h"

namespace {

// These values carry through the file: 150 for the client and 80 internally per hour, VAT 8 and a
// cost markup of 20 %. They apply where a task or cost has no value of its own.
TProject Project()
{
    TProject project;
    InitProject(project, 1);
    project.Id = 3;
    project.Code = QStringLiteral("WWW");
    project.Name = QStringLiteral("Strona");
    project.ClientName = QStringLiteral("Klient");
    project.ClientRate = C("150");
    project.InternalRate = C("80");
    project.VatRate = QStringLiteral("8");
    project.CostMarkup = C("20");
    return project;
}

// The finished column makes the task eligible for billing. Id and number are equal, so task 4
// reads "WWW-4" in messages. Hours are given as text to keep decimal fractions exact.
TTask DoneTask(int AId, const QString& APlanned, const QString& AActual)
{
    TTask task;
    InitTask(task, 3, 9);
    task.Id = AId;
    task.Number = AId;
    task.ProjectCode = QStringLiteral("WWW");
    task.Title = QStringLiteral("Zadanie %1").arg(AId);
    task.ColumnKind = bckDone;
    task.PlannedHours = Currency::Parse(APlanned);
    task.ActualHours = Currency::Parse(AActual);
    return task;
}

// The VAT rate differs from the project's 8, which shows whose rate ends up in a billing. No
// markup of its own is set, so the project's 20 % applies.
TProjectCost Cost(int ASourceId, const QString& AAmount)
{
    TProjectCost cost;
    cost.Source = pcsPurchase;
    cost.SourceId = ASourceId;
    cost.ProjectId = 3;
    cost.DocumentNo = QStringLiteral("FZ/%1").arg(ASourceId);
    cost.Amount = Currency::Parse(AAmount);
    cost.VatRate = QStringLiteral("23");
    return cost;
}

// Must pass ValidateBilling as it stands, since the invalid cases are made by changing it. It has
// two lines and one cost, so messages call the cost position 3.
TProjectBilling ValidBilling()
{
    TProjectBilling billing;
    InitBilling(billing, 1, QDate(2026, 3, 10), bbActual);
    billing.ClientName = QStringLiteral("Klient");
    billing.Lines = {MakeBillingLine(DoneTask(1, "1", "2"), Project(), bbActual),
                     MakeBillingLine(DoneTask(2, "1", "1"), Project(), bbActual)};
    billing.Costs = {MakeBillingCost(Cost(40, "100"), Project())};
    return billing;
}

} // namespace

class TestProjectBilling : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clientKeys()
    {
        // A tax number alone decides who the client is: it is trimmed and put in upper case, and
        // the differing names do not matter.
        const TProjectClient a{QStringLiteral("Firma A"), QStringLiteral(" pl123 ")};
        const TProjectClient b{QStringLiteral("Zupełnie inna"), QStringLiteral("PL123")};
        QCOMPARE(a.Key(), QStringLiteral("NIP:PL123"));
        QVERIFY(SameClient(a, b));
        // Without a tax number, blanks included, the name decides, ignoring case, Polish letters
        // and extra spaces. Ł has no Unicode decomposition, so stripping accents alone would not
        // turn it into L.
        const TProjectClient c{QStringLiteral(" Łódzka  spółka "), QString()};
        const TProjectClient d{QStringLiteral("LODZKA SPOLKA"), QStringLiteral("  ")};
        QVERIFY(SameClient(c, d));
        QVERIFY(!SameClient(a, c));
        const TProjectClient empty{QString(), QStringLiteral(" ")};
        QVERIFY(empty.IsEmpty());
        QVERIFY(!c.IsEmpty());
        // The search goes by the same key: b is found at a's place despite its other name.
        QCOMPARE(ClientArrayIndexOf({c, a}, b), 1);
        QCOMPARE(ClientArrayIndexOf({c}, b), -1);

        // The text shown is only trimmed. The tax number keeps its lower case and the name its
        // double space, unlike in the key.
        QCOMPARE(a.DisplayText(), QStringLiteral("Firma A (NIP pl123)"));
        QCOMPARE(c.DisplayText(), QStringLiteral("Łódzka  spółka"));
        QCOMPARE(empty.DisplayText(), QStringLiteral("(klient bez nazwy)"));
        QCOMPARE(ClientOfProject(Project()).Name, QStringLiteral("Klient"));
    }

    void percentages()
    {
        // A zero base gives 0 instead of a division by zero.
        QCOMPARE(MarginPercent(C("1"), C("0")), 0.0);
        QCOMPARE(MarginPercent(C("1"), C("4")), 25.0);
        QCOMPARE(FormatPercent(C("1"), C("3")), QStringLiteral("33,3%"));
        // 1/16 is 6,25 %, a tie that goes away from zero, so the negative case gives -6,3 and not
        // -6,2.
        QCOMPARE(FormatPercent(C("1"), C("16")), QStringLiteral("6,3%"));
        QCOMPARE(FormatPercent(C("-1"), C("16")), QStringLiteral("-6,3%"));
        QCOMPARE(FormatPercent(C("0"), C("5")), QStringLiteral("0,0%"));
        // The share is negative but rounds to zero, and then the minus sign must go too.
        QCOMPARE(FormatPercent(C("-0,0001"), C("1000")), QStringLiteral("0,0%"));
        QCOMPARE(FormatPercent(C("999,5"), C("1")), QStringLiteral("99950,0%"));
        QCOMPARE(FormatPercent(C("0,0006"), C("1")), QStringLiteral("0,1%"));
    }

    void productsRoundTwice_data()
    {
        QTest::addColumn<Currency>("hours");
        QTest::addColumn<Currency>("rate");
        QTest::addColumn<Currency>("net");
        // 0,25 x 0,0198 is 0,00495. Rounded to four places it is 0,0050, and then 0,01; rounding
        // straight to the grosz would give 0,00.
        QTest::newRow("0,25 h at 0,0198: 0,0050 then 0,01") << C("0,25") << C("0,0198") << C("0,01");
        QTest::newRow("0,25 h at 0,50: 0,125 then 0,13") << C("0,25") << C("0,50") << C("0,13");
        QTest::newRow("1,25 h at 99,99") << C("1,25") << C("99,99") << C("124,99");
        // In raw units of 1/10000 the factors are 99 997 500 and 99 999 999 999 900. Their product
        // is about 10^22, beyond 64 bits, so the intermediate result needs a wider type.
        QTest::newRow("9 999,75 h at the largest rate")
            << C("9999,75") << C("9 999 999 999,99") << C("99 997 499 999 900");
    }
    void productsRoundTwice()
    {
        QFETCH(Currency, hours);
        QFETCH(Currency, rate);
        QFETCH(Currency, net);
        QCOMPARE(BilledProduct(hours, rate), net);
    }

    void hoursToBill_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Currency>("planned");
        QTest::addColumn<Currency>("actual");
        QTest::addColumn<Currency>("billedPlanned");
        QTest::addColumn<Currency>("billedActual");
        // A finished task bills at least a quarter of an hour, even with no hours entered.
        // Otherwise hours go up to the next quarter, as 1,1 to 1,25.
        QTest::newRow("done, no hours") << int(bckDone) << C("0") << C("0") << C("0,25") << C("0,25");
        QTest::newRow("done, 1,1 h") << int(bckDone) << C("2") << C("1,1") << C("2") << C("1,25");
        // The minimum for zero hours does not apply outside the finished column: planned 0 stays
        // 0, while actual 0,1 is still raised to 0,25.
        QTest::newRow("in progress, 0,10 h")
            << int(bckInProgress) << C("0") << C("0,1") << C("0") << C("0,25");
        // A negative number of hours is billed as 0, not rounded as a negative quarter.
        QTest::newRow("cancelled, negative") << int(bckCancelled) << C("-1") << C("0") << C("0") << C("0");
    }
    void hoursToBill()
    {
        QFETCH(int, kind);
        QFETCH(Currency, planned);
        QFETCH(Currency, actual);
        QFETCH(Currency, billedPlanned);
        QFETCH(Currency, billedActual);
        TTask task = DoneTask(1, "0", "0");
        task.ColumnKind = TBoardColumnKind(kind);
        task.PlannedHours = planned;
        task.ActualHours = actual;
        QCOMPARE(task.HoursToBill(bbPlanned), billedPlanned);
        QCOMPARE(task.HoursToBill(bbActual), billedActual);
    }

    void ratesFallBackToTheProject()
    {
        TTask task = DoneTask(1, "1", "1");
        QCOMPARE(task.EffectiveClientRate(Project()), C("150"));
        QCOMPARE(task.EffectiveInternalRate(Project()), C("80"));
        // Even the smallest rate of the task's own replaces the project's.
        task.ClientRate = C("0,01");
        task.InternalRate = C("0,0198");
        QCOMPARE(task.EffectiveClientRate(Project()), C("0,01"));
        task.ActualHours = C("0,1");
        // Labour cost uses billed hours and the same double rounding: 0,1 h becomes 0,25 h, and at
        // 0,0198 that is 0,0050, then 0,01.
        QCOMPARE(task.LabourCost(Project(), bbActual), C("0,01"));
    }

    void billingLineOfATask()
    {
        TTask task = DoneTask(7, "2,1", "1,1");
        task.Title = QStringLiteral(" Projekt \n strony ");
        task.ClientRate = C("100,01");
        // The basis chooses only the hours billed. Planned and actual hours are both stored in the
        // line, each rounded up: 2,1 to 2,25 and 1,1 to 1,25.
        TProjectBillingLine line = MakeBillingLine(task, Project(), bbActual);
        QCOMPARE(line.TaskId, 7);
        QCOMPARE(line.ProjectId, 3);
        QCOMPARE(line.TaskNumberText, QStringLiteral("WWW-7"));
        QCOMPARE(line.Name, QStringLiteral("Projekt strony"));
        QCOMPARE(line.Hours, C("1,25"));
        QCOMPARE(line.Rate, C("100,01"));
        QCOMPARE(line.Net, C("125,01")); // 125,0125
        QCOMPARE(line.VatRate, QStringLiteral("8"));
        QCOMPARE(line.PlannedHours, C("2,25"));
        QCOMPARE(line.ActualHours, C("1,25"));
        QCOMPARE(line.InternalRate, C("80"));
        // Costs use the internal rate: 2,25 x 80 = 180 and 1,25 x 80 = 100. The result is the net
        // less the actual cost, 125,01 - 100 = 25,01.
        QCOMPARE(line.PlannedCost, C("180"));
        QCOMPARE(line.ActualCost, C("100"));
        QCOMPARE(line.Result(), C("25,01"));
        QCOMPARE(line.Id + line.BillingId + line.Position, 0);
        QCOMPARE(MakeBillingLine(task, Project(), bbPlanned).Hours, C("2,25"));
        // A description for the client takes the place of the title. Tabs and line breaks become
        // single spaces, as they do in the title.
        task.ClientDescription = QStringLiteral("  Pozycja\tfaktury ");
        QCOMPARE(MakeBillingLine(task, Project(), bbActual).Name, QStringLiteral("Pozycja faktury"));
    }

    void taskBillingErrors()
    {
        TTask task = DoneTask(4, "1", "1");
        QCOMPARE(TaskBillingError(task), QString());
        // The faults pile up from here on without the earlier ones being removed, so each new
        // message proves the order of the checks: column first, then the billable flag, then an
        // existing billing.
        task.BillingId = 2;
        task.BillingNumber = QStringLiteral("3/2026");
        QCOMPARE(TaskBillingError(task),
                 QStringLiteral("Zadanie WWW-4 jest już rozliczone (rozliczenie 3/2026)."));
        task.Billable = false;
        QCOMPARE(TaskBillingError(task),
                 QStringLiteral("Zadanie WWW-4 nie jest oznaczone do rozliczenia z klientem."));
        task.ColumnKind = bckCancelled;
        QCOMPARE(TaskBillingError(task),
                 QStringLiteral("Zadanie WWW-4 nie jest zakończone - rozlicza się tylko "
                                "zadania z kolumny zakończonych."));
    }

    void markupArithmetic_data()
    {
        QTest::addColumn<Currency>("amount");
        QTest::addColumn<Currency>("markup");
        QTest::addColumn<Currency>("net");
        QTest::newRow("100 at 10 %") << C("100") << C("10") << C("110");
        QTest::newRow("0,05 at 10 %: 0,055 then 0,06") << C("0,05") << C("10") << C("0,06");
        QTest::newRow("no markup") << C("33,33") << C("0") << C("33,33");
        QTest::newRow("33,33 at 15 %") << C("33,33") << C("15") << C("38,33");
        QTest::newRow("0,01 at 50 %: 0,015 then 0,02") << C("0,01") << C("50") << C("0,02");
        QTest::newRow("1000 %") << C("12,34") << C("1000") << C("135,74");
        // The markup is rounded once, unlike BilledProduct. Going through four places would turn
        // 66,704999 into 66,7050 and then into 66,71.
        QTest::newRow("50,03 at 33,33 %: 66,704999 is not half a grosz")
            << C("50,03") << C("33,33") << C("66,7");
        // The factor is 11, a raw 11 000 000 against a raw amount of 99 999 999 999 900, so the
        // full product again exceeds 64 bits.
        QTest::newRow("largest amount at 1000 %") << C("9999999999,99") << C("1000") << C("109999999999,89");
    }
    void markupArithmetic()
    {
        QFETCH(Currency, amount);
        QFETCH(Currency, markup);
        QFETCH(Currency, net);
        QCOMPARE(CostNetWithMarkup(amount, markup), net);
    }

    // Against whole grosze and hundredths of a per cent in plain integers: the exact amount
    // rounded once, half away from zero, for every amount of a range and markups with two decimals.
    void markupMatchesExactArithmetic()
    {
        for (const qint64 markup : {1, 1250, 2345, 3333, 6667, 99999}) { // 1/100 %
            // Starting below zero also covers the rounding of negative amounts, such as cost
            // corrections.
            for (qint64 grosze = -300; grosze <= 30000; ++grosze) {
                const qint64 scaled = grosze * (10000 + markup); // in 1/1000000 zł
                // Integer division cuts towards zero, so half the divisor is added with the sign
                // of the value. For -4 gr at 12,50 %, scaled is -45000; with -5000 it is -50000,
                // which gives -5 gr for the exact -4,5.
                const qint64 expected = (scaled + (scaled < 0 ? -5000 : 5000)) / 10000;
                // A raw Currency counts 1/10000, so both whole grosze and hundredths of a per cent
                // need the factor 100.
                const Currency net =
                    CostNetWithMarkup(Currency::FromRaw(grosze * 100), Currency::FromRaw(markup * 100));
                if (net != Currency::FromRaw(expected * 100))
                    QFAIL(qPrintable(QStringLiteral("%1 gr at %2/100 %: %3, expected %4 gr")
                                         .arg(grosze)
                                         .arg(markup)
                                         .arg(net.ToText(4))
                                         .arg(expected)));
            }
        }
    }

    void markupValidation()
    {
        const QString message = QStringLiteral("Narzut na koszty refakturowane: od 0 do 1000%.");
        QCOMPARE(ValidateMarkup(C("0")), QString());
        QCOMPARE(ValidateMarkup(C("1000")), QString());
        // 0,0001 is the smallest step of Currency, so these two values lie just outside the range
        // and show that 0 and 1000 themselves belong to it.
        QCOMPARE(ValidateMarkup(C("-0,0001")), message);
        QCOMPARE(ValidateMarkup(C("1000,0001")), message);
    }

    void costTextsAndRebilling()
    {
        TProjectCost cost = Cost(1, "10");
        cost.DocumentNo.clear();
        QCOMPARE(cost.DisplayText(), QStringLiteral("Faktura zakupu"));
        // A document number of blanks counts as missing, so no stray space follows the caption.
        cost.DocumentNo = QStringLiteral("   ");
        QCOMPARE(cost.DisplayText(), QStringLiteral("Faktura zakupu"));
        cost.Source = pcsExpense;
        cost.DocumentNo = QStringLiteral(" W/7 ");
        cost.Description = QStringLiteral(" Hosting \n roczny ");
        QCOMPARE(cost.DisplayText(), QStringLiteral("Wydatek (KPiR) W/7 - Hosting roczny"));
        QCOMPARE(CostRebillError(cost), QString());

        cost.Amount = C("0");
        QCOMPARE(CostRebillError(cost),
                 QStringLiteral("Koszt Wydatek (KPiR) W/7 - Hosting roczny nie ma kwoty do "
                                "refaktury (korekta zmniejszająca koszt)."));
        // The amount is still not billable, yet the message is about the existing billing: that
        // check comes before the one on the amount.
        cost.Amount = C("-5");
        cost.BillingId = 4;
        cost.BillingNumber = QStringLiteral("2/2026");
        QVERIFY(cost.IsBilled());
        QCOMPARE(CostRebillError(cost), QStringLiteral("Koszt Wydatek (KPiR) W/7 - Hosting roczny jest już "
                                                       "refakturowany (rozliczenie 2/2026)."));

        QCOMPARE(CostSourceFromDb(3), pcsDepreciation);
        // A code the program does not know is read as a purchase.
        QCOMPARE(CostSourceFromDb(4), pcsPurchase);
        QCOMPARE(CostSourceToDb(pcsExpense), 2);
        // The cast makes an enum value without a caption. It is not the same as database code 3,
        // which stands for depreciation above.
        QCOMPARE(CostSourceCaption(TProjectCostSource(3)), QString());

        TProjectRevenue revenue;
        revenue.DocumentNo = QStringLiteral("FV/1");
        QCOMPARE(revenue.DisplayText(), QStringLiteral("FV/1"));
        revenue.Counterparty = QStringLiteral("Klient");
        QCOMPARE(revenue.DisplayText(), QStringLiteral("FV/1 - Klient"));
        revenue.Amount = C("2,5");
        QCOMPARE(RevenueArrayTotal({revenue, revenue}), C("5"));

        const TProjectCostArray costs = {Cost(1, "10,5"), Cost(2, "-0,5")};
        QCOMPARE(CostArrayTotal(costs), C("10"));
        // Source and id must both match: id 2 exists among the purchases, so looking for it among
        // the expenses finds nothing.
        QCOMPARE(CostArrayIndexOf(costs, pcsPurchase, 2, 0), 1);
        QCOMPARE(CostArrayIndexOf(costs, pcsExpense, 2, 0), -1);
    }

    void billingCostOfACost()
    {
        TProjectCost cost = Cost(5, "100");
        cost.DocumentNo.clear();
        // A known VAT rate is accepted in other case and with blanks, and stored in its normal
        // form.
        cost.VatRate = QStringLiteral(" ZW ");
        TProjectBillingCost line = MakeBillingCost(cost, Project());
        QCOMPARE(line.Name, QStringLiteral("Faktura zakupu"));
        QCOMPARE(line.ProjectCode, QStringLiteral("WWW"));
        QCOMPARE(line.Cost, C("100"));
        QCOMPARE(line.MarkupPercent, C("20")); // the project's
        QCOMPARE(line.Net, C("120"));
        QCOMPARE(line.MarkupAmount(), C("20"));
        QCOMPARE(line.VatRate, QStringLiteral("zw"));

        cost.HasMarkup = true; // its own markup of 0 wins over the project's 20
        // "7" is not an accepted VAT rate, so the line takes the project's "8" instead of the
        // cost's value.
        cost.VatRate = QStringLiteral("7");
        // A description that is filled in becomes the name by itself, without the caption and
        // document number, and is cut to the 512 characters that ValidateBilling allows.
        cost.Description = QString(600, QLatin1Char('x'));
        cost.DocumentNo = QStringLiteral(" FZ  9 ");
        line = MakeBillingCost(cost, Project());
        QCOMPARE(line.MarkupPercent, C("0"));
        QCOMPARE(line.Net, C("100"));
        QCOMPARE(line.VatRate, QStringLiteral("8"));
        QCOMPARE(line.Name.size(), 512);
        QCOMPARE(line.DocumentNo, QStringLiteral("FZ 9"));
        QCOMPARE(line.SourceId, 5);
        // The cut falls inside a character of two units: the whole character goes.
        cost.Description = QString(511, QLatin1Char('x')) + QStringLiteral("\U0001F600");
        // The text has 513 UTF-16 units. Cutting at 512 would leave half of a surrogate pair, so
        // the name ends at 511.
        line = MakeBillingCost(cost, Project());
        QCOMPARE(line.Name, QString(511, QLatin1Char('x')));
    }

    void billingTotals()
    {
        TProjectBilling billing = ValidBilling();
        // The number stays empty until the billing has a sequence number, rather than showing
        // something like "0/2026".
        QCOMPARE(billing.NumberText(), QString());
        billing.Sequence = 12;
        billing.Year = 2026;
        QCOMPARE(billing.NumberText(), QStringLiteral("12/2026"));
        QVERIFY(billing.IsPrepared());
        QCOMPARE(billing.Client().Name, QStringLiteral("Klient"));
        QCOMPARE(billing.LinesNet(), C("450")); // 2 h and 1 h at 150
        QCOMPARE(billing.CostsNet(), C("120")); // 100 + 20 %
        QCOMPARE(billing.TotalNet(), C("570"));
        QCOMPARE(billing.ActualCost(), C("240"));  // 3 h at 80
        QCOMPARE(billing.PlannedCost(), C("160")); // 2 h at 80
        QCOMPARE(billing.ExternalCost(), C("100"));
        // Both results start from the same net of 570 and subtract the external cost of 100. With
        // labour of 240 the actual result is 230, and with the planned 160 it is 310.
        QCOMPARE(billing.ActualResult(), C("230"));
        QCOMPARE(billing.PlannedResult(), C("310"));
        QCOMPARE(BillingLinesHours(billing.Lines), C("3"));
        QCOMPARE(billing.TaskIds(), (TTaskIds{1, 2}));
        QCOMPARE(BillingLineArrayIndexOfTask(billing.Lines, 2), 1);
        QCOMPARE(BillingCostArrayIndexOf(billing.Costs, pcsPurchase, 40, 0), 0);
        QCOMPARE(BillingArrayIndexOf({billing}, 0), 0);

        QCOMPARE(BillingStateFromDb(2), blsInvoiced);
        // An unknown code falls back to prepared, and so does the caption of an unknown state,
        // whereas an unknown cost source has an empty caption.
        QCOMPARE(BillingStateFromDb(7), blsPrepared);
        QCOMPARE(BillingStateToDb(blsInvoiced), 2);
        QCOMPARE(BillingStateCaption(blsInvoiced), QStringLiteral("Zafakturowane"));
        QCOMPARE(BillingStateCaption(TBillingState(5)), QStringLiteral("Przygotowane"));
    }

    void validateBilling_data()
    {
        QTest::addColumn<TProjectBilling>("billing");
        QTest::addColumn<QString>("message");
        // Each call changes a fresh valid billing, so a row shows the effect of its own change and
        // rows do not influence one another.
        auto with = [](auto AChange) {
            TProjectBilling billing = ValidBilling();
            AChange(billing);
            return billing;
        };
        QTest::newRow("valid") << ValidBilling() << QString();
        QTest::newRow("no company") << with([](TProjectBilling& b) { b.CompanyId = 0; })
                                    << QStringLiteral("Brak firmy rozliczenia.");
        QTest::newRow("no date") << with([](TProjectBilling& b) { b.Date = QDate(); })
                                 << QStringLiteral("Podaj datę rozliczenia.");
        QTest::newRow("nothing billed") << with([](TProjectBilling& b) {
            b.Lines.clear();
            b.Costs.clear();
        }) << QStringLiteral("Zaznacz zadania lub koszty do rozliczenia.");
        // Lines are not required as long as there is a cost; only a billing with neither is
        // refused.
        QTest::newRow("costs only") << with([](TProjectBilling& b) { b.Lines.clear(); }) << QString();
        QTest::newRow("no client") << with([](TProjectBilling& b) {
            b.ClientName = QStringLiteral(" \n");
        }) << QStringLiteral("Rozliczenie wymaga klienta - uzupełnij nazwę klienta w projekcie.");
        // The copied line is valid in itself; only the repeated task id makes it an error.
        QTest::newRow("task twice") << with([](TProjectBilling& b) {
            b.Lines.append(b.Lines.at(0));
        }) << QStringLiteral("Zadanie WWW-1 występuje w rozliczeniu więcej niż raz.");
        QTest::newRow("line without name")
            << with([](TProjectBilling& b) { b.Lines[1].Name = QStringLiteral("  "); })
            << QStringLiteral("Pozycja 2 rozliczenia nie ma nazwy.");
        // 513 is one above the limit. MakeBillingLine and MakeBillingCost are not involved here,
        // so nothing shortens the name beforehand.
        QTest::newRow("long line name")
            << with([](TProjectBilling& b) { b.Lines[0].Name = QString(513, 'n'); })
            << QStringLiteral("Nazwa pozycji 1 może mieć najwyżej 512 znaków.");
        // 0,2499 is one Currency step below a quarter, so the limit of 0,25 itself stays allowed.
        QTest::newRow("less than a quarter")
            << with([](TProjectBilling& b) { b.Lines[1].Hours = C("0,2499"); })
            << QStringLiteral("Pozycja 2: czas zadania to co najmniej 15 minut.");
        QTest::newRow("negative rate") << with([](TProjectBilling& b) { b.Lines[0].Rate = C("-1"); })
                                       << QStringLiteral("Pozycja 1: stawka nie może być ujemna.");
        QTest::newRow("bad VAT of a line")
            << with([](TProjectBilling& b) { b.Lines[0].VatRate = QStringLiteral("7"); })
            << QStringLiteral("Pozycja 1: nieprawidłowa stawka VAT „7”.");
        QTest::newRow("cost twice") << with([](TProjectBilling& b) { b.Costs.append(b.Costs.at(0)); })
                                    << QStringLiteral(
                                           "Koszt Faktura zakupu FZ/40 występuje w rozliczeniu więcej niż "
                                           "raz.");
        QTest::newRow("cost without name") << with([](TProjectBilling& b) { b.Costs[0].Name.clear(); })
                                           << QStringLiteral("Pozycja 3 rozliczenia nie ma nazwy.");
        // Positions are counted through the lines and on into the costs: two lines come first, so
        // the first cost is number 3.
        QTest::newRow("negative cost numbered after the lines")
            << with([](TProjectBilling& b) { b.Costs[0].Cost = C("-10"); })
            << QStringLiteral("Pozycja 3: refakturować można tylko koszt większy od zera.");
        // The text after the position is the message of ValidateMarkup, so the two must change
        // together.
        QTest::newRow("markup of a cost")
            << with([](TProjectBilling& b) { b.Costs[0].MarkupPercent = C("1001"); })
            << QStringLiteral("Pozycja 3: Narzut na koszty refakturowane: od 0 do 1000%.");
        QTest::newRow("bad VAT of a cost") << with([](TProjectBilling& b) { b.Costs[0].VatRate.clear(); })
                                           << QStringLiteral("Pozycja 3: nieprawidłowa stawka VAT „”.");
        QTest::newRow("long notes") << with([](TProjectBilling& b) { b.Notes = QString(501, 'u'); })
                                    << QStringLiteral("Uwagi do rozliczenia mogą mieć najwyżej 500 znaków.");
        QTest::newRow("long invoice number")
            << with([](TProjectBilling& b) { b.InvoiceNumber = QString(257, '1'); })
            << QStringLiteral("Numer faktury może mieć najwyżej 256 znaków.");
        // A number made of blanks counts as missing. Prepared billings may lack one, so the state
        // has to change for this check to apply.
        QTest::newRow("invoiced without number") << with([](TProjectBilling& b) {
            b.State = blsInvoiced;
            b.InvoiceNumber = QStringLiteral("  ");
        }) << QStringLiteral("Podaj numer faktury.");
        // A linked invoice id is enough for the invoiced state; this row sets no invoice number
        // and still passes.
        QTest::newRow("invoiced, linked to a host invoice") << with([](TProjectBilling& b) {
            b.State = blsInvoiced;
            b.InvoiceId = 5;
        }) << QString();
    }
    void validateBilling()
    {
        QFETCH(TProjectBilling, billing);
        QFETCH(QString, message);
        QCOMPARE(ValidateBilling(billing), message);
    }
};

ORVELA_TEST_MAIN(TestProjectBilling)
#include "tst_uProjectBilling.moc"
