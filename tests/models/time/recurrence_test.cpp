/*
 * Checks the recurrence rules in three groups: weekday sets, monthly rules such as the last
 * Friday, and the recurrence names of markers. For the first two, text or numbers become a rule,
 * the rule is encoded and labelled, and dates are then computed from a start time. Dates are
 * compared as ISO text or as DateTime values. The Berlin tests set their time zone before they
 * build a local time, because the expected clock readings and offsets depend on it.
 */
#include "models/time/recurrence.h"

#include "platform/base/errors.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;

namespace {

// Whole lists are compared as text, so a failed check prints readable dates and also covers the
// seconds and milliseconds. The text of a local time carries no offset, so tests that care about
// the offset check it separately.
QStringList isoOf(const QList<DateTime>& times)
{
    QStringList out;
    for (const DateTime& t : times)
        out << t.toIso8601();
    return out;
}

} // namespace

// ---- weekday sets ----

TEST(WeekdaySetRule, ParsesTolerantlyAndEncodesCanonically)
{
    struct Case {
        const char* text;
        QList<int> days;
        const char* encoded;
    };
    // Days are numbered from Monday = 1 to Sunday = 7. The prefix and the names may be in either
    // case, spaces around a name are dropped and a repeated day counts once:
    // "weekdays:sun,mon,mon" selects {1, 7} and is written back as "weekdays:mon,sun".
    const Case cases[] = {
        {"WEEKDAYS: Mon , fri", {1, 5}, "weekdays:mon,fri"},
        {"weekdays:sun,mon,mon", {1, 7}, "weekdays:mon,sun"},
        {"weekdays:sat", {6}, "weekdays:sat"},
        {"weekdays:sun,sat,fri,thu,wed,tue,mon", {1, 2, 3, 4, 5, 6, 7}, "weekdays:mon,tue,wed,thu,fri,sat,sun"},
    };
    for (const Case& c : cases) {
        const auto rule = WeekdaySetRule::parse(QString::fromLatin1(c.text));
        // An assertion, because the next lines dereference the optional.
        ASSERT_TRUE(rule) << c.text;
        EXPECT_EQ(rule->selected, c.days) << c.text;
        EXPECT_EQ(rule->encode(), QString::fromLatin1(c.encoded)) << c.text;
        // The canonical text must parse back to an equal rule, or a stored rule would change when
        // it is read again.
        EXPECT_EQ(WeekdaySetRule::parse(rule->encode()), rule) << c.text;
    }
}

TEST(WeekdaySetRule, MalformedTextParsesToNothing)
{
    // One bad item rejects the whole text; the good names beside it are not kept. An empty item
    // between commas, a full day name and a space before the prefix all count as bad, although
    // spaces around the names are accepted.
    for (const char* text : {"weekdays:mon,xyz", "weekdays:", "weekdays:mon:tue", "monthly:1:monday",
                             "weekdays:mon,,tue", "weekdays:monday", " weekdays:mon", "weekday:mon", "", "mon"}) {
        EXPECT_FALSE(WeekdaySetRule::parse(QString::fromLatin1(text))) << text;
    }
    EXPECT_FALSE(WeekdaySetRule::parse(std::nullopt));
}

TEST(WeekdaySetRule, Labels)
{
    struct Case {
        QList<int> days;
        const char* label;
    };
    // The short labels need the exact set. Monday to Saturday contains every weekday but is still
    // spelled out, and {5, 1, 3} is listed in week order whatever order the caller gave.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, "Every day"},
        {{1, 2, 3, 4, 5}, "Every weekday"},
        {{6, 7}, "Weekends"},
        {{1, 2, 3, 4, 5, 6}, "Mon, Tue, Wed, Thu, Fri, Sat"},
        {{2, 3, 4, 5, 6, 7}, "Tue, Wed, Thu, Fri, Sat, Sun"},
        {{1, 6}, "Mon, Sat"},
        {{7}, "Sun"},
        {{5, 1, 3}, "Mon, Wed, Fri"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeekdaySetRule::of(c.days).label(), QString::fromUtf8(c.label)) << c.label;
}

