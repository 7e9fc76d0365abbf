/*
 * Checks the date range type and the filter strip that shows and edits such a range. TFilterWindow
 * builds a strip with today fixed at 15 May 2026, so the days expected of each preset do not
 * depend on when the tests run. A null date means an open end, and an end that is given belongs to
 * the range. Choosing a preset, typing an end and calling a setter all work on the strip's one
 * current range and report through Changed. The spies count these signals from step to step, so
 * the order of the steps matters.
 */
#include "uTestSupport.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppControls.h"
#include "ui/uAppDateRange.h"
#include "ui/uAppDateRangeFilter.h"
#include "ui/uAppUi.h"

#include "foundation/uAppException.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

Q_DECLARE_METATYPE(TAppDateRangePreset)

namespace {

// Hosts one filter inside a form and builds it in the constructor. AKinds names the kinds of date;
// with an empty list the strip offers no choice of kind.
class TFilterWindow : public TAppCodeForm
{
public:
    TAppDateRangeFilter* Filter;

    explicit TFilterWindow(TAppDateRangePreset APreset, const QStringList& AKinds = {})
        : TAppCodeForm(nullptr, QStringLiteral("Filtr"))
    {
        // The panel has to exist first, since the filter's constructor throws when its group is
        // null.
        TAppLayoutGroup* strip = TAppDateRangeFilter::AddPanel(Body(), -1);
        Filter = new TAppDateRangeFilter(this, strip, QStringLiteral("Okres:"), APreset, AKinds,
                                         QDate(2026, 5, 15));
    }
};

} // namespace

