/*
 * Does decimal arithmetic on FRaw, a 64-bit count of ten-thousandths, so 12.34 is held as 123400.
 * Integer operations widen to 128 bits, round there, and pass through Checked, which raises if the
 * result does not fit back. The multiplication and division operators round ties to even, while
 * MulDivRound, text output and RoundHalfAwayFromZero round ties away from zero. TryParse accepts a
 * comma or point and grouped digits but refuses excess decimals; TryFromDecimalText accepts a
 * point and an exponent and rounds the excess. FromVariant chooses a conversion by the value's
 * type.
 */
#include "uCurrency.h"

#include "uAppText.h"

#include <cmath>

namespace {

using Int128 = __int128;

// Pow10[Decimals - d] is the weight, in ten-thousandths, of the last of d decimals: two decimals
// give 100. Only indexes 0 to 4 exist, so CheckDecimals must run before a caller's number of
// decimals is used here.
constexpr qint64 Pow10[] = {1, 10, 100, 1000, 10000};

[[noreturn]] void RaiseOverflow()
{
    throw ECurrencyOverflow(
        QStringLiteral("Przekroczono zakres wartości liczbowej (kwoty, godziny lub stawki)."));
}

[[noreturn]] void RaiseZeroDivide()
{
    throw ECurrencyZeroDivide(QStringLiteral("Dzielenie kwoty przez zero."));
}

[[noreturn]] void RaiseNotANumber(const QString& AText)
{
    throw EConvertError(QStringLiteral("„%1” nie jest prawidłową liczbą.").arg(AText));
}

bool FitsInt64(Int128 AValue)
{
    return AValue <= Int128(std::numeric_limits<qint64>::max()) &&
           AValue >= Int128(std::numeric_limits<qint64>::min());
}

// Narrows a finished 128-bit result. The test has to come before the cast, because overflow in
// 64-bit signed arithmetic is undefined and could not be detected afterwards.
qint64 Checked(Int128 AValue)
{
    if (!FitsInt64(AValue))
        RaiseOverflow();
    return qint64(AValue);
}

// A leading "-" or "+" at AIndex, stepped over; True for "-".
bool ReadSign(const QString& AText, int& AIndex)
{
    if (AIndex < AText.size() &&
        (AText.at(AIndex) == QLatin1Char('-') || AText.at(AIndex) == QLatin1Char('+')))
        return AText.at(AIndex++) == QLatin1Char('-');
    return false;
}

// The parsed magnitude with its sign, when it fits.
bool StoreParsed(Int128 AMagnitude, bool ANegative, Currency& AValue)
{
    // The sign is applied before the range test because the negative side reaches one step
    // further: "-922337203685477.5808" fits, the same digits without the minus do not.
    const Int128 raw = ANegative ? -AMagnitude : AMagnitude;
    if (!FitsInt64(raw))
        return false;
    AValue = Currency::FromRaw(qint64(raw));
    return true;
}

Int128 Abs128(Int128 AValue)
{
    return AValue < 0 ? -AValue : AValue;
}

// ANumerator / ADivisor (ADivisor above zero or below), rounded to an integer.
Int128 DivideHalfEven(Int128 ANumerator, Int128 ADivisor)
{
    Int128 quotient = ANumerator / ADivisor;
    // Comparing twice the remainder with the divisor finds the half without fractions. 5/2 leaves
    // 1, twice that equals 2, a tie, and the even quotient 2 stays; 7/2 is also a tie, but 3 is
    // odd and becomes 4.
    const Int128 twiceRest = Abs128(ANumerator % ADivisor) * 2;
    const Int128 divisor = Abs128(ADivisor);
    // The sign comes from the operands because a quotient truncated to 0 has lost it: -3/5
    // truncates to 0 and must still round to -1.
    const bool negative = (ANumerator < 0) != (ADivisor < 0);
    if (twiceRest > divisor || (twiceRest == divisor && (quotient % 2) != 0))
        quotient += negative ? -1 : 1;
    return quotient;
}

// Same method as DivideHalfEven, except that a tie always moves away from zero: 5/2 gives 3 and
// -5/2 gives -3.
Int128 DivideHalfAway(Int128 ANumerator, Int128 ADivisor)
{
    Int128 quotient = ANumerator / ADivisor;
    const Int128 twiceRest = Abs128(ANumerator % ADivisor) * 2;
    const bool negative = (ANumerator < 0) != (ADivisor < 0);
    if (twiceRest >= Abs128(ADivisor))
        quotient += negative ? -1 : 1;
    return quotient;
}

void CheckDecimals(int ADecimals)
{
    if (ADecimals < 0 || ADecimals > Currency::Decimals)
        throw EArgumentOutOfRangeException(
            QStringLiteral("Liczba miejsc po przecinku musi być w zakresie 0..%1.").arg(Currency::Decimals));
}

bool IsGroupSeparator(QChar AChar)
{
    return AChar == QLatin1Char(' ') || AChar == QChar(0x00A0) || AChar == QChar(0x202F);
}

// Digits of a value already rounded to ADecimals: sign, whole part (optionally grouped),
// separator, decimals. ARounded may lie just outside the 64-bit range (MaxValue at no decimals
// rounds up past it): a text always has room for it.
QString FixedText(Int128 ARounded, int ADecimals, QChar ADecimalSeparator, bool AGroup, QChar AGroupSeparator)
{
    // Taken after rounding, so a small negative that rounds to zero prints without a minus: -0.004
    // at two decimals is "0.00".
    const bool negative = ARounded < 0;
    // Unsigned 64 bits have room for 2^63 and the little that rounding can add above it.
    const quint64 magnitude = quint64(Abs128(ARounded));
    QString whole = QString::number(magnitude / quint64(Currency::Scale));
    if (AGroup)
        for (int pos = whole.size() - 3; pos > 0; pos -= 3)
            whole.insert(pos, AGroupSeparator);
    QString text;
    if (negative)
        text += QLatin1Char('-');
    text += whole;
    if (ADecimals > 0) {
        // Drops the decimals that rounding has already made zero: 120500 at two decimals leaves
        // 500 / 100 = 5, which is then padded to "05".
        const quint64 fraction =
            (magnitude % quint64(Currency::Scale)) / quint64(Pow10[Currency::Decimals - ADecimals]);
        text += ADecimalSeparator;
        text += QStringLiteral("%1").arg(fraction, ADecimals, 10, QLatin1Char('0'));
    }
    return text;
}

// The value rounded half away from zero to ADecimals, in ten-thousandths, without the range check.
Int128 RoundedRaw(qint64 ARaw, int ADecimals)
{
    CheckDecimals(ADecimals);
    const qint64 step = Pow10[Currency::Decimals - ADecimals];
    // Counts whole steps and scales back: 1.2350 at two decimals is 12350 / 100 = 123.5, rounded
    // to 124, giving 12400.
    return DivideHalfAway(ARaw, step) * step;
}

} // namespace

