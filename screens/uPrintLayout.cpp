/*
 * Lays a document out as pages of positioned text boxes and paints such a page with QPainter. The
 * builder first measures the page header and footer, because they set the top and bottom of the
 * body, then starts each section on a new page. A cursor, FY, moves down as bands are emitted; a
 * band that does not fit moves to the next page or is split by lines. Page numbers come last, once
 * the page count is known. Layout and painting both take fonts from PrintFont, so the painter
 * draws the stored lines without breaking text again.
 */
#include "uPrintLayout.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// The sheet: A4, 10 mm margins.
constexpr double PaperShortMm = 210;
constexpr double PaperLongMm = 297;
constexpr double MarginMm = 10;

// Bands and boxes, in report units.
constexpr double PageHeaderHeight = 28.35; // 7.5 mm
// The difference from PageHeaderHeight, 28.35 - 18.9 = 9.45, stays free between the header's texts
// and the body.
constexpr double PageHeaderTextHeight = 18.9;
constexpr double PageFooterHeight = 18.9;
constexpr double TitleBandHeight = 30.24;
constexpr double TitleTextHeight = 26.46;
constexpr double TableHeaderHeight = 22.68;
constexpr double RowHeight = 18.9;
// With the gap above and a box of RowHeight this leaves 28.35 - 7.56 - 18.9 = 1.89 under the
// notes.
constexpr double NotesBandHeight = 28.35;
constexpr double NotesTextTop = 7.56; // 2 mm under the table
constexpr double TableGap = 7.56;     // between the pairs and the table under them
constexpr double GapX = 3;            // between a frame and its text
constexpr double GapY = 2;

// Widths of the page header's and footer's texts, parts of the printable width.
constexpr double TitleWidthPart = 0.4;
// The remaining 0.3 of the width holds the page number.
constexpr double FooterWidthPart = 0.7;
// The pairs print as a table of two columns.
constexpr double PairCaptionWeight = 35;
constexpr double PairValueWeight = 65;

// Font sizes in points.
constexpr double TitleFontSize = 10;
constexpr double SubtitleFontSize = 8;
constexpr double FooterFontSize = 7;
constexpr double SectionTitleFontSize = 12;
constexpr double TextFontSize = 8;

constexpr double FrameWidth = 0.75;
const QColor FrameColor(0x40, 0x40, 0x40);
const QColor HeaderFill(0xED, 0xED, 0xED);
const QColor TextColor(Qt::black);

// Heights are compared with a little slack, so that sums of decimal heights do not push a band
// that fits exactly onto the next page.
constexpr double Slack = 0.01;

// Qt substitutes another family when this one is not installed; line breaks and page counts then
// follow that family's metrics.
const QString FontFamily = QStringLiteral("Liberation Sans");

enum TVerticalAlign
{
    vaTop,
    vaCenter,
    vaBottom
};

// The width is measured once while wrapping and kept, so that centring and right alignment need no
// second measurement.
struct TWrappedLine
{
    QString Text;
    double Width = 0;
};

// Fonts and their metrics at 96 dots per inch, where a report unit is a pixel.
class TPrintMeasure
{
public:
    struct TFontInfo
    {
        QFont Font;
        QFontMetricsF Metrics;
        double Ascent;
        double LineSpacing;
    };

    // The one-pixel image is never drawn on; it only gives fonts and text layouts a fixed
    // resolution, independent of the screen.
    TPrintMeasure() : FDevice(1, 1, QImage::Format_RGB32)
    {
        // 96 / 0.0254 is 3779.5, rounded to 3780 dots per metre, which Qt turns back into 96 dots
        // per inch.
        const int dotsPerMeter = qRound(96 / 0.0254);
        FDevice.setDotsPerMeterX(dotsPerMeter);
        FDevice.setDotsPerMeterY(dotsPerMeter);
    }

    // Creates the metrics on first use. The returned reference stays valid when other fonts are
    // added, since std::map does not move its elements; BuildPageHeader relies on this by holding
    // two at once.
    const TFontInfo& Info(double APoints, bool ABold)
    {
        const auto key = std::make_pair(APoints, ABold);
        auto found = FFonts.find(key);
        if (found == FFonts.end()) {
            const QFont font = PrintFont(APoints, ABold);
            const QFontMetricsF metrics(font, &FDevice);
            found =
                FFonts.emplace(key, TFontInfo{font, metrics, metrics.ascent(), metrics.lineSpacing()}).first;
        }
        return found->second;
    }