class TTestAppDateRange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void presetsCountFromToday_data()
    {
        QTest::addColumn<TAppDateRangePreset>("preset");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("this month") << drpThisMonth << QDate(2026, 2, 10) << QDate(2026, 2, 1)
                                    << QDate(2026, 2, 28);
        QTest::newRow("this month, leap February")
            << drpThisMonth << QDate(2024, 2, 29) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        // 31 March has no counterpart in February, so the day cannot simply be carried over: the
        // result is the whole month, 1 to 28 February.
        QTest::newRow("last month from the 31st")
            << drpLastMonth << QDate(2026, 3, 31) << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        QTest::newRow("last month over the new year")
            << drpLastMonth << QDate(2026, 1, 5) << QDate(2025, 12, 1) << QDate(2025, 12, 31);
        QTest::newRow("this quarter")
            << drpThisQuarter << QDate(2026, 5, 15) << QDate(2026, 4, 1) << QDate(2026, 6, 30);
        QTest::newRow("this quarter, its last day")
            << drpThisQuarter << QDate(2026, 12, 31) << QDate(2026, 10, 1) << QDate(2026, 12, 31);
        // January lies in the first quarter, so the previous one belongs to the year before:
        // October to December 2025.
        QTest::newRow("last quarter over the new year")
            << drpLastQuarter << QDate(2026, 1, 10) << QDate(2025, 10, 1) << QDate(2025, 12, 31);
        QTest::newRow("last quarter")
            << drpLastQuarter << QDate(2026, 8, 1) << QDate(2026, 4, 1) << QDate(2026, 6, 30);
        QTest::newRow("this year") << drpThisYear << QDate(2026, 7, 4) << QDate(2026, 1, 1)
                                   << QDate(2026, 12, 31);
        QTest::newRow("last year") << drpLastYear << QDate(2026, 1, 1) << QDate(2025, 1, 1)
                                   << QDate(2025, 12, 31);
        QTest::newRow("all") << drpAll << QDate(2026, 7, 4) << QDate() << QDate();
        // Custom has no days of its own to count, so it gives two null dates, just as all does.
        QTest::newRow("custom is all") << drpCustom << QDate(2026, 7, 4) << QDate() << QDate();
    }

    void presetsCountFromToday()
    {
        QFETCH(TAppDateRangePreset, preset);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const TAppDateRange range = TAppDateRange::ForPreset(preset, today);
        QCOMPARE(range.DateFrom, from);
        QCOMPARE(range.DateTo, to);
    }

    void containsAndText_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("contains");
        QTest::addColumn<QString>("text");
        const QDate may1(2026, 5, 1), may31(2026, 5, 31);
        QTest::newRow("all holds any day")
            << QDate() << QDate() << QDate(1990, 1, 1) << true << QStringLiteral("wszystkie daty");
        // With both ends open even a null date is inside; it drops out as soon as one end is set.
        QTest::newRow("all holds no date")
            << QDate() << QDate() << QDate() << true << QStringLiteral("wszystkie daty");
        QTest::newRow("up to, the last day")
            << QDate() << may31 << may31 << true << QStringLiteral("do 31.05.2026");
        QTest::newRow("up to, long before")
            << QDate() << may31 << QDate(1900, 1, 1) << true << QStringLiteral("do 31.05.2026");
        QTest::newRow("up to, the day after")
            << QDate() << may31 << QDate(2026, 6, 1) << false << QStringLiteral("do 31.05.2026");
        // A null QDate compares as earlier than every valid one, so testing only that the date is
        // not after DateTo would let it in. Contains has to turn it down separately.
        QTest::newRow("open end, no date")
            << QDate() << may31 << QDate() << false << QStringLiteral("do 31.05.2026");
        QTest::newRow("from, the first day")
            << may1 << QDate() << may1 << true << QStringLiteral("od 01.05.2026");
        QTest::newRow("from, the day before")
            << may1 << QDate() << QDate(2026, 4, 30) << false << QStringLiteral("od 01.05.2026");
        QTest::newRow("both ends, inside")
            << may1 << may31 << QDate(2026, 5, 15) << true << QStringLiteral("01.05.2026 - 31.05.2026");
        QTest::newRow("both ends, after")
            << may1 << may31 << QDate(2026, 6, 1) << false << QStringLiteral("01.05.2026 - 31.05.2026");
    }

    void containsAndText()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, date);
        QFETCH(bool, contains);
        QFETCH(QString, text);
        const TAppDateRange range = TAppDateRange::Make(from, to);
        QCOMPARE(range.Contains(date), contains);
        QCOMPARE(range.Text(), text);
        // A range counts as all only when both ends are null; with a single open end it is still a
        // limit.
        QCOMPARE(range.IsAll(), from.isNull() && to.isNull());
    }

    void stripShowsPresetsAndReportsNothingWhileBuilt()
    {
        TFilterWindow window(drpThisQuarter);
        TAppDateRangeFilter* filter = window.Filter;
        QStringList captions;
        for (int i = 0; i < filter->PresetCombo()->count(); ++i)
            captions << filter->PresetCombo()->itemText(i);
        // The order matters: further down a preset's enum value is used as the combo index, so
        // drpAll is row 0, drpLastYear row 6 and drpCustom row 7. A new preset has to take the
        // same place in the enum and in the list.
        QCOMPARE(captions,
                 QStringList({QStringLiteral("Wszystkie daty"), QStringLiteral("Bieżący miesiąc"),
                              QStringLiteral("Poprzedni miesiąc"), QStringLiteral("Bieżący kwartał"),
                              QStringLiteral("Poprzedni kwartał"), QStringLiteral("Bieżący rok"),
                              QStringLiteral("Poprzedni rok"), QStringLiteral("Inny zakres")}));
        // The window reads the initial range itself.
        QCOMPARE(filter->Preset(), drpThisQuarter);
        QCOMPARE(filter->Range(), TAppDateRange::Make(QDate(2026, 4, 1), QDate(2026, 6, 30)));
        QCOMPARE(filter->FromEdit()->LineEdit()->text(), QStringLiteral("01.04.2026"));
        // One kind of date: no "Data:" choice, kind 0 whatever is asked.
        QCOMPARE(filter->KindCombo(), nullptr);
        QSignalSpy changed(filter, &TAppDateRangeFilter::Changed);
        filter->SetDateKind(1);
        QCOMPARE(filter->DateKind(), 0);
        QCOMPARE(changed.count(), 0);

        // Choosing a preset shows its days and reports once; "Inny zakres" alone changes nothing.
        filter->PresetCombo()->setCurrentIndex(drpLastYear);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(filter->Range(), TAppDateRange::Make(QDate(2025, 1, 1), QDate(2025, 12, 31)));
        filter->PresetCombo()->setCurrentIndex(drpCustom);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(filter->Range(), TAppDateRange::Make(QDate(2025, 1, 1), QDate(2025, 12, 31)));
        filter->PresetCombo()->setCurrentIndex(drpAll);
        QCOMPARE(changed.count(), 2);
        QVERIFY(filter->Range().IsAll());
        QCOMPARE(filter->FromEdit()->LineEdit()->text(), QString());

        // Writing a range: "Wszystkie daty" for all, otherwise "Inny zakres".
        filter->SetRange(TAppDateRange::Make(QDate(2026, 1, 1), QDate()));
        QCOMPARE(filter->Preset(), drpCustom);
        QCOMPARE(filter->Range().Text(), QStringLiteral("od 01.01.2026"));
        filter->SetRange(TAppDateRange::All());
        QCOMPARE(filter->Preset(), drpAll);
        // Both writes above were reported, taking the count from 2 to 4, so SetRange tells
        // listeners just as a choice in the combo does.
        QCOMPARE(changed.count(), 4);
    }

    void aTypedEndMovesTheOtherAndShowsCustom_data()
    {
        QTest::addColumn<bool>("typeEnd");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // The strip starts at this month: 01.05.2026 - 31.05.2026.
        QTest::newRow("end before the start moves the start")
            << true << QStringLiteral("20.04.2026") << QDate(2026, 4, 20) << QDate(2026, 4, 20);
        // The typed end wins and the other follows it, so the range does not turn inside out: a
        // start of 10 June against an end of 31 May gives the single day 10 June.
        QTest::newRow("start after the end moves the end")
            << false << QStringLiteral("10.06.2026") << QDate(2026, 6, 10) << QDate(2026, 6, 10);
        QTest::newRow("end inside leaves the start")
            << true << QStringLiteral("20.05.2026") << QDate(2026, 5, 1) << QDate(2026, 5, 20);
        // An emptied end does not pull the other along: the start becomes open and 31 May stays.
        QTest::newRow("emptied start is open") << false << QString() << QDate() << QDate(2026, 5, 31);
    }

    void aTypedEndMovesTheOtherAndShowsCustom()
    {
        QFETCH(bool, typeEnd);
        QFETCH(QString, typed);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        TFilterWindow window(drpThisMonth);
        window.show();
        TAppDateRangeFilter* filter = window.Filter;
        QSignalSpy changed(filter, &TAppDateRangeFilter::Changed);
        QLineEdit* edit = (typeEnd ? filter->ToEdit() : filter->FromEdit())->LineEdit();
        edit->setFocus();
        // Selecting the old text first makes the typing replace it. Typing an empty string would
        // press no key and leave the old date, so that case presses Delete instead.
        edit->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // Even when the typed end drags the other with it, listeners get one signal, not one for
        // each end.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(filter->Preset(), drpCustom);
        QCOMPARE(filter->PresetCombo()->currentText(), QStringLiteral("Inny zakres"));
        QCOMPARE(filter->Range(), TAppDateRange::Make(from, to));
    }

    void kindsOfDate()
    {
        TFilterWindow window(drpAll, {QStringLiteral("Utworzenia"), QStringLiteral("Wykonania")});
        TAppDateRangeFilter* filter = window.Filter;
        QVERIFY(filter->KindCombo());
        QCOMPARE(TAppLayoutGroup::FindItem(filter->KindCombo())->Caption(), QStringLiteral("Data:"));
        QCOMPARE(filter->DateKind(), 0);
        QSignalSpy changed(filter, &TAppDateRangeFilter::Changed);
        // With two kinds, 0 and 1 are the valid values. 2 and -1 are ignored and 0 is already set,
        // so none of the three calls may report.
        filter->SetDateKind(2);
        filter->SetDateKind(-1);
        filter->SetDateKind(0);
        QCOMPARE(changed.count(), 0);
        filter->KindCombo()->setCurrentIndex(1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(filter->DateKind(), 1);
        filter->SetDateKind(0);
        QCOMPARE(changed.count(), 2);
        // Code sets an end as the user would.
        filter->SetDateTo(QDate(2026, 3, 1));
        QCOMPARE(changed.count(), 3);
        // The window started at drpAll; one limit set by code is enough to turn the choice into a
        // custom range.
        QCOMPARE(filter->Preset(), drpCustom);
    }

    void stripNeedsAGroupAndTakesItsPlace()
    {
        QWidget owner;
        try {
            // The null group must stop the constructor with an exception; QFAIL is reached only if
            // it does not.
            TAppDateRangeFilter filter(&owner, nullptr, QStringLiteral("Okres:"), drpAll);
            QFAIL("a filter without a group was built");
        } catch (const EArgumentNilException& error) {
            QCOMPARE(error.Message(), QStringLiteral("Filtr dat wymaga grupy układu okna."));
        }
        TAppLayoutGroup body(ldVertical, QString());
        auto* first = new QLineEdit;
        body.AddItem(first, QString(), ahClient);
        TAppLayoutGroup* strip = TAppDateRangeFilter::AddPanel(&body, 0);
        // Position 0 puts the panel before the line edit added earlier, so in a vertical body the
        // strip goes above existing content. The returned group is itself the control of the new
        // layout item.
        QCOMPARE(body.Items().front()->Control(), strip);
        QVERIFY(!strip->HasBorder());
        QCOMPARE(strip->Direction(), ldHorizontal);
    }
};

ORVELA_TEST_MAIN(TTestAppDateRange)
#include "tst_uAppDateRange.moc"