TEST(WeekdaySetRule, InvalidSetsAreRefused)
{
    // A set must hold at least one day, and each day must lie in 1 to 7. One valid day does not
    // save a set that also holds a 0.
    EXPECT_THROW(WeekdaySetRule::of({}), InvalidArgument);
    EXPECT_THROW(WeekdaySetRule::of({0, 1}), InvalidArgument);
    EXPECT_THROW(WeekdaySetRule::of({8}), InvalidArgument);
    // A hand-made record with a day that has no name cannot be written.
    const WeekdaySetRule bad{{1, 9}};
    // Brace initialisation does not go through of(), so encode(), label() and
    // nextWeekdayOccurrences() each have to refuse a bad day themselves.
    EXPECT_THROW(bad.encode(), InvalidArgument);
    EXPECT_THROW(bad.label(), InvalidArgument);
    // A default-made rule selects no day, which has no written form.
    EXPECT_THROW(WeekdaySetRule{}.encode(), InvalidArgument);
    EXPECT_THROW(nextWeekdayOccurrences(bad, DateTime::local(2024, 1, 1), 1), InvalidArgument);
    // The rule is valid here and only the negative count is refused. A count of zero is allowed
    // and gives an empty list.
    EXPECT_THROW(nextWeekdayOccurrences(WeekdaySetRule::of({1}), DateTime::local(2024, 1, 1), -1),
                 InvalidArgument);
}

TEST(WeekdayOccurrences, SkipTheStartDayAndKeepHourAndMinute)
{
    // 2024-05-13 is a Monday.
    const DateTime monday = DateTime::local(2024, 5, 13, 9, 30, 45, 120);
    // The start is 09:30:45.120, yet each result reads 09:30:00.000: only the hour and minute
    // carry over. The start's own Monday is not returned, so the list opens a week later.
    EXPECT_EQ(isoOf(nextWeekdayOccurrences(WeekdaySetRule::of({1}), monday, 4)),
              (QStringList{"2024-05-20T09:30:00.000", "2024-05-27T09:30:00.000", "2024-06-03T09:30:00.000",
                           "2024-06-10T09:30:00.000"}));
    // Four weeks of Mon/Wed/Fri from a Wednesday evening: the next day that
    // counts is Friday, and the list runs on across the month end.
    const DateTime wednesday = DateTime::local(2024, 5, 29, 18, 5);
    const QList<DateTime> mwf = nextWeekdayOccurrences(WeekdaySetRule::of({1, 3, 5}), wednesday, 12);
    // The size is asserted before the list is indexed. The twelve dates are May 31 and then eleven
    // in June, from the 3rd to Wednesday the 26th.
    ASSERT_EQ(mwf.size(), 12);
    EXPECT_EQ(mwf.first().toIso8601(), QStringLiteral("2024-05-31T18:05:00.000"));
    EXPECT_EQ(mwf[1].toIso8601(), QStringLiteral("2024-06-03T18:05:00.000"));
    EXPECT_EQ(mwf.last().toIso8601(), QStringLiteral("2024-06-26T18:05:00.000"));
    EXPECT_TRUE(nextWeekdayOccurrences(WeekdaySetRule::of({1}), monday, 0).isEmpty());
}

TEST(WeekdayOccurrences, StayOnTheWallClockAcrossTheAutumnChange)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    // Clocks go back on Sunday 2024-10-27; 03:00 CEST becomes 02:00 CET.
    const DateTime start = DateTime::local(2024, 10, 21, 9, 30);
    // The start is a Monday and is skipped, so the first result is the Sunday on which the clocks
    // change.
    const QList<DateTime> next = nextWeekdayOccurrences(WeekdaySetRule::of({1, 7}), start, 4);
    EXPECT_EQ(isoOf(next), (QStringList{"2024-10-27T09:30:00.000", "2024-10-28T09:30:00.000",
                                        "2024-11-03T09:30:00.000", "2024-11-04T09:30:00.000"}));
    // Adding days of 24 hours to the start would give 08:30 from October 27 on, so the dates have
    // to be stepped by calendar day.
    for (const DateTime& t : next)
        EXPECT_EQ(t.hour(), 9);
    // The week across the change is 169 hours long, not 168.
    EXPECT_EQ((next[1] - start).inHours(), 7 * 24 + 1);
    // 09:30 on the day of the change is already after the switch, so the zone name is the winter
    // one.
    EXPECT_EQ(next[0].timeZoneName(), QStringLiteral("CET"));
}

