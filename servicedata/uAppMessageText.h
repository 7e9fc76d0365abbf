#pragma once
// The Markdown subset of the maker's messages, answers and question threads, turned into HTML,
// and the styled page every window of the service channel shows, prints and saves.
//
// Blocks: headings "#" to "######" (the text's top level becomes <h2>: <h1> is the page title),
// rules, paragraphs (two trailing blanks or a trailing "\" break the line), "-", "*", "+" and
// "1." lists nested by two blanks, fenced code, "|" tables with an optional alignment row, and
// ">" quotes (rendered as Markdown of their own). Inline: backslash escapes, `code`,
// [text](address), bare http(s) addresses, **bold** and *italic*.
//
// Any text is accepted and nothing in it becomes markup unless a rule made it: everything is
// HTML-escaped first, raw HTML shows as text, and a link is made only for http://, https:// and
// mailto: addresses (any other scheme shows just the link's text). A bare address is found in the
// text as the author wrote it, so "<https://a.pl>" links https://a.pl, never "https://a.pl&gt".
// Quotes nested deeper than MaxQuoteDepth show their further ">" marks as text, which keeps the
// work and the stack bounded whatever the input. The work grows with the length of the text:
// marks that are never closed cost no more than closed ones.

#include <QString>
#include <QStringList>
#include <vector>

// "&" "<" ">" and the double quote as entities; nothing else changes (an apostrophe stays).
QString HtmlEscape(const QString& AText);
// Begins, ignoring ASCII case, with "http://", "https://" or "mailto:".
bool IsSafeLinkUrl(const QString& AUrl);

class TAppMessageText
{
public:
    // The inline conversion of one line.
    static QString InlineHtml(const QString& AText);
    // A probe of the work done: the characters the scans of headings, links and emphasis have
    // visited on this thread so far. It grows with the length of the text, never with its square.
    static qint64 ScanSteps();

    TAppMessageText() = delete;
};

class TMessageHtmlBuilder
{
public:
    static constexpr int MaxQuoteDepth = 16;

    explicit TMessageHtmlBuilder(const QString& AContent, int AQuoteDepth = 0);
    // The HTML fragment: a sequence of block elements, each ended by a line feed.
    QString Build();

private:
    void EndParagraph();
    // Before a block of its own (code, heading, rule, table, quote): the paragraph and the lists end.
    void EndBlock();
    void CloseLists(int ACount);
    void AddListItem(int AIndent, const QString& ATag, const QString& AText);
    int ReadCode(int AIndex);
    int ReadTable(int AIndex);
    int ReadQuote(int AIndex);

    QStringList FLines;
    QString FOut;
    QStringList FParagraph;
    std::vector<bool> FBreakAfter;
    QStringList FLists; // "ul" or "ol", outermost first
    int FTopHeading = 6;
    int FQuoteDepth = 0;
};

QString MarkdownToHtml(const QString& AContent);
// The whole page: title element, style sheet, <h1> title (when not empty), the details line
// (when not empty) and the converted content.
QString MessageHtmlPage(const QString& ATitle, const QString& AMeta, const QString& AContent);
