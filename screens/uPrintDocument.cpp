/*
 * Fills and checks printable documents, and formats the amounts and dates that go into them. The
 * Add methods test their input before they append, so a refused call raises EPrintDocumentError
 * and leaves the section as it was. Validate applies the same rules to a whole document but
 * returns the first problem as text. AddSection stores a copy, so later changes to the caller's
 * section do not reach the document.
 */
#include "uPrintDocument.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <cmath>

namespace {

// Covers both wrong orders: a column added after a row or total, and a row or total added before
// the first column.
const QString ColumnsBeforeRowsText = QStringLiteral("Kolumny dodaje się przed wierszami tabeli.");

// Also false for NaN, and an infinite weight would leave every other column without width.
bool IsValidWidth(double AWidth)
{
    return AWidth > 0 && std::isfinite(AWidth);
}

// Shared by AddColumn and Validate, so both report a bad width in the same words.
QString WidthError(const QString& ACaption)
{
    return Format(QStringLiteral("Kolumna \"%s\" musi mieć dodatnią szerokość."), {ACaption});
}

// A row or total must come after the columns (a row without columns would be dropped by the
// renderer, whatever its cell count) and have one cell per column; APattern names the section
// and both counts.
void CheckRowShape(const TPrintSection& ASection, const QStringList& ACells, const QString& APattern)
{
    // Tested before the counts, because a row without cells in a table without columns would pass
    // the comparison below as 0 and 0.
    if (ASection.Columns.isEmpty())
        throw EPrintDocumentError(ColumnsBeforeRowsText);
    if (ACells.size() != ASection.Columns.size())
        throw EPrintDocumentError(
            Format(APattern, {ASection.Title, int(ACells.size()), int(ASection.Columns.size())}));
}

} // namespace

TPrintSection TPrintSection::Make(const QString& ATitle)
{
    TPrintSection section;
    section.Title = ATitle;
    return section;
}

void TPrintSection::AddPair(const QString& ACaption, const QString& AValue)
{
    Pairs.append({ACaption, AValue});
}

void TPrintSection::AddColumn(const QString& ACaption, double AWidth, TPrintAlign AAlign)
{
    if (!IsValidWidth(AWidth))
        throw EPrintDocumentError(WidthError(ACaption));
    // A column added now would leave the rows and totals already stored one cell short.
    if (!Rows.isEmpty() || !Totals.isEmpty())
        throw EPrintDocumentError(ColumnsBeforeRowsText);
    Columns.append({ACaption, AWidth, AAlign});
}

void TPrintSection::AddRow(const QStringList& ACells, bool ABold)
{
    // The pattern must take the title, the cell count and the column count in this order, as
    // CheckRowShape passes them.
    CheckRowShape(*this, ACells, QStringLiteral("Wiersz tabeli \"%s\" ma %d komórek, a tabela %d kolumn."));
    Rows.append({ACells, ABold});
}

void TPrintSection::AddTotal(const QStringList& ACells)
{
    CheckRowShape(*this, ACells,
                  QStringLiteral("Podsumowanie tabeli \"%s\" ma %d komórek, a tabela %d kolumn."));
    Totals.append({ACells, true});
}

TPrintDocument TPrintDocument::Make(const QString& ATitle, const QString& ASubtitle, bool ALandscape)
{
    TPrintDocument document;
    document.Title = ATitle;
    document.Subtitle = ASubtitle;
    document.Landscape = ALandscape;
    return document;
}

QString TPrintDocument::Validate() const
{
    // Trimmed first, so a title made only of blanks counts as missing.
    if (TrimText(Title).isEmpty())
        return QStringLiteral("Wydruk nie ma tytułu.");
    if (Sections.isEmpty())
        return Format(QStringLiteral("Wydruk \"%s\" nie ma treści."), {Title});
    for (const TPrintSection& section : Sections) {
        for (const TPrintColumn& column : section.Columns)
            if (!IsValidWidth(column.Width))
                return WidthError(column.Caption);
        // A row with no cells would pass the count check below when there are no columns, so this
        // case needs its own test.
        if (section.Columns.isEmpty() && (!section.Rows.isEmpty() || !section.Totals.isEmpty()))
            return Format(QStringLiteral("Tabela \"%s\" ma wiersze, ale nie ma kolumn."), {section.Title});
        // Pointers let one loop body check rows and totals without copying either list.
        for (const QList<TPrintRow>* rows : {&section.Rows, &section.Totals})
            for (const TPrintRow& row : *rows)
                if (row.Cells.size() != section.Columns.size())
                    return Format(QStringLiteral("Tabela \"%s\" ma wiersz z niepoprawną liczbą komórek."),
                                  {section.Title});
    }
    return QString();
}

QString TPrintDocument::Text() const
{
    QString text;
    auto line = [&text](const QString& ALine) {
        text += ALine;
        text += QLatin1Char('\n');
    };
    line(Title);
    line(Subtitle);
    for (const TPrintSection& section : Sections) {
        line(section.Title);
        for (const TPrintPair& pair : section.Pairs)
            line(pair.Caption + QStringLiteral(": ") + pair.Value);
        if (section.HasTable()) {
            QStringList captions;
            for (const TPrintColumn& column : section.Columns)
                captions << column.Caption;
            line(captions.join(QStringLiteral(" | ")));
        }
        // Outside the HasTable test, so the text of a document that fails Validate still shows
        // rows that have no columns.
        for (const QList<TPrintRow>* rows : {&section.Rows, &section.Totals})
            for (const TPrintRow& row : *rows)
                line(row.Cells.join(QStringLiteral(" | ")));
        if (!section.Notes.isEmpty())
            line(section.Notes);
    }
    return text;
}

void AddSection(QList<TPrintSection>& ASections, const TPrintSection& ASection)
{
    ASections.append(ASection);
}

QString FormatPrintAmount(Currency AValue)
{
    return AValue.ToText(2, true);
}

QString FormatPrintDate(const QDate& ADate)
{
    // Fixed separators, whatever the regional settings say.
    return ADate.isValid() ? ADate.toString(QStringLiteral("yyyy'.'MM'.'dd")) : QString();
}

QString FormatPrintDate(const QDateTime& ADateTime)
{
    // The date is taken in the value's own time zone, without conversion; an invalid value gives
    // an empty text.
    return ADateTime.isValid() ? FormatPrintDate(ADateTime.date()) : QString();
}

QString FormatPrintDateTime(const QDateTime& ADateTime)
{
    // The quotes keep the separators literal, and HH and mm pad with zeros, so five past nine
    // prints as 09:05.
    return ADateTime.isValid() ? ADateTime.toString(QStringLiteral("yyyy'.'MM'.'dd HH':'mm")) : QString();
}
