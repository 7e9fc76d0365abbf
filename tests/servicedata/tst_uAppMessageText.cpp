/*
 * Checks how Markdown text becomes HTML, from single marks up to a whole page. Fixed inputs are
 * compared with their exact output, and thousands of random lines go through both the converter
 * and a slower conversion by regular expressions, which must agree. Very long lines are judged by
 * how far the converter's step counter moves, not by the clock, so a slow machine does not change
 * the verdict. Apart from that running counter the tests share no state and can run in any order.
 */
#include "uTestSupport.h"

#include "servicedata/uAppMessageText.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <functional>

namespace {

// The inline conversion as it was once written with patterns, kept as the reference of what the
// scans must find: fine for short lines, slow beyond all use for long ones with unclosed marks.
class TPatternInline
{
public:
    // The order of the passes decides the result. Each finished piece is swapped for a
    // placeholder, a number between the characters 1 and 2, so that no later pass finds marks in
    // it; the last Expand puts the pieces back. Backslash escapes go first, then code, links, bare
    // addresses, bold and italic.
    QString Run(QString AText)
    {
        static const QRegularExpression escape(QStringLiteral("\\\\([\\\\`*_{}\\[\\]()#+\\-.!|~])"));
        static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
        static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\(([^)\\s]+)\\)"));
        // Runs on escaped text, so an ampersand of the address reads "&amp;" and is taken, while
        // "&gt;" or "&quot;" ends the address. Character 1 ends it too, because a finished piece
        // starts there.
        static const QRegularExpression bare(QStringLiteral("https?://(?:&amp;|[^\\s&\\x01])+"));
        static const QRegularExpression bold(QStringLiteral("\\*\\*(?=\\S)(.+?)(?<=\\S)\\*\\*"));
        // The outer sides of the asterisks must touch neither a word character nor another
        // asterisk, which leaves "2*3*4" as it is. The inner sides must touch a non-blank, so "* a
        // *" is no emphasis either.
        static const QRegularExpression italic(
            QStringLiteral("(?<![\\w*])\\*(?=\\S)(.+?)(?<=\\S)\\*(?![\\w*])"));
        // Characters 1 and 2 in the input would read as placeholders later, so they go before the
        // first Stash.
        AText.remove(QChar(1)).remove(QChar(2));
        AText = HtmlEscape(AText);
        AText = Each(AText, escape, [this](const auto& M) { return Stash(M.captured(1)); });
        // A code span may already hold placeholders of escaped marks. Stash expands them, so a
        // backslash before a mark is dropped inside code as well.
        AText = Each(AText, code, [this](const auto& M) {
            return Stash(QStringLiteral("<code>") + M.captured(1) + QStringLiteral("</code>"));
        });
        AText = Each(AText, link, [this](const auto& M) {
            // A refused address leaves just the link text. It is returned without Stash, so the
            // later passes still see its marks.
            if (!IsSafeLinkUrl(M.captured(2)))
                return M.captured(1);
            QString address = Expand(M.captured(2));
            address.replace(QStringLiteral("<code>"), QStringLiteral("`"))
                .replace(QStringLiteral("</code>"), QStringLiteral("`"));
            // The link text goes into the stash with the tag, so asterisks inside it stay as text,
            // while asterisks around the whole link still make it bold or italic.
            return Stash(QStringLiteral("<a href=\"") + address + QStringLiteral("\">") + M.captured(1) +
                         QStringLiteral("</a>"));
        });
        AText = Each(AText, bare, [this](const auto& M) {
            QString raw = M.captured();
            // The trimming below must see the plain address. In escaped form a final "&amp;" would
            // lose its semicolon, which is part of the entity and not punctuation of the sentence.
            raw.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            // The length is 7 for http and 8 for https. Trimming stops there, so the slashes and
            // the colon of the scheme are never cut.
            const qsizetype schemeLength = raw.indexOf(QStringLiteral("://")) + 3;
            while (raw.size() > schemeLength && QStringLiteral(".,;:!?)").contains(raw.back()))
                raw.chop(1);
            if (raw.size() <= schemeLength)
                return M.captured();
            // Escaped again, the address is exactly the start of the match, since every trimmed
            // character is one character long in both forms. The mid call below relies on this to
            // give the trimmed punctuation back after the link.
            const QString address = HtmlEscape(raw);
            return Stash(QStringLiteral("<a href=\"") + address + QStringLiteral("\">") + address +
                         QStringLiteral("</a>")) +
                   M.captured().mid(address.size());
        });
        // Bold must come before italic, so that its double asterisks are gone when single ones are
        // looked for. The dot does not match a line feed, so neither kind of emphasis runs over a
        // line end.
        AText.replace(bold, QStringLiteral("<strong>\\1</strong>"));
        AText.replace(italic, QStringLiteral("<em>\\1</em>"));
        return Expand(AText);
    }

private:
    // Builds a new string from the text between matches and the replacements. A replacement is not
    // searched again by the same pattern, so it may hold the very marks the pattern looks for.
    static QString Each(const QString& AText, const QRegularExpression& APattern,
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
    // The fragment is expanded before it is kept, so no stored piece holds a placeholder and one
    // pass of Expand is enough however deep the pieces were nested. The first piece gets the
    // number 0.
    QString Stash(const QString& AFragment)
    {
        FStash << Expand(AFragment);
        return QChar(1) + QString::number(FStash.size() - 1) + QChar(2);
    }
    QString Expand(const QString& AText) const
    {
        static const QRegularExpression placeholder(QStringLiteral("\\x01(\\d+)\\x02"));
        return Each(AText, placeholder,
                    [this](const auto& M) { return FStash.value(M.captured(1).toInt()); });
    }
    // Grows with each Stash and is not cleared by Run, so the placeholder numbers belong to one
    // object; the comparison below makes a new one for every line.
    QStringList FStash;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// the slot of the same name without that ending.
class TestAppMessageText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void escapeAndLinks()
    {
        // The apostrophe stays as it is, so an attribute filled with escaped text has to stand in
        // double quotes.
        QCOMPARE(HtmlEscape(QStringLiteral("a&<>\"'")), QStringLiteral("a&amp;&lt;&gt;&quot;'"));
        // The scheme is compared without regard to case, but it must be the very start of the
        // text: the last check refuses a good address because of one leading blank.
        QVERIFY(IsSafeLinkUrl(QStringLiteral("HTTPS://varno.pl")));
        QVERIFY(IsSafeLinkUrl(QStringLiteral("http://varno.pl")));
        QVERIFY(IsSafeLinkUrl(QStringLiteral("MailTo:biuro@varno.pl")));
        QVERIFY(!IsSafeLinkUrl(QStringLiteral("javascript:alert(1)")));
        QVERIFY(!IsSafeLinkUrl(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!IsSafeLinkUrl(QStringLiteral(" https://varno.pl")));
    }

    void markdown_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");
        QTest::newRow("empty") << ""
                               << "";
        // A single line end becomes a blank, an empty line starts a new paragraph, and "\r\n"
        // counts as one line end.
        QTest::newRow("paragraph lines joined") << "a\nb\r\n\r\nc"
                                                << "<p>a b</p>\n<p>c</p>\n";
        QTest::newRow("break after two blanks") << "a  \nb"
                                                << "<p>a<br>b</p>\n";
        QTest::newRow("break after backslash") << "a \\\nb"
                                               << "<p>a<br>b</p>\n";
        // Heading levels are relative: the highest level used in the text becomes h2, here level
        // 3. In the next row level 1 is the highest, so level 2 becomes h3.
        QTest::newRow("level 3 only becomes 2") << "### A\ntekst"
                                                << "<h2>A</h2>\n<p>tekst</p>\n";
        QTest::newRow("levels 1 and 2") << "# A\n## B ##"
                                        << "<h2>A</h2>\n<h3>B</h3>\n";
        QTest::newRow("seven hashes") << "####### x"
                                      << "<p>####### x</p>\n";
        // Only the last run of closing marks is removed, and the "##" before it stays as text. The
        // tab becomes four spaces, which with the blank before it makes five. In "# #" the second
        // mark is already the closing one, so the heading is empty.
        QTest::newRow("closing marks and blanks") << "## A  b \t## ##\n# #"
                                                  << "<h3>A  b     ##</h3>\n<h2></h2>\n";
        QTest::newRow("heading of marks only") << "# ###"
                                               << "<h2></h2>\n";
        // The "# nie" line is code and must not count as the highest level; only then does level 3
        // become h2.
        QTest::newRow("heading in a fence") << "```\n# nie\n```\n### Tak"
                                            << "<pre># nie\n</pre>\n<h2>Tak</h2>\n";
        QTest::newRow("fence with info, tabs") << "```sql\n\tSELECT 1\n```"
                                               << "<pre>    SELECT 1\n</pre>\n";
        // A fence without an end runs to the end of the text, and its last line still gets a line
        // feed. The content is escaped but its indent is kept.
        QTest::newRow("unclosed fence") << "```\n<b>\n  kod"
                                        << "<pre>&lt;b&gt;\n  kod\n</pre>\n";
        QTest::newRow("rule") << "a\n---\nb"
                              << "<p>a</p>\n<hr>\n<p>b</p>\n";
        QTest::newRow("list") << "- a\n\n- b"
                              << "<ul>\n<li>a</li>\n<li>b</li></ul>\n";
        QTest::newRow("paragraph closes a list") << "- a\n\nTekst"
                                                 << "<ul>\n<li>a</li></ul>\n<p>Tekst</p>\n";
        // The inner list opens inside the item above it, so that item's closing tag comes only
        // after the whole inner list.
        QTest::newRow("nested list") << "- a\n  - b\n- c"
                                     << "<ul>\n<li>a<ul>\n<li>b</li></ul>\n</li>\n<li>c</li></ul>\n";
        QTest::newRow("marker change") << "- a\n1. b"
                                       << "<ul>\n<li>a</li></ul>\n<ol>\n<li>b</li></ol>\n";
        QTest::newRow("item continued") << "- a\n  dalej"
                                        << "<ul>\n<li>a dalej</li></ul>\n";
        // The colons of the separator row set the alignment of header and body cells. The third
        // column has none, so its number gets the class "num" instead, and only in the body.
        QTest::newRow("table")
            << "| A | B | C |\n|:---|---:|---|\n| x | 1 200,50 zł | 3,5 |"
            << "<table>\n<thead><tr><th style=\"text-align:left\">A</th><th style=\"text-align:right\">B</th>"
               "<th>C</th></tr></thead>\n<tbody>\n<tr><td style=\"text-align:left\">x</td><td "
               "style=\"text-align:right\">1 200,50 zł</td><td "
               "class=\"num\">3,5</td></tr>\n</tbody></table>\n";
        // Without a separator every row is a body row. The escaped bar does not split the cell, a
        // short row is not filled up with empty cells, and "12 %" still counts as a number.
        QTest::newRow("table without separator")
            << "| a \\| b | c |\n|12 %|"
            << "<table>\n<tbody>\n<tr><td>a | b</td><td>c</td></tr>\n"
               "<tr><td class=\"num\">12 %</td></tr>\n</tbody></table>\n";
        // A quote is converted like a text of its own, with headings, lists and fences. The lone
        // ">" acts as an empty line, and the first line without the mark ends the quote.
        QTest::newRow("quote") << "> # Uwaga\n> - a\n>\n> ```\n> x\n> ```\nPo"
                               << "<blockquote><h2>Uwaga</h2>\n<ul>\n<li>a</li></ul>\n<pre>x\n</pre>\n"
                                  "</blockquote>\n<p>Po</p>\n";
        QTest::newRow("code keeps marks") << "`*a* _b_`"
                                          << "<p><code>*a* _b_</code></p>\n";
        QTest::newRow("escaped asterisk") << "\\*nie\\* i *tak*"
                                          << "<p>*nie* i <em>tak</em></p>\n";
        QTest::newRow("emphasis") << "**mocno** i *lekko*, 2*3*4"
                                  << "<p><strong>mocno</strong> i <em>lekko</em>, "
                                     "2*3*4</p>\n";
        // A link address ends at the first closing bracket, so the refused third link takes
        // "javascript:alert(1" and leaves the second bracket behind the text.
        QTest::newRow("links") << "[strona](https://varno.pl/a?b=1&c=2) [poczta](mailto:biuro@varno.pl) "
                                  "[zły](javascript:alert(1))"
                               << "<p><a href=\"https://varno.pl/a?b=1&amp;c=2\">strona</a> <a "
                                  "href=\"mailto:biuro@varno.pl\">poczta</a> "
                                  "zły)</p>\n";
        QTest::newRow("bare address before a full stop")
            << "Zobacz https://varno.pl/x. Dalej"
            << "<p>Zobacz <a href=\"https://varno.pl/x\">https://varno.pl/x</a>. Dalej</p>\n";
        // The address is the one the author wrote, not a piece of its escaped form.
        QTest::newRow("bare address in angle brackets")
            << "<https://a.pl>"
            << "<p>&lt;<a href=\"https://a.pl\">https://a.pl</a>&gt;</p>\n";
        QTest::newRow("bare address with ampersand")
            << "https://a.pl/?x=1&y=2; \"https://b.pl\""
            << "<p><a href=\"https://a.pl/?x=1&amp;y=2\">https://a.pl/?x=1&amp;y=2</a>; &quot;<a "
               "href=\"https://b.pl\">https://b.pl</a>&quot;</p>\n";
        QTest::newRow("scheme alone") << "https://."
                                      << "<p>https://.</p>\n";
        QTest::newRow("raw HTML shows as text") << "<b>x</b> \"q\" 'a'"
                                                << "<p>&lt;b&gt;x&lt;/b&gt; &quot;q&quot; 'a'</p>\n";
        QTest::newRow("tag in a link text") << "[<script>](https://a.pl)"
                                            << "<p><a href=\"https://a.pl\">&lt;script&gt;</a></p>\n";
        // The address ends at the first closing bracket here too, and its double quotes arrive as
        // "&quot;", so they stay within the href value.
        QTest::newRow("quote in a link address")
            << "[x](https://a.pl/\"onmouseover=\"alert(1))"
            << "<p><a href=\"https://a.pl/&quot;onmouseover=&quot;alert(1\">x</a>)</p>\n";
        QTest::newRow("code span inside a link address")
            << "[x](https://a.pl/`b`\\_c) `k`"
            << "<p><a href=\"https://a.pl/`b`_c\">x</a> <code>k</code></p>\n";
        // The literal is joined from pieces because a hexadecimal escape takes every hexadecimal
        // digit after it: "\x010" and "\x02b" would each be read as one other character.
        QTest::newRow("own placeholders removed")
            << QStringLiteral("a\x01") + "0" + QStringLiteral("\x02") + "b"
            << "<p>a0b</p>\n";
        // Deeper quotes keep their further marks as text: the work stays bounded.
        QTest::newRow("quotes nested too deep")
            << QString(20, QLatin1Char('>')) + QStringLiteral("x")
            << QStringLiteral("<blockquote>").repeated(16) + QStringLiteral("<p>&gt;&gt;&gt;&gt;x</p>\n") +
                   QStringLiteral("</blockquote>\n").repeated(16);
    }
    void markdown()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        QCOMPARE(MarkdownToHtml(markdown), html);
    }

