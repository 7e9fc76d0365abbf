/*
 * Folds stored texts and user queries into the same form, so that a substring match ignores case
 * and accents, beside small helpers for message lists. Both sides go through FoldForSearch; if its
 * rules change, search forms already stored no longer fit new queries until they are written
 * again.
 */
#include "uAppMessage.h"

#include "foundation/uAppText.h"

namespace {

// Accented letters (already lower case) and the plain letters that stand for them.
constexpr char16_t Accented[] = u"ąćęłńóśźżäöüéèáíúýčřšžťďňôůë";
constexpr char Plain[] = "acelnoszzaoueeaiuycrsztdnoue";
static_assert(sizeof(Accented) / sizeof(char16_t) == sizeof(Plain), "one plain letter for each accented one");

} // namespace

int MessageCount(const TAppMessages& AMessages)
{
    return int(AMessages.size());
}

void AddMessage(TAppMessages& AMessages, const TAppMessage& AMessage)
{
    AMessages.append(AMessage);
}

int IndexOfMessage(const TAppMessages& AMessages, int AId)
{
    for (int i = 0; i < AMessages.size(); ++i)
        if (AMessages[i].Id == AId)
            return i;
    return -1;
}

QString FoldForSearch(const QString& AText)
{
    // Lower case comes first because the table holds no capitals: "ŁÓDŹ" becomes "łódź", then
    // "lodz".
    QString text = LowerLocale(AText);
    for (QChar& c : text) {
        // The bound leaves out the terminating zero, which sizeof counts.
        for (size_t i = 0; i + 1 < sizeof(Plain); ++i)
            if (c.unicode() == Accented[i]) {
                c = QLatin1Char(Plain[i]);
                break;
            }
    }
    return text;
}

QString MessageSearchText(const TAppMessage& AMessage)
{
    return FoldForSearch(AMessage.Title + QLatin1Char(' ') + AMessage.Category + QLatin1Char(' ') +
                         AMessage.Content);
}

QStringList SearchWords(const QString& AQuery)
{
    QString text = FoldForSearch(AQuery);
    // Separators become blanks instead of vanishing, so "a_b" gives the two words "a" and "b", not
    // "ab".
    for (QChar& c : text)
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[') ||
            c == QLatin1Char(']') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
