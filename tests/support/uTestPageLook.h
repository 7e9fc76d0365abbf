#pragma once
// How a page shown in a browser looks: the colour of its page, of its body text and of its links,
// and the size of its body text; for tests of the windows that show HTML pages.

#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>

struct TPageLook
{
    QColor Page;
    QColor Text;
    QColor Link;
    double TextPoints = 0;
};

// The body text is the run of text that holds APhrase or, without one, the run of plain text
// that holds the most characters; a link is a run with an address.
inline TPageLook PageLookOf(const QTextBrowser* ABrowser, const QString& APhrase = QString())
{
    TPageLook look;
    QTextDocument* document = ABrowser->document();
    const QBrush page = document->rootFrame()->frameFormat().background();
    look.Page =
        page.style() == Qt::NoBrush ? ABrowser->viewport()->palette().color(QPalette::Base) : page.color();
    int longest = -1;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QBrush brush = format.foreground();
            const QColor colour =
                brush.style() == Qt::NoBrush ? ABrowser->palette().color(QPalette::Text) : brush.color();
            if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                look.Link = colour;
            } else if (APhrase.isEmpty() ? fragment.length() > longest
                                         : longest < 0 && fragment.text().contains(APhrase)) {
                longest = fragment.length();
                look.Text = colour;
                look.TextPoints = format.fontPointSize() > 0 ? format.fontPointSize()
                                                             : document->defaultFont().pointSizeF();
            }
        }
    return look;
}

// Fails unless the page reads as the theme and the scale ask: a dark page with light text and
// links that stand out in the dark theme, a light one otherwise, and body text (APhrase) of
// APointsAt100 at the scale.
inline void VerifyPageLook(const QTextBrowser* ABrowser, bool ADark, int AScale,
                           const QString& APhrase = QString(), double APointsAt100 = 10)
{
    QVERIFY(ABrowser);
    const TPageLook look = PageLookOf(ABrowser, APhrase);
    QVERIFY2(look.Text.isValid(), qPrintable(QStringLiteral("no text \"") + APhrase + QStringLiteral("\"")));
    const QString where = QStringLiteral("%1 %2 %: page %3, text %4, link %5, %6 pt")
                              .arg(ADark ? QStringLiteral("dark") : QStringLiteral("light"))
                              .arg(AScale)
                              .arg(look.Page.name(), look.Text.name(), look.Link.name())
                              .arg(look.TextPoints);
    QVERIFY2(ADark ? look.Page.lightness() < 80 : look.Page.lightness() > 230, qPrintable(where));
    QVERIFY2(qAbs(look.Text.lightness() - look.Page.lightness()) > 150, qPrintable(where));
    QVERIFY2(!look.Link.isValid() || qAbs(look.Link.lightness() - look.Page.lightness()) > 70,
             qPrintable(where));
    QVERIFY2(qAbs(look.TextPoints - APointsAt100 * AScale / 100) < 0.01, qPrintable(where));
}
