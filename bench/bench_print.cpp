// print.pdf.500: the client statement of a billing of 500 task lines, laid out by the report
// renderer and written as a PDF (in memory, so the disk's sync does not blur the figure).
//
// Baseline: the same texts (page header, pairs, the table of 500 rows with its total, the notes)
// put into a QTextDocument through its cursor (no HTML to parse) and printed on a QPdfWriter of
// the same A4 page with the same margins: QTextDocument::print lays the document out into those
// pages and writes the PDF, which is the honest equivalent of what the renderer does. The
// QTextDocument has no page header, footer or repeated table header, so it does a little less.

#include "uBenchSupport.h"

#include "screens/uPrintReport.h"
#include "screens/uProjectBillingPrint.h"

#include <QApplication>
#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

constexpr int LineCount = 500;

TProjectBilling Billing()
{
    static const QString names[] = {
        QStringLiteral("Projekt graficzny strony głównej"),
        QStringLiteral(
            "Wdrożenie sklepu internetowego z płatnościami online i integracją z systemem magazynowym"),
        QStringLiteral("Poprawki"),
        QStringLiteral("Konfiguracja serwera pocztowego, kopii zapasowych i certyfikatów dla domen klienta"),
    };
    TProjectBilling billing;
    InitBilling(billing, 1, QDate(2026, 3, 31), bbActual);
    billing.Year = 2026;
    billing.Sequence = 12;
    billing.ClientName = QStringLiteral("Łódzka Fabryka Mebli S.A.");
    billing.ClientNip = QStringLiteral("7250001234");
    billing.Notes = QStringLiteral("Zgodnie z zamówieniem nr 12/2026.");
    for (int i = 0; i < LineCount; ++i) {
        TProjectBillingLine line;
        line.TaskNumberText = QStringLiteral("WWW-%1").arg(i + 1);
        line.Name = names[i % 4];
        line.Hours = Currency::FromRaw(2500 * (1 + i % 37));
        line.Rate = Currency::FromInt(150);
        line.Net = BilledProduct(line.Hours, line.Rate);
        line.VatRate = QStringLiteral("23");
        billing.Lines << line;
    }
    return billing;
}

TCompany Company()
{
    TCompany company;
    company.Name = QStringLiteral("Varno Software sp. z o.o.");
    company.Nip = QStringLiteral("1234563218");
    company.AddressLine1 = QStringLiteral("ul. Żółkiewskiego 12");
    company.AddressLine2 = QStringLiteral("90-001 Łódź");
    return company;
}

QByteArray RendererPdf(const TPrintDocument& ADocument)
{
    TPrintReport report;
    report.Prepare(ADocument);
    return PdfOfLayout(report.Layout());
}

QByteArray TextDocumentPdf(const TPrintDocument& ADocument)
{
    QTextDocument document;
    document.setUseDesignMetrics(true);
    document.setDefaultFont(PrintFont(8, false));
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(ADocument.Title + QLatin1Char('\t') + ADocument.Subtitle, bold);
    for (const TPrintSection& section : ADocument.Sections) {
        cursor.insertBlock();
        cursor.insertText(section.Title, bold);
        for (const TPrintPair& pair : section.Pairs) {
            cursor.insertBlock();
            cursor.insertText(pair.Caption + QLatin1Char('\t') + pair.Value);
        }
        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setCellPadding(2);
        format.setHeaderRowCount(1);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QList<QTextLength> widths;
        for (const TPrintColumn& column : section.Columns)
            widths << QTextLength(QTextLength::PercentageLength, column.Width);
        format.setColumnWidthConstraints(widths);
        const int rows = int(1 + section.Rows.size() + section.Totals.size());
        QTextTable* table = cursor.insertTable(rows, int(section.Columns.size()), format);
        for (int c = 0; c < section.Columns.size(); ++c)
            table->cellAt(0, c).firstCursorPosition().insertText(section.Columns.at(c).Caption, bold);
        int r = 1;
        for (const TPrintRow& row : section.Rows) {
            for (int c = 0; c < row.Cells.size(); ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(row.Cells.at(c));
            ++r;
        }
        for (const TPrintRow& row : section.Totals) {
            for (int c = 0; c < row.Cells.size(); ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(row.Cells.at(c), bold);
            ++r;
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(section.Notes);
    }

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    document.print(&writer);
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const TPrintDocument document =
        TProjectBillingPrint::BuildDocument(Billing(), Company(), QString(), false);
    // One run each first: fonts and caches warm for both.
    const qsizetype rendererSize = RendererPdf(document).size();
    const qsizetype baselineSize = TextDocumentPdf(document).size();
    if (rendererSize == 0 || baselineSize == 0)
        return 1;
    const double baseline = bench::MedianMs(7, [&] { TextDocumentPdf(document); });
    const double value = bench::MedianMs(7, [&] { RendererPdf(document); });
    bench::Report("print.pdf.500", value, "ms", baseline);
    return 0;
}
