/*
 * Turns message text in a Markdown dialect into HTML. MessageHtmlPage wraps the result in a page
 * with its style sheet; MarkdownToHtml runs a TMessageHtmlBuilder, whose Build walks the lines,
 * picks a block kind for the current one and hands running text to InlineHtml. The inline step
 * escapes first and then puts finished fragments into a stash, leaving numbered placeholders that
 * later steps pass over and a last Expand turns back. Paragraph lines and open lists are held in
 * the builder between lines, so a new block must end them before it writes.
 */
#include "uAppMessageText.h"

#include "foundation/uAppText.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

// Control characters mark a stash entry: the first fragment stands in the line as character 1,
// "0", character 2. Run removes both characters from the input, so a message cannot bring a
// placeholder of its own.
const QChar PlaceholderStart(0x0001);
const QChar PlaceholderEnd(0x0002);
const QChar EscapedBar(0x0003);

const QString StyleSheet = QStringLiteral(
    "body{font-family:\"Segoe UI\",Arial,sans-serif;font-size:10pt;color:#202020;background:#ffffff;"
    "margin:14px 20px;line-height:1.45}"
    "h1{font-size:15pt;color:#1a5fa8;margin:0 0 2px 0;font-weight:600}"
    ".meta{color:#707070;font-size:9pt;margin:0 0 14px 0}"
    "h2{font-size:12.5pt;color:#1a5fa8;margin:18px 0 6px 0;font-weight:600}"
    "h3{font-size:11pt;margin:14px 0 4px 0;font-weight:600}"
    "h4,h5,h6{font-size:10pt;margin:12px 0 4px 0;font-weight:600}"
    "p{margin:6px 0}"
    "ul,ol{margin:4px 0 6px 0;padding-left:24px}"
    "li{margin:2px 0}"
    "table{border-collapse:collapse;margin:8px 0}"
    "th,td{border:1px solid #c8c8c8;padding:4px 8px;vertical-align:top}"
    "th{background:#eef3f9;text-align:left}"
    "td.num{text-align:right;white-space:nowrap}"
    "blockquote{margin:8px 0;padding:4px 12px;border-left:4px solid #e0a800;background:#fff8e1}"
    "code{font-family:Consolas,monospace;background:#f2f2f2;padding:0 3px}"
    "pre{font-family:Consolas,monospace;background:#f6f6f6;padding:8px;white-space:pre-wrap}"
    "hr{border:0;border-top:1px solid #d0d0d0;margin:12px 0}"
    "a{color:#1a5fa8}");

// The patterns run case-sensitively, single-line; \s, \w and \d are ASCII.
const QRegularExpression TopHeadingRe(QStringLiteral("^(#{1,6})\\s"));
const QRegularExpression RuleRe(QStringLiteral("^(-{3,}|\\*{3,}|_{3,})$"));
// Groups: indent, marker, text. A number has at most three digits, so a line such as "2024.
// Report" stays a paragraph.
const QRegularExpression ListItemRe(QStringLiteral("^(\\s*)([-*+]|\\d{1,3}[.)])\\s+(.*)$"));
const QRegularExpression
    TableSeparatorRe(QStringLiteral("^\\|?\\s*:?-{3,}:?\\s*(\\|\\s*:?-{3,}:?\\s*)*\\|?$"));
// The run of digits and blanks is possessive: a cell of one digit and a long run of blanks must
// not be retried at every blank.
const QRegularExpression NumberCellRe(QStringLiteral("^[-+]?\\d[\\d\\s\u00A0.]*+(,\\d+)?\\s*(zł|PLN|%)?$"));
const QRegularExpression BackslashEscapeRe(QStringLiteral("\\\\([\\\\`*_{}\\[\\]()#+\\-.!|~])"));
const QRegularExpression CodeSpanRe(QStringLiteral("`([^`]+)`"));
// In the escaped text: "&" only begins an entity, and of those only &amp; belongs to an address
// (&lt;, &gt; and &quot; stand for characters no address holds).
const QRegularExpression BareUrlRe(QStringLiteral("https?://(?:&amp;|[^\\s&\\x01])+"));
const QRegularExpression PlaceholderRe(QStringLiteral("\\x01(\\d+)\\x02"));

