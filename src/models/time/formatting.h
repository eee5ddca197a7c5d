#pragma once

// The text forms of clock times, time ranges, dates and durations that the
// whole interface and the exports share. Month names are English; clock
// times are 24-hour with two-digit hours unless the 12-hour switch is on.

#include "platform/time/date_time.h"

#include <QString>

namespace tavrin::models {

// The process-wide 12-hour clock switch, off at start. The app shell sets it
// from the user's preference; clockHour (and what builds on it) reads it.
void setUse12HourClock(bool on);
bool use12HourClock();

// "00".."23"; with the switch on "12", "1".."11" (no am/pm mark).
// InvalidArgument outside 0..23.
QString clockHour(int hour);
// "09:05", or "09:05:30" with seconds.
QString formatClock(const DateTime& time, bool withSeconds = false);

// "09:00–10:30" (the default separator is an en dash); midnight to a later
// midnight gives "All day" for one calendar day and "All day · 3 days" for
// more.
QString formatTimeRange(const DateTime& start, const DateTime& end,
                        const QString& separator = QStringLiteral("\u2013"));

// "Jan".."Dec"; InvalidArgument outside 1..12.
QString monthAbbreviation(int month);
// "Mar 7".
QString formatDate(const DateTime& time);
// "Mar 7, 2025".
QString formatDateYear(const DateTime& time);
// formatDate within the year of `now`, formatDateYear outside it: a date of
// another year never reads as this year's.
QString formatDateNear(const DateTime& time, const DateTime& now);
// "Mar 7, 09:05".
QString formatDateTime(const DateTime& time);

// "45s", "25m", "2h", "1h 30m", truncated toward zero; no day unit (48h).
// Negative durations are written in seconds ("-90s").
QString formatDuration(Duration duration);

} // namespace tavrin::models