    // The text broken into lines no wider than AWidth: at its line breaks, then between words,
    // and within a word only when the word alone is wider than the line.
    QList<TWrappedLine> Wrap(const QString& AText, const TFontInfo& AFont, double AWidth)
    {
        QList<TWrappedLine> lines;
        // An empty text has no lines at all, unlike a text holding one line break, which gives two
        // empty lines.
        if (AText.isEmpty())
            return lines;
        // The pair \r\n comes first in the pattern so that it counts as one break and not as two.
        static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
        const QStringList paragraphs = AText.split(breaks);
        for (const QString& paragraph : paragraphs) {
            // Trailing blanks are dropped before measuring, so they can neither force a wrap nor
            // push right-aligned text away from the edge.
            const QString whole = TrimRightText(paragraph);
            const double wholeWidth = whole.isEmpty() ? 0 : AFont.Metrics.horizontalAdvance(whole);
            // A paragraph that fits skips the costlier text layout. An empty one also ends here as
            // a line of width 0, which keeps blank lines in the output.
            if (wholeWidth <= AWidth) {
                lines.append({whole, wholeWidth});
                continue;
            }
            QTextLayout layout(whole, AFont.Font, &FDevice);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            // Design metrics match the unhinted font from PrintFont, so breaks do not depend on
            // pixel rounding.
            option.setUseDesignMetrics(true);
            layout.setTextOption(option);
            layout.beginLayout();
            // createLine returns an invalid line once the text is used up. The width has to be set
            // before the line's start and length are read, because it decides how much text the
            // line takes.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(AWidth);
                const QString part = TrimRightText(whole.mid(line.textStart(), line.textLength()));
                // Measured again because the blank at the break has been trimmed off.
                lines.append({part, AFont.Metrics.horizontalAdvance(part)});
            }
            layout.endLayout();
        }
        return lines;
    }

private:
    QImage FDevice;
    std::map<std::pair<double, bool>, TFontInfo> FFonts;
};

// One text box of a band, its text already broken into lines.
struct TCell
{
    double X = 0; // from the printable area's left edge
    double Width = 0;
    QString Text;
    QList<TWrappedLine> Lines;
    TPrintAlign Align = paLeft;
    bool Bold = false;
    int Column = -1;
};

// A horizontal strip of text boxes printed as one: a section's title, a pair, a table's header
// row, a row, a total, the notes. Its boxes start Top below the band's top with ObjectHeight and
// all grow to the tallest text; the band keeps the space it had under its boxes.
struct TBand
{
    TPrintItemRole Role = pirRow;
    int Section = -1;
    int Row = -1;
    double Top = 0;
    double ObjectHeight = RowHeight;
    double Height = RowHeight;
    TVerticalAlign VAlign = vaCenter;
    double FontSize = TextFontSize;
    int Frame = pfsNone;
    // A default QColor is invalid, which PaintPrintPage reads as no fill.
    QColor Fill;
    // Line spacing and ascent are set by MakeBand from the band's font. PlaceBand divides by the
    // spacing, so a band that may be split must not keep this 0.
    double LineSpacing = 0;
    double Ascent = 0;
    QList<TCell> Cells;

    // The tallest cell decides; the count is 0 when every cell is empty.
    int LineCount() const
    {
        int count = 0;
        for (const TCell& cell : Cells)
            count = std::max(count, int(cell.Lines.size()));
        return count;
    }
    double TextHeight(int ALines) const { return ALines * LineSpacing + 2 * GapY; }
    double ObjectHeightFor(int ALines) const { return std::max(ObjectHeight, TextHeight(ALines)); }
    double BottomSpace() const { return Height - Top - ObjectHeight; }
    // Space above and below the boxes stays constant while the boxes grow. For notes of 3 lines
    // with a spacing of 12, the text needs 3 * 12 + 4 = 40, so the band takes 7.56 + 40 + 1.89 =
    // 49.45.
    double HeightFor(int ALines) const { return Top + ObjectHeightFor(ALines) + BottomSpace(); }
};

