/*
 * Feeds typed lines to parseCapture and checks the title, start, length and flags it returns, then
 * checks the date routines on their own. Most rows pass through expectCase, which installs the
 * row's own moment as the clock before parsing, so results don't hang on the real time. The rows
 * share some defaults: with nothing recognised, the start is the next half hour and the length 60
 * minutes, and a date without a time of day starts at 09:00. Moments are built in local time, so
 * the daylight saving test switches the zone before it builds its table.
 */
#include "models/text/natural_capture.h"

#include "platform/base/errors.h"
#include "platform/time/clock.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// For failure messages: the wall time and its zone, which also tells the
// two passes of a repeated hour apart.
std::string shown(const DateTime& t)
{
    return (t.toIso8601() + u' ' + t.timeZoneName()).toStdString();
}

// The fields are read in the zone in force at the call, so a test that switches zones must do so
// before it builds its moments.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTime::local(y, mo, d, h, mi, s);
}

// 11 June 2025 is a Wednesday.
const DateTime kWednesday = at(2025, 6, 11, 10, 10);

// The flags tell a value read from the line from a default. "tomorrow 9am for 1h" and "call mom"
// both expect 60 minutes, but hasDuration is true just for the first.
struct Case {
    const char* line;
    DateTime now;
    const char* title;
    DateTime start;
    int minutes;
    bool hasDate, hasTime, hasDuration;
};

void expectCase(const Case& c)
{
    // Must be in place before the parse, because parseCapture is called here without a moment and
    // takes the clock's.
    ScopedClock clock(c.now);
    const ParsedCapture p = parseCapture(q(c.line));
    // The rows of a table fail at the same source lines, so the trace is what tells which input
    // was at fault.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(p.title, q(c.title));
    EXPECT_EQ(p.start, c.start) << shown(p.start) << " instead of " << shown(c.start);
    EXPECT_EQ(p.duration, Duration::fromMinutes(c.minutes));
    // Case holds no end of its own: it has to follow from the start and the length.
    EXPECT_EQ(p.end(), c.start + Duration::fromMinutes(c.minutes));
    EXPECT_EQ(p.hasDate, c.hasDate);
    EXPECT_EQ(p.hasTime, c.hasTime);
    EXPECT_EQ(p.hasDuration, c.hasDuration);
}

} // namespace

TEST(ParseCapture, ReadsTheSampleLines)
{
    // A bare clock time that has passed moves on a day: "meet 7:30" at 20:00 gives 12 June, with
    // hasDate still false. An hour without am or pm is read on the 24-hour clock, even after
    // "tonight", so "tonight at 9" is 09:00 on the 11th, not 21:00. Of two date words one is
    // taken: in "today or tomorrow" the first stays in the title.
    const Case cases[] = {
        {"review notes tomorrow 2pm for 90m", kWednesday, "review notes", at(2025, 6, 12, 14), 90, true, true, true},
        {"call mom", kWednesday, "call mom", at(2025, 6, 11, 10, 30), 60, false, false, false},
        // The invalid hour is cut out but sets nothing.
        {"Gym at 25", kWednesday, "Gym", at(2025, 6, 11, 10, 30), 60, false, false, false},
        {"meet 7:30", at(2025, 6, 11, 20), "meet", at(2025, 6, 12, 7, 30), 60, false, true, false},
        {"tonight", kWednesday, "", at(2025, 6, 11, 20), 60, true, false, false},
        {"tonight 9pm", kWednesday, "", at(2025, 6, 11, 21), 60, true, true, false},
        {"tonight at 9", kWednesday, "", at(2025, 6, 11, 9), 60, true, true, false},
        {"today or tomorrow", kWednesday, "today or", at(2025, 6, 12, 9), 60, true, false, false},
        {"Meeting on friday", kWednesday, "Meeting", at(2025, 6, 13, 9), 60, true, false, false},
        {"in 3 days", kWednesday, "", kWednesday + Duration::fromHours(72), 60, true, false, false},
        // A time of day wins over the relative phrase, which still counts as a date.
        {"in 3 days at 9", kWednesday, "", at(2025, 6, 12, 9), 60, true, true, false},
        {"jan 31", at(2025, 2, 1, 8), "", at(2026, 1, 31, 9), 60, true, false, false},
        {"5 may", kWednesday, "", at(2026, 5, 5, 9), 60, true, false, false},
        {"may 5", kWednesday, "", at(2026, 5, 5, 9), 60, true, false, false},
        {"fix the sink for 1.5h", kWednesday, "fix the sink", at(2025, 6, 11, 10, 30), 90, false, false, true},
        {"for 2h30", kWednesday, "", at(2025, 6, 11, 10, 30), 150, false, false, true},
        {"for 2 hours 30 minutes", kWednesday, "", at(2025, 6, 11, 10, 30), 150, false, false, true},
        {"for 2h", kWednesday, "", at(2025, 6, 11, 10, 30), 120, false, false, true},
        {"for 90m", kWednesday, "", at(2025, 6, 11, 10, 30), 90, false, false, true},
        // The 2 belongs to the length; the time of day is read from "at 9".
        {"for 2 hours at 9", kWednesday, "", at(2025, 6, 12, 9), 120, false, true, true},
        {"", kWednesday, "", at(2025, 6, 11, 10, 30), 60, false, false, false},
        {"tomorrow 9am for 1h", kWednesday, "", at(2025, 6, 12, 9), 60, true, true, true},
    };
    for (const Case& c : cases)
        expectCase(c);
}

