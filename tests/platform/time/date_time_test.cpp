/*
 * Checks time spans, calendar moments and the replaceable clock, mostly by building a value,
 * reading it back as fields or ISO text and comparing it with a known result. A moment is a
 * microsecond count plus a flag for UTC or local, and local fields are worked out from the TZ in
 * force when they are read. TZ and the installed clock are shared by the whole process, so the
 * tests change them through scoped guards or put them back by hand. Cases around clock changes in
 * several zones pin down what happens to wall times that are missing or occur twice.
 */
#include "platform/base/errors.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <limits>
#include <map>
#include <ostream>
#include <unordered_set>

namespace tavrin {

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of DateTime. The text shows the trailing Z of a UTC value, which matters when two values share a
// microsecond count and differ just in the flag.
void PrintTo(const DateTime& value, std::ostream* os)
{
    *os << value.toIso8601().toStdString() << " (" << value.microsecondsSinceEpoch() << " us)";
}

void PrintTo(const Duration& value, std::ostream* os)
{
    *os << value.inMicroseconds() << " us";
}

} // namespace tavrin

using namespace tavrin;
using tavrin::test::ScopedTimeZone;

namespace {

// Returning std::string makes EXPECT_EQ against a literal compare the characters and not two
// pointers.
std::string iso(const DateTime& d)
{
    return d.toIso8601().toStdString();
}

std::string str(const QString& s)
{
    return s.toStdString();
}

} // namespace

// ---- Duration ----

TEST(Duration, ConversionsTruncateTowardZero)
{
    struct Case {
        Duration d;
        std::int64_t ms, s, min, h, days;
    };
    // Negative spans tell truncation from flooring: -1999 us is -1 ms here, where a floor would
    // give -2. Three days less one microsecond has completed just 2 days, 71 hours and 4319
    // minutes.
    const Case cases[] = {
        {Duration::fromMicroseconds(1999), 1, 0, 0, 0, 0},
        {Duration::fromMicroseconds(-1999), -1, 0, 0, 0, 0},
        {Duration::fromMilliseconds(-1500), -1500, -1, 0, 0, 0},
        {Duration::fromSeconds(119), 119000, 119, 1, 0, 0},
        {Duration::fromSeconds(-119), -119000, -119, -1, 0, 0},
        {Duration::fromHours(-36), -129600000, -129600, -2160, -36, -1},
        {Duration::fromDays(3) - Duration::fromMicroseconds(1), 259199999, 259199, 4319, 71, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d.inMicroseconds());
        EXPECT_EQ(c.d.inMilliseconds(), c.ms);
        EXPECT_EQ(c.d.inSeconds(), c.s);
        EXPECT_EQ(c.d.inMinutes(), c.min);
        EXPECT_EQ(c.d.inHours(), c.h);
        EXPECT_EQ(c.d.inDays(), c.days);
    }
    EXPECT_EQ(Duration::fromMinutes(90), Duration::fromHours(1) + Duration::fromMinutes(30));
}

TEST(Duration, Arithmetic)
{
    const Duration m = Duration::fromMinutes(1);
    EXPECT_EQ(m * 3, Duration::fromMinutes(3));
    EXPECT_EQ(3 * m, Duration::fromMinutes(3));
    EXPECT_EQ(m * 1.5, Duration::fromSeconds(90));
    // Rounds to whole microseconds, halves away from zero.
    EXPECT_EQ(Duration::fromMicroseconds(5) * 0.5, Duration::fromMicroseconds(3));
    // The product is -2.5 us, and the half goes away from zero to -3.
    EXPECT_EQ(Duration::fromMicroseconds(-5) * 0.5, Duration::fromMicroseconds(-3));
    // Integer division truncates, unlike the product above: 3.5 becomes 3, and -3.5 becomes -3.
    EXPECT_EQ(Duration::fromMicroseconds(7) / 2, Duration::fromMicroseconds(3));
    EXPECT_EQ(Duration::fromMicroseconds(-7) / 2, Duration::fromMicroseconds(-3));
    EXPECT_EQ(-m, Duration::fromSeconds(-60));
    EXPECT_EQ((-m).abs(), m);
    EXPECT_TRUE((-m).isNegative());
    EXPECT_FALSE(Duration::zero().isNegative());
    EXPECT_LT(-m, Duration::zero());
    EXPECT_GT(m, Duration::fromSeconds(59));
    Duration acc;
    acc += m;
    acc -= Duration::fromSeconds(1);
    EXPECT_EQ(acc, Duration::fromSeconds(59));
}