// Serves one layout: Build moves the result out, so a builder is not reused. It keeps references
// to the document and the options, which must outlive it.
class TLayoutBuilder
{
public:
    TLayoutBuilder(const TPrintDocument& ADocument, const TPrintLayoutOptions& AOptions)
        : FDocument(ADocument), FOptions(AOptions)
    {
        FLayout.Title = ADocument.Title;
        FLayout.Landscape = ADocument.Landscape;
        const double shortSide = PaperShortMm * PrintUnitsPerMm;
        const double longSide = PaperLongMm * PrintUnitsPerMm;
        FLayout.PaperSize = ADocument.Landscape ? QSizeF(longSide, shortSide) : QSizeF(shortSide, longSide);
        FMargin = MarginMm * PrintUnitsPerMm;
        // On a portrait sheet this is 210 - 2 * 10 = 190 mm, converted to report units.
        FWidth = FLayout.PaperSize.width() - 2 * FMargin;
    }

    TPrintLayout Build()
    {
        BuildPageHeader();
        BuildPageFooter();
        // Every section opens a page of its own, so a document without sections yields no pages.
        // The loop ends early once the page limit is hit.
        for (int i = 0; i < FDocument.Sections.size() && !FStopped; ++i) {
            NewPage();
            PlaceSection(i);
        }
        // Runs after an early stop too, so the pages that were laid out still get their footers
        // and numbers.
        FinishPages();
        // The layout is a member, so without the explicit move it would be copied.
        return std::move(FLayout);
    }

private:
    // ---- Page header and footer, the same on every page ----

    void BuildPageHeader()
    {
        const auto& titleFont = FMeasure.Info(TitleFontSize, true);
        const auto& subtitleFont = FMeasure.Info(SubtitleFontSize, false);
        const double titleWidth = TitleWidthPart * FWidth;
        const double subtitleWidth = FWidth - titleWidth;
        const auto titleLines =
            FitLines(FMeasure.Wrap(FDocument.Title, titleFont, titleWidth - 2 * GapX), titleFont);
        const auto subtitleLines =
            FitLines(FMeasure.Wrap(FDocument.Subtitle, subtitleFont, subtitleWidth - 2 * GapX), subtitleFont);
        // Both texts grow to the taller of the two.
        const double height = std::max({PageHeaderTextHeight, TextHeight(titleLines, titleFont),
                                        TextHeight(subtitleLines, subtitleFont)});
        const double top = FMargin;
        // The item's Text keeps the full title even when FitLines has dropped some of its lines;
        // only the drawn lines are shortened.
        FHeaderItems.append(MakeItem(pirPageTitle, QRectF(FMargin, top, titleWidth, height), FDocument.Title,
                                     titleLines, titleFont, TitleFontSize, true, paLeft, vaBottom,
                                     pfsBottom));
        FHeaderItems.append(MakeItem(
            pirPageSubtitle, QRectF(FMargin + titleWidth, top, subtitleWidth, height), FDocument.Subtitle,
            subtitleLines, subtitleFont, SubtitleFontSize, false, paRight, vaBottom, pfsBottom));
        // Keeps the same gap under a header that grew: a text height of 30 gives 30 + 28.35 - 18.9
        // = 39.45 below the margin, while the usual 18.9 gives exactly 28.35.
        FBodyTop = top + std::max(PageHeaderHeight, height + PageHeaderHeight - PageHeaderTextHeight);
    }

    void BuildPageFooter()
    {
        const auto& font = FMeasure.Info(FooterFontSize, false);
        QString text = QStringLiteral("wydrukowano ") + FOptions.Stamp;
        if (!FDocument.Footer.isEmpty())
            text = FDocument.Footer + QStringLiteral(" - ") + text;
        const double width = FooterWidthPart * FWidth;
        const auto lines = FitLines(FMeasure.Wrap(text, font, width - 2 * GapX), font);
        FFooterHeight = std::max(PageFooterHeight, TextHeight(lines, font));
        // Measured up from the bottom margin, so a taller footer takes its extra height from the
        // body.
        const double top = FLayout.PaperSize.height() - FMargin - FFooterHeight;
        FFooterItem = MakeItem(pirFooterText, QRectF(FMargin, top, width, FFooterHeight), text, lines, font,
                               FooterFontSize, false, paLeft, vaCenter, pfsTop);
        FBodyBottom = top;
    }

