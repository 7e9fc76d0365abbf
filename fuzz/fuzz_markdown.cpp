// The Markdown renderer on any text: it must finish, and nothing of the text may become markup
// other than the renderer's own elements, with links only to http, https and mailto addresses.
#include "service/uAppMessageText.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    const QString html = MarkdownToHtml(text);

    static const QRegularExpression ownTags(
        QStringLiteral("</?(p|br|hr|h[1-6]|ul|ol|li|pre|table|thead|tbody|tr|blockquote|code|strong|em|a)>"
                       "|<(th|td)( style=\"text-align:(left|right|center)\"| class=\"num\")?>|</(th|td)>"
                       "|<a href=\"(?i:https?://|mailto:)[^\"<>]*\">"));
    QString rest = html;
    rest.remove(ownTags);
    if (rest.contains(QLatin1Char('<')) || rest.contains(QLatin1Char('>')) || rest.contains(QLatin1Char('"')))
        std::abort();

    const QString page = MessageHtmlPage(text.left(40), text.mid(40, 40), text);
    if (!page.endsWith(QStringLiteral("</body></html>")))
        std::abort();
    return 0;
}