void Currency::RaiseOutOfRange()
{
    RaiseOverflow();
}

Currency Currency::FromInt(qint64 AUnits)
{
    return FromRaw(Checked(Int128(AUnits) * Scale));
}

Currency Currency::FromDouble(double AValue)
{
    const double scaled = AValue * double(Scale);
    // 2^63 is exactly representable; anything at or beyond it (or NaN) does not fit.
    if (!(std::fabs(scaled) < 9223372036854775808.0))
        RaiseOverflow();
    // Rounds ties to even by hand. floor keeps rest between 0 and 1 for negatives too: a scaled
    // -2.5 gives whole -3 and rest 0.5, and since -3 is odd the result is -2.
    double whole = std::floor(scaled);
    const double rest = scaled - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    if (!(whole < 9223372036854775808.0))
        RaiseOverflow();
    return FromRaw(qint64(whole));
}

// Reads the sign, whole part and decimals into one 128-bit count. "1 234,5" gives 1234, scaled to
// 12340000, and the 5 adds 5 * 1000, making 12345000. AValue is left unchanged when the answer is
// False.
bool Currency::TryParse(const QString& AText, Currency& AValue)
{
    const QString text = TrimText(AText);
    const int n = text.size();
    int i = 0;
    const bool negative = ReadSign(text, i);
    Int128 raw = 0;
    int digits = 0;
    // The whole part; a group separator must stand between two digits.
    while (i < n) {
        const QChar c = text.at(i);
        if (IsAsciiDigit(c)) {
            raw = raw * 10 + c.digitValue();
            // Testing after each digit keeps raw small enough for the next multiplication, however
            // long the text is. The exact range is decided later by StoreParsed, once scale and
            // sign are in.
            if (raw > Int128(std::numeric_limits<qint64>::max()))
                return false;
            ++digits;
            ++i;
        } else if (IsGroupSeparator(c) && digits > 0 && IsAsciiDigit(text.at(i - 1)) && i + 1 < n &&
                   IsAsciiDigit(text.at(i + 1))) {
            ++i;
        } else {
            break;
        }
    }
    raw *= Scale;
    if (i < n && (text.at(i) == QLatin1Char(',') || text.at(i) == QLatin1Char('.'))) {
        ++i;
        int decimals = 0;
        while (i < n && IsAsciiDigit(text.at(i))) {
            const int digit = text.at(i).digitValue();
            if (decimals < Decimals)
                raw += Int128(digit) * Pow10[Decimals - 1 - decimals];
            else if (digit != 0)
                return false; // a fifth significant decimal cannot be kept
            ++decimals;
            ++digits;
            ++i;
        }
    }
    // Digits on one side of the separator are enough, so ",5" and "5," pass. A lone sign or
    // separator has none and fails, as does anything left over after the number.
    if (i != n || digits == 0)
        return false;
    return StoreParsed(raw, negative, AValue);
}