    // "Strona i z N" once the number of pages is known.
    void FinishPages()
    {
        const auto& font = FMeasure.Info(FooterFontSize, false);
        const int count = int(FLayout.Pages.size());
        const double width = FWidth - FFooterItem.Rect.width();
        // Starts where the footer text ends and shares its top and height, so the top rules of
        // both boxes form one line across the page.
        const QRectF rect(FMargin + FFooterItem.Rect.width(), FFooterItem.Rect.top(), width, FFooterHeight);
        for (int i = 0; i < count; ++i) {
            const QString text = Format(QStringLiteral("Strona %d z %d"), {i + 1, count});
            TPrintPage& page = FLayout.Pages[i];
            page.Items.append(FFooterItem);
            page.Items.append(MakeItem(pirPageNumber, rect, text, FMeasure.Wrap(text, font, width - 2 * GapX),
                                       font, FooterFontSize, false, paRight, vaCenter, pfsTop));
        }
    }

    // The page header and footer take at most a quarter of the sheet each, whatever their texts,
    // so that every page keeps room for its content: lines beyond that are left out.
    QList<TWrappedLine> FitLines(QList<TWrappedLine> ALines, const TPrintMeasure::TFontInfo& AFont) const
    {
        const double most = (FLayout.PaperSize.height() - 2 * FMargin) / 4;
        // At least one line is kept, even if it is taller than the limit. For a limit of 180 and a
        // line spacing of 12, (180 - 4) / 12 is 14.67, so 14 lines stay.
        const int count = std::max(1, int((most - 2 * GapY) / AFont.LineSpacing));
        if (ALines.size() > count)
            ALines.resize(count);
        return ALines;
    }

    // Must agree with TBand::TextHeight and with the insets in PlaceLines, or lines would not fit
    // the boxes sized for them.
    static double TextHeight(const QList<TWrappedLine>& ALines, const TPrintMeasure::TFontInfo& AFont)
    {
        return ALines.size() * AFont.LineSpacing + 2 * GapY;
    }

    // A box with its lines placed by the alignments; the lines are those the box shows.
    static TPrintItem MakeItem(TPrintItemRole ARole, const QRectF& ARect, const QString& AText,
                               const QList<TWrappedLine>& ALines, const TPrintMeasure::TFontInfo& AFont,
                               double AFontSize, bool ABold, TPrintAlign AAlign, TVerticalAlign AVAlign,
                               int AFrame)
    {
        TPrintItem item;
        item.Role = ARole;
        item.Rect = ARect;
        item.Text = AText;
        item.FontSize = AFontSize;
        item.Bold = ABold;
        item.Align = AAlign;
        item.Frame = AFrame;
        // Comes after Rect and Align are set, because PlaceLines reads both from the item.
        PlaceLines(item, ALines, AFont.Ascent, AFont.LineSpacing, AVAlign);
        return item;
    }

    static void PlaceLines(TPrintItem& AItem, const QList<TWrappedLine>& ALines, double AAscent,
                           double ALineSpacing, TVerticalAlign AVAlign)
    {
        // Text is placed inside the frame gaps. One line of 12 centred in a box of 18.9 has 14.9
        // to use and so starts 1.45 below the inner top.
        const QRectF box = AItem.Rect.adjusted(GapX, GapY, -GapX, -GapY);
        const double textHeight = ALines.size() * ALineSpacing;
        double y = box.top();
        if (AVAlign == vaCenter)
            y += (box.height() - textHeight) / 2;
        else if (AVAlign == vaBottom)
            y += box.height() - textHeight;
        AItem.Lines.reserve(ALines.size());
        for (const TWrappedLine& line : ALines) {
            double x = box.left();
            if (AItem.Align == paCenter)
                x += (box.width() - line.Width) / 2;
            else if (AItem.Align == paRight)
                x += box.width() - line.Width;
            // Blank lines are not stored, yet y still advances past them, so the text below keeps
            // its place. The origin is on the baseline, where drawText expects it, hence the added
            // ascent.
            if (!line.Text.isEmpty())
                AItem.Lines.append({line.Text, QPointF(x, y + AAscent)});
            y += ALineSpacing;
        }
    }

    // ---- Sections ----

