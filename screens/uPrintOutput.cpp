/*
 * Puts a finished layout on a device. PdfOfLayout paints the pages into memory and WithPdfAuthor
 * completes the bytes, which ExportLayoutToPdf writes to a file; PrintLayout prepares a printer,
 * lets the dialog change it and hands it to PrintLayoutOn. PaintPrintPage draws in both cases, so
 * the two routes differ only in how they map report units to device dots. SheetLayout gives both a
 * sheet without margins, because the layout's positions count from the paper's corner.
 */
#include "uPrintOutput.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <cctype>

namespace {

constexpr int PdfResolution = 1200;
// Goes unescaped between the parentheses of a PDF string, so a backslash or an unpaired
// parenthesis here would break the object it is written into.
const QByteArray PdfAuthor = "Varno Software";

// The last number in the text that follows the key, as "/Size 12" or "/Root 3 0 R" give it.
int PdfNumberAfter(const QByteArray& AText, const QByteArray& AKey)
{
    const qsizetype at = AText.lastIndexOf(AKey);
    if (at < 0)
        return -1;
    qsizetype begin = at + AKey.size();
    while (begin < AText.size() && std::isspace(static_cast<unsigned char>(AText.at(begin))))
        ++begin;
    // Only the first run of digits counts: "/Root 3 0 R" gives 3. No digits, or more than an int
    // holds, make toInt fail and give -1.
    qsizetype end = begin;
    while (end < AText.size() && std::isdigit(static_cast<unsigned char>(AText.at(end))))
        ++end;
    bool ok = false;
    const int value = AText.mid(begin, end - begin).toInt(&ok);
    return ok ? value : -1;
}

// The document's information (title, creator) with the author added. Qt's PDF writer names no
// author, so an update section is appended as PDF readers expect one: a new information object,
// its cross-reference entry and a trailer that points back to the original one. A file that does
// not read as expected is left as it is.
QByteArray WithPdfAuthor(const QByteArray& APdf)
{
    const qsizetype trailerAt = APdf.lastIndexOf("trailer");
    const qsizetype startAt = APdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startAt < trailerAt)
        return APdf;
    const QByteArray trailer = APdf.mid(trailerAt, startAt - trailerAt);
    const int size = PdfNumberAfter(trailer, "/Size");
    const int root = PdfNumberAfter(trailer, "/Root");
    const int info = PdfNumberAfter(trailer, "/Info");
    const int previous = PdfNumberAfter(APdf.mid(startAt), "startxref");
    if (size <= 0 || root <= 0 || info <= 0 || previous <= 0)
        return APdf;
    // The leading line break keeps object 1 from being found inside "11 0 obj".
    const QByteArray infoHead = "\n" + QByteArray::number(info) + " 0 obj";
    const qsizetype infoAt = APdf.indexOf(infoHead);
    const qsizetype open = infoAt < 0 ? -1 : APdf.indexOf("<<", infoAt);
    const qsizetype end = infoAt < 0 ? -1 : APdf.indexOf("endobj", infoAt);
    const qsizetype close = end < 0 ? -1 : APdf.lastIndexOf(">>", end);
    if (open < 0 || close <= open || close > end)
        return APdf;
    const QByteArray entries = APdf.mid(open + 2, close - open - 2);
    if (entries.contains("/Author"))
        return APdf;

    QByteArray result = APdf;
    if (!result.endsWith('\n'))
        result += '\n';
    const qsizetype objectAt = result.size();
    // /Size is one above the highest object number, so it is the first free one: /Size 12 makes
    // this object 12 and the new trailer's /Size 13.
    result += QByteArray::number(size) + " 0 obj\n<<" + entries + "/Author (" + PdfAuthor + ")\n>>\nendobj\n";
    const qsizetype xrefAt = result.size();
    // A cross-reference entry must be exactly 20 bytes, hence the padding and the blank before the
    // line break: offset 48213 becomes 0000048213.
    result += "xref\n" + QByteArray::number(size) + " 1\n" +
              QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    result += "trailer\n<< /Size " + QByteArray::number(size + 1) + " /Root " + QByteArray::number(root) +
              " 0 R /Info " + QByteArray::number(size) + " 0 R /Prev " + QByteArray::number(previous) +
              " >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return result;
}