TEST(Duration, OverflowAndZeroDivisorThrow)
{
    // The two ends of the 64-bit microsecond count. One step past either has to throw, since
    // signed overflow is undefined in C++.
    const Duration max = Duration::fromMicroseconds(std::numeric_limits<std::int64_t>::max());
    const Duration min = Duration::fromMicroseconds(std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(max + Duration::fromMicroseconds(1), InvalidArgument);
    EXPECT_THROW(min - Duration::fromMicroseconds(1), InvalidArgument);
    // The lowest count has no positive counterpart in 64 bits, so negation, abs and division by -1
    // all fail on it.
    EXPECT_THROW(-min, InvalidArgument);
    EXPECT_THROW(min.abs(), InvalidArgument);
    EXPECT_THROW(min / -1, InvalidArgument);
    EXPECT_THROW(max * 2, InvalidArgument);
    EXPECT_THROW(max * 2.0, InvalidArgument);
    EXPECT_THROW(max * std::numeric_limits<double>::quiet_NaN(), InvalidArgument);
    // The day count fits in 64 bits by itself; the overflow comes from turning it into
    // microseconds.
    EXPECT_THROW(Duration::fromDays(std::numeric_limits<std::int64_t>::max() / 1000), InvalidArgument);
    EXPECT_THROW(Duration::fromSeconds(1) / 0, InvalidArgument);
}

// ---- Construction and carrying over of fields ----

TEST(DateTime, FieldsCarryOverLikeMktime)
{
    struct Case {
        int y, mo, d, h, mi, s, ms, us;
        const char* expected; // written as local time
    };
    // Month 0 is December of the year before, so month -13 of 2024 is November 2022. Day 400 of
    // January 2024 lies 399 days after the 1st; the leap year takes 366 of them, and the other 33
    // lead to 3 February 2025. Milliseconds and microseconds add up: 1500 ms and 1500 us make
    // 1.501500 s.
    const Case cases[] = {
        {2023, 2, 30, 0, 0, 0, 0, 0, "2023-03-02T00:00:00.000"},
        {2024, 2, 30, 0, 0, 0, 0, 0, "2024-03-01T00:00:00.000"},
        {2024, 13, 1, 0, 0, 0, 0, 0, "2025-01-01T00:00:00.000"},
        {2024, 0, 1, 0, 0, 0, 0, 0, "2023-12-01T00:00:00.000"},
        {2024, -13, 1, 0, 0, 0, 0, 0, "2022-11-01T00:00:00.000"},
        {2024, 3, 0, 0, 0, 0, 0, 0, "2024-02-29T00:00:00.000"},
        {2024, 1, -1, 0, 0, 0, 0, 0, "2023-12-30T00:00:00.000"},
        {2024, 5, 1, 25, 0, 0, 0, 0, "2024-05-02T01:00:00.000"},
        {2024, 1, 1, -1, 0, 0, 0, 0, "2023-12-31T23:00:00.000"},
        {2024, 1, 1, 0, -1, 0, 0, 0, "2023-12-31T23:59:00.000"},
        {2024, 1, 1, 0, 0, 0, -1, 0, "2023-12-31T23:59:59.999"},
        {2024, 1, 1, 0, 0, 0, 0, -1, "2023-12-31T23:59:59.999999"},
        {2024, 1, 1, 0, 0, 0, 1500, 1500, "2024-01-01T00:00:01.501500"},
        {2024, 1, 1, 0, 0, 86400, 0, 0, "2024-01-02T00:00:00.000"},
        {2024, 1, 400, 0, 0, 0, 0, 0, "2025-02-03T00:00:00.000"},
    };
    // None of the expected times falls into a clock change of these zones, so local and UTC
    // construction must give the same fields and differ just in the Z.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/Sao_Paulo"}) {
        ScopedTimeZone tz(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.expected);
            EXPECT_EQ(iso(DateTime::local(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.us)), c.expected);
            EXPECT_EQ(iso(DateTime::utc(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.us)), std::string(c.expected) + "Z");
        }
    }
}

TEST(DateTime, UtcFieldsMatchQDateTimeAcrossCenturies)
{
    // Exercises the calendar arithmetic, pre-1970 floors included.
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the upper 44 bits, because the low bits of such a generator repeat
        // quickly. Subtracting 10^13 puts the moments between about the years 1653 and 2210, on
        // both sides of 1970.
        const auto ms = static_cast<std::int64_t>(state >> 20) % 20000000000000LL - 10000000000000LL;
        const DateTime d = DateTime::fromMillisecondsSinceEpoch(ms, true);
        const QDateTime q = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const DateTime::Fields f = d.fields();
        ASSERT_EQ(f.year, q.date().year()) << ms;
        ASSERT_EQ(f.month, q.date().month()) << ms;
        ASSERT_EQ(f.day, q.date().day()) << ms;
        ASSERT_EQ(f.hour, q.time().hour()) << ms;
        ASSERT_EQ(f.minute, q.time().minute()) << ms;
        ASSERT_EQ(f.second, q.time().second()) << ms;
        ASSERT_EQ(f.millisecond, q.time().msec()) << ms;
        // Both sides count weekdays from Monday as 1 to Sunday as 7.
        ASSERT_EQ(f.weekday, q.date().dayOfWeek()) << ms;
        // The way back from fields to a moment is checked as well. No microseconds are passed,
        // since the moment was made from whole milliseconds.
        ASSERT_EQ(DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond), d) << ms;
    }
}

