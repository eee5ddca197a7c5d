/*
 * Checks how the ticks of a time axis are chosen, placed and labelled. A zoom in pixels per second
 * picks a step from a fixed table, the start of the view is floored to that step's calendar
 * boundary, ticks follow up to and including the end, and each gets a label that depends on both
 * its time and the step. The helpers fetch table rows by name, so the cases don't depend on row
 * positions. One test switches the clock format, which is shared state, and has to switch it back.
 */
#include "models/time/formatting.h"
#include "models/time/tick_step.h"
#include "models/time/time_scale.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace tavrin::models {
namespace {

// Returns a reference into the table, which relies on tickSteps() handing out a list that outlives
// the call. A pair that is not in the table throws, so a mistyped case fails instead of being
// compared with the wrong row.
const TickStep& step(const char* unit, int count)
{
    for (const TickStep& s : tickSteps()) {
        if (s.unit == QLatin1String(unit) && s.count == count)
            return s;
    }
    throw std::logic_error("no such step");
}

double presetZoom(const char* name)
{
    for (const ZoomPreset& p : zoomPresets()) {
        if (p.label == QLatin1String(name))
            return p.pixelsPerSecond;
    }
    throw std::logic_error("no such preset");
}

QString iso(const DateTime& t) { return t.toIso8601(); }

TEST(TickRules, PresetsAndWidthsPickTheirSteps)
{
    // At this preset a minute is 40 px wide and five minutes are 200 px, so the 5-minute step is
    // the first to reach the minimum spacing.
    EXPECT_EQ(pickTickStep(presetZoom("Minutes")), step("minute", 5));
    EXPECT_EQ(pickTickStep(presetZoom("Weeks")), step("week", 1));
    EXPECT_EQ(pickTickStep(presetZoom("Seconds")), step("second", 5));
    // Two days across 1,338 px: a 3 h tick would be 84 px.
    EXPECT_EQ(pickTickStep(1338.0 / (2 * 86400)), step("hour", 6));
}

TEST(TickRules, FloorsToCalendarBoundaries)
{
    // Floors follow the calendar, not the start of the view. Hours count from midnight, so 19:12
    // in steps of six gives 18:00; months count from January, so August in steps of three gives
    // July; years fall on multiples of the count, so 2027 in steps of five gives 2025.
    struct Case {
        DateTime time;
        const char* unit;
        int count;
        DateTime floor;
    } cases[] = {
        {DateTime::local(2026, 5, 7, 15, 30, 7), "second", 5, DateTime::local(2026, 5, 7, 15, 30, 5)},
        {DateTime::local(2026, 5, 7, 10, 7, 30), "minute", 15, DateTime::local(2026, 5, 7, 10, 0)},
        {DateTime::local(2026, 5, 7, 19, 12), "hour", 6, DateTime::local(2026, 5, 7, 18)},
        {DateTime::local(2026, 5, 7, 19, 12), "day", 2, DateTime::local(2026, 5, 7)},
        {DateTime::local(2026, 3, 1, 12), "week", 1, DateTime::local(2026, 2, 23)}, // Sunday → Monday before
        {DateTime::local(2026, 3, 2, 0), "week", 2, DateTime::local(2026, 3, 2)},   // a Monday stays
        {DateTime::local(2026, 8, 19), "month", 3, DateTime::local(2026, 7, 1)},
        {DateTime::local(2026, 8, 19), "month", 6, DateTime::local(2026, 7, 1)},
        {DateTime::local(2027, 2, 3), "year", 5, DateTime::local(2025, 1, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iso(floorToStep(c.time, step(c.unit, c.count))), iso(c.floor)) << c.unit << c.count;
    // A unit outside the table is not refused: the time comes back unchanged and the label is
    // empty. nextTick() doesn't move forward for such a step, which a caller looping on it must
    // allow for.
    const TickStep odd{QStringLiteral("fortnight"), 1, 1};
    EXPECT_EQ(floorToStep(cases[0].time, odd), cases[0].time);
    EXPECT_EQ(nextTick(cases[0].time, odd), cases[0].time);
    EXPECT_EQ(formatTickLabel(cases[0].time, odd), QString());
}

TEST(TickRules, GeneratesAndLabelsTheTicksOfAView)
{
    // 6 h ticks from 7 May 19:12.
    const QList<DateTime> six = generateTicks(DateTime::local(2026, 5, 7, 19, 12), DateTime::local(2026, 5, 8, 7),
                                              step("hour", 6));
    // The first tick, 18:00, lies before the start at 19:12 because the view is floored. The tick
    // at midnight shows the date in place of a time, and 12:00 is past the end at 07:00.
    QStringList labels;
    for (const DateTime& t : six)
        labels << formatTickLabel(t, step("hour", 6));
    EXPECT_EQ(labels, (QStringList{"18:00", "May 8", "06:00"}));

    // Months of three fall on the quarters; a January names its year.
    QStringList quarters;
    // February 10 floors to January 1, which is why the list opens with a January.
    for (const DateTime& t : generateTicks(DateTime::local(2026, 2, 10), DateTime::local(2027, 1, 1), step("month", 3)))
        quarters << formatTickLabel(t, step("month", 3));
    EXPECT_EQ(quarters, (QStringList{"Jan 2026", "Apr", "Jul", "Oct", "Jan 2027"})); // the end tick is included

    // The year is added on January 1 only; other days show month and day.
    EXPECT_EQ(formatTickLabel(DateTime::local(2027, 1, 1), step("day", 1)), "Jan 1, 2027");
    EXPECT_EQ(formatTickLabel(DateTime::local(2027, 3, 7), step("week", 1)), "Mar 7");
    EXPECT_EQ(formatTickLabel(DateTime::local(2027, 3, 7), step("year", 1)), "2027");
    EXPECT_EQ(formatTickLabel(DateTime::local(2027, 3, 7, 15, 30, 5), step("second", 5)), "15:30:05");
    // Seconds are shown only when they are not zero, even if the step itself is in seconds.
    EXPECT_EQ(formatTickLabel(DateTime::local(2027, 3, 7, 15, 30), step("second", 5)), "15:30");
    EXPECT_EQ(formatTickLabel(DateTime::local(2027, 3, 7, 15), step("second", 5)), "15:00");
    // The setting outlives this test, so it is set back below. The checks between are EXPECTs,
    // which carry on after a failure, so the reset is still reached.
    setUse12HourClock(true);
    EXPECT_EQ(formatTickLabel(DateTime::local(2027, 3, 7, 6), step("hour", 3)), "6:00");
    EXPECT_EQ(formatTickLabel(DateTime::local(2027, 3, 7, 0), step("hour", 3)), "Mar 7");
    setUse12HourClock(false);
}

TEST(TickRules, WeeksStartOnTheMondayBeforeTheView)
{
    const QList<DateTime> ticks =
        generateTicks(DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 20), step("week", 1));
    // first() must not be called on an empty list.
    ASSERT_FALSE(ticks.isEmpty());
    EXPECT_EQ(formatTickLabel(ticks.first(), step("week", 1)), "Feb 23");
}

TEST(TickRules, BoundsAndBackwardRanges)
{
    const DateTime t0 = DateTime::local(2026, 1, 1);
    // A year of seconds would be more than 31 million ticks. The limit ends the list at kMaxTicks
    // + 1 entries.
    EXPECT_EQ(generateTicks(t0, t0.addDays(365), step("second", 1)).size(), kMaxTicks + 1);

    const TickStep& quarter = step("minute", 15);
    const DateTime from = DateTime::local(2026, 5, 7, 10, 7);
    // The end lies before the start, but both floor to 10:00 and that tick is not after the end,
    // so it is still returned. In the next check the end is before 10:00 and nothing is left.
    EXPECT_EQ(generateTicks(from, DateTime::local(2026, 5, 7, 10, 5), quarter),
              QList<DateTime>{DateTime::local(2026, 5, 7, 10, 0)});
    EXPECT_TRUE(generateTicks(from, DateTime::local(2026, 5, 7, 9, 59), quarter).isEmpty());
    // A view ending on a tick includes it.
    EXPECT_EQ(generateTicks(DateTime::local(2026, 5, 7, 10), DateTime::local(2026, 5, 7, 10, 30), quarter).size(), 3);
}

TEST(TickRules, DayTicksStayOnMidnightAcrossTheAutumnChange)
{
    const test::ScopedTimeZone berlin("Europe/Berlin");
    const TickStep& days = pickTickStep(presetZoom("Days"));
    // A day is 90 px at this preset, just under the minimum spacing, so two days are used.
    // Asserted, because the dates expected below hold only for this step.
    ASSERT_EQ(days, step("day", 2));
    // 48 h after 24 Oct would be 25 Oct 23:00 and read "Oct 25".
    const QList<DateTime> ticks =
        generateTicks(DateTime::local(2026, 10, 24, 9), DateTime::local(2026, 10, 29), days);
    QStringList seen;
    for (const DateTime& t : ticks) {
        EXPECT_EQ(t.hour(), 0) << iso(t).toStdString();
        seen << formatTickLabel(t, days);
    }
    EXPECT_EQ(seen, (QStringList{"Oct 24", "Oct 26", "Oct 28"}));
    // Hours stay exact: the repeated hour gets its own tick.
    const QList<DateTime> hours =
        generateTicks(DateTime::local(2026, 10, 25, 1), DateTime::local(2026, 10, 25, 4), step("hour", 1));
    // 01:00, 02:00 twice, 03:00 and 04:00: five ticks over four hours.
    EXPECT_EQ(hours.size(), 5);
}

} // namespace
} // namespace tavrin::models
