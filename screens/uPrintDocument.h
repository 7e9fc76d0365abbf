#pragma once
// A printable document told without any renderer: a title, a subtitle, the orientation, a footer
// and titled sections, each with caption/value pairs, at most one table (columns with relative
// widths and alignment, rows with a bold flag, total rows) and a note. Every cell is already
// formatted text; the formats of printouts are here too (FormatPrintAmount, FormatPrintDate).
//
//   TPrintDocument document = TPrintDocument::Make("Zestawienie", "Firma", false);
//   TPrintSection section = TPrintSection::Make("Pozycje");
//   section.AddColumn("Lp.", 5, paRight);
//   section.AddColumn("Opis", 95, paLeft);
//   section.AddRow({"1", "Projekt strony"});
//   AddSection(document.Sections, section);
//   if (const QString error = document.Validate(); !error.isEmpty()) ...
//
// Records are plain values: every builder appends a copy of what it is given. The builders keep
// a table's shape while it is filled (columns first, one cell per column, widths above 0); the
// fields stay public, so Validate checks a finished document again before anything renders it.
// The report renderer (uPrintReport) turns a valid document into pages.

#include "foundation/uAppException.h"
#include "foundation/uCurrency.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// A document the builders or the renderer refuse; the message is for the user.
ORVELA_EXCEPTION(EPrintDocumentError, EAppException);

enum TPrintAlign
{
    paLeft,
    paCenter,
    paRight
};

struct TPrintColumn
{
    QString Caption;
    // A relative weight above 0: the column gets Width / (sum of the widths) of the printable width.
    double Width = 0;
    TPrintAlign Align = paLeft;
};

struct TPrintRow
{
    QStringList Cells; // one text per column
    bool Bold = false; // the whole row in bold
};

struct TPrintPair
{
    QString Caption;
    QString Value;
};

struct TPrintSection
{
    QString Title;
    QList<TPrintPair> Pairs;
    QList<TPrintColumn> Columns;
    QList<TPrintRow> Rows;
    QList<TPrintRow> Totals; // printed after the rows, always bold
    QString Notes;           // free text under the table; may hold line breaks

    static TPrintSection Make(const QString& ATitle);

    void AddPair(const QString& ACaption, const QString& AValue);
    // Refuses a width of 0 or less (or not a number) and a column after the first row or total.
    void AddColumn(const QString& ACaption, double AWidth, TPrintAlign AAlign);
    // Refuses a row before any column and a row whose cell count differs from the column count.
    void AddRow(const QStringList& ACells, bool ABold = false);
    void AddTotal(const QStringList& ACells);
    bool HasTable() const { return !Columns.isEmpty(); }
};

struct TPrintDocument
{
    QString Title; // also the name of the report and of its PDF
    QString Subtitle;
    bool Landscape = false;
    QString Footer;
    QList<TPrintSection> Sections;

    // A document with those values, an empty footer and no sections.
    static TPrintDocument Make(const QString& ATitle, const QString& ASubtitle, bool ALandscape);

    // Empty when the document can be printed, else the first error: no title, no section, and per
    // section a column width not above 0, rows or totals without columns, a row or total whose
    // cell count differs from the column count. Never raises.
    QString Validate() const;
    // The plain-text rendering: title, subtitle (an empty line when none), then per section its
    // title, "Caption: Value" per pair, the column captions and each row's cells joined by " | ",
    // and the notes. Every line ends with "\n"; orientation and footer take no part.
    QString Text() const;
};

void AddSection(QList<TPrintSection>& ASections, const TPrintSection& ASection);

// Money and hours on printouts: "1 234,50", "-0,25" (a blank between thousands, a decimal comma,
// no currency sign).
QString FormatPrintAmount(Currency AValue);
// "2026.03.31"; empty for no date.
QString FormatPrintDate(const QDate& ADate);
QString FormatPrintDate(const QDateTime& ADateTime);
// "2026.03.31 14:05"; empty for no date.
QString FormatPrintDateTime(const QDateTime& ADateTime);