// ---- monthly rules ----

TEST(RelativeRule, EncodeAndLabel)
{
    struct Case {
        // An empty ordinal stands for the last such weekday of the month, written as "last".
        std::optional<int> ordinal;
        int weekday;
        const char* encoded;
        const char* label;
    };
    // Monthly rules write the weekday out in full, unlike the three-letter names of the weekday
    // sets.
    const Case cases[] = {
        {1, 1, "monthly:1:monday", "1st Monday"},
        {2, 2, "monthly:2:tuesday", "2nd Tuesday"},
        {3, 3, "monthly:3:wednesday", "3rd Wednesday"},
        {4, 4, "monthly:4:thursday", "4th Thursday"},
        {std::nullopt, 5, "monthly:last:friday", "Last Friday"},
        {std::nullopt, 6, "monthly:last:saturday", "Last Saturday"},
        {1, 7, "monthly:1:sunday", "1st Sunday"},
    };
    for (const Case& c : cases) {
        const RelativeRule rule = RelativeRule::of(c.ordinal, c.weekday);
        EXPECT_EQ(rule.encode(), QString::fromLatin1(c.encoded));
        EXPECT_EQ(rule.label(), QString::fromLatin1(c.label));
    }
}

TEST(RelativeRule, InvalidRulesAreRefused)
{
    // The ordinal runs from 1 to 4 and the weekday from 1 to 7. A fifth Monday does not exist in
    // every month, so 5 is refused and the end of the month is reached through the empty ordinal.
    EXPECT_THROW(RelativeRule::of(5, 1), InvalidArgument);
    EXPECT_THROW(RelativeRule::of(0, 1), InvalidArgument);
    EXPECT_THROW(RelativeRule::of(1, 0), InvalidArgument);
    EXPECT_THROW(RelativeRule::of(std::nullopt, 8), InvalidArgument);
    // Built without of(), so each function that takes the rule must check it again.
    const RelativeRule fifth{5, 1};
    EXPECT_THROW(fifth.encode(), InvalidArgument);
    EXPECT_THROW(resolveInMonth(fifth, DateTime::local(2024, 1, 1)), InvalidArgument);
    EXPECT_THROW(nextOccurrences(fifth, DateTime::local(2024, 1, 1)), InvalidArgument);
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_THROW((RelativeRule{1, 0}.label()), InvalidArgument);
}

TEST(RelativeRule, ResolvesTheDayInTheMonth)
{
    struct Case {
        std::optional<int> ordinal;
        int weekday;
        int year;
        int month;
        int day;
    };
    // The fourth Thursday of March 2024 is the first one, the 7th, plus 21 days: the 28th. The
    // last Friday of February 2023 is found backwards: the 28th is a Tuesday, and four days
    // earlier is the 24th.
    const Case cases[] = {
        {1, 1, 2024, 1, 1},              // January 2024 begins on a Monday
        {4, 4, 2024, 3, 28},             // March 2024 begins on a Friday
        {1, 5, 2024, 3, 1},              // ... so its first Friday is the 1st
        {1, 4, 2024, 3, 7},              // and its first Thursday a week on
        {std::nullopt, 5, 2024, 5, 31},  // May 31, 2024 is a Friday
        {std::nullopt, 6, 2024, 5, 25},  // counted back from that Friday
        {std::nullopt, 4, 2024, 2, 29},  // leap day, a Thursday
        {std::nullopt, 5, 2023, 2, 24},  // February 2023 ends on a Tuesday
        {2, 2, 2024, 12, 10},
    };
    for (const Case& c : cases) {
        const DateTime day = resolveInMonth(RelativeRule::of(c.ordinal, c.weekday), DateTime::local(c.year, c.month, 1));
        EXPECT_EQ(day, DateTime::local(c.year, c.month, c.day)) << c.year << "-" << c.month;
        // Checked against the table's own weekday too, so a mistyped date in a row cannot pass.
        EXPECT_EQ(day.weekday(), c.weekday);
    }
}

