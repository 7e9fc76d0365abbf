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

namespace {

constexpr int PdfResolution = 1200;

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
        QPdfWriter writer(&buffer);
        writer.setResolution(PdfResolution);
        writer.setTitle(ALayout.Title);
        writer.setCreator(QStringLiteral("Orvela"));
        writer.setPageLayout(SheetLayout(ALayout));
        QPainter painter(&writer);
        const double scale = double(writer.resolution()) / 96;
        for (int i = 0; i < ALayout.Pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.scale(scale, scale);
            PaintPrintPage(painter, ALayout.Pages.at(i));
            painter.restore();
        }
        painter.end();
    }
    return data;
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
    if (APrinter.printRange() == QPrinter::PageRange && APrinter.fromPage() > 0) {
        first = std::max(1, APrinter.fromPage());
        last = std::min(count, APrinter.toPage() > 0 ? APrinter.toPage() : count);
    }
    if (count == 0 || first > last)
        return false;
    APrinter.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&APrinter))
        return false;
    // A printer of another paper gets the sheet scaled to fit, in the middle.
    const QRectF paper = APrinter.paperRect(QPrinter::DevicePixel);
    const double scale =
        std::min(paper.width() / ALayout.PaperSize.width(), paper.height() / ALayout.PaperSize.height());
    const QPointF offset((paper.width() - ALayout.PaperSize.width() * scale) / 2,
                         (paper.height() - ALayout.PaperSize.height() * scale) / 2);
    // Copies the printer cannot make itself are printed here, one after the other.
    const int copies = APrinter.supportsMultipleCopies() ? 1 : std::max(1, APrinter.copyCount());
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
