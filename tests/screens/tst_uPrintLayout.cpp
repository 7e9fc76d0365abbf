/*
 * Lays out sample documents and checks the items placed on each page: their order, text,
 * rectangles, and section and row numbers. The helpers build a document, pass it to
 * LayoutPrintDocument with a fixed printing time, and pick items from the finished pages by role
 * or by belonging to the body. Text height depends on the fonts at hand, so long content is
 * checked with minimum page counts and relations between boxes, while widths are compared with
 * exact shares of the sheet.
 */
#include "uTestSupport.h"

#include "screens/uPrintLayout.h"

namespace {

// A fixed time makes the footer text predictable, since the layout takes the time from its
// options.
const QString Stamp = QStringLiteral("2026.03.02 14:05");
// Absorbs the rounding of floating-point sums when edges and widths, given in layout units, are
// compared.
constexpr double Eps = 0.01;

// Most cases use the normal page limit; the limit test passes a small one to reach it with little
// content.
TPrintLayout Layout(const TPrintDocument& ADocument, int APageLimit = PrintPageLimit)
{
    TPrintLayoutOptions options;
    options.Stamp = Stamp;
    options.PageLimit = APageLimit;
    return LayoutPrintDocument(ADocument, options);
}

// A table of three columns (weights 10, 60, 30) with ARows numbered rows and one total.
TPrintSection TableSection(int ARows, const QString& ATitle = QStringLiteral("Prace"))
{
    TPrintSection section = TPrintSection::Make(ATitle);
    section.AddColumn(QStringLiteral("Lp."), 10, paRight);
    section.AddColumn(QStringLiteral("Opis prac"), 60, paLeft);
    section.AddColumn(QStringLiteral("Kwota"), 30, paRight);
    // The printed numbers start at 1 but an item's Row starts at 0, so the row that shows "3" is
    // found as Row 2.
    for (int i = 1; i <= ARows; ++i)
        section.AddRow({QString::number(i), QStringLiteral("Zadanie %1").arg(i), QStringLiteral("100,00")});
    section.AddTotal({QString(), QStringLiteral("Razem"), QStringLiteral("9 999,00")});
    return section;
}

TPrintDocument Document(const QList<TPrintSection>& ASections, bool ALandscape = false)
{
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Zestawienie prac"),
                                                   QStringLiteral("Varno, NIP 123-456-32-18"), ALandscape);
    // The layout appends " - wydrukowano " and the time to this text, so the expected footers
    // below begin with it.
    document.Footer = QStringLiteral("Rozliczenie 1/2026");
    for (const TPrintSection& section : ASections)
        AddSection(document.Sections, section);
    return document;
}

bool IsPageFrame(const TPrintItem& AItem)
{
    // Items of the page header and footer belong to no section and carry a negative section
    // number; the items of the document's own content count sections from 0.
    return AItem.Section < 0;
}

// Keeps the order of the page, on which the tests rely when they take the first items as the
// section title or the table header.
QList<TPrintItem> Body(const TPrintPage& APage)
{
    QList<TPrintItem> items;
    for (const TPrintItem& item : APage.Items)
        if (!IsPageFrame(item))
            items << item;
    return items;
}

// A table gives one item per cell, so one row of a three-column table comes back as three items.
// The result may be empty, so first() suits only roles that the page is sure to have.
QList<TPrintItem> ItemsOf(const TPrintPage& APage, TPrintItemRole ARole)
{
    QList<TPrintItem> items;
    for (const TPrintItem& item : APage.Items)
        if (item.Role == ARole)
            items << item;
    return items;
}

// The rows of the table on the page, as "row:column" once per row (first column).
QList<int> RowsOn(const TPrintPage& APage)
{
    QList<int> rows;
    for (const TPrintItem& item : APage.Items)
        if (item.Role == pirRow && item.Column == 0)
            rows << item.Row;
    return rows;
}

// Every box of the body lies between the page header and the page footer, none overlaps.
void VerifyBodyWithinFrame(const TPrintLayout& ALayout)
{
    for (int p = 0; p < ALayout.Pages.size(); ++p) {
        const TPrintPage& page = ALayout.Pages.at(p);
        // The free area is measured from the page's own header and footer boxes, so the check
        // holds for headers of different heights too.
        const double top = ItemsOf(page, pirPageTitle).first().Rect.bottom();
        const double bottom = ItemsOf(page, pirFooterText).first().Rect.top();
        for (const TPrintItem& item : Body(page)) {
            QVERIFY2(item.Rect.top() >= top - Eps && item.Rect.bottom() <= bottom + Eps,
                     qPrintable(QStringLiteral("page %1: %2").arg(p + 1).arg(item.Text)));
            // A box could fit while its text ran out below it, so the position of each line is
            // compared with the box as well.
            for (const TPrintTextLine& line : item.Lines)
                QVERIFY2(line.Origin.y() <= item.Rect.bottom() + Eps, qPrintable(line.Text));
        }
    }
}

} // namespace

class TestPrintLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyPageHasItsHeaderAndFooter()
    {
        TPrintSection notes = TPrintSection::Make(QStringLiteral("Uwagi"));
        notes.Notes = QStringLiteral("Tylko uwagi.");
        const TPrintLayout layout =
            Layout(Document({TableSection(120), TableSection(1, QStringLiteral("Koszty")), notes}));
        // 120 rows need at least two pages, and the two short sections one each: 2 + 1 + 1 = 4.
        QVERIFY(layout.Pages.size() >= 4);
        QVERIFY(!layout.TooManyPages);
        QList<int> firstSections;
        for (int p = 0; p < layout.Pages.size(); ++p) {
            const TPrintPage& page = layout.Pages.at(p);
            // The order on a page is fixed: title and subtitle come first, footer text and page
            // number last, with the body between them. The checks by index below depend on it.
            QCOMPARE(page.Items.at(0).Role, pirPageTitle);
            QCOMPARE(page.Items.at(0).Text, QStringLiteral("Zestawienie prac"));
            QCOMPARE(page.Items.at(1).Role, pirPageSubtitle);
            QCOMPARE(page.Items.at(1).Text, QStringLiteral("Varno, NIP 123-456-32-18"));
            // The same printing time on every page, and the number from the finished layout.
            QCOMPARE(page.Items.at(page.Items.size() - 2).Text,
                     QStringLiteral("Rozliczenie 1/2026 - wydrukowano ") + Stamp);
            QCOMPARE(page.Items.last().Role, pirPageNumber);
            QCOMPARE(page.Items.last().Text,
                     QStringLiteral("Strona %1 z %2").arg(p + 1).arg(layout.Pages.size()));
            // Notes which section opens each page, to check after the loop where the sections
            // begin.
            firstSections << Body(page).first().Section;
        }
        // Every section begins on a page of its own, with its title.
        const int last = int(layout.Pages.size()) - 1;
        // The sections are numbered 0, 1 and 2. The last page must open with 2 and the one before
        // it with 1, so the short sections share no page.
        QCOMPARE(firstSections.at(last), 2);
        QCOMPARE(firstSections.at(last - 1), 1);
        QCOMPARE(Body(layout.Pages.at(last)).first().Role, pirSectionTitle);
        QCOMPARE(Body(layout.Pages.at(last)).at(1).Role, pirNotes);
        VerifyBodyWithinFrame(layout);

        QCOMPARE(layout.Text().count(QStringLiteral("Zestawienie prac\n")), layout.Pages.size());
        // QString::arg replaces every occurrence of the same marker, so with 4 pages this reads
        // "Strona 4 z 4".
        QVERIFY(layout.Text().endsWith(QStringLiteral("Strona %1 z %1\n").arg(layout.Pages.size())));
    }

    void footerWithoutTextShowsThePrintingTime()
    {
        TPrintDocument document = Document({TableSection(1)});
        // Without a footer text the separator " - " has to go too, leaving only the printing time.
        document.Footer.clear();
        QCOMPARE(ItemsOf(Layout(document).Pages.first(), pirFooterText).first().Text,
                 QStringLiteral("wydrukowano ") + Stamp);
    }

    void sheetAndWidths_data()
    {
        QTest::addColumn<bool>("landscape");
        // The width of the A4 sheet in millimetres, which is 210 upright and 297 when turned.
        QTest::addColumn<double>("paperWidthMm");
        QTest::newRow("portrait") << false << 210.0;
        QTest::newRow("landscape") << true << 297.0;
    }

    void sheetAndWidths()
    {
        QFETCH(bool, landscape);
        QFETCH(double, paperWidthMm);
        TPrintSection section = TableSection(1);
        section.AddPair(QStringLiteral("Klient"), QStringLiteral("Łódzka Fabryka Mebli"));
        const TPrintLayout layout = Layout(Document({section}, landscape));
        QCOMPARE(layout.Landscape, landscape);
        QVERIFY(qAbs(layout.PaperSize.width() - paperWidthMm * PrintUnitsPerMm) < Eps);
        // A margin of 10 mm on both sides leaves 190 mm of a portrait sheet, so the three columns
        // get 19, 114 and 57 mm. On a landscape sheet 277 mm are left.
        const double margin = 10 * PrintUnitsPerMm;
        const double width = layout.PaperSize.width() - 2 * margin;
        const TPrintPage& page = layout.Pages.first();

        // Columns share the printable width by their weights, side by side from the margin.
        const QList<TPrintItem> header = ItemsOf(page, pirTableHeader);
        QCOMPARE(header.size(), 3);
        const double weights[] = {0.1, 0.6, 0.3};
        double left = margin;
        for (int c = 0; c < 3; ++c) {
            QVERIFY(qAbs(header.at(c).Rect.left() - left) < Eps);
            QVERIFY(qAbs(header.at(c).Rect.width() - weights[c] * width) < Eps);
            // Adds the width the column really has, so a gap or an overlap before the next column
            // shows up as a wrong left edge.
            left += header.at(c).Rect.width();
        }
        // Pairs: 35 % and 65 %.
        const QList<TPrintItem> pair = ItemsOf(page, pirPair);
        // One pair makes two items, the caption and then its value: 66.5 and 123.5 mm on a
        // portrait sheet.
        QCOMPARE(pair.size(), 2);
        QVERIFY(qAbs(pair.at(0).Rect.width() - 0.35 * width) < Eps);
        QVERIFY(qAbs(pair.at(1).Rect.width() - 0.65 * width) < Eps);
        // The page header: title on 40 % to the left, subtitle on 60 % to the right.
        QVERIFY(qAbs(ItemsOf(page, pirPageTitle).first().Rect.width() - 0.4 * width) < Eps);
        QVERIFY(qAbs(ItemsOf(page, pirPageSubtitle).first().Rect.right() - (margin + width)) < Eps);
    }

    void boldFramesAndAlignment()
    {
        TPrintSection section = TPrintSection::Make(QStringLiteral("Prace"));
        section.AddPair(QStringLiteral("Klient"), QStringLiteral("Firma"));
        section.AddColumn(QStringLiteral("Opis"), 70, paLeft);
        section.AddColumn(QStringLiteral("Kwota"), 30, paRight);
        section.AddRow({QStringLiteral("zwykły"), QStringLiteral("1,00")});
        section.AddRow({QStringLiteral("pogrubiony"), QStringLiteral("2,00")}, true);
        section.AddTotal({QStringLiteral("Razem"), QStringLiteral("3,00")});
        // The page is copied, because the layout is a temporary that is gone after this statement
        // and a reference into it would dangle.
        const TPrintPage page = Layout(Document({section})).Pages.first();

        for (const TPrintItem& item : ItemsOf(page, pirPair)) {
            QVERIFY(!item.Bold);
            QCOMPARE(item.Frame, int(pfsNone));
        }
        for (const TPrintItem& item : ItemsOf(page, pirTableHeader)) {
            QVERIFY(item.Bold);
            // Captions are centred even above the "Kwota" column, whose cells are aligned to the
            // right.
            QCOMPARE(item.Align, paCenter);
            QCOMPARE(item.Frame, int(pfsAll));
            QCOMPARE(item.Fill, QColor(0xED, 0xED, 0xED));
        }
        const QList<TPrintItem> rows = ItemsOf(page, pirRow);
        // Two rows of two cells, row by row: items 0 and 1 are the plain row, 2 and 3 the bold
        // one.
        QCOMPARE(rows.size(), 4);
        QVERIFY(!rows.at(0).Bold && !rows.at(1).Bold);
        QVERIFY(rows.at(2).Bold && rows.at(3).Bold);
        for (const TPrintItem& item : ItemsOf(page, pirTotal))
            QVERIFY(item.Bold);
        // A right-aligned cell ends its text at the same place whatever the text's length.
        const TPrintItem& one = rows.at(1);
        const TPrintItem& two = rows.at(3);
        QCOMPARE(one.Align, paRight);
        // Text aligned to the left would start near the left edge. Starting beyond the middle of
        // the cell proves that the short amount was moved to the right.
        QVERIFY(one.Lines.first().Origin.x() > one.Rect.left() + one.Rect.width() / 2);
        QVERIFY(qAbs(one.Lines.first().Origin.x() - two.Lines.first().Origin.x()) <
                1.5); // bold is a bit wider
    }

    // A section may have only notes, or start with its pairs or table when it has no title.
    void sectionsWithoutParts()
    {
        TPrintSection notes = TPrintSection::Make(QStringLiteral("Uwagi"));
        // Both kinds of line end are mixed here, and the doubled one makes an empty third line.
        notes.Notes = QStringLiteral("Pierwsza linia\r\nDruga linia\n\nCzwarta linia");
        TPrintSection untitled = TPrintSection::Make(QString());
        untitled.AddPair(QStringLiteral("A"), QStringLiteral("B"));
        const TPrintLayout layout = Layout(Document({notes, untitled}));
        QCOMPARE(layout.Pages.size(), 2);
        QList<TPrintItem> body = Body(layout.Pages.at(0));
        QCOMPARE(body.size(), 2);
        QCOMPARE(body.at(1).Role, pirNotes);
        QStringList lines;
        for (const TPrintTextLine& line : body.at(1).Lines)
            lines << line.Text;
        // Four lines of notes give only three text lines, as the empty one has nothing to draw. It
        // shows only as a distance: the step from the second line to the fourth must be about
        // twice the step from the first to the second.
        QCOMPARE(lines, QStringList({QStringLiteral("Pierwsza linia"), QStringLiteral("Druga linia"),
                                     QStringLiteral("Czwarta linia")}));
        // The empty third line still takes its place.
        QVERIFY(body.at(1).Lines.at(2).Origin.y() - body.at(1).Lines.at(1).Origin.y() >
                1.9 * (body.at(1).Lines.at(1).Origin.y() - body.at(1).Lines.at(0).Origin.y()));
        // With no title there is no title item, not even an empty one, and the page starts with
        // the pair.
        QCOMPARE(Body(layout.Pages.at(1)).first().Role, pirPair);
    }

    void longTableRepeatsItsHeader()
    {
        const int count = 150;
        const TPrintLayout layout = Layout(Document({TableSection(count)}));
        QVERIFY(layout.Pages.size() >= 3);
        QList<int> rows;
        for (int p = 0; p < layout.Pages.size(); ++p) {
            const QList<TPrintItem> body = Body(layout.Pages.at(p));
            // Page 1: the section's title, then the header; later pages: the header first.
            const int headerAt = p == 0 ? 1 : 0;
            QStringList captions;
            for (int c = 0; c < 3; ++c) {
                QCOMPARE(body.at(headerAt + c).Role, pirTableHeader);
                captions << body.at(headerAt + c).Text;
            }
            QCOMPARE(captions, QStringList({QStringLiteral("Lp."), QStringLiteral("Opis prac"),
                                            QStringLiteral("Kwota")}));
            // Exactly one header per page: three cells, one for each column.
            QCOMPARE(ItemsOf(layout.Pages.at(p), pirTableHeader).size(), 3);
            // Collects the row numbers over all pages. A row lost or printed twice would change
            // the size of the list, and a row out of place would fail the comparison with its
            // index.
            rows << RowsOn(layout.Pages.at(p));
        }
        // Every row once, in order, and the total after the last.
        QCOMPARE(rows.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(rows.at(i), i);
        // The total stands on the last page, one item per column.
        QCOMPARE(ItemsOf(layout.Pages.last(), pirTotal).size(), 3);
        VerifyBodyWithinFrame(layout);
    }

    // Whatever fills the page above a table, its header never ends a page without a row under it.
    void tableHeaderStaysWithItsFirstRow()
    {
        // Each further pair pushes the table down a little, so the sweep carries its start through
        // the foot of the page without the test knowing the height of a line.
        for (int pairs = 30; pairs <= 60; ++pairs) {
            TPrintSection section = TableSection(3);
            // The pairs are added after the table but are printed above it, because a section
            // keeps the two apart.
            for (int i = 0; i < pairs; ++i)
                section.AddPair(QStringLiteral("Pozycja %1").arg(i), QStringLiteral("wartość"));
            const TPrintLayout layout = Layout(Document({section}));
            for (const TPrintPage& page : layout.Pages)
                QVERIFY2(Body(page).last().Role != pirTableHeader, qPrintable(QString::number(pairs)));
            // Each of the three rows must be placed once. With two pages the split may be 2 + 1 or
            // 3 + 0; with one page the first is also the last, so it is counted only once.
            QCOMPARE(RowsOn(layout.Pages.last()).size() +
                         (layout.Pages.size() > 1 ? RowsOn(layout.Pages.first()).size() : 0),
                     3);
        }
    }

    // A row taller than an empty page is split between its lines: nothing is lost, the header
    // comes again above its continuation, and the rows after it follow.
    void rowTallerThanAPage_data()
    {
        QTest::addColumn<QString>("text");
        QStringList lines;
        // Many short lines with breaks between them: the row can be split where the text already
        // ends a line.
        for (int i = 1; i <= 180; ++i)
            lines << QStringLiteral("Linia %1 opisu prac").arg(i);
        QTest::newRow("many lines") << lines.join(QLatin1Char('\n'));
        // This text has no place to break, so the layout must cut inside the word to fit the
        // column, and then split the resulting lines between pages.
        QTest::newRow("one word longer than pages") << QString(30000, QLatin1Char('x'));
    }

    void rowTallerThanAPage()
    {
        QFETCH(QString, text);
        TPrintSection section = TableSection(2);
        // Replaces a cell of an existing row, which keeps the row at three cells and the table
        // valid.
        section.Rows[1].Cells[1] = text;
        section.AddRow({QStringLiteral("3"), QStringLiteral("Po wysokim"), QStringLiteral("1,00")});
        const TPrintLayout layout = Layout(Document({section}));
        QVERIFY(layout.Pages.size() >= 3);

        QStringList shown;
        int pieces = 0;
        for (int p = 0; p < layout.Pages.size(); ++p)
            for (const TPrintItem& item : layout.Pages.at(p).Items)
                if (item.Role == pirRow && item.Row == 1 && item.Column == 1) {
                    // Only the first piece is not a continuation; each later one must say that it
                    // is.
                    QCOMPARE(item.Continued, pieces > 0);
                    QVERIFY(!item.Clipped);
                    if (pieces > 0) // the header is printed again above the continuation
                        QCOMPARE(Body(layout.Pages.at(p)).first().Role, pirTableHeader);
                    ++pieces;
                    for (const TPrintTextLine& line : item.Lines) {
                        QVERIFY(line.Origin.x() >= item.Rect.left());
                        shown << line.Text;
                    }
                }
        QVERIFY(pieces >= 2);
        // The pieces put together must give the original text character by character. The lines
        // are joined with a line break if the text had them, and with nothing where the layout
        // itself cut the word.
        QCOMPARE(shown.join(text.contains(QLatin1Char('\n')) ? QStringLiteral("\n") : QString()), text);
        // Row 2 is the one added after the tall row, so the table went on past the split.
        QCOMPARE(RowsOn(layout.Pages.last()).last(), 2);
        QCOMPARE(ItemsOf(layout.Pages.last(), pirTotal).size(), 3);
        VerifyBodyWithinFrame(layout);
    }

    void stopsAtThePageLimit()
    {
        QList<TPrintSection> sections;
        for (int i = 0; i < 5; ++i)
            sections << TableSection(1, QStringLiteral("Sekcja %1").arg(i));
        // Five sections of one page each fill the limit of 5 exactly, and reaching the limit is
        // not yet too many.
        const TPrintLayout full = Layout(Document(sections), 5);
        QCOMPARE(full.Pages.size(), 5);
        QVERIFY(!full.TooManyPages);
        const TPrintLayout cut = Layout(Document(sections), 3);
        QCOMPARE(cut.Pages.size(), 3);
        QVERIFY(cut.TooManyPages);
        // The total in the page number counts the pages that were kept, 3, not the 5 that the
        // document would need.
        QCOMPARE(cut.Pages.last().Items.last().Text, QStringLiteral("Strona 3 z 3"));

        // A table that needs more pages than allowed stops too.
        const TPrintLayout long_ = Layout(Document({TableSection(1000)}), 4);
        // Here the limit is reached among the rows of one section, not between two sections.
        QCOMPARE(long_.Pages.size(), 4);
        QVERIFY(long_.TooManyPages);
    }

    // A title too long for the header takes at most a quarter of the sheet, and pages keep room.
    void headerOfAnOverlongTitle()
    {
        TPrintDocument document = Document({TableSection(3)});
        document.Title = QStringList(200, QStringLiteral("Zestawienie")).join(QLatin1Char('\n'));
        const TPrintLayout layout = Layout(document);
        // The shortened header leaves enough room for the whole table on the same page.
        QCOMPARE(layout.Pages.size(), 1);
        const TPrintItem title = ItemsOf(layout.Pages.first(), pirPageTitle).first();
        // The sheet's height without the two margins of 10 mm is 277 mm in portrait, so the title
        // may take about 69 mm.
        QVERIFY(title.Rect.height() <= (layout.PaperSize.height() - 20 * PrintUnitsPerMm) / 4 + Eps);
        // The lines that do not fit are left out of the item, not drawn over the body.
        QVERIFY(title.Lines.size() < 200);
        VerifyBodyWithinFrame(layout);
    }
};

ORVELA_TEST_MAIN(TestPrintLayout)
#include "tst_uPrintLayout.moc"
