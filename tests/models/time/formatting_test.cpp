/*
 * Covers the text side of the time models: clock times, ranges, dates and durations, then link
 * tokens inside task texts and the removal of marked phrases from a line. Many checks feed a table
 * of inputs to one function and compare the string. The clock functions read a process-wide
 * 12-hour switch, so tests that change it do so through a guard object whose lifetime bounds the
 * change. Link tokens are written and parsed back, and linkable texts are collected from pages
 * that were encoded first.
 */
#include "models/text/block_link.h"
#include "models/time/formatting.h"

#include "data/tables.h"
#include "models/pages/block_page.h"
#include "models/pages/page_test_support.h"
#include "platform/base/errors.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;

namespace {

// Puts the process-wide switch back whatever a test does.
class Clock12 {
public:
    // The old value is read in the initialiser list, which runs before the body sets the new one.
    // In the other order the destructor would restore the wrong value.
    explicit Clock12(bool on) : m_old(use12HourClock()) { setUse12HourClock(on); }
    ~Clock12() { setUse12HourClock(m_old); }

private:
    bool m_old;
};

Duration us(std::int64_t micro)
{
    return Duration::fromMicroseconds(micro);
}

} // namespace

TEST(ClockHour, FollowsTheTwelveHourSwitch)
{
    struct Case {
        int hour;
        const char* h24;
        const char* h12;
    };
    const Case cases[] = {{0, "00", "12"}, {1, "01", "1"}, {9, "09", "9"}, {11, "11", "11"},
                          {12, "12", "12"}, {13, "13", "1"}, {23, "23", "11"}};
    for (const Case& c : cases) {
        {
            Clock12 off(false);
            EXPECT_EQ(clockHour(c.hour), q(c.h24)) << c.hour;
        }
        {
            Clock12 on(true);
            EXPECT_EQ(clockHour(c.hour), q(c.h12)) << c.hour;
        }
    }
    EXPECT_FALSE(use12HourClock());
    EXPECT_THROW(clockHour(24), InvalidArgument);
    EXPECT_THROW(clockHour(-1), InvalidArgument);
}

TEST(FormatClock, PadsMinutesAndSeconds)
{
    const DateTime t = DateTime::local(2025, 3, 7, 9, 5, 30);
    EXPECT_EQ(formatClock(t), q("09:05"));
    EXPECT_EQ(formatClock(t, true), q("09:05:30"));
    EXPECT_EQ(formatClock(DateTime::local(2025, 3, 7, 0, 0, 0)), q("00:00"));
    Clock12 on(true);
    EXPECT_EQ(formatClock(t), q("9:05"));
    // Only the hour changes form: midnight reads 12, while minutes and seconds keep two digits. No
    // AM or PM is added, so 21:40 gives the same text as 9:40 in the morning.
    EXPECT_EQ(formatClock(DateTime::local(2025, 3, 7, 0, 7), true), q("12:07:00"));
    EXPECT_EQ(formatClock(DateTime::local(2025, 3, 7, 21, 40)), q("9:40"));
}

TEST(FormatClock, ReadsUtcValuesInUtc)
{
    tavrin::test::ScopedTimeZone zone("Europe/Berlin");
    // The formatter uses the fields of the zone the value carries. Berlin is two hours ahead of
    // UTC in July, so only the converted value reads 10:15.
    const DateTime t = DateTime::utc(2025, 7, 1, 8, 15);
    EXPECT_EQ(formatClock(t), q("08:15"));
    EXPECT_EQ(formatClock(t.toLocal()), q("10:15"));
}

