#pragma once
// Laid-out pages (uPrintLayout) on a device: as a PDF document or on a printer. Shared by the
// report (uPrintReport) and its preview window, so that both put out the very same pages.

#include "uPrintLayout.h"

#include "foundation/uAppException.h"

#include <QByteArray>
#include <QString>

class QPrinter;
class QWidget;

// Preparing, printing or saving a report failed; the message is for the user.
ORVELA_EXCEPTION(EPrintReportError, EAppException);

// The pages as a PDF document: A4 in the layout's orientation, the fonts embedded as subsets.
QByteArray PdfOfLayout(const TPrintLayout& ALayout);
// PdfOfLayout written atomically; EPrintReportError naming the file when it cannot be written, and
// for a layout without pages.
void ExportLayoutToPdf(const TPrintLayout& ALayout, const QString& AFileName);
// Paints the pages the printer asks for (its page range, all when none), each scaled to fit the
// printer's paper; false when the printer cannot be started.
bool PrintLayoutOn(const TPrintLayout& ALayout, QPrinter& APrinter);
// Asks for the printer in the system's print dialog (when AShowDialog) and prints; false when the
// user cancelled or printing failed.
bool PrintLayout(const TPrintLayout& ALayout, bool AShowDialog, QWidget* AParent);
