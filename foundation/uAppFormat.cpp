/*
 * Fills patterns from typed arguments and writes numbers with the given separators. Format walks
 * the pattern once, reads each placeholder's options, picks the next argument and converts it by
 * type letter, then pads the text to its width. Floating values go through FloatText, which hands
 * fixed forms to FormatFixed and so to GroupThousands. A mismatch between pattern and argument
 * ends in an exception, which SafeFormat turns into text.
 */
#include "uAppFormat.h"

#include "uAppException.h"

#include <cmath>
#include <cstdio>

const TFormatSettings& PolishFormatSettings()
{
    // Built on first use, so it is ready even for code that runs during static initialisation.
    static const TFormatSettings settings;
    return settings;
}

namespace {

// Being noreturn, it lets the branches of Format end here without giving text or a width a value.
[[noreturn]] void RaiseFormatError(const QString& APattern)
{
    throw EConvertError(
        QStringLiteral("Format \"%1\" jest nieprawidłowy albo nie pasuje do argumentów.").arg(APattern));
}

// A width never cuts: text as long as the width or longer comes back whole, and so does any text
// when the width is -1 (none given).
QString Pad(const QString& AText, int AWidth, bool ALeft)
{
    if (AWidth <= AText.size())
        return AText;
    const QString fill(AWidth - AText.size(), QLatin1Char(' '));
    return ALeft ? AText + fill : fill + AText;
}

// Digits of an integer with at least APrecision digits; the sign stays in front.
QString IntegerText(bool ANegative, const QString& ADigits, int APrecision)
{
    // The sign is not counted in the precision: -42 with "%.5d" becomes "-00042", six characters.
    QString digits = ADigits;
    if (APrecision > digits.size())
        digits.prepend(QString(APrecision - digits.size(), QLatin1Char('0')));
    return ANegative ? QLatin1Char('-') + digits : digits;
}

// Converts one floating value; a precision of -1 means the pattern gave none, and each type has
// its own default. NaN and infinities are answered first because they have no digits to round or
// group.
QString FloatText(double AValue, QChar AType, int APrecision, const TFormatSettings& ASettings)
{
    if (std::isnan(AValue))
        return QStringLiteral("NAN");
    if (std::isinf(AValue))
        return AValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    QString text;
    switch (AType.unicode()) {
    case 'f':
        return FormatFixed(AValue, APrecision < 0 ? 2 : APrecision, false, ASettings);
    case 'n':
        return FormatFixed(AValue, APrecision < 0 ? 2 : APrecision, true, ASettings);
    case 'e':
        // Precision counts significant digits here, while QString::number counts those after the
        // point, hence the minus one: 1234.5 with "%.3e" gives "1,23E+03". The default of 14
        // therefore shows 15 digits.
        text = QString::number(AValue, 'E', APrecision < 0 ? 14 : qMax(APrecision - 1, 0));
        break;
    default: // 'g'
        text = QString::number(AValue, 'G', APrecision < 0 ? 15 : qMax(APrecision, 1));
        break;
    }
    return text.replace(QLatin1Char('.'), ASettings.DecimalSeparator);
}

} // namespace

// Expects the sign, if any, in front and counts only the digits up to the first other character,
// so decimals are never grouped.
QString GroupThousands(const QString& ANumber, const TFormatSettings& ASettings)
{
    int start = 0;
    if (ANumber.startsWith(QLatin1Char('-')) || ANumber.startsWith(QLatin1Char('+')))
        start = 1;
    int end = start;
    while (end < ANumber.size() && ANumber.at(end).isDigit())
        ++end;
    QString result = ANumber;
    // Going from right to left keeps the positions still to come valid. For "1234567,50" end is 7,
    // so blanks go in at 4 and then at 1: "1 234 567,50". Stopping above start keeps "-123" from
    // becoming "- 123".
    for (int pos = end - 3; pos > start; pos -= 3)
        result.insert(pos, ASettings.ThousandSeparator);
    return result;
}