    void PlaceSection(int ASection)
    {
        const TPrintSection& section = FDocument.Sections.at(ASection);
        if (!section.Title.isEmpty()) {
            TBand band = MakeBand(pirSectionTitle, ASection, -1, SectionTitleFontSize, true, pfsNone);
            band.ObjectHeight = TitleTextHeight;
            band.Height = TitleBandHeight;
            AddCell(band, 0, FWidth, section.Title, paLeft, true, 0);
            PlaceBand(band);
        }
        if (!section.Pairs.isEmpty()) {
            const double total = PairCaptionWeight + PairValueWeight;
            const double captionWidth = FWidth * PairCaptionWeight / total;
            for (int i = 0; i < section.Pairs.size(); ++i) {
                TBand band = MakeBand(pirPair, ASection, i, TextFontSize, false, pfsNone);
                AddCell(band, 0, captionWidth, section.Pairs.at(i).Caption, paLeft, false, 0);
                // The value takes what the caption leaves, so the two boxes fill the printable
                // width exactly.
                AddCell(band, captionWidth, FWidth - captionWidth, section.Pairs.at(i).Value, paLeft, false,
                        1);
                PlaceBand(band);
            }
        }
        if (section.HasTable())
            PlaceTable(ASection);
        if (!section.Notes.isEmpty()) {
            TBand band = MakeBand(pirNotes, ASection, -1, TextFontSize, false, pfsNone);
            // Puts the gap inside the band, above its box. When long notes are split over pages,
            // PlaceBand applies it to the first piece only.
            band.Top = NotesTextTop;
            band.Height = NotesBandHeight;
            band.VAlign = vaTop;
            AddCell(band, 0, FWidth, section.Notes, paLeft, false, 0);
            PlaceBand(band);
        }
    }

    void PlaceTable(int ASection)
    {
        const TPrintSection& section = FDocument.Sections.at(ASection);
        double weights = 0;
        for (const TPrintColumn& column : section.Columns)
            weights += column.Width;
        QList<double> lefts;
        QList<double> widths;
        double left = 0;
        for (const TPrintColumn& column : section.Columns) {
            lefts << left;
            // Widths count only relative to each other: weights 5 and 95 on a 190 mm line give 9.5
            // mm and 180.5 mm. The division relies on the positive, finite widths that Validate
            // checks.
            widths << column.Width / weights * FWidth;
            left += widths.last();
        }
        // Builds a row or total band on demand. Cells.value gives an empty text for a missing
        // cell, so a short row still gets a box under every column, and surplus cells are ignored.
        auto rowBand = [&](TPrintItemRole ARole, int ARow, const TPrintRow& ARowData, bool ABold) {
            TBand band = MakeBand(ARole, ASection, ARow, TextFontSize, ABold, pfsAll);
            for (int c = 0; c < section.Columns.size(); ++c)
                AddCell(band, lefts.at(c), widths.at(c), ARowData.Cells.value(c), section.Columns.at(c).Align,
                        ABold, c);
            return band;
        };

        TBand header = MakeBand(pirTableHeader, ASection, -1, TextFontSize, true, pfsAll);
        header.ObjectHeight = TableHeaderHeight;
        header.Height = TableHeaderHeight;
        header.Fill = HeaderFill;
        for (int c = 0; c < section.Columns.size(); ++c)
            AddCell(header, lefts.at(c), widths.at(c), section.Columns.at(c).Caption, paCenter, true, c);

        // The header stays with the first row: both move to the next page when the row's first
        // line would not fit under it.
        std::optional<TBand> first;
        // The first band under the header is built ahead because its height decides where the
        // header goes. It is kept and placed later, so its text is wrapped only once.
        if (!section.Rows.isEmpty())
            first = rowBand(pirRow, 0, section.Rows.first(), section.Rows.first().Bold);
        else if (!section.Totals.isEmpty())
            first = rowBand(pirTotal, 0, section.Totals.first(), true);
        const double gap = section.Pairs.isEmpty() ? 0 : TableGap;
        double needed = gap + header.HeightFor(header.LineCount());
        // One line is enough to keep the header here, since PlaceBand can split the rest. The
        // minimum matters for a row without text, which may be lower than a row of one line.
        if (first)
            needed += std::min(first->HeightFor(first->LineCount()), first->HeightFor(1));
        // The gap is added only when the table follows something on the same page; at the top of a
        // page it would be wasted space.
        if (!Fits(needed) && !IsFresh())
            NewPage();
        else if (!IsFresh())
            FY += gap;
        PlaceBand(header);
        // Set only after the header itself is placed. Any earlier, a page started for the header
        // would print it twice.
        FRepeatHeader = header;
        for (int r = 0; r < section.Rows.size() && !FStopped; ++r)
            PlaceBand(r == 0 && first ? *first
                                      : rowBand(pirRow, r, section.Rows.at(r), section.Rows.at(r).Bold));
        // Without rows, the band built ahead is the first total, so it is used here instead.
        for (int r = 0; r < section.Totals.size() && !FStopped; ++r)
            PlaceBand(r == 0 && section.Rows.isEmpty() && first
                          ? *first
                          : rowBand(pirTotal, r, section.Totals.at(r), true));
        // Cleared so that notes running onto a new page, and the next section's pages, do not
        // start with this table's header.
        FRepeatHeader.reset();
    }