    // Short random lines of marks, letters and blanks convert exactly as the patterns convert them.
    void inlineAsThePatterns()
    {
        // Repeated marks come up more often and so meet more often. There is no "t" or "p", so an
        // address can only come from the insert below. The no-break space is there because the
        // patterns, used without Unicode properties, do not count it as a blank.
        const QString alphabet = QStringLiteral("**** [[]]((()))``\\__ \taB1.:/hs\u00A0\n");
        // A fixed seed gives the same lines on every run, so a failure can be repeated.
        QRandomGenerator random(20261217);
        for (int i = 0; i < 30000; ++i) {
            QString line;
            // The upper bound is excluded, so a line has 1 to 23 characters before an address is
            // inserted.
            const int length = random.bounded(1, 24);
            for (int k = 0; k < length; ++k)
                line += alphabet[random.bounded(alphabet.size())];
            if (random.bounded(8) == 0)
                line.insert(random.bounded(line.size() + 1), QStringLiteral("http://a"));
            const QString expected = TPatternInline().Run(line);
            if (TAppMessageText::InlineHtml(line) != expected)
                QFAIL(qPrintable(QStringLiteral("line \"%1\" expected \"%2\" got \"%3\"")
                                     .arg(line, expected, TAppMessageText::InlineHtml(line))));
        }
    }

