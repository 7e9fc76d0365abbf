#pragma once
// The report of a TPrintDocument: prepared once into pages (uPrintLayout) and then previewed,
// printed or saved as PDF from those same pages.
//
//   TPrintReport::ShowDocument(document);   // preview (modal), from which the user prints or exports
//
//   TPrintReport report;
//   report.Prepare(document);                // EPrintDocumentError, EPrintReportError
//   report.ExportToPdf(fileName);            // EPrintReportError
//
// Preparing validates the document first (an invalid one raises EPrintDocumentError with the
// validation's message and nothing is laid out), takes the printing time once for every page's
// footer and stops at 2000 pages: a longer document raises EPrintReportError
// "Wydruk "<title>" przekracza 2000 stron." and nothing stays prepared.

#include "uPrintDocument.h"
#include "uPrintLayout.h"
#include "uPrintOutput.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

class TPrintReport
{
public:
    TPrintReport();

    // The clock of the printing time; the current local time by default.
    void SetClock(std::function<QDateTime()> AClock) { FClock = std::move(AClock); }

    // Validates, lays out and keeps the pages, discarding any earlier ones.
    void Prepare(const TPrintDocument& ADocument);
    // 0 while nothing is prepared.
    int PageCount() const { return int(FLayout.Pages.size()); }
    // Per page, the trimmed text of every text box, one per line.
    QString PreparedText() const { return FLayout.Text(); }
    const TPrintLayout& Layout() const { return FLayout; }

    // The preview window, modal.
    void ShowPreview(QWidget* AParent = nullptr) const;
    // Prints, asking for the printer, pages and copies first when AShowDialog; false when the
    // user cancelled the dialog or the printer refused.
    bool Print(bool AShowDialog, QWidget* AParent = nullptr) const;
    // Writes the PDF (fonts embedded) atomically: the file is whole or untouched.
    void ExportToPdf(const QString& AFileName) const;

    // Prepares the document and shows its preview (the billing list's print procedure).
    static void ShowDocument(const TPrintDocument& ADocument, QWidget* AParent = nullptr);

private:
    TPrintLayout FLayout;
    std::function<QDateTime()> FClock;
};