    TBand MakeBand(TPrintItemRole ARole, int ASection, int ARow, double AFontSize, bool ABold, int AFrame)
    {
        const auto& font = FMeasure.Info(AFontSize, ABold);
        TBand band;
        band.Role = ARole;
        band.Section = ASection;
        band.Row = ARow;
        band.FontSize = AFontSize;
        band.Frame = AFrame;
        band.LineSpacing = font.LineSpacing;
        band.Ascent = font.Ascent;
        return band;
    }

    // Wraps with the cell's weight, while line spacing and ascent come from the band's. Callers
    // therefore pass the same ABold here as to MakeBand.
    void AddCell(TBand& ABand, double AX, double AWidth, const QString& AText, TPrintAlign AAlign, bool ABold,
                 int AColumn)
    {
        const auto& font = FMeasure.Info(ABand.FontSize, ABold);
        TCell cell;
        cell.X = AX;
        cell.Width = AWidth;
        cell.Text = AText;
        // A column narrower than its two gaps would give a negative width; the minimum of 1 keeps
        // wrapping possible.
        cell.Lines = FMeasure.Wrap(AText, font, std::max(AWidth - 2 * GapX, 1.0));
        cell.Align = AAlign;
        cell.Bold = ABold;
        cell.Column = AColumn;
        ABand.Cells.append(std::move(cell));
    }

    // ---- Pages ----

    bool Fits(double AHeight) const { return FY + AHeight <= FBodyBottom + Slack; }
    // Nothing on the page yet but its header (and a table header printed again).
    bool IsFresh() const { return FY <= FFreshY + Slack; }

    void NewPage()
    {
        if (FStopped)
            return;
        // Checked before a page is added, so the layout holds at most PageLimit pages. FStopped
        // then turns all later placing into no-ops.
        if (FLayout.Pages.size() >= FOptions.PageLimit) {
            FLayout.TooManyPages = true;
            FStopped = true;
            return;
        }
        FLayout.Pages.append(TPrintPage());
        FLayout.Pages.last().Items = FHeaderItems;
        FY = FBodyTop;
        // Emitted directly, because PlaceBand could ask for another page and end up back here.
        if (FRepeatHeader)
            EmitBand(*FRepeatHeader, 0, FRepeatHeader->LineCount(), false);
        // Taken after the repeated table header, so a page holding only that still counts as
        // empty. Otherwise a band too tall for it would keep asking for new pages.
        FFreshY = FY;
    }

    // Tries the current page, then an empty one, and splits only a band that fits neither, so rows
    // stay whole where possible.
    void PlaceBand(const TBand& ABand)
    {
        if (FStopped)
            return;
        const int lines = ABand.LineCount();
        if (Fits(ABand.HeightFor(lines))) {
            EmitBand(ABand, 0, lines, false);
            return;
        }
        // On a page that is still empty this step is skipped, since moving on would gain no room
        // and leave a blank page behind.
        if (!IsFresh()) {
            NewPage();
            if (FStopped)
                return;
            if (Fits(ABand.HeightFor(lines))) {
                EmitBand(ABand, 0, lines, false);
                return;
            }
        }
        if (lines == 0) {
            // Empty boxes taller than an empty page: cut at the page's end.
            EmitBand(ABand, 0, 0, true);
            return;
        }
        // Taller than an empty page: as many lines as fit on each page, the rest on the next.
        int from = 0;
        // A band of 20 lines with room for 8 on each page comes out as pieces of 8, 8 and 4.
        // Reaching the page limit also ends the loop.
        while (!FStopped) {
            const double top = from == 0 ? ABand.Top : 0;
            // With 100 units left, no top space and a spacing of 12, (100 - 4 + 0.01) / 12 is just
            // above 8, so 8 lines go here. The slack keeps rounding from turning an exact 8 into
            // 7.
            int count = int(std::floor((FBodyBottom - FY - top - 2 * GapY + Slack) / ABand.LineSpacing));
            bool clipped = false;
            if (count < 1) {
                // Retries on an empty page, but only once: an empty page falls through to a forced
                // single line, which guarantees progress.
                if (!IsFresh()) {
                    NewPage();
                    continue;
                }
                // Not even one line fits an empty page: it is printed cut, and the layout goes on.
                count = 1;
                clipped = true;
            }
            count = std::min(count, lines - from);
            EmitPiece(ABand, from, count, top, clipped);
            from += count;
            // Leaves before NewPage, so a band that ends here does not open a page nobody fills.
            if (from >= lines)
                break;
            NewPage();
        }
    }