// ---- Links, bold and italic ----
//
// These three are found by hand rather than by patterns: a pattern tries every opening mark
// against the rest of the line, so a line full of unclosed marks took time growing with the
// square of its length. Each scan below looks up, for an opening mark, the first closing mark
// after it in a table built once per line (by one pass from the right), and goes on after the
// match or after the mark, so the work grows with the line. The matches are exactly those of
//   links   \[([^\]]+)\]\(([^)\s]+)\)
//   bold    \*\*(?=\S)(.+?)(?<=\S)\*\*
//   italic  (?<![\w*])\*(?=\S)(.+?)(?<=\S)\*(?![\w*])
// with \s and \w in their ASCII sense, taken left to right without overlapping.

thread_local qint64 GScanSteps = 0;

bool IsBlank(QChar AChar)
{
    const char16_t c = AChar.unicode();
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The letters are ASCII, so a Polish letter beside a "*" does not keep it from being an italic
// mark.
bool IsWordOrStar(QChar AChar)
{
    const char16_t c = AChar.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'*';
}

// [i]: the first position at or after i where AIs holds, or the text's length.
template <typename TPredicate> std::vector<qsizetype> NextWhere(const QString& AText, const TPredicate& AIs)
{
    // One entry more than the text has characters, so a lookup just past the last character is
    // valid and gives n. For "a]b]" and "]" the table is 1, 1, 3, 3, 4.
    const qsizetype n = AText.size();
    std::vector<qsizetype> next(size_t(n) + 1, n);
    for (qsizetype i = n - 1; i >= 0; --i) {
        ++GScanSteps;
        next[size_t(i)] = AIs(i) ? i : next[size_t(i) + 1];
    }
    return next;
}

// A match at a position: it ends before End (-1: no match there); its groups are [From1, To1)
// and [From2, To2).
struct TMarkMatch
{
    qsizetype End = -1;
    qsizetype From1 = 0;
    qsizetype To1 = 0;
    qsizetype From2 = 0;
    qsizetype To2 = 0;
};

// Tries AMatchAt at every AFirst left to right, going on after each match, and replaces every
// match by what AReplace makes of it.
template <typename TMatchAt, typename TReplace>
QString ReplaceMarks(const QString& AText, QChar AFirst, const TMatchAt& AMatchAt, const TReplace& AReplace)
{
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i < AText.size();) {
        ++GScanSteps;
        const TMarkMatch match = AText[i] == AFirst ? AMatchAt(i) : TMarkMatch();
        if (match.End < 0) {
            ++i;
            continue;
        }
        out += QStringView(AText).mid(done, i - done);
        out += AReplace(match);
        // Scanning resumes after the match, so what AReplace returned is not searched for marks
        // again in this pass.
        done = i = match.End;
    }
    out += QStringView(AText).mid(done);
    return out;
}

QString ReplaceLinks(const QString& AText,
                     const std::function<QString(const QString& ALinkText, const QString& AUrl)>& AReplace)
{
    if (!AText.contains(QLatin1Char('[')))
        return AText;
    const qsizetype n = AText.size();
    const auto close = NextWhere(AText, [&](qsizetype i) { return AText[i] == QLatin1Char(']'); });
    const auto stop =
        NextWhere(AText, [&](qsizetype i) { return AText[i] == QLatin1Char(')') || IsBlank(AText[i]); });
    return ReplaceMarks(
        AText, QLatin1Char('['),
        [&](qsizetype i) {
            TMarkMatch m;
            // First "]" after the mark. For "[a](b)" i is 0, c is 2 and e is 5, which gives the
            // groups 1 to 2 and 4 to 5 and End 6. c < i + 2 refuses an empty link text, e < c + 3
            // an empty address.
            const qsizetype c = close[size_t(i) + 1];
            if (c < i + 2 || c + 1 >= n || AText[c + 1] != QLatin1Char('('))
                return m;
            // The first blank or ")" ends the address, so one with a blank inside makes no link.
            const qsizetype e = stop[size_t(c) + 2];
            if (e < c + 3 || e >= n || AText[e] != QLatin1Char(')'))
                return m;
            return TMarkMatch{e + 1, i + 1, c, c + 2, e};
        },
        [&](const TMarkMatch& M) {
            return AReplace(AText.mid(M.From1, M.To1 - M.From1), AText.mid(M.From2, M.To2 - M.From2));
        });
}