TEST(FormatTimeRange, ClockRangesAndWholeDays)
{
    const auto at = [](int d, int h, int m, int s = 0) { return DateTime::local(2025, 3, d, h, m, s); };
    struct Case {
        DateTime start, end;
        const char* expected;
    };
    // A range is whole days when both ends read 00:00 and the end falls on a later date. The end
    // date is exclusive, so the 7th to the 10th is 3 days. Everything else is a clock range,
    // including two midnights on the same date or in reverse order.
    const Case cases[] = {
        {at(7, 9, 0), at(7, 10, 30), "09:00\u201310:30"},
        {at(7, 0, 0), at(8, 0, 0), "All day"},
        {at(7, 0, 0), at(10, 0, 0), "All day \u00B7 3 days"},
        {at(7, 0, 0), at(7, 0, 0), "00:00\u201300:00"},         // end not after start
        {at(8, 0, 0), at(7, 0, 0), "00:00\u201300:00"},         // end before start
        {at(7, 0, 0, 30), at(8, 0, 0, 30), "All day"},        // seconds are not looked at
        {at(7, 0, 0), at(7, 0, 0, 30), "00:00\u201300:00"},     // same date, seconds apart
        {at(7, 0, 0), at(8, 0, 1), "00:00\u201300:01"},         // a minute past midnight
        {at(7, 22, 0), at(8, 2, 0), "22:00\u201302:00"},
        {at(1, 0, 0), DateTime::local(2025, 4, 1), "All day \u00B7 31 days"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTimeRange(c.start, c.end), q(c.expected)) << c.expected;
    EXPECT_EQ(formatTimeRange(at(7, 9, 0), at(7, 10, 30), q(" \u2013 ")), q("09:00 \u2013 10:30"));
    EXPECT_EQ(formatTimeRange(at(7, 9, 0), at(7, 10, 30), q("-")), q("09:00-10:30"));
}

TEST(FormatTimeRange, CountsCalendarDaysAcrossDaylightSaving)
{
    tavrin::test::ScopedTimeZone zone("Europe/Berlin");
    // 30 March 2025 has 23 hours, 26 October 2025 has 25.
    EXPECT_EQ(formatTimeRange(DateTime::local(2025, 3, 30), DateTime::local(2025, 3, 31)), q("All day"));
    // 47 hours pass between these midnights, so whole 24-hour units would give 1 day; the dates
    // give 2. The three days in October below last 73 hours.
    EXPECT_EQ(formatTimeRange(DateTime::local(2025, 3, 29), DateTime::local(2025, 3, 31)),
              q("All day \u00B7 2 days"));
    EXPECT_EQ(formatTimeRange(DateTime::local(2025, 10, 26), DateTime::local(2025, 10, 27)), q("All day"));
    EXPECT_EQ(formatTimeRange(DateTime::local(2025, 10, 25), DateTime::local(2025, 10, 28)),
              q("All day \u00B7 3 days"));
    // 24 hours from the midnight before the change end at 01:00 the next day.
    const DateTime start = DateTime::local(2025, 3, 30);
    EXPECT_EQ(formatTimeRange(start, start + Duration::fromHours(24)), q("00:00\u201301:00"));
}

TEST(FormatTimeRange, TwelveHourClock)
{
    Clock12 on(true);
    EXPECT_EQ(formatTimeRange(DateTime::local(2025, 3, 7, 12, 0), DateTime::local(2025, 3, 7, 13, 30)),
              q("12:00\u20131:30"));
    EXPECT_EQ(formatTimeRange(DateTime::local(2025, 3, 7), DateTime::local(2025, 3, 8)), q("All day"));
}

TEST(FormatDate, MonthsDaysAndYears)
{
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(formatDate(DateTime::local(2025, m, 1)), q(months[m - 1]) + q(" 1"));
    const DateTime t = DateTime::local(2025, 3, 7, 9, 5);
    EXPECT_EQ(formatDate(t), q("Mar 7"));
    EXPECT_EQ(formatDateYear(t), q("Mar 7, 2025"));
    EXPECT_EQ(formatDateTime(t), q("Mar 7, 09:05"));
    EXPECT_EQ(formatDate(DateTime::local(2025, 12, 31, 23, 59)), q("Dec 31"));
    EXPECT_EQ(formatDateYear(DateTime::local(2024, 2, 29)), q("Feb 29, 2024"));
    EXPECT_THROW(monthAbbreviation(0), InvalidArgument);
    EXPECT_THROW(monthAbbreviation(13), InvalidArgument);
    Clock12 on(true);
    EXPECT_EQ(formatDateTime(DateTime::local(2025, 3, 7, 0, 5)), q("Mar 7, 12:05"));
}

TEST(FormatDate, TheYearShowsOutsideTheCurrentOne)
{
    // The calendar year decides, not the distance: 1 January 2027 is a week away and shows its
    // year, while 1 January 2026 lies almost twelve months back and does not.
    const DateTime now = DateTime::local(2026, 12, 25, 8);
    const struct {
        DateTime date;
        const char* shown;
    } cases[] = {
        {DateTime::local(2026, 6, 19), "Jun 19"},
        {DateTime::local(2026, 1, 1), "Jan 1"},
        {DateTime::local(2029, 6, 19), "Jun 19, 2029"},
        {DateTime::local(2024, 6, 19), "Jun 19, 2024"},
        {DateTime::local(2027, 1, 1), "Jan 1, 2027"},
        {DateTime::local(2025, 12, 31, 23, 59), "Dec 31, 2025"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDateNear(c.date, now), q(c.shown)) << c.shown;
}

TEST(FormatDuration, TruncatesToTheLargestUnits)
{
    struct Case {
        Duration duration;
        const char* expected;
    };
    // Smaller units are cut off, not rounded up: 5459 s is 1h 30m 59s and prints 1h 30m, and a
    // microsecond short of 60 s is 59s. Negative lengths are written in whole seconds whatever
    // their size, and minus half a second truncates towards zero to a plain 0s.
    const Case cases[] = {
        {Duration::zero(), "0s"},
        {us(999999), "0s"},
        {Duration::fromSeconds(45), "45s"},
        {Duration::fromSeconds(59), "59s"},
        {us(59999999), "59s"},
        {Duration::fromSeconds(60), "1m"},
        {Duration::fromMinutes(25), "25m"},
        {us(3599900000), "59m"},
        {Duration::fromSeconds(3600), "1h"},
        {Duration::fromSeconds(5400), "1h 30m"},
        {Duration::fromSeconds(5459), "1h 30m"},
        {Duration::fromHours(2), "2h"},
        {Duration::fromHours(2) + Duration::fromSeconds(59), "2h"},
        {Duration::fromHours(48), "48h"},
        {Duration::fromSeconds(-90), "-90s"},
        {Duration::fromHours(-3), "-10800s"},
        {us(-500000), "0s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDuration(c.duration), q(c.expected)) << c.duration.inMicroseconds();
}

TEST(BlockLinkToken, CleansTheTitle)
{
    EXPECT_EQ(BlockLink::token(q("Plan trip"), q("id-1")), q("@[Plan trip](id-1)"));
    // Square brackets and parentheses delimit a token, so they are removed from the title before
    // it is written; a title with nothing left becomes "untitled".
    EXPECT_EQ(BlockLink::token(q(" [Draft] (v2) "), q("x")), q("@[Draft v2](x)"));
    EXPECT_EQ(BlockLink::token(q("[]()"), q("x")), q("@[untitled](x)"));
    EXPECT_EQ(BlockLink::token(q("   "), q("x")), q("@[untitled](x)"));
    // What token writes, parseAll reads back.
    const QString title = q("Tee \u2615 [x] 😀");
    const QList<BlockLink> back = BlockLink::parseAll(BlockLink::token(title, q("u-1")));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0], (BlockLink{q("Tee \u2615 x 😀"), q("u-1")}));
}

TEST(BlockLinkParseAll, FindsEveryToken)
{
    struct Case {
        const char* text;
        QList<BlockLink> expected;
    };
    // The id needs at least one character and no white space, and the parenthesis must follow the
    // closing bracket directly. The title may be empty or hold an opening parenthesis, but its
    // first closing bracket ends it, so "a]b" gives no link.
    const QList<Case> cases = {
        {"", {}},
        {"no links here", {}},
        {"see @[A](a1) and @[B](b2), not @[C] (c3) or @[D]", {{q("A"), q("a1")}, {q("B"), q("b2")}}},
        {"@[](e1)", {{q(""), q("e1")}}},
        {"@[x](with space)", {}},
        {"@[x]()", {}},
        {"@[x]\n(y)", {}},
        {"mail@[x](y)z", {{q("x"), q("y")}}},
        {"@[a(b](c)", {{q("a(b"), q("c")}}},
        {"@[a]b](c)", {}},
        {"@[t](id\u00A0two)", {}}, // no-break space is white space too
        {"@[1](a)@[2](b)", {{q("1"), q("a")}, {q("2"), q("b")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockLink::parseAll(q(c.text)), c.expected) << c.text;
}

TEST(LinkableTexts, DescriptionAlwaysComesFirst)
{
    data::TaskBlock row;
    EXPECT_EQ(linkableTextsOf(row), QStringList{QString()});
}

TEST(LinkableTexts, WalksPagesInOrderDepthFirst)
{
    // Fills title, body, links, checks and cells, with empty strings among them that are skipped.
    // The texts come out in that order, cells row by row, and the children follow; whether a check
    // is ticked makes no difference.
    PageBlock first = block("b1", PageBlockKind::checklist, "T1");
    first.body = q("B1");
    first.links = {q("L1"), q(""), q("L2")};
    first.checks = {{q("C1"), false}, {q(""), true}, {q("C2"), true}};
    first.cells = {{q("r1a"), q("")}, {q("r2a"), q("r2b")}};
    PageBlock child = block("b2", PageBlockKind::text, "child");
    PageBlock grandchild = block("b3", PageBlockKind::text);
    grandchild.body = q("deep");
    first = withChildren(first, {withChildren(child, {grandchild})});
    PageBlock after = block("b4", PageBlockKind::heading, "after");

    // The pages store their blocks in two forms, a bare block list in p2 and a PageLayout with
    // sections in p3, and both have to be read. p4 has a description only.
    BlockPage p2;
    p2.id = q("p2");
    p2.description = q("notes two");
    p2.blocksJson = encodePageBlocks({block("c1", PageBlockKind::heading, "page two")});
    BlockPage p3;
    p3.id = q("p3");
    p3.blocksJson = PageLayout{{block("c2", PageBlockKind::text, "page three")}, {PageSection::title}}.encode();
    BlockPage p4;
    p4.id = q("p4");
    p4.description = q("notes four");

    data::TaskBlock row;
    row.description = q("desc");
    row.pageBlocksJson = encodePageBlocks({first, after});
    row.additionalPagesJson = encodeAdditionalPages({p2, p3, p4});

    // The descriptions of the additional pages come after the blocks of all of them, so "notes
    // two" follows "page three".
    const QStringList expected = {q("desc"), q("T1"),   q("B1"),    q("L1"),        q("L2"),
                                  q("C1"),   q("C2"),   q("r1a"),   q("r2a"),       q("r2b"),
                                  q("child"), q("deep"), q("after"), q("page two"), q("page three"),
                                  q("notes two"), q("notes four")};
    EXPECT_EQ(linkableTextsOf(row), expected);
}

TEST(LinkableTexts, DamagedPagesLeaveTheMainPage)
{
    data::TaskBlock row;
    row.description = q("@[A](a)");
    row.pageBlocksJson = encodePageBlocks({block("b1", PageBlockKind::text, "@[B](b)")});
    // Unreadable page data is skipped without an exception, and each of the two fields fails on
    // its own: first the main page's blocks survive, then the description alone.
    row.additionalPagesJson = q("{not json");
    EXPECT_EQ(linkableTextsOf(row), (QStringList{q("@[A](a)"), q("@[B](b)")}));
    row.pageBlocksJson = q("also broken");
    EXPECT_EQ(linkableTextsOf(row), QStringList{q("@[A](a)")});
}

TEST(StripCaptureSpans, RemovesPhrasesAndConnectors)
{
    struct Case {
        const char* line;
        QList<CaptureSpan> spans;
        const char* expected;
    };
    // Spans are half-open offsets into the line. In the second case [18, 22) removes "noon", then
    // the "at" left at the end goes too, since white space precedes it. Overlapping spans merge:
    // [3, 6) and [5, 12) act as [3, 12) and leave one space. An empty span removes nothing but
    // still triggers the connector step, which is how "Meet ON" becomes "Meet".
    const QList<Case> cases = {
        {"  Lunch  with Sam  ", {}, "Lunch  with Sam"}, // no spans: only trimmed
        {"Lunch with Sam at noon", {{18, 22}}, "Lunch with Sam"},
        {"Call mom tomorrow at 5pm", {{9, 17}, {21, 24}}, "Call mom"},
        {"Call mom at 5pm tomorrow", {{16, 24}, {12, 15}}, "Call mom"}, // unsorted spans
        {"Gym from 6 to 7 daily", {{4, 15}, {10, 21}}, "Gym"},          // overlapping
        {"abc123def456ghi", {{3, 6}, {5, 12}}, "abc ghi"},              // overlap: one space
        {"Read book 30m", {{10, 13}}, "Read book"},
        {"Meet ON", {{0, 0}}, "Meet"},                                   // case-insensitive connector
        {"Plan at\t5", {{8, 9}}, "Plan"},
        {"Plan atlas 5", {{11, 12}}, "Plan atlas"},
        {"5pm standup", {{0, 3}}, "standup"},
        {"at 5", {{3, 4}}, "at"}, // needs white space before it
        {"Dinner on Friday at 7", {{10, 16}, {20, 21}}, "Dinner on"}, // one connector only
        {"x", {{0, 1}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripCaptureSpans(q(c.line), c.spans), q(c.expected)) << c.line;
}

TEST(StripCaptureSpans, RejectsSpansOutsideTheLine)
{
    EXPECT_THROW(stripCaptureSpans(q("abc"), {{-1, 2}}), InvalidArgument);
    EXPECT_THROW(stripCaptureSpans(q("abc"), {{1, 4}}), InvalidArgument);
    EXPECT_THROW(stripCaptureSpans(q("abc"), {{2, 1}}), InvalidArgument);
    // An empty span at the very end is valid, because an end offset may equal the length.
    EXPECT_EQ(stripCaptureSpans(q("abc"), {{3, 3}}), q("abc"));
}
