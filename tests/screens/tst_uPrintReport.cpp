/*
 * Checks the print report without a window: a document is prepared into pages, and these are read
 * as text, written to a PDF or painted on a printer. TableDocument makes tables of a chosen
 * length, and PrepareError turns a refusal into text that can be compared. The output is judged by
 * reading the finished PDF back, its page sizes, text and information fields. Prepare has to come
 * before any output, and a failed Prepare leaves the report empty.
 */
#include "uTestSupport.h"

#include "screens/uPrintReport.h"
#include "uPdfTools.h"

#include <QPrinter>

namespace {

// The tests that need a known printing time give this to the report's clock.
const QDateTime PrintTime(QDate(2026, 3, 2), QTime(14, 5));

// A document of one table of ARows rows.
TPrintDocument TableDocument(int ARows, const QString& ATitle = QStringLiteral("Zestawienie zadań"))
{
    // Rows are numbered from 1 and carry their number in both cells, so a test can tell from the
    // text which row a page ends with.
    TPrintDocument document = TPrintDocument::Make(ATitle, QStringLiteral("Varno"), false);
    TPrintSection section = TPrintSection::Make(QStringLiteral("Prace"));
    section.AddColumn(QStringLiteral("Lp."), 10, paRight);
    section.AddColumn(QStringLiteral("Opis prac"), 90, paLeft);
    for (int i = 1; i <= ARows; ++i)
        section.AddRow({QString::number(i), QStringLiteral("Zadanie nr %1").arg(i)});
    AddSection(document.Sections, section);
    return document;
}

// Gives an empty string on success, otherwise the exception's type and message. The type is part
// of the text because the two refusals differ: an invalid document against a report that grew too
// long. Other exceptions pass through and fail the test.
QString PrepareError(TPrintReport& AReport, const TPrintDocument& ADocument)
{
    try {
        AReport.Prepare(ADocument);
    } catch (const EPrintDocumentError& AError) {
        return QStringLiteral("EPrintDocumentError: ") + AError.Message();
    } catch (const EPrintReportError& AError) {
        return QStringLiteral("EPrintReportError: ") + AError.Message();
    }
    return QString();
}

// A file that can't be opened reads as empty, so callers check for expected content and not just
// for the absence of an error.
QByteArray ReadFile(const QString& AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPrintReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void invalidDocumentIsNeverLaidOut()
    {
        TPrintReport report;
        // A good document comes first, so that there are pages which the failed Prepare has to
        // clear. Were they kept, a caller that ignored the error could print the old document.
        report.Prepare(TableDocument(3));
        QCOMPARE(report.PageCount(), 1);
        TPrintDocument invalid = TableDocument(3);
        invalid.Sections[0].Columns[0].Width = 0;
        QCOMPARE(PrepareError(report, invalid),
                 QStringLiteral("EPrintDocumentError: Kolumna \"Lp.\" musi mieć dodatnią szerokość."));
        // The earlier pages are gone as well.
        QCOMPARE(report.PageCount(), 0);
        QCOMPARE(report.PreparedText(), QString());
    }

    void moreThan2000PagesAreRefused()
    {
        TPrintDocument document = TPrintDocument::Make(QStringLiteral("Gruby wydruk"), QString(), false);
        // The loop includes the limit itself and so makes 2001 sections. Each section takes a page
        // of its own, even with nothing in it, which puts the document exactly one page over.
        for (int i = 0; i <= PrintPageLimit; ++i)
            AddSection(document.Sections, TPrintSection::Make(QStringLiteral("Sekcja %1").arg(i)));
        TPrintReport report;
        QCOMPARE(PrepareError(report, document),
                 QStringLiteral("EPrintReportError: Wydruk \"Gruby wydruk\" przekracza 2000 stron."));
        QCOMPARE(report.PageCount(), 0);

        // With one section less the document has exactly 2000 pages, and the limit itself is still
        // allowed. The same report is used again, so a refusal must not spoil the next Prepare.
        document.Sections.removeLast();
        QCOMPARE(PrepareError(report, document), QString());
        QCOMPARE(report.PageCount(), PrintPageLimit);
    }

    void preparedTextTakesThePrintingTimeOnce()
    {
        TPrintReport report;
        int calls = 0;
        // The clock moves on a minute with each call, so the first reading is 14:06. Were it read
        // for each page, the second page would show 14:07 and the count of 14:06 lines would fall
        // short of the page count.
        report.SetClock([&calls] {
            ++calls;
            return PrintTime.addSecs(60 * calls);
        });
        report.Prepare(TableDocument(100));
        QCOMPARE(calls, 1);
        QVERIFY(report.PageCount() >= 2);
        QCOMPARE(report.PreparedText().count(QStringLiteral("wydrukowano 2026.03.02 14:06\n")),
                 report.PageCount());
        // The text follows the page from top to bottom, one piece to a line: title, subtitle,
        // section heading, column captions, then the first cell.
        QVERIFY(report.PreparedText().startsWith(
            QStringLiteral("Zestawienie zadań\nVarno\nPrace\nLp.\nOpis prac\n1\n")));
    }

    // The PDF holds the very pages of the layout: every page with its table header and number.
    void pdfHasThePagesOfTheLayout()
    {
        TPrintReport report;
        report.SetClock([] { return PrintTime; });
        report.Prepare(TableDocument(120));
        const int pages = report.PageCount();
        // At least three pages, so that there is one in the middle as well as a first and a last.
        QVERIFY(pages >= 3);
        const QString file = TestOutputFolder() + QStringLiteral("/report-table.pdf");
        report.ExportToPdf(file);
        QCOMPARE(PdfPageSizes(file).size(), pages);
        // A form feed stands between the pages. Empty parts are skipped so that one after the last
        // page doesn't count as a page more.
        const QStringList pageTexts = PdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pageTexts.size(), pages);
        for (int p = 0; p < pages; ++p) {
            QVERIFY(pageTexts.at(p).contains(QStringLiteral("Lp. Opis prac")));
            QVERIFY(pageTexts.at(p).contains(QStringLiteral("Strona %1 z %2").arg(p + 1).arg(pages)));
        }
        QVERIFY(pageTexts.last().contains(QStringLiteral("120 Zadanie nr 120")));
        // The document names its author and keeps its title and creator.
        QCOMPARE(PdfInfoField(file, QStringLiteral("Author")), QStringLiteral("Varno Software"));
        QCOMPARE(PdfInfoField(file, QStringLiteral("Creator")), QStringLiteral("Orvela"));
        QVERIFY(!PdfInfoField(file, QStringLiteral("Title")).isEmpty());
    }

