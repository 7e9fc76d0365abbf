/*
 * Exercises the formatting, trimming, cutting, letter case and date helpers by comparing their
 * results with literal texts. Two of the tests are table-driven: a function ending in _data fills
 * the rows, and the function of the same name then runs once per row. In the formatting table
 * Format already runs while the rows are built, so the row function only compares, whereas the SQL
 * table stores plain input and converts it in the row function. The time zone test changes the TZ
 * variable of the whole process and puts the first value back after its last check.
 */
#include "foundation/uAppDate.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "uTestSupport.h"

#include <ctime>

class TestAppFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatFillsPlaceholders_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text and integer")
            << Format(QStringLiteral("Zadanie %s ma %d punktów."), {QStringLiteral("WWW-1"), 3})
            << QStringLiteral("Zadanie WWW-1 ma 3 punktów.");
        // A small x still gives capital digits. The value has its top bit set, so it has to be
        // taken as unsigned: widened as a negative number it would show sixteen digits.
        QTest::newRow("hex eight digits")
            << Format(QStringLiteral("kod 0x%.8x."), {0xC000A002u}) << QStringLiteral("kod 0xC000A002.");
        QTest::newRow("hex small") << Format(QStringLiteral("%.8X"), {255}) << QStringLiteral("000000FF");
        // 12.25 is exact in binary, so this is a true tie: it goes up to 12,3, where rounding to
        // even would give 12,2.
        QTest::newRow("fixed decimal comma")
            << Format(QStringLiteral("%.1f MB"), {12.25}) << QStringLiteral("12,3 MB");
        QTest::newRow("fixed no decimals")
            << Format(QStringLiteral("%.0f MB"), {1536.6}) << QStringLiteral("1537 MB");
        QTest::newRow("number thousands")
            << Format(QStringLiteral("%.2n"), {1234567.5}) << QStringLiteral("1 234 567,50");
        QTest::newRow("percent sign") << Format(QStringLiteral("%d%%"), {50}) << QStringLiteral("50%");
        // The width pads on the left by default; the minus moves the padding to the right, so 7
        // becomes a 7 and three blanks.
        QTest::newRow("width and left") << Format(QStringLiteral("[%5s][%-4d]"), {QStringLiteral("ab"), 7})
                                        << QStringLiteral("[   ab][7   ]");
        // Indexes count from zero, so %1:s takes the second argument, "b".
        QTest::newRow("index") << Format(QStringLiteral("%1:s %0:s"),
                                         {QStringLiteral("a"), QStringLiteral("b")})
                               << QStringLiteral("b a");
        // For an integer the precision is the least number of digits, and the sign is not counted:
        // -5 gives three digits after the minus.
        QTest::newRow("negative min digits")
            << Format(QStringLiteral("%.3d"), {-5}) << QStringLiteral("-005");
        // For text the precision is the greatest length, so it cuts instead of padding.
        QTest::newRow("text precision")
            << Format(QStringLiteral("%.2s"), {QStringLiteral("abcdef")}) << QStringLiteral("ab");
        QTest::newRow("Polish text") << Format(QStringLiteral("„%s”"), {QStringLiteral("Żółć")})
                                     << QStringLiteral("„Żółć”");
    }
    void formatFillsPlaceholders()
    {
        QFETCH(QString, result);
        QFETCH(QString, expected);
        QCOMPARE(result, expected);
    }

    // Arguments are checked against the conversion letter in both directions: text for %d and a
    // number for %s raise alike. A missing argument, an unknown letter and a lone percent sign at
    // the end raise the same exception.
    void formatRaisesOnMismatch()
    {
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%d"), {QStringLiteral("x")}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%s"), {5}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%s %s"), {QStringLiteral("x")}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("%q"), {1}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, Format(QStringLiteral("ends with %"), {}));
    }

    // Unlike Format, SafeFormat does not raise on a mismatch. The pattern comes back with its %d
    // unfilled, followed by the error in square brackets.
    void safeFormatNotesTheError()
    {
        const QString text = SafeFormat(QStringLiteral("Liczba %d"), {QStringLiteral("x")});
        QVERIFY(text.startsWith(QStringLiteral("Liczba %d [błąd formatu komunikatu: ")));
        QVERIFY(text.endsWith(QLatin1Char(']')));
    }

    void trimmingDropsOnlyControlAndBlank()
    {
        QCOMPARE(TrimText(QStringLiteral(" \t a b \r\n")), QStringLiteral("a b"));
        // A no-break space is text, not padding.
        QCOMPARE(TrimText(QStringLiteral("\u00A0x\u00A0")), QStringLiteral("\u00A0x\u00A0"));
        QCOMPARE(TrimLeftText(QStringLiteral("  x ")), QStringLiteral("x "));
        QCOMPARE(TrimRightText(QStringLiteral("  x ")), QStringLiteral("  x"));
    }

    void cuttingKeepsWholeCharacters()
    {
        QCOMPARE(CutText(QStringLiteral("abcdef"), 4), QStringLiteral("abcd"));
        QCOMPARE(CutText(QStringLiteral("abc"), 4), QStringLiteral("abc"));
        // A character outside the basic plane is two units: never cut in half.
        QCOMPARE(CutText(QStringLiteral("ab\U0001F600c"), 3), QStringLiteral("ab"));
        // The emoji takes units 2 and 3. A limit of 3 falls inside the pair, so the cut steps back
        // to two units; a limit of 4 takes it whole.
        QCOMPARE(CutText(QStringLiteral("ab\U0001F600c"), 4), QStringLiteral("ab\U0001F600"));
        // The first character alone needs two units, so a limit of one leaves nothing.
        QCOMPARE(CutText(QStringLiteral("\U0001F600"), 1), QString());
    }

    void caseRules()
    {
        // Only a to z change here; ż, ó, ł and ć stay small. SameTextAscii follows the same rule,
        // which is why łódź and ŁÓDŹ differ for it and match only by locale.
        QCOMPARE(UpperAscii(QStringLiteral("abc-żółć")), QStringLiteral("ABC-żółć"));
        QVERIFY(SameTextAscii(QStringLiteral("Admin"), QStringLiteral("ADMIN")));
        QVERIFY(!SameTextAscii(QStringLiteral("łódź"), QStringLiteral("ŁÓDŹ")));
        QVERIFY(SameTextLocale(QStringLiteral("łódź"), QStringLiteral("ŁÓDŹ")));
        QVERIFY(!SameTextLocale(QStringLiteral("lodz"), QStringLiteral("łódź")));
        // Polish order puts ć after c and before d. Plain code order would put ć after d, so the
        // second comparison is the one that shows the locale at work.
        QVERIFY(CompareTextLocale(QStringLiteral("ćma"), QStringLiteral("cebula")) > 0);
        QVERIFY(CompareTextLocale(QStringLiteral("ćma"), QStringLiteral("dom")) < 0);
    }

    void dateTexts()
    {
        QCOMPARE(DateText(QDateTime()), QString());
        // 30.12.1899 is day zero of the day numbers and counts as no date. DateText leaves it
        // empty at any hour, DateTimeText only at midnight: with 06:00 the day is shown.
        QCOMPARE(DateText(QDateTime(QDate(1899, 12, 30), QTime(15, 0))), QString());
        QCOMPARE(DateText(QDateTime(QDate(2026, 3, 5), QTime(15, 7))), QStringLiteral("05.03.2026"));
        QCOMPARE(DateTimeText(QDateTime(QDate(2026, 3, 5), QTime(15, 7))),
                 QStringLiteral("05.03.2026 15:07"));
        QCOMPARE(DateTimeText(QDateTime()), QString());
        QCOMPARE(DateTimeText(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), QString());
        QCOMPARE(DateTimeText(QDateTime(QDate(1899, 12, 30), QTime(6, 0))),
                 QStringLiteral("30.12.1899 06:00"));
    }

    void dayNumbersRoundTrip()
    {
        // The whole part counts days from 30.12.1899 and the fraction is the time of day, so 18:00
        // adds 0.75.
        const QDateTime value(QDate(2024, 2, 29), QTime(18, 0));
        QCOMPARE(DateTimeToDays(value), 45351.75);
        QCOMPARE(DaysToDateTime(45351.75), value);
        // Below zero the fraction still counts forward from midnight: -1.25 is one day back and
        // then 06:00, not 18:00 on the 28th as on a plain number line.
        QCOMPARE(DaysToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
        QCOMPARE(DateTimeToDays(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
        // Day number zero reads as no date, so that one midnight does not come back from a round
        // trip.
        QVERIFY(!DaysToDateTime(0).isValid());
    }

    void sqlTextForms()
    {
        const QDateTime value(QDate(2026, 12, 17), QTime(9, 5, 7, 42));
        QCOMPARE(SqlDateTimeText(value), QStringLiteral("2026-12-17 09:05:07.042"));
        QCOMPARE(SqlTextToDateTime(SqlDateTimeText(value)), value);
        QCOMPARE(SqlTextToDateTime(QStringLiteral("2026-12-17")),
                 QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QVERIFY(!SqlTextToDateTime(QStringLiteral("nonsense")).isValid());
    }

    void startupTimeZoneIsKept()
    {
        const QByteArray before = qgetenv("TZ");
        // qgetenv gives an empty array both for an unset and for an empty variable, so whether it
        // was set is remembered apart.
        const bool wasSet = qEnvironmentVariableIsSet("TZ");
        const QDateTime local(QDate(2026, 7, 1), QTime(12, 0));
        qunsetenv("TZ");
        KeepStartupTimeZone();
        QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
        // The same zone as the system's: a local time keeps its instant.
        QCOMPARE(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
        // A zone that is already set is left alone; only a missing one is filled in.
        qputenv("TZ", "UTC");
        KeepStartupTimeZone();
        QCOMPARE(qgetenv("TZ"), QByteArray("UTC"));
        if (wasSet)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        // Makes the C library read the restored TZ again, so the tests that follow do not work in
        // UTC.
        tzset();
    }

    void sqlTextReadLikeItsPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2026, 3, 2);
        QTest::newRow("milliseconds") << "2026-03-02 23:59:58.999" << QDateTime(day, QTime(23, 59, 58, 999));
        QTest::newRow("T and milliseconds") << "2026-03-02T10:00:00.000" << QDateTime(day, QTime(10, 0));
        QTest::newRow("seconds") << "2026-03-02 10:11:12" << QDateTime(day, QTime(10, 11, 12));
        QTest::newRow("T and seconds") << "2026-03-02T10:11:12" << QDateTime(day, QTime(10, 11, 12));
        QTest::newRow("minutes") << "2026-03-02 10:11" << QDateTime(day, QTime(10, 11));
        QTest::newRow("day") << "2026-03-02" << QDateTime(day, QTime(0, 0));
        QTest::newRow("spaces around") << "  2024-02-29 " << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
        QTest::newRow("no such day") << "2026-02-30" << QDateTime();
        // 24:00:00 is refused, not read as midnight of the next day.
        QTest::newRow("no such hour") << "2026-03-02 24:00:00" << QDateTime();
        // The T is taken only with seconds present; the same minutes after a blank are read, as in
        // the row "minutes".
        QTest::newRow("T with minutes only") << "2026-03-02T10:11" << QDateTime();
        QTest::newRow("letter among digits") << "2026-O3-02" << QDateTime();
        // A general number conversion would take "+026" as 26, so each place has to be checked for
        // a digit.
        QTest::newRow("sign in the year") << "+026-03-02" << QDateTime();
        QTest::newRow("slashes") << "2026/03/02" << QDateTime();
    }

    void sqlTextReadLikeItsPattern()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(SqlTextToDateTime(text), expected);
    }
};

ORVELA_TEST_MAIN(TestAppFormat)
#include "tst_uAppFormat.moc"
