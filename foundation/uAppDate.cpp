#include "uAppDate.h"

#include <QTimeZone>
#include <cmath>

namespace {

const QDate& ZeroDate()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

constexpr qint64 MsPerDay = 86400000;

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

QDateTime StartOfDay(const QDateTime& AValue)
{
    return AValue.isValid() ? AValue.date().startOfDay() : QDateTime();
}