    // The whole band at the cursor, its boxes grown to its lines (or cut at the page's end).
    void EmitBand(const TBand& ABand, int AFrom, int ACount, bool AClip)
    {
        double objectHeight = ABand.ObjectHeightFor(ACount);
        double height = ABand.HeightFor(ACount);
        if (AClip) {
            // The box ends at the body's bottom, and its height does not go below 0 when the
            // band's top space alone passes that point.
            objectHeight = std::min(objectHeight, std::max(0.0, FBodyBottom - FY - ABand.Top));
            height = std::min(height, FBodyBottom - FY);
        }
        EmitCells(ABand, AFrom, ACount, FY + ABand.Top, objectHeight, ABand.VAlign, false, AClip);
        FY += height;
    }

    // A part of a band split over pages: ACount lines from AFrom, its boxes as tall as its lines.
    void EmitPiece(const TBand& ABand, int AFrom, int ACount, double ATop, bool AClip)
    {
        // A piece is as tall as its lines: the band's minimum box height and the space under its
        // boxes do not apply.
        double objectHeight = ABand.TextHeight(ACount);
        if (AClip)
            objectHeight = std::min(objectHeight, std::max(0.0, FBodyBottom - FY - ATop));
        // Pieces are aligned to the top whatever the band's own alignment, so a cut line loses its
        // lower part first. Pieces after the first are marked as continued.
        EmitCells(ABand, AFrom, ACount, FY + ATop, objectHeight, vaTop, AFrom > 0, AClip);
        // Capped because the slack allows a piece to end a hair below the body.
        FY = std::min(FY + ATop + objectHeight, FBodyBottom);
    }

    void EmitCells(const TBand& ABand, int AFrom, int ACount, double ATop, double AHeight,
                   TVerticalAlign AVAlign, bool AContinued, bool AClip)
    {
        // Boxes go to the last page, so NewPage must have added one before this runs.
        QList<TPrintItem>& items = FLayout.Pages.last().Items;
        for (const TCell& cell : ABand.Cells) {
            TPrintItem item;
            item.Role = ABand.Role;
            item.Section = ABand.Section;
            item.Row = ABand.Row;
            item.Column = cell.Column;
            item.Rect = QRectF(FMargin + cell.X, ATop, cell.Width, AHeight);
            item.FontSize = ABand.FontSize;
            item.Bold = cell.Bold;
            item.Align = cell.Align;
            item.Frame = ABand.Frame;
            item.Fill = ABand.Fill;
            item.Continued = AContinued;
            item.Clipped = AClip;
            // A cell with fewer lines than the band runs out early; mid then returns fewer lines
            // or none, and the cell still gets its framed box on each page.
            const QList<TWrappedLine> lines = cell.Lines.mid(AFrom, ACount);
            // A cell shown whole keeps its original text. A split one gets the lines of this piece
            // joined by line breaks, so each page's Text matches what is drawn there.
            if (lines.size() == cell.Lines.size()) {
                item.Text = cell.Text;
            } else {
                QStringList texts;
                for (const TWrappedLine& line : lines)
                    texts << line.Text;
                item.Text = texts.join(QLatin1Char('\n'));
            }
            PlaceLines(item, lines, ABand.Ascent, ABand.LineSpacing, AVAlign);
            items.append(std::move(item));
        }
    }

    const TPrintDocument& FDocument;
    const TPrintLayoutOptions& FOptions;
    TPrintLayout FLayout;
    TPrintMeasure FMeasure;
    double FMargin = 0;
    double FWidth = 0;
    double FBodyTop = 0;
    double FBodyBottom = 0;
    double FFooterHeight = 0;
    // Built once and copied to the start of every page, as the header does not depend on the
    // content.
    QList<TPrintItem> FHeaderItems;
    TPrintItem FFooterItem;
    double FY = 0;
    double FFreshY = 0;
    std::optional<TBand> FRepeatHeader;
    bool FStopped = false;
};

} // namespace