TEST(RelativeRule, NextOccurrencesStartStrictlyAfterTheStart)
{
    // 2024-05-31 10:00 is itself the last Friday of May: it is skipped.
    const RelativeRule lastFriday = RelativeRule::of(std::nullopt, 5);
    const QList<DateTime> next = nextOccurrences(lastFriday, DateTime::local(2024, 5, 31, 10, 0));
    // Without a count the call returns twelve dates, one for each month from June 2024 to May
    // 2025.
    ASSERT_EQ(next.size(), 12);
    EXPECT_EQ(next.first().toIso8601(), QStringLiteral("2024-06-28T10:00:00.000"));
    EXPECT_EQ(next[1].toIso8601(), QStringLiteral("2024-07-26T10:00:00.000"));
    EXPECT_EQ(next.last().toIso8601(), QStringLiteral("2025-05-30T10:00:00.000"));
    // Earlier in the month, the month's own day comes first, at the start's
    // hour and minute.
    EXPECT_EQ(nextOccurrences(lastFriday, DateTime::local(2024, 5, 1, 7, 45)).first().toIso8601(),
              QStringLiteral("2024-05-31T07:45:00.000"));
    // The seconds are cleared before the comparison: from 09:59:59 on the
    // day itself, 09:59:00 is not after the start.
    const QList<DateTime> same = nextOccurrences(lastFriday, DateTime::local(2024, 5, 31, 9, 59, 59));
    EXPECT_EQ(same.first().toIso8601(), QStringLiteral("2024-06-28T09:59:00.000"));
    // Started after the month's day: the search begins with next month,
    // across the year's end.
    const QList<DateTime> first = nextOccurrences(RelativeRule::of(1, 1), DateTime::local(2024, 12, 20, 8, 15));
    EXPECT_EQ(first.first().toIso8601(), QStringLiteral("2025-01-06T08:15:00.000"));
}

TEST(RelativeRule, NextOccurrencesKeepLocalTimeAcrossTheAutumnChange)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    // First Monday at 09:00 from early October 2024: October 7 is CEST,
    // November 4 is CET; both read 09:00 on the wall.
    const QList<DateTime> next = nextOccurrences(RelativeRule::of(1, 1), DateTime::local(2024, 10, 1, 9, 0));
    // Both entries are indexed below, so a shorter list must end the test here.
    ASSERT_GE(next.size(), 2);
    EXPECT_EQ(next[0].toIso8601(), QStringLiteral("2024-10-07T09:00:00.000"));
    EXPECT_EQ(next[1].toIso8601(), QStringLiteral("2024-11-04T09:00:00.000"));
    // The ISO text looks the same on either side of the change; only the offsets show that the
    // second date is an hour further from UTC than a fixed step would put it.
    EXPECT_EQ(next[0].timeZoneOffset(), Duration::fromHours(2));
    EXPECT_EQ(next[1].timeZoneOffset(), Duration::fromHours(1));
}

// ---- marker recurrence ----

TEST(MarkerRecurrence, ParsesExactNamesOnly)
{
    struct Case {
        const char* text;
        MarkerRecurrence value;
    };
    // Unlike the rules above, unknown text is not refused but read as none. A capital letter, a
    // leading space or an unsupported name such as "weekly" is enough for that.
    const Case cases[] = {
        {"none", MarkerRecurrence::none},     {"yearly", MarkerRecurrence::yearly},
        {"monthly", MarkerRecurrence::monthly}, {"Yearly", MarkerRecurrence::none},
        {"", MarkerRecurrence::none},         {"weekly", MarkerRecurrence::none},
        {" monthly", MarkerRecurrence::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkerRecurrenceX::parse(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(MarkerRecurrenceX::parse(std::nullopt), MarkerRecurrence::none);
    // Since unknown text also gives none, only the yearly and monthly rounds prove that toName()
    // writes what parse() accepts.
    for (MarkerRecurrence v : {MarkerRecurrence::none, MarkerRecurrence::yearly, MarkerRecurrence::monthly})
        EXPECT_EQ(MarkerRecurrenceX::parse(toName(v)), v);
}