    // A long line of marks that never close: the output is the line itself, and the work done
    // grows with the line (a few visits per character), not with its square.
    void unclosedMarksAreLinear_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("html");
        // Each "**" follows a blank or starts the line, so it can open bold but never close it. A
        // search for the end from every opening mark would read the rest of the line each time.
        QTest::newRow("bold") << ""
                              << "**a "
                              << "<p>**a";
        QTest::newRow("italic") << ""
                                << "*a "
                                << "<p>*a";
        QTest::newRow("both") << ""
                              << "**a *b "
                              << "<p>**a *b";
        QTest::newRow("link text") << ""
                                   << "[a "
                                   << "<p>[a";
        // The blank after "b" breaks the address, so each link fails only after its text has been
        // matched.
        QTest::newRow("link address") << ""
                                      << "[a](b "
                                      << "<p>[a](b";
        // This row and the next test the trimming of blanks, not marks. The final "x" keeps the
        // long run of blanks from being trailing, so all of it must survive.
        QTest::newRow("heading") << "# a"
                                 << " "
                                 << "<h2>a  ";
        QTest::newRow("table cell") << "|1"
                                    << " "
                                    << "<table>\n<tbody>\n<tr><td>1  ";
    }
    void unclosedMarksAreLinear()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, unit);
        QFETCH(QString, html);
        // Every row gives about 160 * 1024 = 163840 characters whatever the unit; the bold unit of
        // 4 characters is repeated 40960 times.
        const QString line = prefix + unit.repeated(160 * 1024 / int(unit.size())) + QStringLiteral("x");
        // The counter is never reset here, so only the difference belongs to this line.
        const qint64 before = TAppMessageText::ScanSteps();
        const QString out = MarkdownToHtml(line);
        const qint64 steps = TAppMessageText::ScanSteps() - before;
        QVERIFY2(out.startsWith(html), qPrintable(out.left(40)));
        QVERIFY2(!out.contains(QStringLiteral("<strong>")) && !out.contains(QStringLiteral("<em>")) &&
                     !out.contains(QStringLiteral("<a ")),
                 qPrintable(out.left(40)));
        // Each scan visits a character a few times; a scan that tried every opening mark against
        // the rest of the line would visit it thousands of times.
        QVERIFY2(steps <= 12 * line.size(), qPrintable(QString::number(steps)));
    }

    // The counterpart of the unclosed marks: what keeps the scans short must not lose marks that
    // do close. The unit has 25 characters, so the line has 200000, with 8000 pieces of each kind.
    void closedMarksInALongLine()
    {
        const QString line = QStringLiteral("**a** *b* [c](https://d) ").repeated(8000);
        const QString out = TAppMessageText::InlineHtml(line);
        QCOMPARE(out.count(QStringLiteral("<strong>a</strong>")), 8000);
        QCOMPARE(out.count(QStringLiteral("<em>b</em>")), 8000);
        QCOMPARE(out.count(QStringLiteral("<a href=\"https://d\">c</a>")), 8000);
    }

    void hugeNesting()
    {
        // Once a stack overflow: every ">" was a quote of its own, converted recursively.
        const QString html = MarkdownToHtml(QString(200000, QLatin1Char('>')));
        // The row with twenty marks writes the depth out as 16, so a change of this constant needs
        // a change there as well.
        QCOMPARE(html.count(QStringLiteral("<blockquote>")), TMessageHtmlBuilder::MaxQuoteDepth);
    }

    void page()
    {
        const QString page = MessageHtmlPage(QStringLiteral("<Nowość>"), QStringLiteral("Wydania, 2.03.2026"),
                                             QStringLiteral("Treść"));
        QVERIFY(page.startsWith(QStringLiteral(
            "<!DOCTYPE html><html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><meta "
            "http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=utf-8\"><title>&lt;Nowość&gt;</title><style>"
            "body{font-family:\"Segoe UI\",Arial,sans-serif;")));
        // Start and end are fixed exactly while the middle of the style sheet is left open, so
        // further rules there do not break the test. The title appears twice, in the head and as
        // h1, and is escaped in both places.
        QVERIFY(page.endsWith(QStringLiteral(
            "a{color:#1a5fa8}</style></head><body><h1>&lt;Nowość&gt;</h1><div class=\"meta\">Wydania, "
            "2.03.2026</div><p>Treść</p>\n</body></html>")));

        // Empty parts leave out their elements altogether, except the title element, which stays
        // and is empty.
        const QString bare = MessageHtmlPage(QString(), QString(), QString());
        QVERIFY(bare.contains(QStringLiteral("<title></title>")));
        QVERIFY(!bare.contains(QStringLiteral("<h1>")));
        QVERIFY(!bare.contains(QStringLiteral("class=\"meta\"")));
        QVERIFY(bare.endsWith(QStringLiteral("</style></head><body></body></html>")));
    }
};

ORVELA_TEST_MAIN(TestAppMessageText)
#include "tst_uAppMessageText.moc"