Currency Currency::Parse(const QString& AText)
{
    Currency value;
    if (!TryParse(AText, value))
        RaiseNotANumber(AText);
    return value;
}

bool Currency::TryFromDecimalText(const QString& AText, Currency& AValue)
{
    const QString text = TrimText(AText);
    const int n = text.size();
    int i = 0;
    const bool negative = ReadSign(text, i);
    // The value is Digits x 10^Exponent, Digits without its leading zeros. Any number of digits
    // is read: SQL Server writes up to 38 of them.
    QString digits;
    qint64 exponent = 0;
    bool anyDigit = false;
    auto readDigits = [&](bool AFraction) {
        for (; i < n && IsAsciiDigit(text.at(i)); ++i) {
            anyDigit = true;
            // Skipped zeros still lower the exponent when they follow the point: "0.05" gives
            // Digits "5" and exponent -2.
            if (!digits.isEmpty() || text.at(i) != QLatin1Char('0'))
                digits += text.at(i);
            if (AFraction)
                --exponent;
        }
    };
    readDigits(false);
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        readDigits(true);
    }
    if (!anyDigit)
        return false;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        const bool negativeExponent = ReadSign(text, i);
        qint64 value = 0;
        int exponentDigits = 0;
        for (; i < n && IsAsciiDigit(text.at(i)); ++i, ++exponentDigits)
            value = qMin<qint64>(value * 10 + text.at(i).digitValue(), 1000000); // far beyond any fit
        if (exponentDigits == 0)
            return false;
        exponent += negativeExponent ? -value : value;
    }
    if (i != n)
        return false;
    if (digits.isEmpty()) {
        AValue = Currency();
        return true;
    }
    // In ten-thousandths the value is Digits x 10^(Exponent + 4): its first Kept digits (zeros
    // appended where Digits is shorter) are the count, and the first digit dropped rounds it
    // half away from zero.
    const qint64 kept = digits.size() + exponent + Decimals;
    // Digits starts with a nonzero digit, so more than 19 kept digits means at least 10^19, beyond
    // 64 bits. The test also bounds the loop below when the exponent is huge.
    if (kept > 19)
        return false;
    Int128 magnitude = 0;
    for (qint64 d = 0; d < kept; ++d)
        magnitude = magnitude * 10 + (d < digits.size() ? digits.at(d).digitValue() : 0);
    // With kept at 0 the first digit alone decides: 0.00005 rounds to 0.0001. Below 0 the value is
    // under half a ten-thousandth and stays zero.
    if (kept >= 0 && kept < digits.size() && digits.at(kept).digitValue() >= 5)
        magnitude += 1;
    return StoreParsed(magnitude, negative, AValue);
}

Currency Currency::FromDecimalText(const QString& AText)
{
    Currency value;
    if (!TryFromDecimalText(AText, value))
        RaiseNotANumber(AText);
    return value;
}