QString FormatFixed(double AValue, int ADecimals, bool AThousands, const TFormatSettings& ASettings)
{
    // Decimals are held to 0 to 18. The text still has a point here; the separator is swapped in
    // after the sign check.
    QString text = QString::number(AValue, 'f', qBound(0, ADecimals, 18));
    // "-0,00" reads as a fault to a user; a value that rounds to zero is zero.
    bool onlyZeros = true;
    for (QChar c : text)
        if (c.isDigit() && c != QLatin1Char('0'))
            onlyZeros = false;
    // For example, -0.004 with two decimals is first "-0.00" and leaves as "0,00", while -0.006
    // keeps its sign as "-0,01".
    if (onlyZeros && text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    text.replace(QLatin1Char('.'), ASettings.DecimalSeparator);
    return AThousands ? GroupThousands(text, ASettings) : text;
}

// The other overloads end here. nextArg points at the argument the next placeholder takes;
// arguments left over at the end are ignored.
QString Format(const QString& APattern, const std::vector<TFormatArg>& AArgs,
               const TFormatSettings& ASettings)
{
    QString result;
    result.reserve(APattern.size() + 16 * int(AArgs.size()));
    size_t nextArg = 0;
    const int n = APattern.size();
    int i = 0;
    while (i < n) {
        const QChar c = APattern.at(i);
        if (c != QLatin1Char('%')) {
            result += c;
            ++i;
            continue;
        }
        ++i;
        // A lone percent sign at the end of the pattern is an error, not text.
        if (i >= n)
            RaiseFormatError(APattern);
        if (APattern.at(i) == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        // %[index:][-][width][.precision]type; a * takes width or precision from the arguments.
        auto readNumber = [&](int& AValue) -> bool {
            if (i < n && APattern.at(i) == QLatin1Char('*')) {
                ++i;
                if (nextArg >= AArgs.size())
                    RaiseFormatError(APattern);
                const auto& v = AArgs[nextArg++].Value();
                if (const auto* p = std::get_if<qint64>(&v))
                    AValue = int(*p);
                else if (const auto* u = std::get_if<quint64>(&v))
                    AValue = int(*u);
                else
                    RaiseFormatError(APattern);
                return true;
            }
            bool any = false;
            AValue = 0;
            while (i < n && APattern.at(i).isDigit()) {
                AValue = AValue * 10 + APattern.at(i).digitValue();
                any = true;
                ++i;
            }
            return any;
        };
        int number = 0;
        // A leading number may be an index or a width, and only the colon after it tells. In "%5d"
        // the 5 is read, no colon follows, and i goes back so that it is read again as the width.
        const int save = i;
        if (readNumber(number) && i < n && APattern.at(i) == QLatin1Char(':')) {
            // An index also moves the sequence: in "%1:s %s" the second placeholder takes argument
            // 2, counted from zero. An index past the end is caught by the check before the type
            // is read.
            nextArg = size_t(number);
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < n && APattern.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = -1;
        // A leading zero is just part of the width: "%05d" pads with blanks. Zeros come from the
        // precision, as in "%.5d".
        if (!readNumber(width))
            width = -1;
        int precision = -1;
        if (i < n && APattern.at(i) == QLatin1Char('.')) {
            ++i;
            // A point with no number means precision 0, so "%.f" shows no decimals and "%.s" gives
            // an empty text.
            if (!readNumber(precision))
                precision = 0;
        }
        // Catches a pattern that stops before its type letter, such as "%5", and a placeholder
        // with no argument left.
        if (i >= n || nextArg >= AArgs.size())
            RaiseFormatError(APattern);
        // Type letters work in either case; "%X" and "%x" both give upper-case digits.
        const QChar type = APattern.at(i).toLower();
        ++i;
        const auto& value = AArgs[nextArg++].Value();
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u':
            if (const auto* p = std::get_if<qint64>(&value)) {
                const bool negative = *p < 0 && type == QLatin1Char('d');
                // Subtracting in unsigned arithmetic gives the right magnitude even for the lowest
                // qint64, which has no positive counterpart. With 'u' a negative value is shown as
                // its unsigned bits: -1 becomes 18446744073709551615.
                const quint64 magnitude = negative ? quint64(0) - quint64(*p) : quint64(*p);
                text = IntegerText(negative, QString::number(magnitude), precision);
            } else if (const auto* u = std::get_if<quint64>(&value)) {
                text = IntegerText(false, QString::number(*u), precision);
            } else {
                RaiseFormatError(APattern);
            }
            break;
        case 'x':
            // Signed arguments are held as 64 bits, so a negative int prints 16 digits: -1 is
            // FFFFFFFFFFFFFFFF.
            if (const auto* p = std::get_if<qint64>(&value))
                text = IntegerText(false, QString::number(quint64(*p), 16).toUpper(), precision);
            else if (const auto* u = std::get_if<quint64>(&value))
                text = IntegerText(false, QString::number(*u, 16).toUpper(), precision);
            else
                RaiseFormatError(APattern);
            break;
        case 's':
            if (const auto* s = std::get_if<QString>(&value))
                text = precision >= 0 ? s->left(precision) : *s;
            else
                RaiseFormatError(APattern);
            break;
        case 'f':
        case 'n':
        case 'e':
        case 'g':
            if (const auto* d = std::get_if<double>(&value))
                text = FloatText(*d, type, precision, ASettings);
            else if (const auto* p = std::get_if<qint64>(&value))
                text = FloatText(double(*p), type, precision, ASettings);
            else if (const auto* u = std::get_if<quint64>(&value))
                text = FloatText(double(*u), type, precision, ASettings);
            else
                RaiseFormatError(APattern);
            break;
        case 'p':
            // Padded with zeros to two digits for each byte of a pointer, 16 on a 64-bit system.
            if (const auto* ptr = std::get_if<const void*>(&value))
                text = QStringLiteral("%1")
                           .arg(quintptr(*ptr), int(sizeof(void*) * 2), 16, QLatin1Char('0'))
                           .toUpper();
            else
                RaiseFormatError(APattern);
            break;
        default:
            RaiseFormatError(APattern);
        }
        result += Pad(text, width, left);
    }
    return result;
}

QString Format(const QString& APattern, std::initializer_list<TFormatArg> AArgs,
               const TFormatSettings& ASettings)
{
    return Format(APattern, std::vector<TFormatArg>(AArgs), ASettings);
}

QString Format(const QString& APattern, std::initializer_list<TFormatArg> AArgs)
{
    return Format(APattern, std::vector<TFormatArg>(AArgs), PolishFormatSettings());
}

// The pattern itself is kept in the answer, so a log entry with a bad pattern still says roughly
// what it was about.
QString SafeFormat(const QString& APattern, std::initializer_list<TFormatArg> AArgs)
{
    try {
        return Format(APattern, AArgs);
    } catch (const EAppException& e) {
        return APattern + QStringLiteral(" [błąd formatu komunikatu: ") + e.Message() + QLatin1Char(']');
    } catch (const std::exception& e) {
        return APattern + QStringLiteral(" [błąd formatu komunikatu: ") + QString::fromUtf8(e.what()) +
               QLatin1Char(']');
    }
}
