/*
 * Prepare builds the pages in a local layout and moves them into the one field that the output
 * methods share; those methods only pass it on, so before a successful Prepare they hand over an
 * empty layout.
 */
#include "uPrintReport.h"

#include "uPrintPreviewForm.h"

#include "foundation/uAppFormat.h"

TPrintReport::TPrintReport() : FClock([] { return QDateTime::currentDateTime(); }) {}

void TPrintReport::Prepare(const TPrintDocument& ADocument)
{
    // Emptied before the validation, so that after any failure the previous document's pages
    // cannot be shown or printed as this one's.
    FLayout = TPrintLayout();
    if (const QString error = ADocument.Validate(); !error.isEmpty())
        throw EPrintDocumentError(error);
    TPrintLayoutOptions options;
    options.Stamp = FormatPrintDateTime(FClock());
    TPrintLayout layout;
    try {
        layout = LayoutPrintDocument(ADocument, options);
    } catch (const std::exception&) {
        // Replaces whatever standard exception the layout raised with one message that names the
        // document.
        throw EPrintReportError(
            Format(QStringLiteral("Nie udało się przygotować wydruku \"%s\"."), {ADocument.Title}));
    }
    if (layout.TooManyPages)
        throw EPrintReportError(
            Format(QStringLiteral("Wydruk \"%s\" przekracza %d stron."), {ADocument.Title, PrintPageLimit}));
    FLayout = std::move(layout);
}

void TPrintReport::ShowPreview(QWidget* AParent) const
{
    TfrmPrintPreview::Execute(FLayout, AParent);
}

bool TPrintReport::Print(bool AShowDialog, QWidget* AParent) const
{
    return PrintLayout(FLayout, AShowDialog, AParent);
}

void TPrintReport::ExportToPdf(const QString& AFileName) const
{
    ExportLayoutToPdf(FLayout, AFileName);
}

void TPrintReport::ShowDocument(const TPrintDocument& ADocument, QWidget* AParent)
{
    TPrintReport report;
    report.Prepare(ADocument);
    report.ShowPreview(AParent);
}