// Invalid, null and blank values count as zero; other text that is not a number raises
// EConvertError through FromDecimalText.
Currency Currency::FromVariant(const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return Currency();
    if (AValue.metaType() == QMetaType::fromType<Currency>())
        return AValue.value<Currency>();
    switch (AValue.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return FromInt(AValue.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong units = AValue.toULongLong();
        // Larger unsigned values would turn negative in the cast below, so they are refused first.
        if (units > qulonglong(std::numeric_limits<qint64>::max()))
            RaiseOverflow();
        return FromInt(qint64(units));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return FromDouble(AValue.toDouble());
    default: {
        const QString text = TrimText(AValue.toString());
        return text.isEmpty() ? Currency() : FromDecimalText(text);
    }
    }
}

// The lowest value has no positive counterpart, so the negation raises for it.
Currency Currency::Abs() const
{
    return FRaw < 0 ? -*this : *this;
}

Currency Currency::RoundHalfAwayFromZero(int ADecimals) const
{
    return FromRaw(Checked(RoundedRaw(FRaw, ADecimals)));
}

Currency Currency::RoundHalfEven(int ADecimals) const
{
    CheckDecimals(ADecimals);
    const qint64 step = Pow10[Decimals - ADecimals];
    return FromRaw(Checked(DivideHalfEven(FRaw, step) * step));
}

Currency Currency::RoundUpToMultiple(Currency AStep) const
{
    if (AStep.FRaw <= 0)
        throw EArgumentOutOfRangeException(QStringLiteral("Krok zaokrąglenia musi być większy od zera."));
    Int128 count = Int128(FRaw) / AStep.FRaw;
    // Division truncates toward zero, which is already upward for negatives, so only a positive
    // remainder adds a step. With a step of 0.25, 7.10 becomes 7.25 and -7.10 becomes -7.00.
    if (Int128(FRaw) % AStep.FRaw > 0)
        ++count;
    return FromRaw(Checked(count * AStep.FRaw));
}

QString Currency::ToText(int ADecimals, bool AThousands, const TFormatSettings& ASettings) const
{
    return FixedText(RoundedRaw(FRaw, ADecimals), ADecimals, ASettings.DecimalSeparator, AThousands,
                     ASettings.ThousandSeparator);
}

QString Currency::ToDecimalText(int AScale) const
{
    return FixedText(RoundedRaw(FRaw, AScale), AScale, QLatin1Char('.'), false, QChar());
}

Currency Currency::operator-() const
{
    return FromRaw(Checked(-Int128(FRaw)));
}

Currency& Currency::operator+=(Currency AOther)
{
    FRaw = Checked(Int128(FRaw) + AOther.FRaw);
    return *this;
}

Currency& Currency::operator-=(Currency AOther)
{
    FRaw = Checked(Int128(FRaw) - AOther.FRaw);
    return *this;
}

Currency operator*(Currency A, Currency B)
{
    // The product of two counts carries the scale twice, so one is divided out: 1.5 * 2.25 is
    // 15000 * 22500 / 10000 = 33750, or 3.375.
    return Currency::FromRaw(Checked(DivideHalfEven(Int128(A.FRaw) * B.FRaw, Currency::Scale)));
}

Currency operator*(Currency A, qint64 AFactor)
{
    // AFactor is a plain number without the scale, so the product is exact and needs no rounding.
    return Currency::FromRaw(Checked(Int128(A.FRaw) * AFactor));
}

Currency operator/(Currency A, Currency B)
{
    if (B.FRaw == 0)
        RaiseZeroDivide();
    // Dividing two counts cancels the scale, so it is multiplied in first: 1 / 3 is 100000000 /
    // 30000, rounded to 3333, or 0.3333.
    return Currency::FromRaw(Checked(DivideHalfEven(Int128(A.FRaw) * Currency::Scale, B.FRaw)));
}

Currency operator/(Currency A, qint64 ADivisor)
{
    if (ADivisor == 0)
        RaiseZeroDivide();
    return Currency::FromRaw(Checked(DivideHalfEven(A.FRaw, ADivisor)));
}

Currency Currency::MulDivRound(Currency A, Currency B, qint64 ADivisor, int ADecimals)
{
    CheckDecimals(ADecimals);
    if (ADivisor == 0)
        RaiseZeroDivide();
    // The raw product counts 1/10000 twice over; one division by everything brings it to units
    // of the last decimal kept, so the only rounding is that one. |A * B| < 2^126 and the divisor
    // below 2^63 * 10^8 keep every step inside 128 bits.
    const Int128 step = Pow10[Decimals - ADecimals];
    // 10 * 0.25 / 4 at two decimals is 100000 * 2500 over 4 * 10000 * 100, which is 62.5. It
    // rounds to 63 and, times the step of 100, gives 6300, or 0.63.
    const Int128 kept = DivideHalfAway(Int128(A.FRaw) * B.FRaw, Int128(ADivisor) * Scale * step);
    return Currency::FromRaw(Checked(kept * step));
}
