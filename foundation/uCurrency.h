#pragma once
// Currency: the program's one fixed-point number for money, hours, rates and percentages.
//
// The value is a signed 64-bit count of ten-thousandths (four decimals, exactly). Nothing here
// goes through floating point except the two conversions that say so (FromDouble, ToDouble).
// Every operation that could leave the 64-bit range raises ECurrencyOverflow instead of wrapping.
//
// Rounding, by operation:
//   A * B (two Currency values)    exact product rounded to four decimals, ties to the even digit
//   A / B, A / n                   quotient rounded to four decimals, ties to the even digit
//   A * n, A + B, A - B, -A        exact
//   MulDivRound(A, B, n, d)        exact A * B / n rounded once to d decimals, ties away from zero
//   RoundHalfAwayFromZero(d)       to d decimals, ties away from zero (money at 0,01; DECIMAL binding)
//   RoundHalfEven(d)               to d decimals, ties to the even digit
//   RoundUpToMultiple(step)        the smallest multiple of step not below the value (quarter hours)
//   ToText, ToDecimalText          ties away from zero at the number of decimals shown or stored
//
// Texts:
//   Parse / TryParse               what a user types: "1 200,50", "-0,25", "12", ",5" (decimal comma or
//                                  point, blanks between digit groups, at most four decimals)
//   ToText                         "1 200,50" (Polish decimal comma, blank between thousands)
//   FromDecimalText / ToDecimalText  the database's DECIMAL text: "1200.50", "-0.25" (point, no groups)

#include "uAppException.h"
#include "uAppFormat.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <compare>
#include <limits>

// Any Currency operation whose result does not fit the 64-bit range.
ORVELA_EXCEPTION(ECurrencyOverflow, EAppException);
// Division of an amount by zero.
ORVELA_EXCEPTION(ECurrencyZeroDivide, EAppException);

class Currency
{
public:
    static constexpr qint64 Scale = 10000; // ten-thousandths in one unit
    static constexpr int Decimals = 4;

    constexpr Currency() = default;

    // From the raw count of ten-thousandths: FromRaw(2500) is 0,25.
    static constexpr Currency FromRaw(qint64 ARaw)
    {
        Currency result;
        result.FRaw = ARaw;
        return result;
    }
    // Whole units: FromInt(100) is 100,00. Raises ECurrencyOverflow beyond the range.
    static Currency FromInt(qint64 AUnits);
    // A double scaled by 10000 in double precision and rounded to the nearest count, ties to even
    // (the conversion fixed-point values have always had). NaN, infinities and values outside the
    // range raise ECurrencyOverflow.
    static Currency FromDouble(double AValue);

    // What a user types, with the Polish decimal comma (a point is accepted too); blanks (also
    // no-break spaces) may separate digit groups of the whole part; a leading "-" or "+"; blanks
    // around the number are ignored. More than four significant decimals, no digit at all, or a
    // value outside the range are refused: TryParse answers False and leaves AValue unchanged,
    // Parse raises EConvertError with a Polish message naming the text.
    static bool TryParse(const QString& AText, Currency& AValue);
    static Currency Parse(const QString& AText);

    // The database's DECIMAL text: optional sign, digits, optional "." and decimals, optional
    // exponent ("1.5E+3", "0.30000000000000004", as drivers may render floating values), any
    // number of digits. Decimals beyond the fourth are rounded half away from zero. Blanks around
    // the text are ignored. A malformed text or one out of range: TryFromDecimalText answers
    // False, FromDecimalText raises EConvertError.
    static bool TryFromDecimalText(const QString& AText, Currency& AValue);
    static Currency FromDecimalText(const QString& AText);
    // A value read from a database driver: null or invalid gives 0, integers are whole units,
    // floating values go through FromDouble, texts through FromDecimalText (raising EConvertError
    // when malformed), a Currency is taken as it is.
    static Currency FromVariant(const QVariant& AValue);

    // Raises ECurrencyOverflow with its message: for sums made elsewhere (in a database) whose
    // result is known not to fit.
    [[noreturn]] static void RaiseOutOfRange();

    static constexpr Currency MaxValue() { return FromRaw(std::numeric_limits<qint64>::max()); }
    static constexpr Currency MinValue() { return FromRaw(std::numeric_limits<qint64>::min()); }

    constexpr qint64 Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / double(Scale); }

    constexpr bool IsZero() const { return FRaw == 0; }
    constexpr bool IsNegative() const { return FRaw < 0; }
    constexpr bool IsPositive() const { return FRaw > 0; }
    constexpr int Sign() const { return FRaw > 0 ? 1 : (FRaw < 0 ? -1 : 0); }
    Currency Abs() const;

    // Rounds to ADecimals decimals; a count outside 0 to 4 raises EArgumentOutOfRangeException (also
    // for ToText and ToDecimalText).
    Currency RoundHalfAwayFromZero(int ADecimals) const;
    Currency RoundHalfEven(int ADecimals) const;
    // The smallest multiple of AStep (above zero) that is not below the value.
    Currency RoundUpToMultiple(Currency AStep) const;

    // ADecimals (0 to 4) decimals, rounded half away from zero, with the decimal separator of
    // ASettings and, when AThousands, its thousand separator between groups: "1 200,50". A value
    // that rounds to zero is shown without a minus sign.
    QString ToText(int ADecimals = 2, bool AThousands = false,
                   const TFormatSettings& ASettings = PolishFormatSettings()) const;
    // The DECIMAL text at the scale of a column (0 to 4 decimals, rounded half away from zero):
    // ToDecimalText(2) of 1200,505 is "1200.51". The texts never overflow: MaxValue at no
    // decimals is "922337203685478".
    QString ToDecimalText(int AScale = Decimals) const;

    friend constexpr bool operator==(Currency A, Currency B) = default;
    friend constexpr std::strong_ordering operator<=>(Currency A, Currency B) = default;

    Currency operator-() const;
    Currency& operator+=(Currency AOther);
    Currency& operator-=(Currency AOther);
    friend Currency operator+(Currency A, Currency B) { return A += B; }
    friend Currency operator-(Currency A, Currency B) { return A -= B; }
    // Four-decimal product, ties to even.
    friend Currency operator*(Currency A, Currency B);
    // Exact multiple.
    friend Currency operator*(Currency A, qint64 AFactor);
    friend Currency operator*(qint64 AFactor, Currency A) { return A * AFactor; }
    // Four-decimal quotient, ties to even; a zero divisor raises ECurrencyZeroDivide.
    friend Currency operator/(Currency A, Currency B);
    friend Currency operator/(Currency A, qint64 ADivisor);
    // A * B / ADivisor from the exact product, rounded once to ADecimals decimals (0 to 4), ties
    // away from zero: an amount with a per-cent markup is MulDivRound(amount, 100 + markup, 100, 2).
    // A zero divisor raises ECurrencyZeroDivide, a result outside the range ECurrencyOverflow.
    static Currency MulDivRound(Currency A, Currency B, qint64 ADivisor, int ADecimals);

private:
    qint64 FRaw = 0;
};

inline size_t qHash(Currency AValue, size_t ASeed = 0) noexcept
{
    return ::qHash(AValue.Raw(), ASeed);
}

Q_DECLARE_METATYPE(Currency)