QPageLayout SheetLayout(const TPrintLayout& ALayout)
{
    return QPageLayout(QPageSize(QPageSize::A4),
                       ALayout.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

QByteArray PdfOfLayout(const TPrintLayout& ALayout)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter are finished within this block, because the table and trailer
        // that WithPdfAuthor looks for are written only when painting ends.
        QPdfWriter writer(&buffer);
        writer.setResolution(PdfResolution);
        writer.setTitle(ALayout.Title);
        writer.setCreator(QStringLiteral("Orvela"));
        writer.setPageLayout(SheetLayout(ALayout));
        QPainter painter(&writer);
        const double scale = double(writer.resolution()) / 96;
        for (int i = 0; i < ALayout.Pages.size(); ++i) {
            // The writer starts with a page already open, so newPage is called only between pages.
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.scale(scale, scale);
            PaintPrintPage(painter, ALayout.Pages.at(i));
            painter.restore();
        }
        painter.end();
    }
    return WithPdfAuthor(data);
}

void ExportLayoutToPdf(const TPrintLayout& ALayout, const QString& AFileName)
{
    if (ALayout.Pages.isEmpty())
        throw EPrintReportError(QStringLiteral("Wydruk nie jest przygotowany - nie ma czego zapisać."));
    QString error;
    if (!WriteFileAtomic(AFileName, PdfOfLayout(ALayout), &error))
        throw EPrintReportError(
            Format(QStringLiteral("Nie udało się zapisać pliku PDF %s: %s"), {AFileName, error}));
}

bool PrintLayoutOn(const TPrintLayout& ALayout, QPrinter& APrinter)
{
    const int count = int(ALayout.Pages.size());
    int first = 1;
    int last = count;
    // Pages count from 1 here, and a fromPage of 0 means no range was set. With 5 pages, 3 to 9
    // prints 3 to 5, while 7 to 9 leaves first above last and returns before a print job is
    // started.
    if (APrinter.printRange() == QPrinter::PageRange && APrinter.fromPage() > 0) {
        first = std::max(1, APrinter.fromPage());
        last = std::min(count, APrinter.toPage() > 0 ? APrinter.toPage() : count);
    }
    if (count == 0 || first > last)
        return false;
    // Moves the painter's origin to the paper's corner, which the offset computed from paperRect
    // relies on.
    APrinter.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&APrinter))
        return false;
    // A printer of another paper gets the sheet scaled to fit, in the middle.
    const QRectF paper = APrinter.paperRect(QPrinter::DevicePixel);
    // Device dots per report unit; the smaller ratio keeps the whole sheet on the paper. At 600
    // dots per inch A4 gives 6.25, and A5 about 4.4.
    const double scale =
        std::min(paper.width() / ALayout.PaperSize.width(), paper.height() / ALayout.PaperSize.height());
    const QPointF offset((paper.width() - ALayout.PaperSize.width() * scale) / 2,
                         (paper.height() - ALayout.PaperSize.height() * scale) / 2);
    // Copies the printer cannot make itself are printed here, one after the other.
    const int copies = APrinter.supportsMultipleCopies() ? 1 : std::max(1, APrinter.copyCount());
    // Kept outside both loops, since the first page of a second copy needs newPage too. Pages 1 to
    // 3 in two copies come out as 1 2 3 1 2 3.
    bool firstPage = true;
    for (int copy = 0; copy < copies; ++copy)
        for (int i = first; i <= last; ++i) {
            if (!firstPage && !APrinter.newPage()) {
                painter.end();
                return false;
            }
            firstPage = false;
            painter.save();
            painter.translate(offset);
            painter.scale(scale, scale);
            PaintPrintPage(painter, ALayout.Pages.at(i - 1));
            painter.restore();
        }
    return painter.end();
}

bool PrintLayout(const TPrintLayout& ALayout, bool AShowDialog, QWidget* AParent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ALayout.Title);
    printer.setCreator(QStringLiteral("Orvela"));
    printer.setPageLayout(SheetLayout(ALayout));
    // The dialog edits this same printer, so the paper, range and copies chosen there are what
    // PrintLayoutOn reads; without it the default printer gets every page.
    if (AShowDialog) {
        QPrintDialog dialog(&printer, AParent);
        dialog.setWindowTitle(QStringLiteral("Drukowanie"));
        dialog.setMinMax(1, int(ALayout.Pages.size()));
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    return PrintLayoutOn(ALayout, printer);
}