TEST(ParseCapture, TimeOfDay)
{
    // "12am" is hour 0, which has passed by 10:10, so it lands on 12 June, while "12pm" is noon on
    // the same day. In "x 3:75" the impossible minutes are cut from the title but set no time, so
    // the start falls back to 10:30.
    const Case cases[] = {
        {"12am", kWednesday, "", at(2025, 6, 12, 0), 60, false, true, false},
        {"12pm", kWednesday, "", at(2025, 6, 11, 12), 60, false, true, false},
        {"lunch at 1:15pm", kWednesday, "lunch", at(2025, 6, 11, 13, 15), 60, false, true, false},
        {"at 5", kWednesday, "", at(2025, 6, 12, 5), 60, false, true, false},
        {"at 17", kWednesday, "", at(2025, 6, 11, 17), 60, false, true, false},
        // The same clock time as now is not in the past.
        {"standup 10:10", kWednesday, "standup", kWednesday, 60, false, true, false},
        // A date phrase is never moved forward.
        {"today 8am", kWednesday, "", at(2025, 6, 11, 8), 60, true, true, false},
        {"yesterday", kWednesday, "", at(2025, 6, 10, 9), 60, true, false, false},
        {"x 3:75", kWednesday, "x", at(2025, 6, 11, 10, 30), 60, false, false, false},
        {"Lunch TOMORROW 1PM", kWednesday, "Lunch", at(2025, 6, 12, 13), 60, true, true, false},
    };
    for (const Case& c : cases)
        expectCase(c);
}

TEST(ParseCapture, Dates)
{
    // 13 June 2025 is a Friday and 9 June a Monday. A weekday name never means today, so "friday"
    // said on the 13th gives the 20th, yet "next friday" said on the 9th gives the 13th: "next"
    // adds no extra week.
    const DateTime friday = at(2025, 6, 13, 10);
    const DateTime monday = at(2025, 6, 9, 10);
    const Case cases[] = {
        {"friday", friday, "", at(2025, 6, 20, 9), 60, true, false, false},
        {"next friday", monday, "", at(2025, 6, 13, 9), 60, true, false, false},
        {"this Sun", monday, "", at(2025, 6, 15, 9), 60, true, false, false},
        {"thurs review", monday, "review", at(2025, 6, 12, 9), 60, true, false, false},
        {"next week", kWednesday, "", at(2025, 6, 18, 9), 60, true, false, false},
        {"sept. 5 demo", kWednesday, "demo", at(2025, 9, 5, 9), 60, true, false, false},
        // Carry-over of the day, in a year without and with 29 February.
        {"feb 30", at(2025, 1, 10), "", at(2025, 3, 2, 9), 60, true, false, false},
        {"feb 30", at(2024, 1, 10), "", at(2024, 3, 1, 9), 60, true, false, false},
        {"dec 31", at(2025, 12, 31, 23), "", at(2025, 12, 31, 9), 60, true, false, false},
        {"31 december 4pm", kWednesday, "", at(2025, 12, 31, 16), 60, true, true, false},
    };
    for (const Case& c : cases)
        expectCase(c);
}

// An unread phrase has to stay whole in the title and leave start, length and flags at their
// defaults. This differs from "Gym at 25", where the phrase is recognised and cut out although its
// value is unusable.
TEST(ParseCapture, LeavesWhatItCannotReadInTheTitle)
{
    // 9999999999999 and 999999999999 fit in 64 bits, so those two rows get past the reading of the
    // number and fail on the size of the length or offset instead.
    const Case cases[] = {
        {"in 2 weeks", kWednesday, "in 2 weeks", at(2025, 6, 11, 10, 30), 60, false, false, false},
        // Whole words only.
        {"format 5", kWednesday, "format 5", at(2025, 6, 11, 10, 30), 60, false, false, false},
        {"sunny pin 3 days", kWednesday, "sunny pin 3 days", at(2025, 6, 11, 10, 30), 60, false, false, false},
        {"fortomorrow", kWednesday, "fortomorrow", at(2025, 6, 11, 10, 30), 60, false, false, false},
        // Numbers beyond 64 bits, and lengths or offsets beyond the date range.
        {"x for 99999999999999999999m", kWednesday, "x for 99999999999999999999m", at(2025, 6, 11, 10, 30), 60,
         false, false, false},
        {"x for 9999999999999h", kWednesday, "x for 9999999999999h", at(2025, 6, 11, 10, 30), 60, false, false,
         false},
        {"x in 999999999999 days", kWednesday, "x in 999999999999 days", at(2025, 6, 11, 10, 30), 60, false, false,
         false},
    };
    for (const Case& c : cases)
        expectCase(c);
}