TEST(DateTime, OutOfRangeThrows)
{
    // The limit is 8.64e15 ms on either side of 1970, which is exactly 100,000,000 days. The limit
    // itself is allowed and one millisecond more is not.
    EXPECT_NO_THROW(DateTime::fromMillisecondsSinceEpoch(8640000000000000LL, true));
    EXPECT_THROW(DateTime::fromMillisecondsSinceEpoch(8640000000000001LL), InvalidArgument);
    // This count fits in 64 bits, but at about -9.22e15 ms it lies beyond the limit.
    EXPECT_THROW(DateTime::fromMicrosecondsSinceEpoch(std::numeric_limits<std::int64_t>::min()), InvalidArgument);
    // Here the conversion from seconds to microseconds would overflow before any range check on
    // the result.
    EXPECT_THROW(DateTime::fromSecondsSinceEpoch(std::numeric_limits<std::int64_t>::max()), InvalidArgument);
    EXPECT_THROW(DateTime::utc(275761), InvalidArgument);
    // Extreme fields must not overflow while the months are carried into years.
    EXPECT_THROW(DateTime::local(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()),
                 InvalidArgument);
    const DateTime last = DateTime::fromMillisecondsSinceEpoch(8640000000000000LL, true);
    EXPECT_EQ(iso(last), "+275760-09-13T00:00:00.000Z");
    EXPECT_THROW(last.add(Duration::fromMicroseconds(1)), InvalidArgument);
    EXPECT_THROW(last.addDays(1), InvalidArgument);
    // Both ends are valid moments, yet they lie 1.728e19 us apart, more than a 64-bit count can
    // hold.
    EXPECT_THROW(last.difference(DateTime::fromMillisecondsSinceEpoch(-8640000000000000LL)), InvalidArgument);
}

TEST(DateTime, EpochReadsFloorBeforeAndAfter1970)
{
    const DateTime late = DateTime::utc(2024, 5, 1, 10, 0, 0, 900);
    EXPECT_EQ(late.secondsSinceEpoch(), DateTime::utc(2024, 5, 1, 10).secondsSinceEpoch());
    EXPECT_EQ(late.millisecondsSinceEpoch() % 1000, 900);

    const DateTime before = DateTime::fromMicrosecondsSinceEpoch(-1, true);
    // One microsecond before 1970 belongs to second -1 and millisecond -1. Truncation would give 0
    // for both and put the moment into 1970.
    EXPECT_EQ(before.secondsSinceEpoch(), -1);
    EXPECT_EQ(before.millisecondsSinceEpoch(), -1);
    EXPECT_EQ(iso(before), "1969-12-31T23:59:59.999999Z");
    const DateTime old = DateTime::utc(1969, 7, 20, 20, 17, 40, 100);
    // Flooring drops the 100 ms towards the past and gives 20:17:40; truncating the negative count
    // would give 20:17:41.
    EXPECT_EQ(old.secondsSinceEpoch(), DateTime::utc(1969, 7, 20, 20, 17, 40).secondsSinceEpoch());
    EXPECT_EQ(DateTime::fromSecondsSinceEpoch(old.secondsSinceEpoch(), true), DateTime::utc(1969, 7, 20, 20, 17, 40));
}

TEST(DateTime, Weekday)
{
    struct Case {
        int y, mo, d, weekday;
    };
    const Case cases[] = {
        {1970, 1, 1, 4}, {1969, 12, 31, 3}, {2000, 2, 29, 2}, {2024, 5, 5, 7}, {2024, 5, 6, 1}, {1900, 1, 1, 1},
    };
    ScopedTimeZone tz("Europe/Berlin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y * 10000 + c.mo * 100 + c.d);
        EXPECT_EQ(DateTime::utc(c.y, c.mo, c.d).weekday(), c.weekday);
        // Midnight in Berlin still belongs to the previous day in UTC, so the weekday has to come
        // from the local date.
        EXPECT_EQ(DateTime::local(c.y, c.mo, c.d).weekday(), c.weekday);
        EXPECT_EQ(DateTime::local(c.y, c.mo, c.d, 23, 59).weekday(), c.weekday);
    }
}

// ---- Local time and daylight-saving changes ----

TEST(DateTime, LocalFieldsFollowTzChangesAtRunTime)
{
    const DateTime noonUtc = DateTime::utc(2024, 7, 1, 12);
    // The value keeps the moment and the local flag but no offset. That is why the same object
    // gives other hours below as TZ changes.
    const DateTime local = noonUtc.toLocal();
    EXPECT_EQ(local.hour(), 12); // tests run with TZ=UTC
    {
        ScopedTimeZone tz("Europe/Berlin");
        EXPECT_EQ(local.hour(), 14);
        EXPECT_EQ(local.timeZoneOffset(), Duration::fromHours(2));
        EXPECT_EQ(str(local.timeZoneName()), "CEST");
        EXPECT_EQ(DateTime::local(2024, 7, 1, 14), local);
        {
            ScopedTimeZone inner("America/Sao_Paulo");
            EXPECT_EQ(local.hour(), 9);
            EXPECT_EQ(DateTime::local(2024, 7, 1, 9), local);
        }
        EXPECT_EQ(local.hour(), 14);
    }
    EXPECT_EQ(local.hour(), 12);
    {
        // Seen even when whoever changed TZ did not re-read the rules.
        ScopedTimeZone restore("UTC");
        // This changes the variable without calling tzset. The guard above is there to put TZ back
        // when the block ends.
        setenv("TZ", "Asia/Tokyo", 1);
        EXPECT_EQ(local.hour(), 21);
        EXPECT_EQ(DateTime::local(2024, 7, 1, 21), local);
    }
    // A UTC value keeps its own name and offset whatever TZ says.
    EXPECT_EQ(str(noonUtc.timeZoneName()), "UTC");
    EXPECT_EQ(noonUtc.timeZoneOffset(), Duration::zero());
}