// Emphasis: AMarks "*" (italic) or "**" (bold). The opening marks are followed by a character
// that is not blank, the closing ones preceded by one, and at least one character lies between;
// the text between holds no line break. Italic marks also must not touch a word character or
// another "*" on their outer side.
QString ReplaceEmphasis(const QString& AText, int AMarks, const QString& ATag)
{
    const bool bold = AMarks == 2;
    if (!AText.contains(bold ? QStringLiteral("**") : QStringLiteral("*")))
        return AText;
    const qsizetype n = AText.size();
    const auto isMarks = [&](qsizetype q) {
        return q + AMarks <= n && AText[q] == QLatin1Char('*') && (!bold || AText[q + 1] == QLatin1Char('*'));
    };
    // Valid closing marks by position. The blank and neighbour tests are part of the table, so one
    // lookup finds the nearest mark that may close.
    const auto closer = NextWhere(AText, [&](qsizetype q) {
        return q > 0 && isMarks(q) && !IsBlank(AText[q - 1]) &&
               (bold || q + 1 == n || !IsWordOrStar(AText[q + 1]));
    });
    const auto lineBreak = NextWhere(AText, [&](qsizetype i) { return AText[i] == QLatin1Char('\n'); });
    const QString open = QLatin1Char('<') + ATag + QLatin1Char('>');
    const QString close = QLatin1String("</") + ATag + QLatin1Char('>');
    return ReplaceMarks(
        AText, QLatin1Char('*'),
        [&](qsizetype i) {
            TMarkMatch m;
            const qsizetype from = i + AMarks;
            if (!isMarks(i) || from >= n || IsBlank(AText[from]) ||
                (!bold && i > 0 && IsWordOrStar(AText[i - 1])))
                return m;
            // Starts one character after from, which keeps at least one character between the
            // marks: in "**ab**" from is 2 and q is 4. In "2*3*4" the digit before each "*" stops
            // both from opening italics.
            const qsizetype q = closer[size_t(from) + 1];
            if (q >= n || q > lineBreak[size_t(from)])
                return m;
            return TMarkMatch{q + AMarks, from, q};
        },
        [&](const TMarkMatch& M) { return open + AText.mid(M.From1, M.To1 - M.From1) + close; });
}

// A heading line (trimmed): one to six "#", white space, the text, and optionally white space and
// closing "#" marks, which are dropped. AHashes is 0 when the line is no heading.
QString HeadingText(const QString& ALine, int& AHashes)
{
    AHashes = 0;
    qsizetype hashes = 0;
    // Counts up to seven so that a seventh "#" is noticed and the line is refused as a heading.
    while (hashes < ALine.size() && hashes <= 6 && ALine[hashes] == QLatin1Char('#'))
        ++hashes;
    if (hashes < 1 || hashes > 6 || hashes >= ALine.size() || !IsBlank(ALine[hashes]))
        return QString();
    qsizetype from = hashes;
    while (from < ALine.size() && IsBlank(ALine[from]))
        ++from;
    qsizetype to = ALine.size();
    // Closing marks go before the blanks in front of them, so "Title ##" becomes "Title".
    while (to > from && ALine[to - 1] == QLatin1Char('#'))
        --to;
    while (to > from && IsBlank(ALine[to - 1]))
        --to;
    GScanSteps += ALine.size();
    AHashes = int(hashes);
    return ALine.mid(from, to - from);
}

// Every non-overlapping match, left to right, replaced by what AReplace makes of it.
QString ReplaceEach(const QString& AText, const QRegularExpression& APattern,
                    const std::function<QString(const QRegularExpressionMatch&)>& AReplace)
{
    QString out;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = APattern.globalMatch(AText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(AText).mid(done, match.capturedStart() - done);
        out += AReplace(match);
        done = match.capturedEnd();
    }
    out += QStringView(AText).mid(done);
    return out;
}

