/*
 * Checks how amounts and dates are formatted and parsed, and how the edits, the limited memo and
 * the elided label react to typing, focus and size. The table-driven tests come in pairs: Qt Test
 * runs the _data slot first and then calls its partner once per row. Amounts held as qint64 are
 * whole ten-thousandths, so 12345600 stands for 1234.56. The tests of typing use a window with a
 * second control, because an edit takes over its text when the focus moves away.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "ui/uAppControls.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

// Makes the type known to Qt's meta-type system, which addColumn and QFETCH use to carry an empty
// or filled optional through the table.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TTestAppControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void numberPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("text");
        QTest::newRow("money") << QStringLiteral(",0.00") << qint64(123456789) << QStringLiteral("12 345,68");
        // -50 is -0.0050, exactly half a hundredth, and rounds away from zero to -0,01. In the
        // next row -49 is -0.0049 and rounds to zero, where the minus sign has to vanish too.
        QTest::newRow("half away from zero")
            << QStringLiteral(",0.00") << qint64(-50) << QStringLiteral("-0,01");
        QTest::newRow("negative rounds to zero")
            << QStringLiteral(",0.00") << qint64(-49) << QStringLiteral("0,00");
        // No digits follow the point, so -1234.5 becomes -1 235 with no separator left at the end.
        QTest::newRow("integer pattern")
            << QStringLiteral(",0.;-,0.") << qint64(-12345000) << QStringLiteral("-1 235");
        QTest::newRow("own negative section")
            << QStringLiteral(",0.00;(,0.00)") << qint64(-15000) << QStringLiteral("(1,50)");
        QTest::newRow("optional decimals")
            << QStringLiteral(",0.####") << qint64(15000) << QStringLiteral("1,5");
        QTest::newRow("optional decimals of a whole")
            << QStringLiteral(",0.####") << qint64(20000) << QStringLiteral("2");
        QTest::newRow("no grouping") << QStringLiteral("0.00") << qint64(12345678900)
                                     << QStringLiteral("1234567,89");
        QTest::newRow("grouped integer")
            << QStringLiteral(",0") << qint64(9876543210000) << QStringLiteral("987 654 321");
        // The two ends of qint64 hold 922337203685477.5807 and -922337203685477.5808. The smallest
        // has no positive counterpart in qint64, so negating it before formatting would overflow.
        QTest::newRow("largest") << QStringLiteral(",0.00") << std::numeric_limits<qint64>::max()
                                 << QStringLiteral("922 337 203 685 477,58");
        QTest::newRow("smallest") << QStringLiteral(",0.00") << std::numeric_limits<qint64>::min()
                                  << QStringLiteral("-922 337 203 685 477,58");
    }

    void numberPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(qint64, units);
        QFETCH(QString, text);
        QCOMPARE(FormatDisplayNumber(pattern, units), text);
    }

    void floatPatterns()
    {
        // These calls pass a double in plain units, not ten-thousandths. All three values are
        // exact in binary, so -2.5 is a true halfway case and shows rounding away from zero.
        QCOMPARE(FormatDisplayNumber(QStringLiteral(",0.00"), 1234.5), QStringLiteral("1 234,50"));
        QCOMPARE(FormatDisplayNumber(QStringLiteral(",0.####"), 0.125), QStringLiteral("0,125"));
        QCOMPARE(FormatDisplayNumber(QStringLiteral(",0"), -2.5), QStringLiteral("-3"));
        QCOMPARE(NumberDisplayPattern(2), QStringLiteral(",0.00;-,0.00"));
        QCOMPARE(NumberDisplayPattern(0), QStringLiteral(",0.;-,0."));
    }

    void typedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<std::optional<qint64>>("units");
        QTest::newRow("grouped with comma")
            << QStringLiteral("1 234,56") << 2 << std::optional<qint64>(12345600);
        QTest::newRow("point") << QStringLiteral("-12.75") << 2 << std::optional<qint64>(-127500);
        QTest::newRow("plus") << QStringLiteral("+5") << 0 << std::optional<qint64>(50000);
        QTest::newRow("fraction only") << QStringLiteral(",5") << 2 << std::optional<qint64>(5000);
        // Rounding goes to the decimals allowed, not to the four that the units can hold: 0,125
        // with two decimals becomes 0,13, which is 1300.
        QTest::newRow("more decimals rounded") << QStringLiteral("0,125") << 2 << std::optional<qint64>(1300);
        QTest::newRow("four decimals") << QStringLiteral("0,0001") << 4 << std::optional<qint64>(1);
        QTest::newRow("letters") << QStringLiteral("12a") << 2 << std::optional<qint64>();
        QTest::newRow("separator only") << QStringLiteral(",") << 2 << std::optional<qint64>();
        QTest::newRow("two separators") << QStringLiteral("1,2,3") << 2 << std::optional<qint64>();
        // Fifteen digits scaled by 10000 come to about 1.23e18, which a qint64 could still hold,
        // so the refusal cannot rest on an overflow check alone.
        QTest::newRow("too many digits") << QStringLiteral("123456789012345") << 2 << std::optional<qint64>();
        QTest::newRow("empty") << QString() << 2 << std::optional<qint64>();
    }

    void typedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(std::optional<qint64>, units);
        QCOMPARE(ParseNumberText(text, decimals), units);
    }

    void typedDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("full") << QStringLiteral("01.02.2024") << QDate(2024, 2, 1);
        QTest::newRow("short") << QStringLiteral("1.2.24") << QDate(2024, 2, 1);
        // The missing year comes from the reference date that typedDates passes, 10 June 2023; the
        // result may lie after it.
        QTest::newRow("this year") << QStringLiteral("5.11") << QDate(2023, 11, 5);
        QTest::newRow("digits") << QStringLiteral("31122025") << QDate(2025, 12, 31);
        QTest::newRow("six digits") << QStringLiteral("010324") << QDate(2024, 3, 1);
        QTest::newRow("iso") << QStringLiteral("2024-02-29") << QDate(2024, 2, 29);
        QTest::newRow("no such day") << QStringLiteral("31.02.2024") << QDate();
        QTest::newRow("words") << QStringLiteral("jutro") << QDate();
    }

    void typedDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(ParseDateText(text, QDate(2023, 6, 10)), date);
    }

    void moneyEditShowsGroupedAndEditsPlain()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new TAppMoneyEdit(2, &window);
        auto* other = new QPushButton(QStringLiteral("Dalej"), &window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(edit->IsEmpty());
        QSignalSpy changed(edit, &TAppMoneyEdit::ValueChanged);
        edit->setFocus();
        // Letters are dropped and a third decimal is refused, so the a, the x and the 7 go
        // missing. The typed point stays until the focus leaves.
        QTest::keyClicks(edit, QStringLiteral("12a34.5x67"));
        QCOMPARE(edit->text(), QStringLiteral("1234.56"));
        other->setFocus();
        QCOMPARE(edit->Value().Raw(), qint64(12345600));
        QCOMPARE(edit->text(), QStringLiteral("1 234,56"));
        // Ten key presses and the loss of focus add up to one ValueChanged in total.
        QCOMPARE(changed.size(), 1);
        edit->setFocus();
        QCOMPARE(edit->text(), QStringLiteral("1234,56"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        other->setFocus();
        QVERIFY(edit->IsEmpty());
        QCOMPARE(edit->Value().Raw(), qint64(0));
        // Setting a value rounds the stored amount and not just its text: -1.2355 with two
        // decimals is kept as -1.2400.
        edit->SetValue(Currency::FromRaw(-12355));
        QCOMPARE(edit->text(), QStringLiteral("-1,24"));
        QCOMPARE(edit->Value().Raw(), qint64(-12400));
    }

    // Text past the limit is cut off, typed or pasted; a character of two UTF-16 units at the limit
    // goes whole, never leaving half of it in the memo.
    void memoKeepsToItsLength()
    {
        QPlainTextEdit memo;
        LimitMemoLength(&memo, 5);
        memo.setPlainText(QStringLiteral("abcdefgh"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("abcde"));
        // The character takes units five and six, so a plain cut at five would keep its first
        // half. It is dropped whole, and the x after it does not move up into the free place.
        memo.setPlainText(QStringLiteral("abcd") + QString::fromUtf8("\xF0\x9F\x98\x80") +
                          QStringLiteral("x"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("abcd"));
        memo.setPlainText(QStringLiteral("abc") + QString::fromUtf8("\xF0\x9F\x98\x80"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("abc") + QString::fromUtf8("\xF0\x9F\x98\x80"));
    }

    void dateEditMayBeEmpty()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new TAppDateEdit(&window);
        auto* other = new QPushButton(QStringLiteral("Dalej"), &window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(edit->IsEmpty());
        edit->setFocus();
        QTest::keyClicks(edit->LineEdit(), QStringLiteral("1.2.2024"));
        other->setFocus();
        QCOMPARE(edit->Date(), QDate(2024, 2, 1));
        QCOMPARE(edit->LineEdit()->text(), QStringLiteral("01.02.2024"));

        // A date that does not exist says so and brings the last valid date back.
        edit->LineEdit()->setText(QStringLiteral("31.02.2024"));
        QVERIFY(!edit->CommitText());
        QCOMPARE(QToolTip::text(), QStringLiteral("Niepoprawna data"));
        QCOMPARE(edit->Date(), QDate(2024, 2, 1));
        QCOMPARE(edit->LineEdit()->text(), QStringLiteral("01.02.2024"));

        edit->LineEdit()->setFocus();
        QTest::keyClick(edit->LineEdit(), Qt::Key_Up);
        QCOMPARE(edit->Date(), QDate(2024, 2, 2));

        // Clearing is a valid commit, unlike a wrong date: CommitText returns true and the
        // previous date does not come back.
        edit->LineEdit()->clear();
        QVERIFY(edit->CommitText());
        QVERIFY(edit->IsEmpty());
    }

    void calendarChoosesClearsAndGivesToday()
    {
        TAppDateEdit edit;
        edit.SetDate(QDate(2024, 5, 10));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        FindControl<QToolButton>(&edit, "btnCalendar")->click();
        QVERIFY(edit.Popup() && edit.Popup()->isVisible());
        QCOMPARE(FindControl<QCalendarWidget>(&edit, "DateEditCalendar")->selectedDate(), QDate(2024, 5, 10));
        FindControl<QCalendarWidget>(&edit, "DateEditCalendar")->setSelectedDate(QDate(2024, 5, 20));
        // Setting the selected date in code does not make the calendar emit clicked, so the test
        // emits it as a mouse click would.
        Q_EMIT FindControl<QCalendarWidget>(&edit, "DateEditCalendar")->clicked(QDate(2024, 5, 20));
        QCOMPARE(edit.Date(), QDate(2024, 5, 20));
        QTRY_VERIFY(!edit.Popup());

        edit.ShowCalendar();
        edit.Popup()->findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
        QVERIFY(edit.IsEmpty());
        edit.ShowCalendar();
        edit.Popup()->findChild<QPushButton*>(QStringLiteral("btnToday"))->click();
        QCOMPARE(edit.Date(), QDate::currentDate());
        QTRY_VERIFY(!edit.Popup());

        edit.SetReadOnly(true);
        edit.ShowCalendar();
        QVERIFY(!edit.Popup());
    }

    void elidedLabelNeverWidensItsWindow()
    {
        TAppElidedLabel label;
        label.setText(
            QStringLiteral("Wczytano 1250 zadań z 14 projektów w 3 firmach; ostatnia zmiana dzisiaj."));
        // The minimum has to stay small whatever the text; one based on the full text would force
        // the window to that width.
        QVERIFY(label.minimumSizeHint().width() < 60);
        label.resize(120, 20);
        QVERIFY(label.ShownText().endsWith(QChar(0x2026)));
        QVERIFY(label.ShownText().size() < label.text().size());
        // The hint shows the whole text.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
        // Sent straight to the label, the event is handled before the call returns, so no hovering
        // or delay is needed.
        QCoreApplication::sendEvent(&label, &help);
        QCOMPARE(QToolTip::text(), label.text());
        label.resize(1000, 20);
        QCOMPARE(label.ShownText(), label.text());
    }
};

// The .moc include has to follow the class, because a Q_OBJECT class defined in a source file gets
// its meta-object from there, and Qt Test finds the test slots through that meta-object.
ORVELA_TEST_MAIN(TTestAppControls)
#include "tst_uAppControls.moc"