TEST(DateTime, BerlinSpringForward)
{
    ScopedTimeZone tz("Europe/Berlin");
    // On this day Berlin goes from 02:00 straight to 03:00, so midnight is still at UTC+1 and the
    // day has 23 hours.
    const DateTime midnight = DateTime::local(2025, 3, 30);
    EXPECT_EQ(iso(midnight), "2025-03-30T00:00:00.000");
    EXPECT_EQ(midnight.timeZoneOffset(), Duration::fromHours(1));
    EXPECT_EQ(str(midnight.timeZoneName()), "CET");

    // 02:30 does not exist: forward by the gap.
    const DateTime inGap = DateTime::local(2025, 3, 30, 2, 30);
    // The missing 02:30 is read with the offset from before the change, UTC+1, giving 01:30Z. At
    // that moment summer time already applies, so it shows as 03:30.
    EXPECT_EQ(iso(inGap), "2025-03-30T03:30:00.000");
    EXPECT_EQ(iso(inGap.toUtc()), "2025-03-30T01:30:00.000Z");
    EXPECT_EQ(inGap.timeZoneOffset(), Duration::fromHours(2));
    // 02:00 is the first missing time and 01:59:59 the last one before the gap, so these two lines
    // mark its edge.
    EXPECT_EQ(iso(DateTime::local(2025, 3, 30, 2, 0)), "2025-03-30T03:00:00.000");
    EXPECT_EQ(iso(DateTime::local(2025, 3, 30, 1, 59, 59)), "2025-03-30T01:59:59.000");
    EXPECT_EQ(DateTime::parse(u"2025-03-30T02:30:00"), inGap);

    const DateTime next = DateTime::local(2025, 3, 31);
    EXPECT_EQ(next.difference(midnight), Duration::fromHours(23));
    // Days are counted by calendar date. Dividing the 23 hours by 24 would give 0.
    EXPECT_EQ(DateTime::daysBetweenDates(midnight, next), 1);
    // 23:59 is at UTC+2 and the midnight of that day at UTC+1, so dateOnly has to find the offset
    // for midnight anew.
    EXPECT_EQ(DateTime::local(2025, 3, 30, 23, 59).dateOnly(), midnight);

    const DateTime saturdayNoon = DateTime::local(2025, 3, 29, 12);
    const DateTime sundayNoon = saturdayNoon.addDays(1);
    // addDays keeps the wall time and lets the elapsed time vary, while adding a Duration of 24
    // hours would land on 13:00.
    EXPECT_EQ(iso(sundayNoon), "2025-03-30T12:00:00.000");
    EXPECT_EQ(sundayNoon - saturdayNoon, Duration::fromHours(23));
    EXPECT_EQ(sundayNoon.addDays(-1), saturdayNoon);
    // Landing in the gap moves forward too.
    EXPECT_EQ(iso(DateTime::local(2025, 3, 29, 2, 30).addDays(1)), "2025-03-30T03:30:00.000");
}

TEST(DateTime, BerlinFallBack)
{
    ScopedTimeZone tz("Europe/Berlin");
    const DateTime midnight = DateTime::local(2025, 10, 26);
    const DateTime next = DateTime::local(2025, 10, 27);
    // Berlin goes from 03:00 back to 02:00 on this day, which makes it 25 hours long.
    EXPECT_EQ(next - midnight, Duration::fromHours(25));
    EXPECT_EQ(DateTime::daysBetweenDates(midnight, next), 1);

    // 02:30 happens twice; the summer-time one comes first.
    const DateTime first = DateTime::local(2025, 10, 26, 2, 30);
    EXPECT_EQ(iso(first.toUtc()), "2025-10-26T00:30:00.000Z");
    EXPECT_EQ(str(first.timeZoneName()), "CEST");
    // One real hour later the wall clock shows 02:30 again, now at UTC+1. Local ISO text carries
    // no offset, so both moments print alike.
    const DateTime second = first.add(Duration::fromHours(1));
    EXPECT_EQ(iso(second), "2025-10-26T02:30:00.000");
    EXPECT_EQ(second.timeZoneOffset(), Duration::fromHours(1));
    EXPECT_EQ(second.dateOnly(), midnight);
    // Text without an offset cannot name the second pass, so parsing settles on the first, as
    // construction from fields does.
    EXPECT_EQ(DateTime::parse(u"2025-10-26T02:30:00"), first);

    const DateTime saturdayNoon = DateTime::local(2025, 10, 25, 12);
    EXPECT_EQ(saturdayNoon.addDays(1) - saturdayNoon, Duration::fromHours(25));
    EXPECT_EQ(iso(saturdayNoon.addDays(1)), "2025-10-26T12:00:00.000");
}

