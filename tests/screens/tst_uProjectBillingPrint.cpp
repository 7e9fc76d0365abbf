/*
 * Checks the billing statement in two stages. First the TPrintDocument made by
 * TProjectBillingPrint::BuildDocument is compared section by section as text; then finished
 * documents go through TPrintReport into PDF files, whose pages, text and fonts are read back. The
 * document tests use a billing built in memory, so the expected amounts can be worked out by hand,
 * while the client PDF starts from a billing saved and reloaded through the store. The last
 * argument of BuildDocument picks the internal variant, which adds the profit sections and turns
 * the paper to landscape.
 */
#include "uTestSupport.h"

#include "../projects/uProjectStoreFixture.h"
#include "screens/uPrintReport.h"
#include "screens/uProjectBillingPrint.h"
#include "uPdfTools.h"

namespace {

const QString Anna = QStringLiteral("Anna Nowak");
const QString QuarterNote = QStringLiteral(
    "Czas pracy rozliczany w pełnych kwadransach (zaokrąglenie w górę), co najmniej 15 minut na zadanie.");

// The NIP is given as bare digits because the statement groups them itself: 1234563218 has to come
// out as 123-456-32-18. The client's NIP in Billing gets no such grouping and is expected as
// 7250001234.
TCompany Contractor()
{
    TCompany company;
    company.Name = QStringLiteral("Varno Software sp. z o.o.");
    company.Nip = QStringLiteral("1234563218");
    company.AddressLine1 = QStringLiteral("ul. Żółkiewskiego 12");
    company.AddressLine2 = QStringLiteral("90-001 Łódź");
    return company;
}

// Amounts are derived from hours and rates, so they can't contradict each other: 12,5 h at 150
// gives net 1 875,00, and 10 planned hours at an internal 60 give a planned cost of 600,00 against
// an actual 750,00.
TProjectBillingLine Line(const QString& ANumber, const QString& AName, const char* AHours, const char* ARate,
                         const char* APlannedHours, const char* AInternalRate)
{
    TProjectBillingLine line;
    line.TaskNumberText = ANumber;
    line.Name = AName;
    line.Hours = C(AHours);
    line.Rate = C(ARate);
    line.Net = BilledProduct(line.Hours, line.Rate);
    line.VatRate = QStringLiteral("23");
    line.PlannedHours = C(APlannedHours);
    line.ActualHours = line.Hours;
    line.InternalRate = C(AInternalRate);
    line.PlannedCost = BilledProduct(line.PlannedHours, line.InternalRate);
    line.ActualCost = BilledProduct(line.ActualHours, line.InternalRate);
    return line;
}

TProjectBillingCost Cost(const QString& ADocument, const QString& AName, const char* ACost,
                         const char* AMarkup)
{
    TProjectBillingCost cost;
    cost.DocumentNo = ADocument;
    cost.Name = AName;
    cost.Cost = C(ACost);
    cost.MarkupPercent = C(AMarkup);
    // The markup is applied before rounding to two places, halves away from zero: 1000 at 10
    // percent is 1000 × 110 / 100 = 1 100,00, and a markup of 0 leaves 200 as it is.
    cost.Net = (cost.Cost * (C("100") + cost.MarkupPercent) / 100).RoundHalfAwayFromZero(2);
    cost.VatRate = QStringLiteral("zw");
    return cost;
}

// Billing 3/2026 of three lines, with two re-invoiced costs when asked.
TProjectBilling Billing(bool AWithCosts)
{
    TProjectBilling billing;
    // Year and Sequence are set by hand below because this billing does not pass through the
    // store; they print as 3/2026. The basis bbActual prints as "Roboczogodziny rzeczywiste".
    InitBilling(billing, 1, QDate(2026, 3, 31), bbActual);
    billing.Year = 2026;
    billing.Sequence = 3;
    billing.ClientName = QStringLiteral("Łódzka Fabryka Mebli S.A.");
    billing.ClientNip = QStringLiteral("7250001234");
    // The nets are 1 875,00, 185 137,50 and 37,50, together 187 050,00 for 1 247 hours. The second
    // is big enough to show the thousands separator, and planned hours differ from actual ones in
    // the first two lines, so swapped columns would be noticed.
    billing.Lines << Line(QStringLiteral("WWW-1"), QStringLiteral("Projekt strony głównej"), "12,5", "150",
                          "10", "60")
                  << Line(QStringLiteral("WWW-2"), QStringLiteral("Wdrożenie sklepu"), "1234,25", "150",
                          "1200", "60")
                  << Line(QStringLiteral("WWW-7"), QStringLiteral("Poprawki"), "0,25", "150", "0,25", "60");
    if (AWithCosts)
        billing.Costs << Cost(QStringLiteral("FZ 1/03/2026"), QStringLiteral("Licencja"), "1000", "10")
                      << Cost(QStringLiteral("FZ 7/03/2026"), QStringLiteral("Hosting"), "200", "0");
    return billing;
}

QStringList SectionTitles(const TPrintDocument& ADocument)
{
    QStringList titles;
    for (const TPrintSection& section : ADocument.Sections)
        titles << section.Title;
    return titles;
}

QStringList PairTexts(const TPrintSection& ASection)
{
    QStringList pairs;
    for (const TPrintPair& pair : ASection.Pairs)
        pairs << pair.Caption + QStringLiteral(" = ") + pair.Value;
    return pairs;
}

QStringList ColumnTexts(const TPrintSection& ASection)
{
    // Indexed by the value of column.Align, so the letters must stand in the order of that
    // enumeration. A further alignment value needs a letter here, or the lookup reads past the
    // array.
    static const char* aligns[] = {"L", "C", "R"};
    QStringList columns;
    for (const TPrintColumn& column : ASection.Columns)
        columns << QStringLiteral("%1 %2 %3")
                       .arg(column.Caption)
                       .arg(column.Width)
                       .arg(QLatin1String(aligns[column.Align]));
    return columns;
}

QString Joined(const QStringList& AList)
{
    return AList.join(QStringLiteral(" | "));
}

// The stored billing 1/<year> of one finished task, printed at a fixed time.
class TBillingPrintDatabase : public TProjectStoreDatabase
{
public:
    // Saves in the order the references need: the project, then the task that takes its id and
    // column, then the billing that takes the task's id. The billing is read back before it is
    // returned, so the printed figures are the stored ones.
    TProjectBilling StoreBilling()
    {
        TProject project = NewProject(QStringLiteral("WWW"));
        project.ClientName = QStringLiteral("Łódzka Fabryka Mebli S.A.");
        project.ClientNip = QStringLiteral("7250001234");
        project.ClientRate = C("150");
        project.InternalRate = C("60");
        Store->Board().SaveProject(project, Anna);
        TTask task;
        InitTask(task, project.Id, Columns(project.Id)[3].Id);
        task.Title = QStringLiteral("Wdrożenie sklepu internetowego z płatnościami");
        task.ActualHours = C("12,25");
        task.PlannedHours = C("10");
        Store->Tasks().SaveTask(task, Anna, false);
        TProjectBilling billing;
        InitBilling(billing, CompanyId, QDate(2026, 3, 2), bbActual);
        TProjectBillingLine line;
        // The line carries nothing but the task's id; the store has to supply the rest. The PDF
        // test expects the task's 12,25 h at the project's client rate of 150, which is 1 837,50.
        line.TaskId = task.Id;
        billing.Lines << line;
        billing.Notes = QStringLiteral("Zgodnie z zamówieniem nr 12/2026 z dnia 2026.01.15.");
        Store->Billings().SaveBilling(billing, Anna);
        TProjectBilling stored;
        // QVERIFY would not compile here: it leaves with a plain return, and this function has to
        // give back a billing.
        if (!Store->Billings().FindBilling(billing.Id, stored))
            qFatal("the billing is gone");
        return stored;
    }
};

// The document prepared at 2026.03.02 14:05 and written as a PDF in the test's output folder.
QString ExportAt(const TPrintDocument& ADocument, const QString& AName, TPrintReport& AReport)
{
    // A fixed clock makes the print time in the footer the same on every run, and it is set first
    // so that it holds for both steps below. The report belongs to the caller, who can still ask
    // it for PageCount afterwards.
    AReport.SetClock([] { return QDateTime(QDate(2026, 3, 2), QTime(14, 5)); });
    AReport.Prepare(ADocument);
    const QString file = TestOutputFolder() + QLatin1Char('/') + AName;
    AReport.ExportToPdf(file);
    return file;
}

} // namespace