TEST(ParseCapture, LetterCaseAndUnicodeKeepOffsets)
{
    ScopedClock clock(kWednesday);
    // "İ" lower-cases to two code units in full case mapping; the offsets of
    // the later phrases must still fit the line as typed.
    EXPECT_EQ(parseCapture(q("İstanbul trip TOMORROW for 2h")).title, q("İstanbul trip"));
    EXPECT_EQ(parseCapture(q("Café Ünïcode tomorrow")).title, q("Café Ünïcode"));
    const ParsedCapture nbsp = parseCapture(q("tea in\u00A05\u00A0min"));
    EXPECT_EQ(nbsp.title, q("tea"));
    EXPECT_EQ(nbsp.start, kWednesday + Duration::fromMinutes(5));
}

TEST(ParseCapture, ReportsTheTakenSpans)
{
    ScopedClock clock(kWednesday);
    const ParsedCapture p = parseCapture(q("review notes tomorrow 2pm for 90m"));
    // Spans are start and end offsets with the end excluded: "tomorrow" fills 13 to 20 and is
    // given as {13, 21}. The list comparison also fixes their order, which is length, time, date
    // and not left to right.
    const QList<CaptureSpan> expected = {{26, 33}, {22, 25}, {13, 21}};
    EXPECT_EQ(p.spans, expected);
    EXPECT_TRUE(parseCapture(q("call mom")).spans.isEmpty());
}

TEST(ParseCapture, RelativeStartKeepsSeconds)
{
    // The odd seconds and milliseconds show that a relative phrase is added to the exact moment
    // without rounding: 90 minutes from 10:10:42.250 is 11:40:42.250.
    const DateTime now = at(2025, 6, 11, 10, 10, 42) + Duration::fromMilliseconds(250);
    ScopedClock clock(now);
    EXPECT_EQ(parseCapture(q("in 90 min")).start, now + Duration::fromMinutes(90));
    EXPECT_EQ(parseCapture(q("in 2h")).start, now + Duration::fromHours(2));
    EXPECT_EQ(parseCapture(q("in 1 day")).start, now + Duration::fromHours(24));
    // An explicit moment overrides the installed clock.
    EXPECT_EQ(parseCapture(q("in 1m"), kWednesday).start, kWednesday + Duration::fromMinutes(1));
}

TEST(ParseCapture, DecimalHoursRoundHalvesUp)
{
    // Decimal hours are turned into whole minutes. 0.025 hours is 1.5 minutes, which cutting off
    // the fraction would make 1 instead of 2.
    struct Row {
        const char* line;
        int minutes;
    };
    const Row rows[] = {{"for 0.025h", 2},  // 1.5 minutes
                        {"for 0.0249h", 1}, // 1.494
                        {"for 1.05 hours", 63},
                        {"for 2.0h", 120},
                        {"for 0.1h", 6}};
    ScopedClock clock(kWednesday);
    for (const Row& r : rows)
        EXPECT_EQ(parseCapture(q(r.line)).duration, Duration::fromMinutes(r.minutes)) << r.line;
}

TEST(NextHalfHour, AlwaysAfterNow)
{
    EXPECT_EQ(_nextHalfHour(at(2025, 6, 11, 10)), at(2025, 6, 11, 10, 30));
    // One millisecond short of the mark still gives 10:30, while the mark itself, below, moves on
    // to 11:00.
    EXPECT_EQ(_nextHalfHour(at(2025, 6, 11, 10, 29, 59) + Duration::fromMilliseconds(999)),
              at(2025, 6, 11, 10, 30));
    EXPECT_EQ(_nextHalfHour(at(2025, 6, 11, 10, 30)), at(2025, 6, 11, 11));
    EXPECT_EQ(_nextHalfHour(at(2025, 12, 31, 23, 45)), at(2026, 1, 1));
}

