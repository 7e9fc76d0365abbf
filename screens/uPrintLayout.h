#pragma once
// The report layout: a TPrintDocument laid out into pages of positioned items, and the one
// routine that paints a laid-out page on any QPainter (the preview's widget, a printer, a PDF).
//
//   TPrintLayoutOptions options;
//   options.Stamp = FormatPrintDateTime(QDateTime::currentDateTime());
//   const TPrintLayout layout = LayoutPrintDocument(document, options);
//   for (const TPrintPage& page : layout.Pages) ... PaintPrintPage(painter, page);
//
// The layout knows no device: every position and size is in report units of 1/96 inch on an A4
// sheet (portrait or landscape, margins of 10 mm), and texts are measured with the report's fonts
// (Liberation Sans, metric-compatible with Arial) unhinted, so their widths do not depend on the
// resolution. One layout therefore serves the preview at any zoom, the printer and the PDF: what
// the user saw is what is printed, page for page and line for line.
//
// What a page holds, from the top: the page header (the document's title on the left, its
// subtitle on the right, a rule under them), the sections' bands, the page footer (the footer
// text with the printing time on the left, "Strona i z N" on the right, a rule above them).
// Every section begins on a new page. A table's header row is printed again at the top of every
// page its rows continue on, and is never left alone at the bottom of a page. A band that does
// not fit the rest of a page moves to the next one; one taller than an empty page is split
// between its lines over as many pages as it needs, and a single line that even an empty page
// cannot hold is printed cut at the page's end, so laying out always ends. A document that would
// need more pages than the limit stops at the limit with TooManyPages set.

#include "uPrintDocument.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QFont;
class QPainter;

inline constexpr double PrintUnitsPerMm = 96.0 / 25.4;
inline constexpr int PrintPageLimit = 2000;

// What an item of a page shows, for the tests and whoever reads a layout.
enum TPrintItemRole
{
    pirPageTitle,
    pirPageSubtitle,
    pirFooterText,
    pirPageNumber,
    pirSectionTitle,
    pirPair,
    pirTableHeader,
    pirRow,
    pirTotal,
    pirNotes
};

enum TPrintFrameSide
{
    pfsNone = 0,
    pfsLeft = 1,
    pfsTop = 2,
    pfsRight = 4,
    pfsBottom = 8,
    pfsAll = 15
};

// One laid-out line of text: Origin is the start of its baseline on the page.
struct TPrintTextLine
{
    QString Text;
    QPointF Origin;
};

// One text box of a page (a cell, a title, a note, a footer text) with its lines already broken
// and placed; a box may also have only a frame or a fill.
struct TPrintItem
{
    TPrintItemRole Role = pirRow;
    int Section = -1; // the document's section, -1 for the page header and footer
    int Row = -1;     // the index in the section's Pairs, Rows or Totals
    int Column = -1;
    QRectF Rect;  // on the sheet, from its top left corner
    QString Text; // what the box shows: the cell's text, or the lines of this part of a split row
    QList<TPrintTextLine> Lines;
    double FontSize = 8; // points
    bool Bold = false;
    TPrintAlign Align = paLeft;
    int Frame = pfsNone;    // TPrintFrameSide flags
    QColor Fill;            // invalid: no fill
    bool Continued = false; // the rest of a band begun on an earlier page
    bool Clipped = false;   // cut at the page's end (painted within Rect only)
};

struct TPrintPage
{
    QList<TPrintItem> Items; // in reading order: page header, bands, page footer
};

struct TPrintLayout
{
    QString Title;
    bool Landscape = false;
    QSizeF PaperSize; // report units, in the page's orientation
    QList<TPrintPage> Pages;
    bool TooManyPages = false; // stopped at the page limit

    // Per page in order, the trimmed text of every text box, one per line.
    QString Text() const;
};

struct TPrintLayoutOptions
{
    QString Stamp; // the printing time shown in every page's footer
    int PageLimit = PrintPageLimit;
};

// Lays a valid document out (Validate first: an invalid one gives an unspecified layout).
TPrintLayout LayoutPrintDocument(const TPrintDocument& ADocument, const TPrintLayoutOptions& AOptions);

// Paints one page. The painter's coordinates must be report units with the sheet's top left
// corner at the origin (scale a device by its dots per inch / 96); the fonts are chosen for the
// painter's device so that a point is a point on every device.
void PaintPrintPage(QPainter& APainter, const TPrintPage& APage);

// The report font of APoints points (at 96 dots per inch), unhinted.
QFont PrintFont(double APoints, bool ABold);
