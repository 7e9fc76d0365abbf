#pragma once
// The one date helper: texts of dates for windows and messages, the day-number form of
// stored formats (days since 1899-12-30, the time as the fraction) and the sortable text
// form in which SQLite keeps date-times. A null QDateTime is "no date".

#include "uAppFormat.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// Short date ("dd.MM.yyyy"); "" for no date and for any value within a day of the zero date.
QString DateText(const QDateTime& AValue);
QString DateText(const QDateTime& AValue, const TFormatSettings& ASettings);
QString DateText(const QDate& AValue);
// Short date, a blank and the short time ("dd.MM.yyyy HH:mm"); "" for no date.
QString DateTimeText(const QDateTime& AValue);
QString DateTimeText(const QDateTime& AValue, const TFormatSettings& ASettings);

// Day numbers: 0 is 1899-12-30 00:00 local time; a null QDateTime converts to 0 and back.
double DateTimeToDays(const QDateTime& AValue);
QDateTime DaysToDateTime(double ADays);

// SQLite's stored forms: "yyyy-MM-dd HH:mm:ss.zzz" and "yyyy-MM-dd"; empty for no date.
QString SqlDateTimeText(const QDateTime& AValue);
QString SqlDateText(const QDate& AValue);
// Reads the stored forms back (also an ISO form with "T", with or without milliseconds);
// a null QDateTime for empty or unreadable text.
QDateTime SqlTextToDateTime(const QString& AText);

// Keeps the process in the time zone it started in: without TZ the C library reads the zone file
// again for every local date-time it makes, which a list of thousands of rows pays for
// thousands of times. Sets TZ to the system's zone file when TZ is not set; a zone the user or
// the system set explicitly stays. Called once at start-up, before any window or database.
void KeepStartupTimeZone();

// Start of the day of a date-time (local), null for null.
QDateTime StartOfDay(const QDateTime& AValue);
