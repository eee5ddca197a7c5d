#pragma once

// Quick capture's reading of one line of plain language: "review notes
// tomorrow 2pm for 90m" becomes a title, a start and a length. Recognised
// phrases are cut out of the title; what is not recognised stays in it.

#include "models/text/block_link.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

namespace tavrin::models {

struct ParsedCapture {
    QString title; // may be empty
    DateTime start;
    Duration duration = Duration::fromHours(1);
    bool hasDate = false;     // a date or an "in N units" phrase
    bool hasTime = false;     // a valid time of day
    bool hasDuration = false; // a "for ..." length
    // The recognised phrases in the order they were taken; offsets into the
    // line as typed.
    QList<CaptureSpan> spans;

    DateTime end() const;

    bool operator==(const ParsedCapture&) const = default;
};

// Reads the installed clock once. Never fails: every line, the empty one
// included, gives a result.
ParsedCapture parseCapture(const QString& line);
// The same against a given moment (read as local time).
ParsedCapture parseCapture(const QString& line, const DateTime& now);

// The next :00 or :30 strictly after now.
DateTime _nextHalfHour(const DateTime& now);
// Local midnight of the next day with that weekday (Monday = 1), 1 to 7 days
// ahead, never today. InvalidArgument outside 1..7.
DateTime _nextWeekday(const DateTime& now, int weekday);
// Local midnight of month/day in now's year (out-of-range days carry over),
// or one year later when that day has passed. InvalidArgument for a month
// outside 1..12.
DateTime _resolveMonthDay(const DateTime& now, int month, int day);

} // namespace tavrin::models