class TestProjectBillingPrint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The column costs says whether the billing has re-invoiced costs, withCosts whether the
    // internal variant is asked for. Costs add the rebill section to both variants but the details
    // section only to the internal one, while the paper direction follows withCosts alone.
    void sectionsAndOrientation_data()
    {
        QTest::addColumn<bool>("costs");
        QTest::addColumn<bool>("withCosts");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<bool>("landscape");
        const QString work = QStringLiteral("Zestawienie wykonanych prac");
        const QString rebill = QStringLiteral("Refaktura kosztów");
        const QString profit = QStringLiteral("Rentowność rozliczenia (dokument wewnętrzny)");
        const QString details = QStringLiteral("Koszty refakturowane (dokument wewnętrzny)");
        QTest::newRow("client, no costs") << false << false << QStringList{work} << false;
        QTest::newRow("with costs, no costs") << false << true << QStringList{work, profit} << true;
        QTest::newRow("client, costs") << true << false << QStringList{work, rebill} << false;
        QTest::newRow("with costs, costs")
            << true << true << QStringList{work, rebill, profit, details} << true;
    }

    void sectionsAndOrientation()
    {
        QFETCH(bool, costs);
        QFETCH(bool, withCosts);
        const TPrintDocument document =
            TProjectBillingPrint::BuildDocument(Billing(costs), Contractor(), QString(), withCosts);
        QFETCH(QStringList, sections);
        QFETCH(bool, landscape);
        QCOMPARE(SectionTitles(document), sections);
        QCOMPARE(document.Landscape, landscape);
        QCOMPARE(document.Title, QStringLiteral("Zestawienie prac - rozliczenie 3/2026"));
        QCOMPARE(document.Subtitle,
                 QStringLiteral(
                     "Varno Software sp. z o.o., NIP 123-456-32-18, ul. Żółkiewskiego 12, 90-001 Łódź"));
        QCOMPARE(document.Footer, QStringLiteral("Rozliczenie 3/2026"));
        QCOMPARE(document.Validate(), QString());
    }

    void workSection()
    {
        TProjectBilling billing = Billing(false);
        billing.Notes = QStringLiteral("  Zgodnie z zamówieniem 12.  ");
        // A copy, not a reference: the document is a temporary that dies at the end of this
        // statement, and a reference into its Sections would dangle. The other tests keep the
        // document in a variable and may refer into it.
        const TPrintSection section =
            TProjectBillingPrint::BuildDocument(billing, Contractor(), QStringLiteral(" FV 15/2026 "), false)
                .Sections.first();
        QCOMPARE(Joined(PairTexts(section)),
                 QStringLiteral(
                     "Wykonawca = Varno Software sp. z o.o., NIP 123-456-32-18, ul. Żółkiewskiego 12, "
                     "90-001 Łódź | Klient = Łódzka Fabryka Mebli S.A. (NIP 7250001234) | "
                     "Data rozliczenia = 2026.03.31 | Rozliczenie według = Roboczogodziny rzeczywiste | "
                     "Faktura = FV 15/2026"));
        QCOMPARE(Joined(ColumnTexts(section)),
                 QStringLiteral("Lp. 5 R | Zadanie 11 L | Opis prac 44 L | Godziny 10 R | "
                                "Stawka netto 11 R | Wartość netto 13 R | VAT 6 C"));
        QCOMPARE(section.Rows.size(), 3);
        QCOMPARE(Joined(section.Rows.at(1).Cells),
                 QStringLiteral("2 | WWW-2 | Wdrożenie sklepu | 1 234,25 | 150,00 | 185 137,50 | 23%"));
        QVERIFY(!section.Rows.at(1).Bold);
        // Only hours and net are summed, 12,50 + 1 234,25 + 0,25 = 1 247,00 h; the rate and VAT
        // cells stay empty.
        QCOMPARE(Joined(section.Totals.first().Cells),
                 QStringLiteral(" |  | Razem | 1 247,00 |  | 187 050,00 | "));
        // The billing's own notes above the sentence on quarter hours.
        QCOMPARE(section.Notes, QStringLiteral("Zgodnie z zamówieniem 12.\r\n") + QuarterNote);
    }

    void invoicePairAndNumberOfANewBilling()
    {
        TProjectBilling billing = Billing(false);
        // A Sequence of 0 means a billing without a number: the year is still 2026, yet title and
        // footer say "(nowe)".
        billing.Sequence = 0;
        // Blanks count as empty, here and in the invoice number passed below: there is no invoice
        // pair, and the notes are just the quarter-hour sentence without an empty line above it.
        billing.Notes = QStringLiteral("   ");
        const TPrintDocument document =
            TProjectBillingPrint::BuildDocument(billing, Contractor(), QStringLiteral("  "), false);
        QCOMPARE(document.Title, QStringLiteral("Zestawienie prac - rozliczenie (nowe)"));
        QCOMPARE(document.Footer, QStringLiteral("Rozliczenie (nowe)"));
        const TPrintSection& section = document.Sections.first();
        QVERIFY(!Joined(PairTexts(section)).contains(QStringLiteral("Faktura")));
        QCOMPARE(section.Notes, QuarterNote);
    }

    void costTablesNumberAfterTheLines()
    {
        const TPrintDocument document =
            TProjectBillingPrint::BuildDocument(Billing(true), Contractor(), QString(), true);
        // Index 1 is the rebill section and index 3 the details only because the billing has costs
        // and the internal variant is asked for.
        const TPrintSection& rebill = document.Sections.at(1);
        QCOMPARE(Joined(PairTexts(rebill)),
                 QStringLiteral("Razem netto rozliczenia (prace i refaktura) = 188 350,00"));
        QCOMPARE(Joined(ColumnTexts(rebill)),
                 QStringLiteral("Lp. 5 R | Dokument 22 L | Pozycja 47 L | Wartość netto 13 R | VAT 6 C"));
        // Numbering goes on from the three work lines, so the first cost is 4. The details table
        // uses the same numbers, which lets a reader match the rows.
        QCOMPARE(Joined(rebill.Rows.at(0).Cells),
                 QStringLiteral("4 | FZ 1/03/2026 | Licencja | 1 100,00 | zw"));
        QCOMPARE(Joined(rebill.Rows.at(1).Cells), QStringLiteral("5 | FZ 7/03/2026 | Hosting | 200,00 | zw"));
        QCOMPARE(Joined(rebill.Totals.first().Cells), QStringLiteral(" |  | Razem refaktura | 1 300,00 | "));
        QVERIFY(rebill.Notes.isEmpty());

        const TPrintSection& details = document.Sections.at(3);
        QVERIFY(details.Pairs.isEmpty());
        QCOMPARE(Joined(ColumnTexts(details)),
                 QStringLiteral("Lp. 5 R | Dokument 22 L | Pozycja 38 L | Koszt 12 R | "
                                "Narzut % 9 R | Netto 12 R | Narzut zł 12 R"));
        // The markup in money is net less cost: 1 100,00 - 1 000,00 = 100,00. The second cost adds
        // 200,00 to both sums and no markup.
        QCOMPARE(Joined(details.Rows.at(0).Cells),
                 QStringLiteral("4 | FZ 1/03/2026 | Licencja | 1 000,00 | 10,00 | 1 100,00 | 100,00"));
        QCOMPARE(Joined(details.Totals.first().Cells),
                 QStringLiteral(" |  | Razem | 1 200,00 |  | 1 300,00 | 100,00"));
    }

    void profitability()
    {
        const TPrintDocument document =
            TProjectBillingPrint::BuildDocument(Billing(true), Contractor(), QString(), true);
        const TPrintSection& section = document.Sections.at(2);
        // Work: net 187 050,00, planned cost 72 615,00, actual cost 74 820,00; costs 1 200,00 re-invoiced
        // for 1 300,00.
        QCOMPARE(PairTexts(section),
                 QStringList({
                     QStringLiteral("Klient = Łódzka Fabryka Mebli S.A. (NIP 7250001234)"),
                     QStringLiteral("Netto = 188 350,00"),
                     QStringLiteral("Koszt planowany / rzeczywisty = 72 615,00 / 74 820,00"),
                     QStringLiteral("Koszty zewnętrzne (refaktura) / narzut = 1 200,00 / 100,00"),
                     QStringLiteral("Wynik planowany / rzeczywisty = 114 535,00 / 112 330,00 "
                                    "(59,6% przychodu)"),
                 }));
        // A row's result takes the actual cost, not the planned one: 1 875,00 - 750,00 = 1 125,00.
        // The total works the same way, 187 050,00 - 74 820,00 = 112 230,00, which is 100,00 below
        // the result in the pairs because the markup on the costs is not in it.
        QCOMPARE(
            Joined(section.Rows.at(0).Cells),
            QStringLiteral("1 | WWW-1 | Projekt strony głównej | 10,00 | 12,50 | 60,00 | 600,00 | 750,00 | "
                           "1 875,00 | 1 125,00"));
        // The table's result is the work's alone.
        QCOMPARE(
            Joined(section.Totals.first().Cells),
            QStringLiteral(
                " |  | Razem | 1 210,25 | 1 247,00 |  | 72 615,00 | 74 820,00 | 187 050,00 | 112 230,00"));
        QCOMPARE(section.Notes,
                 QStringLiteral("Koszt = roboczogodziny × stawka wewnętrzna; wynik = netto - koszt "
                                "rzeczywisty - koszty zewnętrzne."));

        // Without costs there is no pair of external costs.
        const TPrintDocument plain =
            TProjectBillingPrint::BuildDocument(Billing(false), Contractor(), QString(), true);
        // The profit section has index 1 here, since no rebill section stands before it.
        QVERIFY(!Joined(PairTexts(plain.Sections.at(1))).contains(QStringLiteral("Koszty zewnętrzne")));
    }

    void contractorText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nip");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<QString>("text");
        // Parts are trimmed, and a blank one falls out together with its comma: the NIP of two
        // blanks leaves no trace.
        QTest::newRow("name alone") << QStringLiteral(" Varno ") << QStringLiteral("  ") << QString()
                                    << QString() << QStringLiteral("Varno");
        // The name keeps its place even when empty, so the text begins with the separator.
        QTest::newRow("empty name stays first") << QString() << QStringLiteral("1234563218") << QString()
                                                << QString() << QStringLiteral(", NIP 123-456-32-18");
        QTest::newRow("second address line only")
            << QStringLiteral("Varno") << QString() << QStringLiteral(" ") << QStringLiteral(" 90-001 Łódź ")
            << QStringLiteral("Varno, 90-001 Łódź");
        QTest::newRow("foreign NIP as it is")
            << QStringLiteral("Varno") << QStringLiteral("DE123456789") << QString() << QString()
            << QStringLiteral("Varno, NIP 123456789");
    }

    void contractorText()
    {
        QFETCH(QString, name);
        QFETCH(QString, nip);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(QString, text);
        TCompany company;
        company.Name = name;
        company.Nip = nip;
        company.AddressLine1 = line1;
        company.AddressLine2 = line2;
        QCOMPARE(TProjectBillingPrint::ContractorText(company), text);
    }

    // The client statement of a stored billing, as the client gets it.
    void clientStatementAsPdf()
    {
        TBillingPrintDatabase db;
        const TProjectBilling billing = db.StoreBilling();
        QCOMPARE(billing.NumberText(), QStringLiteral("1/2026"));
        TPrintReport report;
        const QString file =
            ExportAt(TProjectBillingPrint::BuildDocument(billing, Contractor(), QString(), false),
                     QStringLiteral("billing-client.pdf"), report);
        QCOMPARE(report.PageCount(), 1);

        QCOMPARE(PdfPageSizes(file), QStringList{QStringLiteral("595 x 842")}); // A4 portrait
        const QString text = PdfText(file);
        // The cells of a row come out of the PDF with single blanks between them. Empty cells
        // vanish, hence "Razem 12,25 1 837,50", and a pair has no equals sign, which only
        // PairTexts adds.
        for (const QString& expected : {
                 QStringLiteral("Zestawienie prac - rozliczenie 1/2026"),
                 QStringLiteral(
                     "Varno Software sp. z o.o., NIP 123-456-32-18, ul. Żółkiewskiego 12, 90-001 Łódź"),
                 QStringLiteral("Zestawienie wykonanych prac"),
                 QStringLiteral("Klient Łódzka Fabryka Mebli S.A. (NIP 7250001234)"),
                 QStringLiteral("Wartość netto"),
                 QStringLiteral(
                     "1 WWW-1 Wdrożenie sklepu internetowego z płatnościami 12,25 150,00 1 837,50 23%"),
                 QStringLiteral("Razem 12,25 1 837,50"),
                 QStringLiteral("Zgodnie z zamówieniem nr 12/2026 z dnia 2026.01.15."),
                 QuarterNote,
                 QStringLiteral("Rozliczenie 1/2026 - wydrukowano 2026.03.02 14:05 Strona 1 z 1"),
             })
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n--- in ---\n") + text));

        // An empty list has to fail first, or the loop would pass without looking at a font.
        // Embedding lets Polish letters appear on a machine without these fonts, and the Unicode
        // mapping lets them be searched and copied.
        const QList<TPdfFont> fonts = PdfFonts(file);
        QVERIFY(!fonts.isEmpty());
        for (const TPdfFont& font : fonts) {
            QVERIFY2(font.Name.contains(QStringLiteral("Liberation")), qPrintable(font.Name));
            QVERIFY2(font.Embedded, qPrintable(font.Name));
            QVERIFY2(font.Unicode, qPrintable(font.Name));
        }
    }

    void statementWithCostsAsPdf()
    {
        TPrintReport report;
        const QString file =
            ExportAt(TProjectBillingPrint::BuildDocument(Billing(true), Contractor(), QString(), true),
                     QStringLiteral("billing-with-costs.pdf"), report);
        // A section a page, every page landscape.
        QCOMPARE(PdfPageSizes(file), QStringList(4, QStringLiteral("842 x 595")));
        const QString text = PdfText(file);
        // The result line repeats the figures worked out in profitability(). Page 4 of 4 shows
        // that the footer counts through the whole document and does not start again with each
        // section.
        for (const QString& expected : {
                 QStringLiteral("Rentowność rozliczenia (dokument wewnętrzny)"),
                 QStringLiteral("Koszty refakturowane (dokument wewnętrzny)"),
                 QStringLiteral("Wynik planowany / rzeczywisty 114 535,00 / 112 330,00 (59,6% przychodu)"),
                 QStringLiteral("Strona 4 z 4"),
             })
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n--- in ---\n") + text));
    }
};

ORVELA_TEST_MAIN(TestProjectBillingPrint)
#include "tst_uProjectBillingPrint.moc"
