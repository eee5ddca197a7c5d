/*
 * Turns repeat rules into stored text, labels and concrete dates. Rules are plain structs that can
 * be filled in by hand, so the functions that use one check it again through daySet, requireValid
 * or requireWeekday before indexing a name table. Dates are built from the start's calendar fields
 * in its own zone by wallClock, not by adding durations, and weekday arithmetic runs in UTC. Bad
 * rule values throw, while unreadable stored text gives nothing or, for a marker, none.
 */
#include "models/time/recurrence.h"

#include "models/tasks/task_name_table.h"
#include "platform/base/errors.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace tavrin::models {

namespace {

// The four day tables run Monday to Sunday, so weekday n is at index n - 1. parse turns a position
// in this one back into a day number by adding 1.
constexpr std::array<const char*, 7> kDayKeys{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<const char*, 7> kShortNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 7> kMonthlyNames{"monday", "tuesday", "wednesday", "thursday",
                                                  "friday", "saturday", "sunday"};
constexpr std::array<const char*, 7> kLabelNames{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday"};

// Beyond any sensible horizon; keeps a runaway count from filling memory.
constexpr int kMaxWeekdayCount = 10000;

const detail::NameTable<MarkerRecurrence, 3> kMarkerRecurrences{"MarkerRecurrence", {"none", "yearly", "monthly"}};

bool isWeekday(int day) { return day >= 1 && day <= 7; }

void requireWeekday(int day)
{
    if (!isWeekday(day))
        throw InvalidArgument(QStringLiteral("Weekday must be 1 to 7, got %1").arg(day));
}

// Membership by day number (index 1..7), checked.
std::array<bool, 8> daySet(const WeekdaySetRule& rule)
{
    if (rule.selected.isEmpty())
        throw InvalidArgument(QStringLiteral("A weekday set needs at least one day"));
    // Slot 0 stays false, so day numbers index directly and counting the true slots gives the
    // number of selected days.
    std::array<bool, 8> set{};
    for (int day : rule.selected) {
        // The check must come before the write, because the day is used as an array index.
        requireWeekday(day);
        set[static_cast<std::size_t>(day)] = true;
    }
    return set;
}

// The ordinal stops at 4 because a fifth given weekday is missing from some months, while the
// fourth falls on day 28 at the latest.
void requireValid(const RelativeRule& rule)
{
    requireWeekday(rule.weekday);
    if (rule.ordinal && (*rule.ordinal < 1 || *rule.ordinal > 4))
        throw InvalidArgument(QStringLiteral("Ordinal must be 1 to 4, got %1").arg(*rule.ordinal));
}

// A wall-clock time in the zone the reference value reads its fields in.
DateTime wallClock(bool utc, int year, int month, int day, int hour = 0, int minute = 0)
{
    return utc ? DateTime::utc(year, month, day, hour, minute) : DateTime::local(year, month, day, hour, minute);
}

// Weekdays of calendar dates do not depend on the zone; UTC has no gaps.
int weekdayOf(int year, int month, int day) { return DateTime::utc(year, month, day).weekday(); }

// Day of the month (year and month already normalised) the rule names.
int dayInMonth(const RelativeRule& rule, int year, int month)
{
    if (!rule.ordinal) {
        const int last = DateTime::daysInMonth(year, month);
        // Steps back from the last day to the wanted weekday. If day 31 is a Sunday (7) and the
        // rule wants Friday (5), (7 - 5 + 7) % 7 is 2, which gives day 29. Adding 7 keeps the
        // remainder from going negative.
        return last - (weekdayOf(year, month, last) - rule.weekday + 7) % 7;
    }
    // Finds the first such weekday, then adds whole weeks. If day 1 is a Wednesday (3) and the
    // rule is the second Tuesday (2), (2 - 3 + 7) % 7 is 6, so the first Tuesday is day 7 and the
    // result is day 14.
    return 1 + (rule.weekday - weekdayOf(year, month, 1) + 7) % 7 + 7 * (*rule.ordinal - 1);
}

} // namespace

// ---- weekday set ----

WeekdaySetRule WeekdaySetRule::of(const QList<int>& days)
{
    WeekdaySetRule rule{days};
    // Rebuilding the list from the membership slots both sorts it and drops repeats: 5, 1, 5
    // becomes 1, 5.
    const std::array<bool, 8> set = daySet(rule);
    rule.selected.clear();
    for (int day = 1; day <= 7; ++day) {
        if (set[static_cast<std::size_t>(day)])
            rule.selected.append(day);
    }
    return rule;
}

std::optional<WeekdaySetRule> WeekdaySetRule::parse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QStringList parts = text->toLower().split(QLatin1Char(':'));
    // The prefix must match without surrounding blanks; just the day keys are trimmed.
    if (parts.size() != 2 || parts[0] != QLatin1String("weekdays"))
        return std::nullopt;
    QList<int> days;
    for (const QString& piece : parts[1].split(QLatin1Char(','))) {
        const QString key = piece.trimmed();
        const auto found = std::find_if(kDayKeys.begin(), kDayKeys.end(),
                                        [&](const char* k) { return key == QLatin1String(k); });
        // One bad key rejects the whole text. For "weekdays:" the split yields a single empty
        // piece, which fails here, so of always receives at least one valid day and does not
        // throw.
        if (found == kDayKeys.end())
            return std::nullopt;
        days.append(static_cast<int>(found - kDayKeys.begin()) + 1);
    }
    return of(days);
}

QString WeekdaySetRule::encode() const
{
    // Writing from the set rather than from selected gives the same text for the same days, even
    // when the list was filled out of order or with repeats.
    const std::array<bool, 8> set = daySet(*this);
    QStringList keys;
    for (int day = 1; day <= 7; ++day) {
        if (set[static_cast<std::size_t>(day)])
            keys.append(QLatin1String(kDayKeys[static_cast<std::size_t>(day - 1)]));
    }
    return QStringLiteral("weekdays:") + keys.join(QLatin1Char(','));
}

QString WeekdaySetRule::label() const
{
    const std::array<bool, 8> set = daySet(*this);
    const int count = static_cast<int>(std::count(set.begin(), set.end(), true));
    if (count == 7)
        return QStringLiteral("Every day");
    // Five days with neither Saturday nor Sunday among them can only be Monday to Friday.
    if (count == 5 && !set[6] && !set[7])
        return QStringLiteral("Every weekday");
    if (count == 2 && set[6] && set[7])
        return QStringLiteral("Weekends");
    QStringList names;
    for (int day = 1; day <= 7; ++day) {
        if (set[static_cast<std::size_t>(day)])
            names.append(QLatin1String(kShortNames[static_cast<std::size_t>(day - 1)]));
    }
    return names.join(QStringLiteral(", "));
}

QList<DateTime> nextWeekdayOccurrences(const WeekdaySetRule& rule, const DateTime& start, int count)
{
    const std::array<bool, 8> set = daySet(rule);
    if (count < 0)
        throw InvalidArgument(QStringLiteral("Occurrence count must not be negative"));
    // The cap also keeps the offset arithmetic below well inside int: 7 * 10000 + 7 is 70007.
    if (count > kMaxWeekdayCount)
        throw InvalidArgument(QStringLiteral("Occurrence count must be at most %1").arg(kMaxWeekdayCount));
    const DateTime::Fields f = start.fields();
    QList<DateTime> out;
    // Any seven days in a row contain at least one selected weekday, so 7 * count days are enough
    // even for a single-day set; the further week is slack.
    const int lastOffset = 7 * count + 7;
    for (int i = 1; i <= lastOffset && out.size() < count; ++i) {
        // Shifts to a zero-based weekday for the remainder and back again. From a Friday (5),
        // three days on is (5 - 1 + 3) % 7 + 1 = 1, a Monday.
        const int weekday = (f.weekday - 1 + i) % 7 + 1;
        // The day may run past the end of the month; the date constructor carries it into the
        // following one.
        if (set[static_cast<std::size_t>(weekday)])
            out.append(wallClock(start.isUtc(), f.year, f.month, f.day + i, f.hour, f.minute));
    }
    return out;
}

// ---- monthly ----

RelativeRule RelativeRule::of(std::optional<int> ordinal, int weekday)
{
    RelativeRule rule{ordinal, weekday};
    requireValid(rule);
    return rule;
}

QString RelativeRule::encode() const
{
    requireValid(*this);
    const QString which = ordinal ? QString::number(*ordinal) : QStringLiteral("last");
    return QStringLiteral("monthly:") + which + QLatin1Char(':') +
           QLatin1String(kMonthlyNames[static_cast<std::size_t>(weekday - 1)]);
}

QString RelativeRule::label() const
{
    requireWeekday(weekday);
    const QString name = QLatin1String(kLabelNames[static_cast<std::size_t>(weekday - 1)]);
    if (!ordinal)
        return QStringLiteral("Last ") + name;
    const char* suffix = "th";
    switch (*ordinal) {
    case 1: suffix = "st"; break;
    case 2: suffix = "nd"; break;
    case 3: suffix = "rd"; break;
    default: break;
    }
    return QString::number(*ordinal) + QLatin1String(suffix) + QLatin1Char(' ') + name;
}

DateTime resolveInMonth(const RelativeRule& rule, const DateTime& month)
{
    requireValid(rule);
    const DateTime::Fields f = month.fields();
    return wallClock(month.isUtc(), f.year, f.month, dayInMonth(rule, f.year, f.month));
}

QList<DateTime> nextOccurrences(const RelativeRule& rule, const DateTime& start)
{
    requireValid(rule);
    const DateTime::Fields f = start.fields();
    QList<DateTime> out;
    // Each month holds exactly one matching day, so twelve results need twelve months, or thirteen
    // when the start's own month has nothing left. The limit of 36 just bounds the search.
    for (int i = 0; i < 36 && out.size() < 12; ++i) {
        // Normalise month overflow into the year first.
        const DateTime::Fields m = DateTime::utc(f.year, f.month + i, 1).fields();
        const DateTime at =
            wallClock(start.isUtc(), m.year, m.month, dayInMonth(rule, m.year, m.month), f.hour, f.minute);
        // The first month's day may lie before the start or equal it. Seconds are dropped, so a
        // start at 09:00:30 on the rule's day yields 09:00:00, which is earlier and is skipped.
        if (at > start)
            out.append(at);
    }
    return out;
}

// ---- marker recurrence ----

QString toName(MarkerRecurrence value) { return kMarkerRecurrences.name(value); }

namespace MarkerRecurrenceX {

MarkerRecurrence parse(const QString& name)
{
    // An unknown name makes the marker a one-off instead of failing, and the overload below treats
    // an absent value likewise.
    return kMarkerRecurrences.find(name).value_or(MarkerRecurrence::none);
}

MarkerRecurrence parse(const std::optional<QString>& name)
{
    return name ? parse(*name) : MarkerRecurrence::none;
}

} // namespace MarkerRecurrenceX

} // namespace tavrin::models
