#pragma once

// Repeat rules beyond "every N days": a set of weekdays, or the n-th (or
// last) given weekday of every month, with their stored texts, labels and
// next dates; and how a timeline marker repeats. Weekdays are numbered
// Monday = 1 to Sunday = 7. Next dates keep the start's wall-clock hour and
// minute, so they never drift by an hour across a daylight-saving change.

#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

struct WeekdaySetRule {
    // Ascending, without repeats, each 1..7, never empty.
    QList<int> selected;

    bool operator==(const WeekdaySetRule&) const = default;

    // Sorts and de-duplicates; InvalidArgument for an empty list or a day
    // outside 1..7.
    static WeekdaySetRule of(const QList<int>& days);

    // "weekdays:" and day keys separated by ","; case and blanks around the
    // keys do not matter. Nothing for anything else, an unknown or empty key
    // included.
    static std::optional<WeekdaySetRule> parse(const std::optional<QString>& text);

    // "weekdays:mon,wed,fri". InvalidArgument when the set is empty or holds
    // a day outside 1..7 (also for label and the next dates).
    QString encode() const;
    // "Every day", "Every weekday", "Weekends", else "Mon, Wed, Fri".
    QString label() const;
};

// The next `count` days after the start's day (never the start's own day)
// whose weekday is selected, each at the start's hour and minute with zero
// seconds. InvalidArgument for a negative count.
QList<DateTime> nextWeekdayOccurrences(const WeekdaySetRule& rule, const DateTime& start, int count);

struct RelativeRule {
    std::optional<int> ordinal; // 1..4; nothing means the last one of the month
    int weekday = 1;            // 1..7

    bool operator==(const RelativeRule&) const = default;

    // InvalidArgument for an ordinal outside 1..4 or a weekday outside 1..7.
    static RelativeRule of(std::optional<int> ordinal, int weekday);

    // "monthly:2:tuesday", "monthly:last:friday". InvalidArgument for an
    // ordinal outside 1..4 or a weekday outside 1..7.
    QString encode() const;
    // "Last Friday", "1st Monday", "4th Thursday". InvalidArgument for a
    // weekday outside 1..7.
    QString label() const;
};

// The rule's day in the month of `month` (read in its own zone), at local
// midnight. InvalidArgument as RelativeRule::encode.
DateTime resolveInMonth(const RelativeRule& rule, const DateTime& month);

// Up to 12 of the rule's days strictly after the start, searched over the
// start's month and the 35 months after it, each at the start's hour and
// minute with zero seconds.
QList<DateTime> nextOccurrences(const RelativeRule& rule, const DateTime& start);

enum class MarkerRecurrence { none, yearly, monthly };

// "none", "yearly", "monthly".
QString toName(MarkerRecurrence value);

namespace MarkerRecurrenceX {
// Exact (case-sensitive) name; anything else is none.
MarkerRecurrence parse(const QString& name);
MarkerRecurrence parse(const std::optional<QString>& name);
} // namespace MarkerRecurrenceX

} // namespace tavrin::models
