/*
 * Turns a preset and a reference day into a pair of dates, and tests days against such a pair.
 * Every preset is worked out from the first day of the current month, quarter or year, so no table
 * of month lengths is needed. A null date means an open end throughout, which is why Make turns
 * invalid dates into null ones.
 */
#include "uAppDateRange.h"

#include "foundation/uAppDate.h"

QStringList DateRangePresetCaptions()
{
    return {QStringLiteral("Wszystkie daty"),    QStringLiteral("Bieżący miesiąc"),
            QStringLiteral("Poprzedni miesiąc"), QStringLiteral("Bieżący kwartał"),
            QStringLiteral("Poprzedni kwartał"), QStringLiteral("Bieżący rok"),
            QStringLiteral("Poprzedni rok"),     QStringLiteral("Inny zakres")};
}

TAppDateRange TAppDateRange::Make(const QDate& ADateFrom, const QDate& ADateTo)
{
    // An invalid date (a day that does not exist) counts as an open end, not as a day.
    return {ADateFrom.isValid() ? ADateFrom : QDate(), ADateTo.isValid() ? ADateTo : QDate()};
}

TAppDateRange TAppDateRange::ForPreset(TAppDateRangePreset APreset, const QDate& AToday)
{
    if (!AToday.isValid())
        return All();
    const QDate month(AToday.year(), AToday.month(), 1);
    // The integer division drops the month to the start of its quarter: August gives (8 - 1) / 3 *
    // 3 + 1 = 7, so 1 July.
    const QDate quarter(AToday.year(), (AToday.month() - 1) / 3 * 3 + 1, 1);
    const QDate year(AToday.year(), 1, 1);
    switch (APreset) {
    case drpThisMonth:
        // The last day is the day before the next month begins, which gets February right in leap
        // years too.
        return {month, month.addMonths(1).addDays(-1)};
    case drpLastMonth:
        return {month.addMonths(-1), month.addDays(-1)};
    case drpThisQuarter:
        return {quarter, quarter.addMonths(3).addDays(-1)};
    case drpLastQuarter:
        return {quarter.addMonths(-3), quarter.addDays(-1)};
    case drpThisYear:
        return {year, QDate(AToday.year(), 12, 31)};
    case drpLastYear:
        return {year.addYears(-1), year.addDays(-1)};
    case drpAll:
    case drpCustom:
        break;
    }
    return All();
}

bool TAppDateRange::Contains(const QDate& ADate) const
{
    // This must come before the validity check, because only a fully open range accepts a missing
    // date.
    if (IsAll())
        return true;
    if (!ADate.isValid())
        return false;
    return (DateFrom.isNull() || ADate >= DateFrom) && (DateTo.isNull() || ADate <= DateTo);
}

QString TAppDateRange::Text() const
{
    if (IsAll())
        return QStringLiteral("wszystkie daty");
    if (DateTo.isNull())
        return QStringLiteral("od ") + DateText(DateFrom);
    if (DateFrom.isNull())
        return QStringLiteral("do ") + DateText(DateTo);
    return DateText(DateFrom) + QStringLiteral(" - ") + DateText(DateTo);
}