    void pdfIsWrittenAtomically()
    {
        QTemporaryDir folder;
        TPrintReport report;
        // Nothing prepared, nothing written.
        QVERIFY_THROWS_EXCEPTION(EPrintReportError,
                                 report.ExportToPdf(folder.filePath(QStringLiteral("pusty.pdf"))));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("pusty.pdf"))));
        report.Prepare(TableDocument(3));
        const QString file = folder.filePath(QStringLiteral("zestawienie.pdf"));
        // The temporary QFile creates the file and closes it again at the end of the statement, so
        // the export finds a closed file it has to replace.
        QVERIFY(QFile(file).open(QIODevice::WriteOnly)); // an older, empty file
        report.ExportToPdf(file);
        QVERIFY(ReadFile(file).startsWith("%PDF-"));
        // A leftover file with this ending would mean that the export didn't finish its
        // replacement.
        QVERIFY(!QFile::exists(file + QStringLiteral(".tmp")));

        // A folder in the way: the error names the file, and what stood there is untouched.
        const QString blocked = folder.filePath(QStringLiteral("zajęte.pdf"));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("zajęte.pdf")));
        try {
            report.ExportToPdf(blocked);
            QFAIL("no error");
        } catch (const EPrintReportError& AError) {
            QVERIFY2(
                AError.Message().startsWith(QStringLiteral("Nie udało się zapisać pliku PDF ") + blocked),
                qPrintable(AError.Message()));
        }
        QVERIFY(QFileInfo(blocked).isDir());
        QVERIFY(!QFile::exists(blocked + QStringLiteral(".tmp")));
        // The folder brak doesn't exist, and this too has to come back as the report's own error.
        QVERIFY_THROWS_EXCEPTION(EPrintReportError,
                                 report.ExportToPdf(folder.filePath(QStringLiteral("brak/zestawienie.pdf"))));
    }

    // Printing paints the same pages: the range the printer asks for, scaled to its paper.
    void printsThePageRangeOnAnyPaper()
    {
        TPrintReport report;
        report.Prepare(TableDocument(150));
        QVERIFY(report.PageCount() >= 3);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("wydruk.pdf"));
        // PDF output makes the printer work without any device, and the result can be read back
        // page by page.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPrintRange(QPrinter::PageRange);
        // The range counts from 1 and includes both ends, so 2 to 3 gives two pages.
        printer.setFromTo(2, 3);
        QVERIFY(PrintLayoutOn(report.Layout(), printer));
        // Letter paper is 8.5 by 11 inches, at 72 points to the inch 612 by 792. The pages were
        // prepared before the printer was known, so they are fitted to this paper only while
        // painting.
        QCOMPARE(PdfPageSizes(file), QStringList(2, QStringLiteral("612 x 792")));
        const QStringList pages = PdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        // The first printed page still says page 2 of the whole: the numbers come from the layout
        // and don't start again with the range.
        QVERIFY(pages.at(0).contains(QStringLiteral("Strona 2 z %1").arg(report.PageCount())));
        QVERIFY(pages.at(1).contains(QStringLiteral("Strona 3 z %1").arg(report.PageCount())));

        // A range past the last page prints nothing.
        printer.setFromTo(report.PageCount() + 1, report.PageCount() + 2);
        // The result is false when no page was painted, which lets a caller tell this from a
        // finished print.
        QVERIFY(!PrintLayoutOn(report.Layout(), printer));
    }
};

ORVELA_TEST_MAIN(TestPrintReport)
#include "tst_uPrintReport.moc"
