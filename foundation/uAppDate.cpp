#include "uAppDate.h"

#include <QTimeZone>
#include <cmath>
#include <ctime>

namespace {

const QDate& ZeroDate()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

constexpr qint64 MsPerDay = 86400000;

// The number of ACount digits at AFrom, or -1 when any of them is not a digit.
int DigitsAt(const QString& AText, qsizetype AFrom, int ACount)
{
    int value = 0;
    for (qsizetype i = AFrom; i < AFrom + ACount; ++i) {
        const char16_t c = AText.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd HH:mm:ss.zzz" (also with
// "T" before the time of the last two) in local time; invalid for any other text.
QDateTime IsoDateTimeText(const QString& AText)
{
    const qsizetype length = AText.size();
    if (length != 10 && length != 16 && length != 19 && length != 23)
        return QDateTime();
    if (AText.at(4) != u'-' || AText.at(7) != u'-')
        return QDateTime();
    const int year = DigitsAt(AText, 0, 4);
    const int month = DigitsAt(AText, 5, 2);
    const int day = DigitsAt(AText, 8, 2);
    const QDate date(year, month, day);
    if (year < 0 || month < 0 || day < 0 || !date.isValid())
        return QDateTime();
    if (length == 10)
        return QDateTime(date, QTime(0, 0));
    const QChar separator = AText.at(10);
    if ((separator != u' ' && (separator != u'T' || length == 16)) || AText.at(13) != u':')
        return QDateTime();
    int second = 0;
    int ms = 0;
    if (length >= 19) {
        if (AText.at(16) != u':')
            return QDateTime();
        second = DigitsAt(AText, 17, 2);
    }
    if (length == 23) {
        if (AText.at(19) != u'.')
            return QDateTime();
        ms = DigitsAt(AText, 20, 3);
    }
    const int hour = DigitsAt(AText, 11, 2);
    const int minute = DigitsAt(AText, 14, 2);
    if (hour < 0 || minute < 0 || second < 0 || ms < 0)
        return QDateTime();
    const QTime time(hour, minute, second, ms);
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

} // namespace

double DateTimeToDays(const QDateTime& AValue)
{
    if (!AValue.isValid())
        return 0.0;
    const qint64 days = ZeroDate().daysTo(AValue.date());
    const double fraction = double(AValue.time().msecsSinceStartOfDay()) / double(MsPerDay);
    // Before the zero date the fraction counts away from zero, as stored formats keep it.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime DaysToDateTime(double ADays)
{
    if (ADays == 0.0 || !std::isfinite(ADays))
        return QDateTime();
    const double whole = std::trunc(ADays);
    const double fraction = std::fabs(ADays - whole);
    qint64 ms = qint64(std::llround(fraction * double(MsPerDay)));
    qint64 days = qint64(whole);
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        days += ADays >= 0 ? 1 : -1;
    }
    return QDateTime(ZeroDate().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString DateText(const QDateTime& AValue, const TFormatSettings& ASettings)
{
    if (!AValue.isValid())
        return QString();
    if (std::trunc(DateTimeToDays(AValue)) == 0.0)
        return QString();
    return AValue.date().toString(ASettings.ShortDateFormat);
}

QString DateText(const QDateTime& AValue)
{
    return DateText(AValue, PolishFormatSettings());
}

QString DateText(const QDate& AValue)
{
    if (!AValue.isValid() || AValue == ZeroDate())
        return QString();
    return AValue.toString(PolishFormatSettings().ShortDateFormat);
}

QString DateTimeText(const QDateTime& AValue, const TFormatSettings& ASettings)
{
    if (!AValue.isValid() || DateTimeToDays(AValue) == 0.0)
        return QString();
    return AValue.toString(ASettings.ShortDateFormat + QLatin1Char(' ') + ASettings.ShortTimeFormat);
}

QString DateTimeText(const QDateTime& AValue)
{
    return DateTimeText(AValue, PolishFormatSettings());
}

QString SqlDateTimeText(const QDateTime& AValue)
{
    if (!AValue.isValid())
        return QString();
    return AValue.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString SqlDateText(const QDate& AValue)
{
    return AValue.isValid() ? AValue.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QDateTime SqlTextToDateTime(const QString& AText)
{
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return QDateTime();
    // The forms the program writes itself are read digit by digit: parsing by pattern is slow
    // enough to show when a list reads thousands of rows.
    QDateTime fast = IsoDateTimeText(text);
    if (fast.isValid())
        return fast;
    static const QString forms[] = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"),        QStringLiteral("yyyy-MM-dd"),
    };
    for (const QString& form : forms) {
        QDateTime value = QDateTime::fromString(text, form);
        if (value.isValid())
            return value;
    }
    return QDateTime();
}

void KeepStartupTimeZone()
{
#ifndef Q_OS_WIN
    // The zone file the C library reads when TZ is unset; with TZ naming it, the library reads it
    // once and then only compares the variable. Windows keeps its zone in the process already.
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
#endif
}

QDateTime StartOfDay(const QDateTime& AValue)
{
    return AValue.isValid() ? AValue.date().startOfDay() : QDateTime();
}