QFont PrintFont(double APoints, bool ABold)
{
    QFont font(FontFamily);
    // Fractional sizes are needed, since PaintPrintPage rescales the points to the device.
    font.setPointSizeF(APoints);
    font.setBold(ABold);
    // Unhinted glyphs advance by their design widths, the same at every resolution.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// Follows the stored order on each page: header texts, body boxes, footer, page number. An item
// without text still gives an empty line.
QString TPrintLayout::Text() const
{
    QString text;
    for (const TPrintPage& page : Pages)
        for (const TPrintItem& item : page.Items) {
            text += TrimText(item.Text);
            text += QLatin1Char('\n');
        }
    return text;
}

// Does not run Validate itself; the caller checks the document first. The builder lives only for
// this call, so its references to the arguments are not outlived.
TPrintLayout LayoutPrintDocument(const TPrintDocument& ADocument, const TPrintLayoutOptions& AOptions)
{
    return TLayoutBuilder(ADocument, AOptions).Build();
}

// Expects a painter already scaled so that one unit is a report unit; the page's coordinates are
// used as they are.
void PaintPrintPage(QPainter& APainter, const TPrintPage& APage)
{
    APainter.save();
    // A font of P points is P * 96 / 72 report units high whatever the device's resolution.
    const double dpi = APainter.device() ? APainter.device()->logicalDpiY() : 96;
    std::map<std::pair<double, bool>, QFont> fonts;
    // Undoes the device's own scaling of points. At 1200 dots per inch a 10 point font is
    // requested as 10 * 96 / 1200 = 0.8 points, which the device draws 0.8 / 72 * 1200 = 13.33
    // units high, the same as 10 * 96 / 72.
    auto fontOf = [&](double APoints, bool ABold) -> const QFont& {
        const auto key = std::make_pair(APoints, ABold);
        auto found = fonts.find(key);
        if (found == fonts.end())
            found = fonts.emplace(key, PrintFont(APoints * 96 / dpi, ABold)).first;
        return found->second;
    };
    QPen framePen(FrameColor, FrameWidth);
    framePen.setCapStyle(Qt::FlatCap);
    framePen.setJoinStyle(Qt::MiterJoin);
    const QPen textPen(TextColor);
    for (const TPrintItem& item : APage.Items) {
        // The fill goes first, then the text, then the frame, so that neither text nor rules are
        // covered.
        if (item.Fill.isValid())
            APainter.fillRect(item.Rect, item.Fill);
        if (!item.Lines.isEmpty()) {
            APainter.setPen(textPen);
            APainter.setFont(fontOf(item.FontSize, item.Bold));
            // Cuts off the part of a line that reaches past its box. The inner save and restore
            // confine the clip to this item, and intersecting respects a clip the caller has set.
            if (item.Clipped) {
                APainter.save();
                APainter.setClipRect(item.Rect, Qt::IntersectClip);
            }
            for (const TPrintTextLine& line : item.Lines)
                APainter.drawText(line.Origin, line.Text);
            if (item.Clipped)
                APainter.restore();
        }
        // A full frame is one rectangle, which gives proper mitred corners. The brush is cleared
        // because drawRect would otherwise fill over the text with whatever brush the caller left.
        if (item.Frame == pfsAll) {
            APainter.setPen(framePen);
            APainter.setBrush(Qt::NoBrush);
            APainter.drawRect(item.Rect);
        } else if (item.Frame != pfsNone) {
            // Flat ends, so that the rules of neighbouring boxes meet without overlapping.
            APainter.setPen(framePen);
            const QRectF& r = item.Rect;
            // The sides are separate bits, so each is tested by itself and an item may carry
            // several.
            if (item.Frame & pfsTop)
                APainter.drawLine(r.topLeft(), r.topRight());
            if (item.Frame & pfsBottom)
                APainter.drawLine(r.bottomLeft(), r.bottomRight());
            if (item.Frame & pfsLeft)
                APainter.drawLine(r.topLeft(), r.bottomLeft());
            if (item.Frame & pfsRight)
                APainter.drawLine(r.topRight(), r.bottomRight());
        }
    }
    // Gives the caller back its pen, font, brush and clip.
    APainter.restore();
}