TEST(DateRoutines, WeekdayAndMonthDay)
{
    // Never today.
    EXPECT_EQ(_nextWeekday(kWednesday, 3), at(2025, 6, 18));
    // Weekdays count from Monday as 1 to Sunday as 7. Tuesday is 2, already past in this week, so
    // the result is six days on. The result is midnight, without the 09:00 that parseCapture gives
    // a bare date.
    EXPECT_EQ(_nextWeekday(kWednesday, 2), at(2025, 6, 17));
    EXPECT_EQ(_nextWeekday(kWednesday, 4), at(2025, 6, 12));
    EXPECT_THROW(_nextWeekday(kWednesday, 0), InvalidArgument);
    EXPECT_THROW(_nextWeekday(kWednesday, 8), InvalidArgument);

    EXPECT_EQ(_resolveMonthDay(kWednesday, 6, 11), at(2025, 6, 11)); // today stays
    EXPECT_EQ(_resolveMonthDay(kWednesday, 6, 10), at(2026, 6, 10));
    // Day 0 is the last day of the month before: 28 Feb 2025 has passed.
    EXPECT_EQ(_resolveMonthDay(kWednesday, 3, 0), at(2026, 2, 28));
    // 29 February 2025 carries over to 1 March, which has passed by June. The next year is tried
    // and carries over in the same way.
    EXPECT_EQ(_resolveMonthDay(kWednesday, 2, 29), at(2026, 3, 1));
    // Unlike a day outside the month, a month outside 1 to 12 is refused, not carried over.
    EXPECT_THROW(_resolveMonthDay(kWednesday, 13, 1), InvalidArgument);
    EXPECT_THROW(_resolveMonthDay(kWednesday, 0, 1), InvalidArgument);
}

TEST(ParseCapture, CalendarDaysAcrossDaylightSaving)
{
    // Stands before the table because at() reads its fields in the current zone. Adding 24 hours
    // to midnight on 26 October would end at 23:00 the same day, so "tomorrow" must step by
    // calendar day.
    test::ScopedTimeZone berlin("Europe/Berlin");
    struct Row {
        const char* line;
        DateTime now;
        DateTime start;
    };
    const Row rows[] = {
        // 26 October 2025 has 25 hours, 30 March 2025 has 23.
        {"tomorrow", at(2025, 10, 26, 10), at(2025, 10, 27, 9)},
        {"tomorrow", at(2025, 3, 29, 22), at(2025, 3, 30, 9)},
        {"meet 7:30", at(2025, 3, 29, 20), at(2025, 3, 30, 7, 30)},
        {"meet 7:30", at(2025, 10, 25, 20), at(2025, 10, 26, 7, 30)},
        {"friday", at(2025, 3, 28, 10), at(2025, 4, 4, 9)},
        {"next week", at(2025, 10, 20, 10), at(2025, 10, 27, 9)},
        {"yesterday", at(2025, 3, 31, 0, 30), at(2025, 3, 30, 9)},
        {"tonight", at(2025, 3, 30, 1), at(2025, 3, 30, 20)},
        {"oct 27", at(2025, 10, 26, 23, 30), at(2025, 10, 27, 9)},
    };
    for (const Row& r : rows) {
        ScopedClock clock(r.now);
        const ParsedCapture p = parseCapture(q(r.line));
        EXPECT_EQ(p.start, r.start) << r.line << " at " << shown(r.now) << ": " << shown(p.start) << " instead of "
                                    << shown(r.start);
        // A day counted as 24 hours across a clock change would show up here as a wrong hour.
        EXPECT_EQ(p.start.hour(), r.start.hour()) << r.line;
    }

    // "in 1 day" is 24 hours, not one calendar day.
    {
        ScopedClock clock(at(2025, 3, 29, 12));
        // Clocks go from 02:00 to 03:00 on 30 March, so 24 hours after noon on the 29th reads
        // 13:00.
        EXPECT_EQ(parseCapture(q("in 1 day")).start, at(2025, 3, 30, 13));
    }
    // The hour that repeats: from 02:40 summer time the next full hour is
    // 02:00 winter time, twenty minutes on.
    const DateTime firstPass = at(2025, 10, 26, 2, 40);
    // 02:40 occurs twice that night. The checks below make sense only from the first pass, so the
    // test stops here if the second was chosen.
    ASSERT_EQ(firstPass.timeZoneName(), QStringLiteral("CEST"));
    const DateTime next = _nextHalfHour(firstPass);
    // The result reads 02:00, earlier on the dial than 02:40 though later in time, so the elapsed
    // minutes are checked as well as the clock fields.
    EXPECT_EQ(next - firstPass, Duration::fromMinutes(20));
    EXPECT_EQ(next.hour(), 2);
    EXPECT_EQ(next.minute(), 0);
    // The hour that is skipped.
    EXPECT_EQ(_nextHalfHour(at(2025, 3, 30, 1, 45)) - at(2025, 3, 30, 1, 45), Duration::fromMinutes(15));
}