TEST(DateTime, SaoPauloDayWithoutMidnight)
{
    ScopedTimeZone tz("America/Sao_Paulo");
    const DateTime start = DateTime::local(2018, 11, 4);
    // The clocks went from 00:00 to 01:00, so the day begins at 01:00. That is 03:00Z at the new
    // offset of UTC-2.
    EXPECT_EQ(iso(start), "2018-11-04T01:00:00.000");
    EXPECT_EQ(iso(start.toUtc()), "2018-11-04T03:00:00.000Z");

    const DateTime noon = DateTime::local(2018, 11, 4, 12);
    EXPECT_EQ(noon.dateOnly(), start);
    // The start of the day maps to itself even though its hour is not 0.
    EXPECT_EQ(start.dateOnly(), start);
    EXPECT_EQ(iso(DateTime::local(2018, 11, 3, 0).addDays(1)), "2018-11-04T01:00:00.000");
    EXPECT_EQ(DateTime::local(2018, 11, 3, 12).addDays(1), noon);
    EXPECT_EQ(DateTime::local(2018, 11, 5) - start, Duration::fromHours(23));
    // The two moments are one minute apart but fall on different dates, so the count is 1.
    EXPECT_EQ(DateTime::daysBetweenDates(DateTime::local(2018, 11, 3, 23, 59), start), 1);
    EXPECT_EQ(DateTime::daysBetweenDates(noon, DateTime::local(2018, 11, 3)), -1);
    EXPECT_EQ(str(noon.toDateKey()), "2018-11-04");
    EXPECT_TRUE(noon.isSameDay(start));
    // One microsecond before 01:00 is still the 3rd, as no time in between exists.
    EXPECT_FALSE(noon.isSameDay(start.subtract(Duration::fromMicroseconds(1))));
}

// Every quarter hour around each change reads back through its own fields,
// except the second pass of a repeated hour, which reads back as the first.
TEST(DateTime, LocalFieldsRoundTripAroundChanges)
{
    struct Zone {
        const char* name;
        // The starting moment is given in UTC, so it doesn't depend on the zone under test. It
        // lies one to two days before the change or less, which puts the change inside the 72
        // hours walked below.
        DateTime from;
    };
    const Zone zones[] = {
        {"Europe/Berlin", DateTime::utc(2025, 3, 29)},
        {"Europe/Berlin", DateTime::utc(2025, 10, 25)},
        {"America/Sao_Paulo", DateTime::utc(2018, 11, 3)},
        {"America/Sao_Paulo", DateTime::utc(2019, 2, 16)},
        {"Australia/Lord_Howe", DateTime::utc(2025, 4, 5)}, // half-hour change
        {"Pacific/Apia", DateTime::utc(2011, 12, 29)},       // skipped a whole day
    };
    for (const Zone& zone : zones) {
        ScopedTimeZone tz(zone.name);
        // Four steps an hour over 72 hours; quarter hours are fine enough to land inside a
        // half-hour change.
        for (int step = 0; step < 4 * 72; ++step) {
            const DateTime t = zone.from.add(Duration::fromMinutes(15 * step)).toLocal();
            const DateTime::Fields f = t.fields();
            const DateTime back = DateTime::local(f.year, f.month, f.day, f.hour, f.minute, f.second);
            SCOPED_TRACE(std::string(zone.name) + " " + iso(t));
            // A difference is accepted just for a repeated wall time: the rebuilt moment must be
            // the earlier one and print the same text. Anything else fails.
            if (back != t) {
                EXPECT_TRUE(back.isBefore(t));
                EXPECT_EQ(iso(back), iso(t));
            }
        }
    }
}

TEST(DateTime, ApiaSkippedDay)
{
    // 2011-12-30 does not exist there; the wall time moves forward a day.
    ScopedTimeZone tz("Pacific/Apia");
    EXPECT_EQ(iso(DateTime::local(2011, 12, 30, 10)), "2011-12-31T10:00:00.000");
    // Two calendar dates apart, but one real day, because the 30th was left out.
    EXPECT_EQ(DateTime::local(2011, 12, 31) - DateTime::local(2011, 12, 29), Duration::fromHours(24));
}

