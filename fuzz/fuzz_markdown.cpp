// The Markdown renderer on any text: it must finish, and nothing of the text may become markup
// other than the renderer's own elements, with links only to http, https and mailto addresses.
// A short input is also rendered repeated into one line of 64 kB: a rule whose work grows with
// the square of a line shows up as a slow unit (scripts/fuzz sets the limit) on whatever small
// pattern the fuzzer finds.
#include "servicedata/uAppMessageText.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void CheckMarkup(const QString& AHtml)
{
    static const QRegularExpression ownTags(
        QStringLiteral("</?(p|br|hr|h[1-6]|ul|ol|li|pre|table|thead|tbody|tr|blockquote|code|strong|em|a)>"
                       "|<(th|td)( style=\"text-align:(left|right|center)\"| class=\"num\")?>|</(th|td)>"
                       "|<a href=\"(?i:https?://|mailto:)[^\"<>]*\">"));
    // What is left between the renderer's own elements, gathered in one pass (a removal of each
    // match in place would take the square of a long output).
    QString rest;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = ownTags.globalMatch(AHtml);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        rest += QStringView(AHtml).mid(done, match.capturedStart() - done);
        done = match.capturedEnd();
    }
    rest += QStringView(AHtml).mid(done);
    if (rest.contains(QLatin1Char('<')) || rest.contains(QLatin1Char('>')) || rest.contains(QLatin1Char('"')))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    CheckMarkup(MarkdownToHtml(text));
    if (ASize > 0 && ASize <= 64) {
        QString unit = text;
        unit.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        if (!unit.isEmpty())
            CheckMarkup(MarkdownToHtml(unit.repeated(65536 / unit.size() + 1)));
    }

    const QString page = MessageHtmlPage(text.left(40), text.mid(40, 40), text);
    if (!page.endsWith(QStringLiteral("</body></html>")))
        std::abort();
    return 0;
}
