/*
 * Filters characters that break lines, turn text direction or are half of a surrogate pair. Two
 * predicates decide, the wider built on the narrower: the single-line functions drop all they
 * match, StoredText only the overrides, and EscapeControlText spells them out instead of dropping
 * them.
 */
#include "uAppInputText.h"

#include "uAppText.h"

#include <algorithm>

namespace {

QString Hex(char16_t ACode, int AWidth)
{
    return QString::number(ACode, 16).toUpper().rightJustified(AWidth, QLatin1Char('0'));
}

} // namespace

bool IsDirectionOverrideChar(QChar AChar)
{
    const char16_t c = AChar.unicode();
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsControlOrDirectionChar(QChar AChar)
{
    const char16_t c = AChar.unicode();
    // The control category covers C0, DEL and C1 only; the direction marks and the two separators
    // belong to other categories and are named one by one.
    return AChar.category() == QChar::Other_Control || c == 0x061C || c == 0x200E || c == 0x200F ||
           c == 0x2028 || c == 0x2029 || IsDirectionOverrideChar(AChar);
}

QString WithoutUnpairedSurrogates(const QString& AText)
{
    const auto size = AText.size();
    const QChar* text = AText.constData();
    // Looks at the original text, not at the result being built: in high, high, low only the first
    // high is dropped.
    auto paired = [&](qsizetype AIndex) {
        const QChar c = text[AIndex];
        if (c.isHighSurrogate())
            return AIndex + 1 < size && text[AIndex + 1].isLowSurrogate();
        if (c.isLowSurrogate())
            return AIndex > 0 && text[AIndex - 1].isHighSurrogate();
        return true;
    };
    qsizetype first = 0;
    while (first < size && paired(first))
        ++first;
    // Sound text is returned as it is, without building a second string.
    if (first == size)
        return AText;
    QString result;
    result.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        if (paired(i))
            result += text[i];
    return result;
}

QString SingleLineText(const QString& AText)
{
    QString result = WithoutUnpairedSurrogates(AText);
    result.removeIf(IsControlOrDirectionChar);
    // Trimming comes last because a removed mark may have stood outside a blank at either end. A
    // line break simply goes here: "a\nb" becomes "ab".
    return TrimText(result);
}

QString OneLineText(const QString& AText)
{
    // Breaks become blanks before the marks go, so that the words on either side of a pasted break
    // stay apart.
    return NormalizeSpaces(SingleLineText(NormalizeSpaces(AText)));
}

// Only the narrower set is removed, so the marks U+200E and U+200F stay, as do control characters.
QString StoredText(const QString& AText)
{
    QString result = WithoutUnpairedSurrogates(AText);
    if (std::any_of(result.cbegin(), result.cend(), IsDirectionOverrideChar))
        result.removeIf(IsDirectionOverrideChar);
    return result;
}

QString EscapeControlText(const QString& AText)
{
    // Backslashes are not escaped, so a second pass changes nothing; text may go through here
    // again on its way to the log file.
    const auto escaped = [](QChar c) { return c != QLatin1Char('\t') && IsControlOrDirectionChar(c); };
    if (std::none_of(AText.begin(), AText.end(), escaped))
        return AText;
    QString result;
    result.reserve(AText.size() + 8);
    for (const QChar c : AText) {
        if (!escaped(c))
            result += c;
        else if (c == QLatin1Char('\n'))
            result += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            result += QStringLiteral("\\r");
        else if (c.unicode() < 0x100)
            result += QStringLiteral("\\x") + Hex(c.unicode(), 2);
        else
            result += QStringLiteral("\\u") + Hex(c.unicode(), 4);
    }
    return result;
}