TEST(DateTime, GapBetweenTwoChangesWithinHours)
{
    // Summer time from 02:00 to 05:00 on one day: the offsets a day before
    // and after agree, yet 02:30 does not exist.
    ScopedTimeZone tz("XST-1XDT,M3.5.0/2,M3.5.0/5");
    // In a POSIX TZ string the sign is reversed, so XST-1 means UTC+1. Both rules name the last
    // Sunday of March, which is 30 March in 2025.
    const DateTime inGap = DateTime::local(2025, 3, 30, 2, 30);
    // 02:30 at UTC+1 is 01:30Z. Summer time has begun by then, so the wall clock shows 03:30.
    EXPECT_EQ(iso(inGap.toUtc()), "2025-03-30T01:30:00.000Z");
    EXPECT_EQ(iso(inGap), "2025-03-30T03:30:00.000");
    EXPECT_EQ(str(inGap.timeZoneName()), "XDT");
    EXPECT_EQ(iso(DateTime::local(2025, 3, 30, 3, 30).toUtc()), "2025-03-30T01:30:00.000Z");
    // By 06:00 the zone is back at UTC+1, hence 05:00Z.
    EXPECT_EQ(iso(DateTime::local(2025, 3, 30, 6).toUtc()), "2025-03-30T05:00:00.000Z");
}

TEST(DateTime, LocalMeanTimeOffsetsWithSeconds)
{
    ScopedTimeZone tz("Europe/Berlin");
    const DateTime old = DateTime::local(1850, 6, 1, 12);
    EXPECT_EQ(iso(old), "1850-06-01T12:00:00.000");
    // Before standard time Berlin used its local mean time, 53 minutes and 28 seconds ahead of
    // UTC. An offset kept in whole minutes would lose the 28 seconds.
    EXPECT_EQ(old.timeZoneOffset(), Duration::fromSeconds(53 * 60 + 28));
}

// ---- Calendar helpers ----

TEST(DateTime, DaysInMonth)
{
    EXPECT_EQ(DateTime::daysInMonth(2023, 2), 28);
    EXPECT_EQ(DateTime::daysInMonth(2024, 2), 29);
    // 1900 is divisible by 100 but not by 400, so it is no leap year, while 2000 is one.
    EXPECT_EQ(DateTime::daysInMonth(1900, 2), 28);
    EXPECT_EQ(DateTime::daysInMonth(2000, 2), 29);
    EXPECT_EQ(DateTime::daysInMonth(2024, 4), 30);
    EXPECT_EQ(DateTime::daysInMonth(2024, 12), 31);
    EXPECT_EQ(DateTime::daysInMonth(2023, 14), 29); // February 2024
    EXPECT_EQ(DateTime::daysInMonth(2024, 0), 31);  // December 2023
}

TEST(DateTime, UtcValuesKeepTheirFrame)
{
    ScopedTimeZone tz("Europe/Berlin");
    const DateTime lateUtc = DateTime::utc(2024, 5, 1, 23, 30);
    EXPECT_EQ(lateUtc.dateOnly(), DateTime::utc(2024, 5, 1));
    EXPECT_EQ(str(lateUtc.toDateKey()), "2024-05-01");
    // 23:30Z is 01:30 on the next day in Berlin, so the same moment has another date key once it
    // is marked local.
    EXPECT_EQ(str(lateUtc.toLocal().toDateKey()), "2024-05-02");
    EXPECT_EQ(lateUtc.addDays(1), DateTime::utc(2024, 5, 2, 23, 30));
    // Each argument gives its date in its own frame, 1 May and 2 May, so one moment yields a
    // difference of 1.
    EXPECT_EQ(DateTime::daysBetweenDates(lateUtc, lateUtc.toLocal()), 1);
}

// ---- Comparison and hashing ----

TEST(DateTime, EqualityNeedsTheSameFlagOrderingDoesNot)
{
    const DateTime u = DateTime::utc(2024, 5, 1, 9);
    const DateTime l = u.toLocal();
    EXPECT_TRUE(u.isAtSameMomentAs(l));
    EXPECT_NE(u, l);
    EXPECT_EQ(l.toUtc(), u);
    // Neither value is less than the other although they are unequal. An ordered container
    // therefore takes u and its local twin for the same key, while a hash container keeps both.
    EXPECT_FALSE(u < l);
    EXPECT_FALSE(l < u);
    const DateTime later = u.add(Duration::fromMicroseconds(1));
    EXPECT_TRUE(u < later);
    EXPECT_TRUE(u.isBefore(later));
    EXPECT_TRUE(later.isAfter(l));

    std::map<DateTime, int> byTime{{later, 2}, {u, 1}};
    EXPECT_EQ(byTime.begin()->second, 1);
    std::unordered_set<DateTime> set{u, l, u};
    // The second u is a duplicate, but the local twin counts as a value of its own.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(qHash(u, 7), qHash(DateTime::utc(2024, 5, 1, 9), 7));
    // A default value is the epoch with the local flag, which is what the omitted second argument
    // stands for.
    EXPECT_EQ(DateTime(), DateTime::fromMicrosecondsSinceEpoch(0));
}

// ---- Text ----

