/*
 * Trims, cuts, folds, compares and splits texts under fixed rules, so results do not depend on the
 * system locale. The ASCII functions work on UTF-16 code units and leave letters outside A to Z as
 * they are, while the locale comparisons go through a Polish collator held per thread. Apart from
 * those collators there is no shared state. Texts are taken by const reference and results are
 * returned as new values.
 */
#include "uAppText.h"

#include <QCollator>
#include <QLocale>

namespace {

bool IsTrimmable(QChar AChar)
{
    return AChar.unicode() <= 0x20;
}

} // namespace

// QCollator is not safe to share between threads: one per thread and case mode.
QCollator& PolishCollator(Qt::CaseSensitivity ACase)
{
    // Each collator is built on the thread's first call and lives until the thread ends. Callers
    // get a reference to it, so changing its options would alter later comparisons on that thread.
    thread_local QCollator sensitive = [] {
        QCollator c{QLocale(QLocale::Polish, QLocale::Poland)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c{QLocale(QLocale::Polish, QLocale::Poland)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return ACase == Qt::CaseSensitive ? sensitive : insensitive;
}

QString TrimText(const QString& AText)
{
    int first = 0;
    int last = AText.size() - 1;
    while (first <= last && IsTrimmable(AText.at(first)))
        ++first;
    // For a text of blanks only, first has already passed last, this loop does not run, and mid
    // returns an empty text: three blanks give first 3, last 2, length 0.
    while (last >= first && IsTrimmable(AText.at(last)))
        --last;
    if (first == 0 && last == AText.size() - 1)
        return AText;
    return AText.mid(first, last - first + 1);
}

QString TrimLeftText(const QString& AText)
{
    int first = 0;
    while (first < AText.size() && IsTrimmable(AText.at(first)))
        ++first;
    return first == 0 ? AText : AText.mid(first);
}

QString TrimRightText(const QString& AText)
{
    int last = AText.size() - 1;
    while (last >= 0 && IsTrimmable(AText.at(last)))
        --last;
    return last == AText.size() - 1 ? AText : AText.left(last + 1);
}

QString CutText(const QString& AText, int AMaxLength)
{
    if (AText.size() <= AMaxLength)
        return AText;
    int length = qMax(AMaxLength, 0);
    // A high surrogate as the last kept unit would lose its partner. With a pair at positions 2
    // and 3, a limit of 3 gives 2 units.
    if (length > 0 && AText.at(length - 1).isHighSurrogate())
        --length;
    return AText.left(length);
}

bool IsAsciiLetter(QChar AChar)
{
    return (AChar >= QLatin1Char('A') && AChar <= QLatin1Char('Z')) ||
           (AChar >= QLatin1Char('a') && AChar <= QLatin1Char('z'));
}

bool IsAsciiDigit(QChar AChar)
{
    return AChar >= QLatin1Char('0') && AChar <= QLatin1Char('9');
}

QString UpperAscii(const QString& AText)
{
    QString result = AText;
    for (QChar& c : result)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return result;
}

QString LowerAscii(const QString& AText)
{
    QString result = AText;
    for (QChar& c : result)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return result;
}

int CompareTextAscii(const QString& A, const QString& B)
{
    const int n = qMin(A.size(), B.size());
    for (int i = 0; i < n; ++i) {
        ushort a = A.at(i).unicode();
        ushort b = B.at(i).unicode();
        // Both sides fold to upper case, which also decides the order against signs between the
        // two ranges: "_" (0x5F) sorts after "a", taken as 0x41.
        if (a >= 'a' && a <= 'z')
            a -= 32;
        if (b >= 'a' && b <= 'z')
            b -= 32;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameTextAscii(const QString& A, const QString& B)
{
    // Folding never changes a length, so unequal lengths settle the answer without a scan.
    return A.size() == B.size() && CompareTextAscii(A, B) == 0;
}

int CompareTextLocale(const QString& A, const QString& B)
{
    return PolishCollator(Qt::CaseInsensitive).compare(A, B);
}

bool SameTextLocale(const QString& A, const QString& B)
{
    // Identical texts skip the much slower collation.
    if (A == B)
        return true;
    return CompareTextLocale(A, B) == 0;
}

QString UpperLocale(const QString& AText)
{
    return AText.toUpper();
}

QString LowerLocale(const QString& AText)
{
    return AText.toLower();
}

QStringList SplitLines(const QString& AText)
{
    // One pass over the text: each line is copied once, whatever its breaks (CR LF, LF or CR).
    QStringList lines;
    const QChar* text = AText.constData();
    const qsizetype size = AText.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(AText.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
        if (c == u'\r' && i + 1 < size && text[i + 1].unicode() == u'\n')
            ++i;
        start = i + 1;
    }
    // A break ends a line rather than starting one: "a\n" gives one line, "a\n\n" gives "a" and an
    // empty line, and an empty text gives no lines.
    if (start < size)
        lines.append(AText.mid(start));
    return lines;
}

bool IsWhitespaceOrControl(QChar AChar)
{
    return AChar.isSpace() || AChar.category() == QChar::Other_Control;
}

QString NormalizeSpaces(const QString& AText)
{
    QString result;
    result.reserve(AText.size());
    bool pendingBlank = false;
    for (QChar c : AText) {
        if (IsWhitespaceOrControl(c)) {
            // The blank is only remembered here and written before the next kept character, so a
            // run at the start or the end leaves nothing: " a \t b " becomes "a b".
            pendingBlank = !result.isEmpty();
            continue;
        }
        if (pendingBlank)
            result += QLatin1Char(' ');
        pendingBlank = false;
        result += c;
    }
    return result;
}