// The inline conversion of one line with its stash of finished fragments.
class TInlineConversion
{
public:
    QString Run(QString AText)
    {
        AText.remove(PlaceholderStart).remove(PlaceholderEnd);
        // Escaping comes first: the later steps add tags of their own, which must not be escaped,
        // and their patterns expect escaped text.
        AText = HtmlEscape(AText);
        // Ahead of the code spans and links, so an escaped backquote or bracket is stashed and
        // cannot open one.
        AText = ReplaceEach(AText, BackslashEscapeRe, [this](const auto& M) { return Stash(M.captured(1)); });
        AText = ReplaceEach(AText, CodeSpanRe, [this](const auto& M) {
            return Stash(QStringLiteral("<code>") + M.captured(1) + QStringLiteral("</code>"));
        });
        AText = ReplaceLinks(AText, [this](const QString& ALinkText, const QString& AUrl) {
            // A refused address is dropped and the link text remains, still open to the steps
            // below.
            if (!IsSafeLinkUrl(AUrl))
                return ALinkText;
            // Inside an address a code span is no markup: its backquotes go back.
            QString address = Expand(AUrl);
            address.replace(QStringLiteral("<code>"), QStringLiteral("`"))
                .replace(QStringLiteral("</code>"), QStringLiteral("`"));
            // The whole link leaves the text here, so the bare address search cannot link its
            // address a second time and emphasis cannot alter it.
            return Stash(Link(address, ALinkText));
        });
        AText = ReplaceEach(AText, BareUrlRe, [this](const auto& M) { return BareLink(M.captured()); });
        // Bold must go before italic: the other way round, "**a**" would become an em element
        // around "*a*".
        AText = ReplaceEmphasis(AText, 2, QStringLiteral("strong"));
        AText = ReplaceEmphasis(AText, 1, QStringLiteral("em"));
        return Expand(AText);
    }

private:
    static QString Link(const QString& AUrl, const QString& AText)
    {
        return QStringLiteral("<a href=\"") + AUrl + QStringLiteral("\">") + AText + QStringLiteral("</a>");
    }

    // A bare address as written (entities turned back), without the punctuation that ends a
    // sentence; what is cut off stays text.
    QString BareLink(const QString& AEscaped)
    {
        QString raw = AEscaped;
        raw.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const qsizetype schemeLength = raw.indexOf(QStringLiteral("://")) + 3;
        while (raw.size() > schemeLength && QStringLiteral(".,;:!?)").contains(raw.back()))
            raw.chop(1);
        if (raw.size() <= schemeLength)
            return AEscaped;
        const QString address = HtmlEscape(raw);
        return Stash(Link(address, address)) + AEscaped.mid(address.size());
    }

    QString Stash(const QString& AFragment)
    {
        // Placeholders inside the fragment, such as a code span in a link text, are resolved
        // before it is stored. So the entries hold none, and Expand needs a single pass.
        FStash << Expand(AFragment);
        return PlaceholderStart + QString::number(FStash.size() - 1) + PlaceholderEnd;
    }

    QString Expand(const QString& AText) const
    {
        if (!AText.contains(PlaceholderStart))
            return AText;
        return ReplaceEach(AText, PlaceholderRe, [this](const auto& M) {
            bool ok = false;
            const int index = M.captured(1).toInt(&ok);
            return ok && index >= 0 && index < FStash.size() ? FStash[index] : QString();
        });
    }

    QStringList FStash;
};

QStringList SplitRow(const QString& ALine)
{
    QString row = TrimText(ALine);
    // Escaped bars are hidden before the outer bars go and the row is split: "| a \| b | c |"
    // gives the cells "a | b" and "c".
    row.replace(QStringLiteral("\\|"), QString(EscapedBar));
    if (row.startsWith(QLatin1Char('|')))
        row.remove(0, 1);
    if (row.endsWith(QLatin1Char('|')))
        row.chop(1);
    QStringList cells = row.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    for (QString& cell : cells)
        cell = TrimText(cell.replace(EscapedBar, QLatin1Char('|')));
    return cells;
}

} // namespace

