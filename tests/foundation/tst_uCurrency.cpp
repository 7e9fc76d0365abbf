/*
 * Exercises a money type that holds a 64-bit count of ten-thousandths, so 1 200,50 is the raw
 * value 12005000. The tests lead from reading typed text through arithmetic and rounding to the
 * texts for users and for the database, and end with doubles and driver variants. Ties are handled
 * in two ways: the operators * and / round them to even, while MulDivRound and the texts round
 * them away from zero. Results outside the range raise an exception and do not wrap. C() builds
 * most operands from text with a decimal comma, so nearly all tests depend on that reading.
 */
#include "foundation/uCurrency.h"
#include "uTestCurrency.h"
#include "uTestSupport.h"

#include <cmath>
#include <limits>

class TestCurrency : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseReadsWhatUsersType_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("raw");
        QTest::newRow("grouped with comma") << QStringLiteral("1 200,50") << qint64(12005000);
        // Groups may be parted by U+00A0 or U+202F as well as by a plain blank, even mixed in one
        // number.
        QTest::newRow("no-break space groups")
            << QStringLiteral("1\u00A0234\u202F567,8901") << qint64(12345678901);
        QTest::newRow("negative") << QStringLiteral("-0,25") << qint64(-2500);
        QTest::newRow("plus sign and blanks around") << QStringLiteral("  +3  ") << qint64(30000);
        // Typed text may use a point for the decimals as well as a comma.
        QTest::newRow("point as decimal") << QStringLiteral("1.5") << qint64(15000);
        QTest::newRow("no whole part") << QStringLiteral(",5") << qint64(5000);
        QTest::newRow("no decimals after comma") << QStringLiteral("12,") << qint64(120000);
        // A fifth decimal is accepted when it is zero, because nothing is lost; "1,23456" is
        // refused in the next table.
        QTest::newRow("zero fifth decimal") << QStringLiteral("0,12340") << qint64(1234);
        // The raw value is 9223372036854775807, the largest 64-bit number.
        QTest::newRow("largest") << QStringLiteral("922 337 203 685 477,5807")
                                 << std::numeric_limits<qint64>::max();
        // Its magnitude is one raw unit more than the largest value, so the digits cannot be read
        // as a positive amount first and negated afterwards.
        QTest::newRow("smallest") << QStringLiteral("-922337203685477,5808")
                                  << std::numeric_limits<qint64>::min();
    }
    void parseReadsWhatUsersType()
    {
        QFETCH(QString, text);
        QFETCH(qint64, raw);
        QCOMPARE(Currency::Parse(text).Raw(), raw);
    }

    void parseRefusesMalformedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("sign only") << QStringLiteral("-");
        QTest::newRow("separator only") << QStringLiteral(",");
        QTest::newRow("fifth significant decimal") << QStringLiteral("1,23456");
        QTest::newRow("two decimal separators") << QStringLiteral("1,2,3");
        // One blank between digits is a group separator; two in a row, or one beside the comma or
        // among the decimals, make the text malformed.
        QTest::newRow("double blank") << QStringLiteral("1  200");
        QTest::newRow("blank before comma") << QStringLiteral("1 ,5");
        QTest::newRow("blank in decimals") << QStringLiteral("1,2 5");
        QTest::newRow("exponent") << QStringLiteral("1e5");
        QTest::newRow("letters") << QStringLiteral("12 zł");
        // Just one raw unit beyond the largest value, so the limit itself is tested and not only a
        // far larger number.
        QTest::newRow("beyond the range") << QStringLiteral("922337203685477,5808");
        QTest::newRow("far beyond") << QStringLiteral("99999999999999999999999");
    }
    void parseRefusesMalformedText()
    {
        QFETCH(QString, text);
        // Starts with a value other than zero to show that a failed TryParse leaves its target
        // untouched.
        Currency value = C("7");
        QVERIFY(!Currency::TryParse(text, value));
        QCOMPARE(value, C("7"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Currency::Parse(text));
    }

    void productRoundsToFourDecimalsTiesToEven_data()
    {
        QTest::addColumn<Currency>("a");
        QTest::addColumn<Currency>("b");
        QTest::addColumn<Currency>("product");
        // Raw values 2500 and 198 give 495000; divided by 10000 that is 49.5, a tie that goes to
        // the even 50, which is 0,005.
        QTest::newRow("quarter hour at 0,0198") << C("0,25") << C("0,0198") << C("0,005");
        QTest::newRow("quarter hour at 0,50") << C("0,25") << C("0,50") << C("0,125");
        // 1 times 5000 over 10000 is 0.5 raw units and goes down to the even 0. The next row has
        // 1.5 and goes up to 2.
        QTest::newRow("tie down to even") << C("0,0001") << C("0,5") << C("0");
        QTest::newRow("tie up to even") << C("0,0003") << C("0,5") << C("0,0002");
        QTest::newRow("negative tie") << C("-0,0003") << C("0,5") << C("-0,0002");
        // 0.5001 raw units lie just above the tie, so the even rule does not apply and the result
        // goes up.
        QTest::newRow("above half") << C("0,0001") << C("0,5001") << C("0,0001");
        // The product of the raw values is about 10 to the 22nd, far beyond 64 bits, although the
        // result fits. It needs a wider number in between and must not be taken as an overflow.
        QTest::newRow("large exact") << C("9999,75") << C("9 999 999 999,99") << C("99 997 499 999 900,0025");
    }
    void productRoundsToFourDecimalsTiesToEven()
    {
        QFETCH(Currency, a);
        QFETCH(Currency, b);
        QFETCH(Currency, product);
        QCOMPARE(a * b, product);
        // The order of the factors must not change the rounding.
        QCOMPARE(b * a, product);
    }

    void quotientRoundsTiesToEven()
    {
        QCOMPARE(C("1") / C("3"), C("0,3333"));
        QCOMPARE(C("2") / C("3"), C("0,6667"));
        QCOMPARE(C("-2") / C("3"), C("-0,6667"));
        // The integer divisor splits the raw value: 1 over 2 is 0.5 and goes to 0, while 3 over 2
        // is 1.5 and goes to 2.
        QCOMPARE(C("0,0001") / 2, C("0"));
        QCOMPARE(C("0,0003") / 2, C("0,0002"));
        QCOMPARE(C("10") / C("0,25"), C("40"));
        // A zero divisor has its own exception, the same for a money and an integer divisor.
        QVERIFY_THROWS_EXCEPTION(ECurrencyZeroDivide, C("1") / C("0"));
        QVERIFY_THROWS_EXCEPTION(ECurrencyZeroDivide, C("1") / 0);
    }

    void roundingModes_data()
    {
        QTest::addColumn<Currency>("value");
        QTest::addColumn<Currency>("awayFromZero");
        QTest::addColumn<Currency>("halfEven");
        // 12.5 hundredths is a tie: away from zero gives 13, to even gives 12. With 13.5 in the
        // third row both ways meet at 14.
        QTest::newRow("0,125") << C("0,125") << C("0,13") << C("0,12");
        QTest::newRow("-0,125") << C("-0,125") << C("-0,13") << C("-0,12");
        QTest::newRow("0,135") << C("0,135") << C("0,14") << C("0,14");
        // Below the tie, so both give 0,12. Rounding to three decimals first would make 0,125 and
        // a false tie.
        QTest::newRow("0,1249") << C("0,1249") << C("0,12") << C("0,12");
        QTest::newRow("0,005") << C("0,005") << C("0,01") << C("0");
        // Half a hundredth below zero: to even it becomes plain zero, away from zero -0,01.
        QTest::newRow("-0,005") << C("-0,005") << C("-0,01") << C("0");
        QTest::newRow("0,0049") << C("0,0049") << C("0") << C("0");
        QTest::newRow("whole") << C("12") << C("12") << C("12");
    }
    void roundingModes()
    {
        QFETCH(Currency, value);
        QFETCH(Currency, awayFromZero);
        QFETCH(Currency, halfEven);
        QCOMPARE(value.RoundHalfAwayFromZero(2), awayFromZero);
        QCOMPARE(value.RoundHalfEven(2), halfEven);
    }

    void productQuotientRoundsOnce_data()
    {
        QTest::addColumn<Currency>("a");
        QTest::addColumn<Currency>("b");
        QTest::addColumn<qint64>("divisor");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<Currency>("expected");
        // 66,704999 rounds down; four decimals first (66,7050) would round up.
        QTest::newRow("markup") << C("50,03") << C("133,33") << qint64(100) << 2 << C("66,7");
        // 0,05 times 110 over 100 is 0,055, half a cent above 0,05.
        QTest::newRow("tie away") << C("0,05") << C("110") << qint64(100) << 2 << C("0,06");
        QTest::newRow("negative tie away") << C("-0,05") << C("110") << qint64(100) << 2 << C("-0,06");
        // The sign of the divisor counts as well: the result is -0,055, and the tie moves away
        // from zero to -0,06.
        QTest::newRow("negative divisor") << C("0,05") << C("110") << qint64(-100) << 2 << C("-0,06");
        QTest::newRow("four decimals") << C("1") << C("1") << qint64(3) << 4 << C("0,3333");
        // This tie tells the two rules apart: away from zero gives 3, to even would give 2.
        QTest::newRow("whole units") << C("2,5") << C("1") << qint64(1) << 0 << C("3");
        // The product alone is far beyond 64 bits.
        QTest::newRow("wide product")
            << Currency::MaxValue() << C("1000") << qint64(1000) << 4 << Currency::MaxValue();
    }
    void productQuotientRoundsOnce()
    {
        QFETCH(Currency, a);
        QFETCH(Currency, b);
        QFETCH(qint64, divisor);
        QFETCH(int, decimals);
        QFETCH(Currency, expected);
        QCOMPARE(Currency::MulDivRound(a, b, divisor, decimals), expected);
    }

    // Three separate refusals: a result outside the range, a divisor of zero, and more decimals
    // than the four the type can hold.
    void productQuotientRefusesWhatItCannotGive()
    {
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow,
                                 Currency::MulDivRound(Currency::MaxValue(), C("2"), 1, 2));
        QVERIFY_THROWS_EXCEPTION(ECurrencyZeroDivide, Currency::MulDivRound(C("1"), C("1"), 0, 2));
        QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException, Currency::MulDivRound(C("1"), C("1"), 1, 5));
    }

    // "Up" means towards the larger number, not away from zero: -0,3 goes to -0,25 and -0,1 to 0.
    // An exact multiple stays as it is, and a step of zero is refused.
    void roundUpToMultipleTakesTheNextStep()
    {
        const Currency quarter = C("0,25");
        QCOMPARE(C("0,0001").RoundUpToMultiple(quarter), C("0,25"));
        QCOMPARE(C("1,1").RoundUpToMultiple(quarter), C("1,25"));
        QCOMPARE(C("1").RoundUpToMultiple(quarter), C("1"));
        QCOMPARE(C("0").RoundUpToMultiple(quarter), C("0"));
        QCOMPARE(C("-0,1").RoundUpToMultiple(quarter), C("0"));
        QCOMPARE(C("-0,3").RoundUpToMultiple(quarter), C("-0,25"));
        QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException, C("1").RoundUpToMultiple(C("0")));
    }

    void overflowRaisesInsteadOfWrapping()
    {
        const Currency max = Currency::MaxValue();
        const Currency min = Currency::MinValue();
        // FromRaw(1) is one ten-thousandth, the smallest step, so both checks cross the limit by
        // the least possible amount.
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, max + Currency::FromRaw(1));
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, min - Currency::FromRaw(1));
        // The smallest value has no positive counterpart, so neither negation nor Abs() can give a
        // result.
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, -min);
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, min.Abs());
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, max * 2);
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, max * C("1,0001"));
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, max / C("0,5"));
        // 10 to the 15th times 10000 raw units is 10 to the 19th, more than the 9.2 times 10 to
        // the 18th that 64 bits can hold.
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, Currency::FromInt(1000000000000000));
        // The largest value ends in 477,5807, so rounding to whole units goes to 478 and leaves
        // the range.
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, max.RoundHalfAwayFromZero(0));
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, Currency::FromDouble(1e300));
        // A value that is not a number is neither below nor above a limit, so a plain range
        // comparison would not catch it. It raises the same exception as an infinity.
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow, Currency::FromDouble(std::nan("")));
        QVERIFY_THROWS_EXCEPTION(ECurrencyOverflow,
                                 Currency::FromDouble(std::numeric_limits<double>::infinity()));
        // In range the same operations are exact.
        QCOMPARE(max - max, Currency());
        // One raw unit above the smallest value, the magnitude is the largest value exactly.
        QCOMPARE((min + Currency::FromRaw(1)).Abs(), max);
    }

    void textForUsers_data()
    {
        QTest::addColumn<Currency>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("thousands");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << C("1200,5") << 2 << true << QStringLiteral("1 200,50");
        QTest::newRow("not grouped") << C("1200,5") << 2 << false << QStringLiteral("1200,50");
        QTest::newRow("zero") << C("0") << 2 << true << QStringLiteral("0,00");
        QTest::newRow("negative millions")
            << C("-1234567,891") << 2 << true << QStringLiteral("-1 234 567,89");
        QTest::newRow("tie away from zero") << C("0,005") << 2 << true << QStringLiteral("0,01");
        // The sign follows the rounded value, not the original one: -0,004 shows as zero without a
        // minus.
        QTest::newRow("negative rounding to zero") << C("-0,004") << 2 << true << QStringLiteral("0,00");
        QTest::newRow("no decimals") << C("2,5") << 0 << false << QStringLiteral("3");
        QTest::newRow("four decimals") << C("-0,0198") << 4 << false << QStringLiteral("-0,0198");
        // Writing the smallest value cannot start by negating it, since that raises an overflow.
        QTest::newRow("smallest") << Currency::MinValue() << 4 << true
                                  << QStringLiteral("-922 337 203 685 477,5808");
    }
    void textForUsers()
    {
        QFETCH(Currency, value);
        QFETCH(int, decimals);
        QFETCH(bool, thousands);
        QFETCH(QString, text);
        // The shown text is rounded away from zero at a tie; the reading back below therefore
        // compares with RoundHalfAwayFromZero and not with the value itself.
        QCOMPARE(value.ToText(decimals, thousands), text);
        // What is shown reads back as the shown value.
        QCOMPARE(Currency::Parse(text), value.RoundHalfAwayFromZero(decimals));
    }

    void decimalTextOfTheDatabase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Currency>("value");
        QTest::newRow("two decimals") << QStringLiteral("1200.50") << C("1200,5");
        QTest::newRow("negative") << QStringLiteral("-0.25") << C("-0,25");
        QTest::newRow("integer") << QStringLiteral("12") << C("12");
        QTest::newRow("blanks around") << QStringLiteral(" 3.1 ") << C("3,1");
        QTest::newRow("no whole part") << QStringLiteral(".5") << C("0,5");
        // Text from the database may carry more decimals than the type holds and is rounded, where
        // typed text would be refused. 0.00005 is half a raw unit and goes away from zero to
        // 0,0001.
        QTest::newRow("fifth decimal tie away") << QStringLiteral("0.00005") << C("0,0001");
        QTest::newRow("negative fifth decimal tie") << QStringLiteral("-0.00005") << C("-0,0001");
        // Just under half a raw unit, so it goes to zero. Rounding to five decimals first would
        // turn it into a tie.
        QTest::newRow("below the tie") << QStringLiteral("0.00004999") << C("0");
        // Exponent forms are read here, although Parse refuses them in typed text.
        QTest::newRow("exponent") << QStringLiteral("1.5E+3") << C("1500");
        QTest::newRow("negative exponent") << QStringLiteral("1e-4") << C("0,0001");
        // Far below one raw unit, so it becomes zero and raises no error.
        QTest::newRow("tiny") << QStringLiteral("5e-40") << C("0");
        QTest::newRow("largest") << QStringLiteral("922337203685477.5807") << Currency::MaxValue();
        QTest::newRow("smallest") << QStringLiteral("-922337203685477.5808") << Currency::MinValue();
        QTest::newRow("ODBC text") << QStringLiteral("123.4500") << C("123,45");
        QTest::newRow("negative integer") << QStringLiteral("-7") << C("-7");
        // The trailing digits typical of a double written as text fall away in the rounding.
        QTest::newRow("double drift") << QStringLiteral("0.30000000000000004") << C("0,3");
        QTest::newRow("lower-case exponent") << QStringLiteral("1.5e+3") << C("1500");
        QTest::newRow("below the tie, short") << QStringLiteral("0.0000499") << C("0");
        // SQL Server writes up to 38 digits (a DECIMAL(38, 30) result of a division).
        QTest::newRow("38 digits") << QStringLiteral("12.123449999999999999999999999999999999")
                                   << C("12,1234");
        QTest::newRow("38 digits, tie")
            << QStringLiteral("-0.000050000000000000000000000000000000") << C("-0,0001");
        // Zero stays zero whatever the exponent, so the size of the exponent alone is no reason to
        // refuse. With a digit other than zero, "1e1000000" is refused in the next test.
        QTest::newRow("zero, huge exponent") << QStringLiteral("0.000e999999999") << C("0");
    }
    void decimalTextOfTheDatabase()
    {
        QFETCH(QString, text);
        QFETCH(Currency, value);
        QCOMPARE(Currency::FromDecimalText(text), value);
    }

    void decimalTextRefusesMalformedOrTooLarge()
    {
        // Commas and group blanks belong to typed text and are refused here. Among the numbers,
        // 1e15 is above the range and the two long ones miss it by a single raw unit.
        const QStringList bad = {QString(),
                                 QStringLiteral("."),
                                 QStringLiteral("-"),
                                 QStringLiteral("1,5"),
                                 QStringLiteral("1 200.50"),
                                 QStringLiteral("abc"),
                                 QStringLiteral("1e"),
                                 QStringLiteral("1e1000000"),
                                 QStringLiteral("922337203685477.5808"),
                                 QStringLiteral("1e15"),
                                 QStringLiteral("1e+16"),
                                 QStringLiteral("-922337203685477.5809")};
        for (const QString& text : bad) {
            Currency value;
            // Both ways of reading must agree: the one returns false, the other raises.
            QVERIFY2(!Currency::TryFromDecimalText(text, value), qPrintable(text));
            QVERIFY_THROWS_EXCEPTION(EConvertError, Currency::FromDecimalText(text));
        }
    }

    void decimalTextAtTheScaleOfAColumn_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounds down") << qint64(12345) << 2 << "1.23";
        // Raw 12350 is 1.2350, halfway between 1.23 and 1.24, and goes away from zero. Raw 12345
        // in the row above lies below the middle.
        QTest::newRow("half away from zero") << qint64(12350) << 2 << "1.24";
        QTest::newRow("negative half") << qint64(-12350) << 2 << "-1.24";
        QTest::newRow("small half") << qint64(50) << 2 << "0.01";
        QTest::newRow("small negative half") << qint64(-50) << 2 << "-0.01";
        QTest::newRow("below half") << qint64(49) << 2 << "0.00";
        // 1.5 with a scale of zero gives "2", with no decimal point after it.
        QTest::newRow("whole") << qint64(15000) << 0 << "2";
        QTest::newRow("four decimals") << qint64(-7) << 4 << "-0.0007";
        QTest::newRow("largest at two") << std::numeric_limits<qint64>::max() << 2 << "922337203685477.58";
        // Rounded past the 64-bit range: the text still says it.
        QTest::newRow("largest whole") << std::numeric_limits<qint64>::max() << 0 << "922337203685478";
        QTest::newRow("smallest whole") << std::numeric_limits<qint64>::min() << 0 << "-922337203685478";
        // The exact value ends in 477.5808; at one decimal that is 477.6, past the smallest value
        // itself but still written.
        QTest::newRow("smallest at one") << std::numeric_limits<qint64>::min() << 1 << "-922337203685477.6";
    }
    void decimalTextAtTheScaleOfAColumn()
    {
        QFETCH(qint64, raw);
        QFETCH(int, scale);
        QFETCH(QString, text);
        QCOMPARE(Currency::FromRaw(raw).ToDecimalText(scale), text);
        // Without grouping, the text for users differs from the database text only in its decimal
        // sign, so both must round alike.
        QCOMPARE(Currency::FromRaw(raw).ToText(scale, false),
                 QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
    }

    void decimalTextRoundTrip()
    {
        QCOMPARE(C("1200,505").ToDecimalText(2), QStringLiteral("1200.51"));
        QCOMPARE(C("-0,005").ToDecimalText(2), QStringLiteral("-0.01"));
        // As in the text for users, a negative value that rounds to zero loses its minus.
        QCOMPARE(C("-0,0049").ToDecimalText(2), QStringLiteral("0.00"));
        QCOMPARE(C("0").ToDecimalText(2), QStringLiteral("0.00"));
        QCOMPARE(C("7").ToDecimalText(0), QStringLiteral("7"));
        // With no scale given, all four decimals are written.
        QCOMPARE(Currency::MaxValue().ToDecimalText(), QStringLiteral("922337203685477.5807"));
        QCOMPARE(Currency::MinValue().ToDecimalText(), QStringLiteral("-922337203685477.5808"));
        // Four decimals are the most the type holds, so a scale of five is refused and not filled
        // up with a zero.
        QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException, C("1").ToDecimalText(5));
        // Every value of a column's scale comes back exactly.
        for (const char* text : {"0,01", "-9 999 999 999,99", "123,45", "0,1"}) {
            // These values have at most two decimals, so writing them at scale 2 drops nothing. A
            // value such as 1200,505 would not come back unchanged.
            const Currency value = C(text);
            QCOMPARE(Currency::FromDecimalText(value.ToDecimalText(2)), value);
        }
    }

    void floatingConversions()
    {
        QCOMPARE(Currency::FromDouble(1234.5), C("1234,5"));
        // -0.07 has no exact binary form; scaled by 10000 it has to be rounded to -700, as cutting
        // off the rest could lose a unit.
        QCOMPARE(Currency::FromDouble(-0.07), C("-0,07"));
        QCOMPARE(Currency::FromDouble(99999999999.99), C("99 999 999 999,99"));
        // 0.055 is stored just above 0.055; scaled it is 550 in double precision.
        QCOMPARE(Currency::FromDouble(5.5 / 100.0), C("0,055"));
        // QCOMPARE allows doubles a small relative difference, so this does not demand equal bits.
        QCOMPARE(C("-12,3456").ToDouble(), -12.3456);
    }

    void variantsFromDatabaseDrivers()
    {
        // An invalid variant and a typed null both count as zero, so a NULL from the database
        // raises nothing.
        QCOMPARE(Currency::FromVariant(QVariant()), C("0"));
        QCOMPARE(Currency::FromVariant(QVariant(QMetaType::fromType<double>())), C("0"));
        QCOMPARE(Currency::FromVariant(QVariant(5)), C("5"));
        QCOMPARE(Currency::FromVariant(QVariant(qlonglong(-3))), C("-3"));
        QCOMPARE(Currency::FromVariant(QVariant(1234.5)), C("1234,5"));
        // Text inside a variant is in the database form, with a point for the decimals; bytes are
        // read the same way.
        QCOMPARE(Currency::FromVariant(QVariant(QStringLiteral("12.34"))), C("12,34"));
        QCOMPARE(Currency::FromVariant(QVariant(QByteArray("0.01"))), C("0,01"));
        // A null text counts as zero here, although FromDecimalText refuses a text with no digits.
        // Text that is present but malformed still raises.
        QCOMPARE(Currency::FromVariant(QVariant(QString())), C("0"));
        QCOMPARE(Currency::FromVariant(QVariant::fromValue(C("0,0198"))), C("0,0198"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Currency::FromVariant(QVariant(QStringLiteral("x"))));
    }
};

ORVELA_TEST_MAIN(TestCurrency)
#include "tst_uCurrency.moc"
