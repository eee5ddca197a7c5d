/*
 * Chooses how far apart the ruler's ticks stand, places them and words their labels. pickTickStep
 * takes a step from the shared table by zoom; generateTicks then floors the range's start with
 * floorToStep and walks on with nextTick. The approximate seconds in a step serve to choose it,
 * while positions come from calendar fields, so month and year ticks land on real firsts of the
 * month. Functions that take a step dispatch on its unit text through unitOf, and a step with an
 * unknown unit neither floors nor advances.
 */
#include "models/time/tick_step.h"

#include "models/time/formatting.h"

namespace tavrin::models {

namespace {

// A year of 365.2425 days in seconds, and a twelfth of it for the month.
constexpr double kMonth = 2629746;
constexpr double kYear = 31556952;

// Rows must stay in ascending length, because pickTickStep returns the first one that is wide
// enough.
QList<TickStep> makeTable()
{
    const QString second = QStringLiteral("second"), minute = QStringLiteral("minute"),
                  hour = QStringLiteral("hour"), day = QStringLiteral("day"), week = QStringLiteral("week"),
                  month = QStringLiteral("month"), year = QStringLiteral("year");
    QList<TickStep> table;
    for (int n : {1, 5, 15, 30})
        table.append({second, n, double(n)});
    for (int n : {1, 5, 15, 30})
        table.append({minute, n, n * 60.0});
    for (int n : {1, 3, 6, 12})
        table.append({hour, n, n * 3600.0});
    for (int n : {1, 2})
        table.append({day, n, n * 86400.0});
    for (int n : {1, 2})
        table.append({week, n, n * 604800.0});
    for (int n : {1, 3, 6})
        table.append({month, n, n * kMonth});
    for (int n : {1, 2, 5, 10, 25, 50, 100})
        table.append({year, n, n * kYear});
    return table;
}

} // namespace

const QList<TickStep>& tickSteps()
{
    // Built once on first use and never changed, so the reference pickTickStep returns stays valid
    // after the call.
    static const QList<TickStep> table = makeTable();
    return table;
}

const TickStep& pickTickStep(double pixelsPerSecond)
{
    const QList<TickStep>& table = tickSteps();
    for (const TickStep& step : table) {
        // At 70 px per hour, one hour is too narrow at 70 px, so the 3-hour step is chosen at 210
        // px. With a NaN zoom the comparison is false for every row and the loop falls through to
        // the last step.
        if (step.seconds * pixelsPerSecond >= kMinTickSpacing)
            return step;
    }
    return table.last();
}

namespace {

enum class Unit { second, minute, hour, day, week, month, year, other };

Unit unitOf(const TickStep& step)
{
    static const QList<std::pair<QString, Unit>> names = {
        {QStringLiteral("second"), Unit::second}, {QStringLiteral("minute"), Unit::minute},
        {QStringLiteral("hour"), Unit::hour},     {QStringLiteral("day"), Unit::day},
        {QStringLiteral("week"), Unit::week},     {QStringLiteral("month"), Unit::month},
        {QStringLiteral("year"), Unit::year}};
    for (const auto& [name, unit] : names) {
        if (step.unit == name)
            return unit;
    }
    return Unit::other;
}

// Integer division drops the remainder: 47 with count 15 gives 45. A count of 0 or less returns
// the value as it is, which avoids dividing by zero.
int floorTo(int value, int count) { return count > 0 ? value / count * count : value; }

// Days are written without padding; weekday and month names are English.
QString dayLabel(const DateTime::Fields& f)
{
    return monthAbbreviation(f.month) + QLatin1Char(' ') + QString::number(f.day);
}

QString clockText(const DateTime::Fields& f)
{
    QString text = clockHour(f.hour);
    if (f.minute == 0 && f.second == 0)
        return text + QStringLiteral(":00");
    text += QLatin1Char(':') + QString::number(f.minute).rightJustified(2, QLatin1Char('0'));
    // Seconds appear only when they are not zero, so minute ticks keep the short form.
    if (f.second != 0)
        text += QLatin1Char(':') + QString::number(f.second).rightJustified(2, QLatin1Char('0'));
    return text;
}

} // namespace

DateTime floorToStep(const DateTime& time, const TickStep& step)
{
    const DateTime::Fields f = time.fields();
    const auto make = [&](int year, int month, int day, int hour, int minute, int second) {
        return time.isUtc() ? DateTime::utc(year, month, day, hour, minute, second)
                            : DateTime::local(year, month, day, hour, minute, second);
    };
    switch (unitOf(step)) {
    case Unit::second:
        return make(f.year, f.month, f.day, f.hour, f.minute, floorTo(f.second, step.count));
    case Unit::minute:
        return make(f.year, f.month, f.day, f.hour, floorTo(f.minute, step.count), 0);
    case Unit::hour:
        return make(f.year, f.month, f.day, floorTo(f.hour, step.count), 0, 0);
    case Unit::day:
        // The count is not used here: a 2-day step starts on the time's own day, so its ticks
        // depend on where the range begins.
        return make(f.year, f.month, f.day, 0, 0, 0);
    case Unit::week:
        // Goes back to Monday: a Thursday (4) moves 3 days. The day can drop to 0 or below early
        // in a month, which the constructor carries into the month before.
        return make(f.year, f.month, f.day - (f.weekday - 1) % 7, 0, 0, 0);
    case Unit::month:
        // Months are floored from zero so that quarters start in January, April, July and October:
        // August with count 3 is 7, floored to 6, then month 7.
        return make(f.year, floorTo(f.month - 1, step.count) + 1, 1, 0, 0, 0);
    case Unit::year:
        return make(floorTo(f.year, step.count), 1, 1, 0, 0, 0);
    case Unit::other:
        break;
    }
    return time;
}

DateTime nextTick(const DateTime& tick, const TickStep& step)
{
    const auto make = [&](int year, int month) {
        return tick.isUtc() ? DateTime::utc(year, month, 1) : DateTime::local(year, month, 1);
    };
    switch (unitOf(step)) {
    case Unit::second:
        return tick + Duration::fromSeconds(step.count);
    case Unit::minute:
        return tick + Duration::fromMinutes(step.count);
    case Unit::hour:
        return tick + Duration::fromHours(step.count);
    case Unit::day:
        return tick.addDays(step.count);
    case Unit::week:
        return tick.addDays(7 * step.count);
    case Unit::month:
        // The month may exceed 12: October plus 3 is 13, which becomes January of the next year.
        return make(tick.year(), tick.month() + step.count);
    case Unit::year:
        return make(tick.year() + step.count, 1);
    case Unit::other:
        break;
    }
    return tick;
}

QList<DateTime> generateTicks(const DateTime& from, const DateTime& to, const TickStep& step)
{
    QList<DateTime> ticks;
    DateTime tick = floorToStep(from, step);
    while (tick < to && ticks.size() < kMaxTicks) {
        ticks.append(tick);
        const DateTime next = nextTick(tick, step);
        if (!(next > tick)) // an unknown unit never moves on
            return ticks;
        tick = next;
    }
    // Adds the tick that falls exactly on the end, or one more after the cap was reached, so the
    // list can hold kMaxTicks + 1 entries. A tick past the end is left out.
    if (tick <= to)
        ticks.append(tick);
    return ticks;
}

QString formatTickLabel(const DateTime& tick, const TickStep& step)
{
    const DateTime::Fields f = tick.fields();
    switch (unitOf(step)) {
    case Unit::second:
    case Unit::minute:
        return clockText(f);
    case Unit::hour:
        // Midnight shows the date in place of the hour, marking where a new day begins among hour
        // labels.
        return f.hour == 0 ? dayLabel(f) : clockText(f);
    case Unit::day:
    case Unit::week:
        if (f.month == 1 && f.day == 1)
            return dayLabel(f) + QStringLiteral(", ") + QString::number(f.year);
        return dayLabel(f);
    case Unit::month:
        if (f.month == 1)
            return monthAbbreviation(1) + QLatin1Char(' ') + QString::number(f.year);
        return monthAbbreviation(f.month);
    case Unit::year:
        return QString::number(f.year);
    case Unit::other:
        break;
    }
    return {};
}

} // namespace tavrin::models