// The apostrophe is not escaped, so an attribute that takes this text must be in double quotes, as
// in Link.
QString HtmlEscape(const QString& AText)
{
    QString out;
    out.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Lets three schemes through, in upper or lower case; relative addresses and other schemes, such
// as "file:", are refused.
bool IsSafeLinkUrl(const QString& AUrl)
{
    const QString url = LowerAscii(AUrl);
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")) ||
           url.startsWith(QLatin1String("mailto:"));
}

// A new conversion for each call, so the placeholder numbers start at 0 and no markup reaches from
// one call to the next.
QString TAppMessageText::InlineHtml(const QString& AText)
{
    return TInlineConversion().Run(AText);
}

// The counter belongs to the calling thread and is not reset, so a measure is the difference of
// two readings on one thread.
qint64 TAppMessageText::ScanSteps()
{
    return GScanSteps;
}

// ---------------------------------------------------------------------------------------------

TMessageHtmlBuilder::TMessageHtmlBuilder(const QString& AContent, int AQuoteDepth) : FQuoteDepth(AQuoteDepth)
{
    QString content = AContent;
    // The pair goes first: if single "\r" were changed earlier, "\r\n" would become two line
    // breaks. A tab counts as four blanks of indent.
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'))
        .replace(QLatin1Char('\t'), QStringLiteral("    "));
    FLines = content.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    // A first pass finds the smallest number of "#" among the headings, which Build needs before
    // it writes the first one. Lines in a code fence are left out, since a "#" there may begin a
    // comment in the code.
    bool fence = false;
    for (const QString& line : FLines) {
        const QString trimmed = TrimText(line);
        if (!fence) {
            const QRegularExpressionMatch heading = TopHeadingRe.match(trimmed);
            if (heading.hasMatch())
                FTopHeading = std::min(FTopHeading, int(heading.capturedLength(1)));
        }
        if (trimmed.startsWith(QLatin1String("```")))
            fence = !fence;
    }
}

void TMessageHtmlBuilder::EndParagraph()
{
    if (FParagraph.isEmpty())
        return;
    FOut += QLatin1String("<p>");
    for (int i = 0; i < FParagraph.size(); ++i) {
        // The flag of the line before decides. Lines are converted one by one, so bold opened in
        // one and closed in the next is not recognised.
        if (i > 0)
            FOut += FBreakAfter[size_t(i - 1)] ? QLatin1String("<br>") : QLatin1String(" ");
        FOut += TAppMessageText::InlineHtml(FParagraph[i]);
    }
    FOut += QLatin1String("</p>\n");
    FParagraph.clear();
    FBreakAfter.clear();
}

// Called before a heading, rule, code, table or quote and at the end of the text. Paragraph and
// lists are not open together: a list item ends the paragraph, and paragraph text closes the
// lists.
void TMessageHtmlBuilder::EndBlock()
{
    EndParagraph();
    CloseLists(0);
}

// ACount is how many outer lists stay open. An open list has its last item open too, so both end
// tags are written, innermost first.
void TMessageHtmlBuilder::CloseLists(int ACount)
{
    while (FLists.size() > ACount) {
        FOut += QLatin1String("</li></") + FLists.last() + QLatin1String(">\n");
        FLists.removeLast();
    }
}

void TMessageHtmlBuilder::AddListItem(int AIndent, const QString& ATag, const QString& AText)
{
    // Two blanks make a level, but not more than one below the lists already open: with one list
    // open, an indent of 6 gives min(3, 1) = 1, a list nested in it.
    const int level = std::min(AIndent / 2, int(FLists.size()));
    CloseLists(level + 1);
    if (FLists.size() == level + 1 && FLists.last() != ATag)
        CloseLists(level);
    if (FLists.size() == level + 1) {
        FOut += QLatin1String("</li>\n<li>");
    } else {
        // For a nested list the "<li>" around it is still open, so the new list lies inside that
        // item, as HTML requires.
        FOut += QLatin1Char('<') + ATag + QLatin1String(">\n<li>");
        FLists << ATag;
    }
    FOut += TAppMessageText::InlineHtml(AText);
}

int TMessageHtmlBuilder::ReadCode(int AIndex)
{
    FOut += QLatin1String("<pre>");
    int i = AIndex + 1;
    for (; i < FLines.size(); ++i) {
        if (TrimLeftText(FLines[i]).startsWith(QLatin1String("```")))
            break;
        FOut += HtmlEscape(FLines[i]) + QLatin1Char('\n');
    }
    FOut += QLatin1String("</pre>\n");
    return i; // the closing fence (skipped), or past the end
}

int TMessageHtmlBuilder::ReadTable(int AIndex)
{
    QList<QStringList> rows;
    int i = AIndex;
    for (; i < FLines.size() && TrimLeftText(FLines[i]).startsWith(QLatin1Char('|')); ++i)
        rows << SplitRow(FLines[i]);
    const int last = i - 1;

    QStringList header;
    QStringList aligns;
    int bodyFrom = 0;
    // Without a separator in second place the rows are all body rows and no column is aligned.
    // rows.size() >= 2 also makes sure that line AIndex + 1 exists.
    if (rows.size() >= 2 && TableSeparatorRe.match(TrimText(FLines[AIndex + 1])).hasMatch()) {
        header = rows[0];
        for (const QString& cell : rows[1]) {
            const bool left = cell.startsWith(QLatin1Char(':'));
            const bool right = cell.endsWith(QLatin1Char(':'));
            aligns << (left && right ? QStringLiteral("center")
                       : right       ? QStringLiteral("right")
                       : left        ? QStringLiteral("left")
                                     : QString());
        }
        bodyFrom = 2;
    }
    auto cellHtml = [&](const QString& ATag, int AColumn, const QString& AText) {
        QString attribute;
        // The separator's alignment wins; otherwise a body cell that looks like a number, such as
        // "1 250,00 zł", goes to the right through the num class.
        if (AColumn < aligns.size() && !aligns[AColumn].isEmpty())
            attribute = QStringLiteral(" style=\"text-align:") + aligns[AColumn] + QLatin1Char('"');
        else if (ATag == QLatin1String("td") && NumberCellRe.match(AText).hasMatch())
            attribute = QStringLiteral(" class=\"num\"");
        return QLatin1Char('<') + ATag + attribute + QLatin1Char('>') + TAppMessageText::InlineHtml(AText) +
               QLatin1String("</") + ATag + QLatin1Char('>');
    };

    FOut += QLatin1String("<table>\n");
    if (!header.isEmpty()) {
        FOut += QLatin1String("<thead><tr>");
        for (int c = 0; c < header.size(); ++c)
            FOut += cellHtml(QStringLiteral("th"), c, header[c]);
        FOut += QLatin1String("</tr></thead>\n");
    }
    FOut += QLatin1String("<tbody>\n");
    for (int r = bodyFrom; r < rows.size(); ++r) {
        FOut += QLatin1String("<tr>");
        for (int c = 0; c < rows[r].size(); ++c)
            FOut += cellHtml(QStringLiteral("td"), c, rows[r][c]);
        FOut += QLatin1String("</tr>\n");
    }
    FOut += QLatin1String("</tbody></table>\n");
    // Build continues after the returned line, so this must be the last row, not the line after
    // it.
    return last;
}

int TMessageHtmlBuilder::ReadQuote(int AIndex)
{
    QStringList inner;
    int i = AIndex;
    for (; i < FLines.size(); ++i) {
        QString text = TrimLeftText(FLines[i]);
        if (!text.startsWith(QLatin1Char('>')))
            break;
        // One ">" and one blank go, so ">> text" leaves "> text" for the inner builder, which
        // makes a nested quote of it.
        text.remove(0, 1);
        if (text.startsWith(QLatin1Char(' ')))
            text.remove(0, 1);
        inner << text;
    }
    // The quote is a document of its own: its heading levels are worked out apart from the outer
    // text.
    FOut += QLatin1String("<blockquote>") +
            TMessageHtmlBuilder(inner.join(QLatin1Char('\n')), FQuoteDepth + 1).Build() +
            QLatin1String("</blockquote>\n");
    return i - 1;
}

// FOut is not cleared, so a builder is good for one call. The Read methods return the last line
// they used, or past the end, and the loop's ++i moves on from there.
QString TMessageHtmlBuilder::Build()
{
    for (int i = 0; i < FLines.size(); ++i) {
        const QString& line = FLines[i];
        const QString r = TrimRightText(line);
        const QString t = TrimLeftText(r);
        const int indent = int(r.size() - t.size());
        if (t.isEmpty()) {
            // A blank line ends the paragraph but leaves lists open, so items with blank lines
            // between them stay in one list.
            EndParagraph();
            continue;
        }
        if (t.startsWith(QLatin1String("```"))) {
            EndBlock();
            i = ReadCode(i);
            continue;
        }
        int hashes = 0;
        const QString heading = HeadingText(t, hashes);
        if (hashes > 0) {
            EndBlock();
            // The topmost heading becomes h2, which leaves h1 to the page title: with FTopHeading
            // 2, "##" gives 2 and "####" gives 4; with 1, "######" gives 7, cut to 6.
            const int level = std::clamp(hashes - FTopHeading + 2, 1, 6);
            const QString tag = QStringLiteral("h") + QString::number(level);
            FOut += QLatin1Char('<') + tag + QLatin1Char('>') + TAppMessageText::InlineHtml(heading) +
                    QLatin1String("</") + tag + QLatin1String(">\n");
            continue;
        }
        if (RuleRe.match(t).hasMatch()) {
            EndBlock();
            FOut += QLatin1String("<hr>\n");
            continue;
        }
        if (t.startsWith(QLatin1Char('|'))) {
            EndBlock();
            i = ReadTable(i);
            continue;
        }
        // At MaxQuoteDepth the line falls through and its ">" stays as text, which bounds the
        // recursion on deeply nested quotes.
        if (t.startsWith(QLatin1Char('>')) && FQuoteDepth < MaxQuoteDepth) {
            EndBlock();
            i = ReadQuote(i);
            continue;
        }
        const QRegularExpressionMatch item = ListItemRe.match(r);
        if (item.hasMatch()) {
            EndParagraph();
            const QString marker = item.captured(2);
            const bool bullet = marker.startsWith(QLatin1Char('-')) || marker.startsWith(QLatin1Char('*')) ||
                                marker.startsWith(QLatin1Char('+'));
            AddListItem(int(item.capturedLength(1)), bullet ? QStringLiteral("ul") : QStringLiteral("ol"),
                        item.captured(3));
            continue;
        }
        if (!FLists.isEmpty() && indent > 0 && FParagraph.isEmpty()) {
            FOut += QLatin1Char(' ') + TAppMessageText::InlineHtml(t);
            continue;
        }
        CloseLists(0);
        QString text = t;
        // Two blanks at the end are looked for in line, since r and t have lost them.
        const bool hardBreak = line.endsWith(QLatin1String("  ")) || t.endsWith(QLatin1Char('\\'));
        if (t.endsWith(QLatin1Char('\\')))
            text = TrimRightText(text.chopped(1));
        FParagraph << text;
        FBreakAfter.push_back(hardBreak);
    }
    EndBlock();
    return FOut;
}

QString MarkdownToHtml(const QString& AContent)
{
    return TMessageHtmlBuilder(AContent).Build();
}

// Title and meta are plain text and are escaped here; the content is converted as Markdown, which
// does its own escaping in InlineHtml and ReadCode.
QString MessageHtmlPage(const QString& ATitle, const QString& AMeta, const QString& AContent)
{
    QString page =
        QStringLiteral("<!DOCTYPE html><html><head><meta http-equiv=\"X-UA-Compatible\" "
                       "content=\"IE=edge\"><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=utf-8\"><title>") +
        HtmlEscape(ATitle) + QStringLiteral("</title><style>") + StyleSheet +
        QStringLiteral("</style></head><body>");
    if (!ATitle.isEmpty())
        page += QStringLiteral("<h1>") + HtmlEscape(ATitle) + QStringLiteral("</h1>");
    if (!AMeta.isEmpty())
        page += QStringLiteral("<div class=\"meta\">") + HtmlEscape(AMeta) + QStringLiteral("</div>");
    page += MarkdownToHtml(AContent) + QStringLiteral("</body></html>");
    return page;
}