TEST(DateTime, WritesIso8601)
{
    struct Case {
        DateTime value;
        const char* iso;
        const char* key;
    };
    // Milliseconds always take three digits, and three more follow when the microseconds are not
    // zero. Years from -9999 to 9999 have four digits; outside that range a sign and six digits
    // are written, so 10000 becomes +010000.
    const Case cases[] = {
        {DateTime::local(2024, 5, 1, 9, 30), "2024-05-01T09:30:00.000", "2024-05-01"},
        {DateTime::local(2024, 5, 1, 9, 30, 0, 123), "2024-05-01T09:30:00.123", "2024-05-01"},
        {DateTime::local(2024, 5, 1, 9, 30, 0, 0, 4), "2024-05-01T09:30:00.000004", "2024-05-01"},
        {DateTime::utc(2024, 12, 31, 23, 59, 59, 999, 999), "2024-12-31T23:59:59.999999Z", "2024-12-31"},
        {DateTime::utc(987, 3, 4), "0987-03-04T00:00:00.000Z", "0987-03-04"},
        {DateTime::utc(0, 1, 1), "0000-01-01T00:00:00.000Z", "0000-01-01"},
        {DateTime::utc(-1, 1, 1), "-0001-01-01T00:00:00.000Z", "-0001-01-01"},
        {DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z", "+010000-01-01"},
        {DateTime::utc(-10000, 1, 1), "-010000-01-01T00:00:00.000Z", "-010000-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iso(c.value), c.iso);
        EXPECT_EQ(str(c.value.toDateKey()), c.key);
        // The written form must hold the whole value, including microseconds and the UTC flag,
        // since equality needs both.
        EXPECT_EQ(DateTime::parse(c.value.toIso8601()), c.value) << c.iso;
    }
}

TEST(DateTime, ParsesIso8601Variants)
{
    ScopedTimeZone tz("Europe/Berlin");
    struct Case {
        const char16_t* text;
        const char* written; // the parsed value, written back
    };
    // A Z or an offset makes the result UTC: 09:30 at -0530 is 15:00Z, and 23:30 at -01 passes
    // into the next day. Text without either is local. Days and hours past their end carry over,
    // so 30 February and 24:00 are accepted.
    const Case cases[] = {
        {u"2024-05-01T09:30:00.123456", "2024-05-01T09:30:00.123456"},
        {u"2024-05-01T09:30:00.123", "2024-05-01T09:30:00.123"},
        {u"2024-05-01T09:30:00.000Z", "2024-05-01T09:30:00.000Z"},
        {u"2024-05-01T09:30:00+02:00", "2024-05-01T07:30:00.000Z"},
        {u"2024-05-01T09:30:00-0530", "2024-05-01T15:00:00.000Z"},
        {u"2024-05-01T23:30:00-01", "2024-05-02T00:30:00.000Z"},
        {u"2024-05-01T09+01", "2024-05-01T08:00:00.000Z"},
        {u"2024-05-01T09:30:00 Z", "2024-05-01T09:30:00.000Z"},
        {u"2024-05-01t09:30:00z", "2024-05-01T09:30:00.000Z"},
        {u"2024-05-01", "2024-05-01T00:00:00.000"},
        {u"20240501", "2024-05-01T00:00:00.000"},
        {u"2024-05-01 09:30", "2024-05-01T09:30:00.000"},
        {u"2024-05-01T09", "2024-05-01T09:00:00.000"},
        {u"20240501T093005", "2024-05-01T09:30:05.000"},
        {u"2024-05-01T09:30:00,5", "2024-05-01T09:30:00.500"},
        {u"2024-05-01T09:30:00.1234567", "2024-05-01T09:30:00.123456"}, // extra digits dropped
        {u"2024-02-30", "2024-03-01T00:00:00.000"},
        {u"2024-05-01T24:00", "2024-05-02T00:00:00.000"},
        {u"+012024-05-01", "+012024-05-01T00:00:00.000"},
        {u"-0001-01-01T00:00:00Z", "-0001-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const std::optional<DateTime> parsed = DateTime::tryParse(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(iso(*parsed), c.written);
        // The flag is checked apart from the text, using the Z of the expected form as the sign of
        // a UTC value.
        EXPECT_EQ(parsed->isUtc(), QByteArrayView(c.written).endsWith('Z'));
    }
    // The year takes five digits when that makes the rest fit.
    EXPECT_EQ(DateTime::parse(u"202405011"), DateTime::local(20240, 50, 11));
}

TEST(DateTime, RejectsBadText)
{
    // Fields need their full number of digits, spaces at either end are not trimmed, and a zone is
    // refused after a bare date.
    const char16_t* bad[] = {
        u"",
        u"2024-13",
        u"2024-05-01T",
        u"abc",
        u"2024-05-01T09:30:00.1234567x",
        u"2024-05-01Z",
        u"2024-05-01T09:30:00.",
        u"2024-05-01T9:30",
        u"2024-05-01T09:3",
        u"2024-05-01T09:30:00+2",
        u"2024-05-01T09:30:00+02:",
        u"2024-05-01T09:30:00+02:0",
        u"2024-05-01T09:30:00ZZ",
        u" 2024-05-01",
        u"2024-05-01 ",
        u"2024/05/01",
        u"224-05-01",
        u"2024-5-1",
        u"\uFF12\uFF10\uFF12\uFF14-05-01", // full-width digits
    };
    for (const char16_t* text : bad) {
        const QString s = QString::fromUtf16(text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_FALSE(DateTime::tryParse(s).has_value());
        try {
            DateTime::parse(s);
            // Reached when parse returns normally, which would otherwise go unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const FormatError& e) {
            // The message has to quote the text it refused, so that the error shows which input
            // was at fault; the empty text appears as two quotes.
            EXPECT_TRUE(e.message().contains(QLatin1Char('"') + s + QLatin1Char('"'))) << e.what();
        }
    }
    // The form is right but the year is past the limit. Parsing reports this as an empty result or
    // a FormatError, whereas building the same year from fields throws InvalidArgument.
    EXPECT_FALSE(DateTime::tryParse(u"+275761-01-01").has_value());
    EXPECT_THROW(DateTime::parse(u"+275761-01-01"), FormatError);
    EXPECT_TRUE(DateTime::tryParse(u"+275760-09-13T00:00:00Z").has_value());
}

// ---- Qt edge ----

TEST(DateTime, QDateTimeEdge)
{
    ScopedTimeZone tz("Europe/Berlin");
    const DateTime local = DateTime::local(2024, 5, 1, 9, 30, 0, 123, 456);
    const QDateTime q = local.toQDateTime();
    EXPECT_EQ(q.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(q.time().hour(), 9);
    EXPECT_EQ(q.toMSecsSinceEpoch(), local.millisecondsSinceEpoch());
    // QDateTime holds milliseconds, so the 456 us are lost on the way through.
    EXPECT_EQ(DateTime::fromQDateTime(q), DateTime::local(2024, 5, 1, 9, 30, 0, 123));

    const DateTime utc = DateTime::utc(1960, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(utc.toQDateTime().timeSpec(), Qt::UTC);
    // A value of whole milliseconds comes back equal, here before 1970 and with its UTC flag kept.
    EXPECT_EQ(DateTime::fromQDateTime(utc.toQDateTime()), utc);

    const QDateTime offset(QDate(2024, 5, 1), QTime(9, 0), Qt::OffsetFromUTC, 2 * 3600);
    // 09:00 at a fixed offset of two hours is 07:00Z. The result is a UTC value, and the offset
    // itself is not kept.
    EXPECT_EQ(DateTime::fromQDateTime(offset), DateTime::utc(2024, 5, 1, 7));
    // A default QDateTime is invalid and names no moment.
    EXPECT_THROW(DateTime::fromQDateTime(QDateTime()), InvalidArgument);
}

// ---- Clock ----

TEST(Clock, SystemClockByDefault)
{
    ASSERT_NE(dynamic_cast<const SystemClock*>(&Clock::current()), nullptr);
    const DateTime now = DateTime::now();
    EXPECT_FALSE(now.isUtc());
    const std::int64_t wall = QDateTime::currentMSecsSinceEpoch();
    // The two clock reads happen at slightly different times, so a minute of leeway is given.
    EXPECT_LT(std::abs(now.millisecondsSinceEpoch() - wall), 60 * 1000);
}

TEST(Clock, ScopedFixedClockSetsAdvancesAndRestores)
{
    // The address is kept to show at the end that the very same clock is back, not merely an equal
    // one.
    const Clock* before = &Clock::current();
    {
        ScopedClock scoped(DateTime::local(2024, 5, 1, 9));
        EXPECT_EQ(DateTime::now(), DateTime::local(2024, 5, 1, 9));
        // The fixed clock stands still until it is told to move, so the next read is exactly
        // 10:30.
        scoped.fixed().advance(Duration::fromMinutes(90));
        EXPECT_EQ(DateTime::now(), DateTime::local(2024, 5, 1, 10, 30));
        {
            // The test keeps its own pointer to this clock and can therefore set it while the
            // inner scope has it installed.
            auto other = std::make_shared<FixedClock>(DateTime::utc(2000, 1, 1));
            ScopedClock inner(other);
            EXPECT_EQ(DateTime::now(), DateTime::utc(2000, 1, 1));
            other->set(DateTime::utc(2001, 1, 1));
            EXPECT_EQ(Clock::current().now(), DateTime::utc(2001, 1, 1));
        }
        // The end of the inner scope brings back the outer clock with its advanced time, not the
        // time it started with.
        EXPECT_EQ(DateTime::now(), DateTime::local(2024, 5, 1, 10, 30));
    }
    EXPECT_EQ(&Clock::current(), before);

    ScopedClock system(std::make_shared<SystemClock>());
    // Access to the fixed clock makes sense just when one is installed; with a SystemClock in the
    // scope it throws BadState.
    EXPECT_THROW(system.fixed(), BadState);
}

TEST(Clock, InstallHandsBackThePrevious)
{
    auto fixed = std::make_shared<FixedClock>(DateTime::utc(2020, 2, 2));
    // With no scoped guard here, the returned clock has to be installed again below, or later
    // tests in this process would still read 2020.
    std::shared_ptr<Clock> previous = Clock::install(fixed);
    EXPECT_EQ(DateTime::now(), DateTime::utc(2020, 2, 2));
    // Putting the old clock back hands over the one being replaced, which must be the fixed clock
    // from above.
    EXPECT_EQ(Clock::install(previous), fixed);
    EXPECT_EQ(&Clock::current(), previous.get());
}
