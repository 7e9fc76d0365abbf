#pragma once
// A range of days with open ends, and the presets list windows offer for it ("Bieżący miesiąc",
// "Poprzedni kwartał", ...). Plain values and date arithmetic, no widgets: the filter strip that
// shows them is TAppDateRangeFilter (uAppDateRangeFilter.h).

#include <QDate>
#include <QString>
#include <QStringList>

// In the order the preset combo lists them.
enum TAppDateRangePreset
{
    drpAll,
    drpThisMonth,
    drpLastMonth,
    drpThisQuarter,
    drpLastQuarter,
    drpThisYear,
    drpLastYear,
    drpCustom
};

// The captions of the presets, in their order.
QStringList DateRangePresetCaptions();

struct TAppDateRange
{
    // A null date leaves that end open; both open is "all dates".
    QDate DateFrom;
    QDate DateTo;

    static TAppDateRange All() { return {}; }
    static TAppDateRange Make(const QDate& ADateFrom, const QDate& ADateTo);
    // The days of a preset seen from AToday; "all" for drpAll and drpCustom.
    static TAppDateRange ForPreset(TAppDateRangePreset APreset, const QDate& AToday);

    bool IsAll() const { return DateFrom.isNull() && DateTo.isNull(); }
    // Both ends count. An "all" range holds every date, even none; a range with an end holds no
    // missing date.
    bool Contains(const QDate& ADate) const;
    // "wszystkie daty", "od 01.05.2026", "do 31.05.2026" or "01.05.2026 - 31.05.2026".
    QString Text() const;

    friend bool operator==(const TAppDateRange&, const TAppDateRange&) = default;
};
