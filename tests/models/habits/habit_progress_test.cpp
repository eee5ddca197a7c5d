/*
 * Checks three pieces of habit arithmetic that work on local calendar dates: a weekly score from
 * the days a person showed up, the next interval and ease of a review from its grade, and the
 * stored list of show-up days. The score counts distinct dates per Monday-based week, ignores
 * dates after today, and rises or falls with each finished week. Recording returns a sorted list
 * without repeats and limited in length, which encoding writes as plain dates and decoding reads
 * back.
 */
#include "models/habits/habit_progress.h"
#include "models/habits/show_up_days.h"

#include "platform/base/errors.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::models;

namespace {

// Days outside the month carry over: 5, -1 in May 2024 is 29 April.
DateTime day(int y, int m, int d, int h = 0, int mi = 0) { return DateTime::local(y, m, d, h, mi); }

// Mon..Fri of the week whose Monday is the given day of May 2024 (or earlier
// months by overflow, as the constructor carries days over).
QList<DateTime> goodWeek(int mondayOfMay)
{
    QList<DateTime> out;
    // The hours differ from day to day, so a result that depended on the time of day would show
    // up.
    for (int i = 0; i < 5; ++i)
        out << day(2024, 5, mondayOfMay + i, 8 + i);
    return out;
}

// Thursday 16 May 2024; this week's Monday is 13 May.
const DateTime kThursday = day(2024, 5, 16, 18);

} // namespace

// ---- show-up score ----

TEST(ShowUp, Scores)
{
    struct Case {
        const char* what;
        QList<DateTime> days;
        DateTime now;
        ShowUpProgress expected;
    };
    QList<DateTime> fiveGood;
    // The Mondays run back from 6 May to 8 April. The current week is left empty and does not
    // lower the score while it is unfinished.
    for (int w = 0; w < 5; ++w)
        fiveGood += goodWeek(13 - 7 * (w + 1));
    // In the expected values the second is the score, the fourth this week's days and the last
    // whether five days can still be reached. With no counted day at all the week is reported as
    // reachable, even on a Sunday. In the third case a good week gives 1 and the two empty ones
    // bring it back to 0, never below. The last case counts Thursday at 23:59 although now is
    // 18:00, because dates are compared and not times.
    const QList<Case> cases{
        {"no days", {}, kThursday, {0, 0, 0, 0, true}},
        {"no days, Sunday", {}, day(2024, 5, 19, 23), {0, 0, 0, 0, true}},
        {"good last week", goodWeek(6), kThursday, {0, 1, 1, 0, false}},
        {"good week then two empty", goodWeek(-8) + QList<DateTime>{day(2024, 5, 13)}, kThursday, {0, 0, 0, 1, true}},
        {"five good weeks", fiveGood, kThursday, {1, 5, 0, 0, false}},
        {"weak week never goes negative", {day(2024, 5, 1)} , day(2024, 5, 6), {0, 0, 0, 0, true}},
        {"weak week, then good", QList<DateTime>{day(2024, 4, 29), day(2024, 4, 30)} + goodWeek(6), kThursday,
         {0, 1, 1, 0, false}},
        {"repeats count once", {day(2024, 5, 6, 8), day(2024, 5, 6, 9), day(2024, 5, 7), day(2024, 5, 7, 23),
                                day(2024, 5, 8), day(2024, 5, 8)}, kThursday, {0, 0, 0, 0, false}},
        {"future days do not count", {day(2024, 5, 13), day(2024, 5, 17), day(2024, 5, 18), day(2024, 6, 3)},
         kThursday, {0, 0, 0, 1, true}},
        {"only future days", {day(2024, 5, 17), day(2024, 7, 1)}, kThursday, {0, 0, 0, 0, true}},
        {"this week up to today", {day(2024, 5, 13), day(2024, 5, 14), day(2024, 5, 15), day(2024, 5, 16, 23, 59)},
         kThursday, {0, 0, 0, 4, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(computeShowUp(c.days, c.now), c.expected);
    }
}

TEST(ShowUp, ReachableAndStillNeeded)
{
    const QList<DateTime> history = goodWeek(6);
    // Thursday to Sunday are the four days left, counting today, so one day done makes five
    // possible.
    const ShowUpProgress one = computeShowUp(history + QList<DateTime>{day(2024, 5, 14)}, kThursday);
    EXPECT_TRUE(one.weekReachable); // 1 + 4 days left
    EXPECT_EQ(one.daysStillNeeded(), 4);
    EXPECT_FALSE(one.thisWeekSafe());

    const ShowUpProgress none = computeShowUp(history, kThursday);
    // Nothing done yet and four days left cannot make five.
    EXPECT_FALSE(none.weekReachable);
    EXPECT_EQ(none.daysStillNeeded(), 5);

    const ShowUpProgress safe = computeShowUp(goodWeek(13), day(2024, 5, 17, 20));
    EXPECT_EQ(safe.thisWeek, 5);
    EXPECT_TRUE(safe.thisWeekSafe());
    // Five done leaves nothing to do.
    EXPECT_EQ(safe.daysStillNeeded(), 0);
    EXPECT_TRUE(safe.weekReachable);
}

TEST(ShowUp, WeeksKeepToMondaysAcrossDst)
{
    // Set before the first date is built, since local times depend on it.
    const test::ScopedTimeZone berlin("Europe/Berlin");
    // Good weeks on either side of 31 March 2024 and of 27 October 2024.
    QList<DateTime> spring;
    // These lie close to midnight, where weeks counted as 168 hours go wrong: going back 336 hours
    // from Monday 8 April 00:00 gives Sunday 24 March 23:00, because an hour was skipped on 31
    // March.
    QList<DateTime> autumn;
    for (int i = 0; i < 5; ++i) {
        spring << day(2024, 3, 25 + i, 0, 30) << day(2024, 4, 1 + i, 0, 30);
        autumn << day(2024, 10, 21 + i, 23, 30) << day(2024, 10, 28 + i, 23, 30);
    }
    EXPECT_EQ(computeShowUp(spring, day(2024, 4, 8, 0, 10)).score, 2);
    EXPECT_EQ(computeShowUp(autumn, day(2024, 11, 4, 0, 10)).score, 2);

    EXPECT_EQ(weekStart(day(2024, 4, 3, 12)), day(2024, 4, 1));
    // The last minute of Sunday still belongs to the week before the change to Monday.
    EXPECT_EQ(weekStart(day(2024, 3, 31, 23, 59)), day(2024, 3, 25));
    EXPECT_EQ(weekStart(day(2024, 4, 1, 0, 0)), day(2024, 4, 1));
}

// ---- adaptive reviews ----

TEST(AdaptiveReview, Steps)
{
    struct Case {
        AdaptiveGrade grade;
        qint64 interval;
        double ease;
        int nextInterval;
        double nextEase;
    };
    // Again restarts at 1 day and takes 0.2 off the ease; hard multiplies by 1.2 and takes 0.15
    // off; both stop at 1.3. Good multiplies by the ease and leaves it alone. Easy multiplies by
    // the old ease and by 1.3, then adds 0.15: 1 * 1.3 * 1.3 = 1.69. The result is at least 1 day.
    // In the last case the product is too large even for a double, so the limit must be applied
    // before converting to an integer.
    const QList<Case> cases{
        {AdaptiveGrade::again, 10, 1.4, 1, 1.3},
        {AdaptiveGrade::again, 10, 2.5, 1, 2.3},
        {AdaptiveGrade::hard, 10, 2.5, 12, 2.35},
        {AdaptiveGrade::hard, 1, 1.3, 1, 1.3},
        {AdaptiveGrade::good, 3, 2.5, 8, 2.5}, // 7.5 rounds up
        {AdaptiveGrade::good, 10, 1.0, 10, 1.0}, // no lower bound on good
        {AdaptiveGrade::good, 0, 2.5, 1, 2.5},
        {AdaptiveGrade::easy, 1, 1.3, 2, 1.45}, // 1.69 rounds to 2
        {AdaptiveGrade::easy, -4, 2.5, 1, 2.65},
        // A long run of easy answers stops at the longest interval.
        {AdaptiveGrade::easy, 30000, 3.0, kMaxAdaptiveIntervalDays, 3.15},
        {AdaptiveGrade::good, std::numeric_limits<qint64>::max(), 1e300, kMaxAdaptiveIntervalDays, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toName(c.grade).toStdString() + " " + std::to_string(c.interval));
        const AdaptiveReview r = nextAdaptiveReview(c.grade, c.interval, c.ease);
        EXPECT_EQ(r.intervalDays, c.nextInterval);
        EXPECT_DOUBLE_EQ(r.easeFactor, c.nextEase);
    }
}

TEST(AdaptiveReview, RejectsANonFiniteEase)
{
    // Comparisons with NaN are false, so limits alone would not catch it.
    EXPECT_THROW(nextAdaptiveReview(AdaptiveGrade::good, 3, std::nan("")), InvalidArgument);
    EXPECT_THROW(nextAdaptiveReview(AdaptiveGrade::easy, 3, std::numeric_limits<double>::infinity()),
                 InvalidArgument);
    EXPECT_EQ(AdaptiveGradeX::tryFromName(u"hard"), AdaptiveGrade::hard);
    // Names are matched with their case.
    EXPECT_EQ(AdaptiveGradeX::tryFromName(u"Hard"), std::nullopt);
}

// ---- show-up days ----

TEST(ShowUpDays, RecordAndEncode)
{
    // The stored list is out of order and already holds 2 March; the result is sorted and has that
    // date once, without its time.
    const QList<DateTime> days = recordShowUpDay({day(2025, 3, 2), day(2025, 3, 1)}, day(2025, 3, 2, 14, 30));
    EXPECT_EQ(days, (QList<DateTime>{day(2025, 3, 1), day(2025, 3, 2)}));
    EXPECT_EQ(encodeShowUpDays(days), QStringLiteral(R"(["2025-03-01","2025-03-02"])"));

    // Stored values with a time of day are reduced to their dates.
    EXPECT_EQ(recordShowUpDay({day(2025, 3, 5, 22)}, day(2025, 3, 4, 1)),
              (QList<DateTime>{day(2025, 3, 4), day(2025, 3, 5)}));
    EXPECT_EQ(encodeShowUpDays({}), QStringLiteral("[]"));
    // The year is padded to four digits, which keeps the ISO form.
    EXPECT_EQ(encodeShowUpDays({day(999, 1, 5, 13)}), QStringLiteral(R"(["0999-01-05"])"));
}

TEST(ShowUpDays, KeepsTheLatest550)
{
    QList<DateTime> stored;
    for (int i = 0; i < 550; ++i)
        stored << day(2023, 1, 1 + i);
    // This is the 551st distinct date, so the oldest, 1 January, is dropped.
    const QList<DateTime> days = recordShowUpDay(stored, day(2023, 1, 1 + 600, 9));
    ASSERT_EQ(days.size(), 550);
    EXPECT_EQ(days.first(), day(2023, 1, 2));
    EXPECT_EQ(days.last(), day(2023, 1, 601));
    // An old day recorded late falls off at once.
    EXPECT_EQ(recordShowUpDay(stored, day(2022, 1, 1)), stored);
}

TEST(ShowUpDays, Decode)
{
    struct Case {
        std::optional<QString> text;
        QList<DateTime> days;
    };
    // A value that is not a list gives no days, while a bad item inside a list is skipped alone.
    // Decoding sorts but keeps repeats; recordShowUpDay is what removes them.
    const QList<Case> cases{
        {std::nullopt, {}},
        {"", {}},
        {"{}", {}},
        {"not json", {}},
        {R"("2025-03-01")", {}},
        {R"(["2025-03-01", "2025-03-01T21:15:00", 7, "tomorrow", null, ["2025-03-09"]])",
         {day(2025, 3, 1), day(2025, 3, 1)}},
        {R"(["2025-03-09","2024-12-31","2025-03-09"])", {day(2024, 12, 31), day(2025, 3, 9), day(2025, 3, 9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)").toStdString());
        EXPECT_EQ(decodeShowUpDays(c.text), c.days);
    }
}

TEST(ShowUpDays, DecodeKeepsTheWrittenDate)
{
    // The second value tests the other direction: 01:00 at +05:00 is 22:00 on 9 June in Berlin,
    // yet 10 June must stay.
    const test::ScopedTimeZone berlin("Europe/Berlin");
    // 23:30 UTC is already the next day in Berlin; the written date stands.
    EXPECT_EQ(decodeShowUpDays(QString(R"(["2025-03-01T23:30:00Z","2025-06-10T01:00:00+05:00"])")),
              (QList<DateTime>{day(2025, 3, 1), day(2025, 6, 10)}));
    // Clocks change in Berlin on this date, so the round trip also covers a day of 23 hours.
    const QList<DateTime> recorded = recordShowUpDay({}, day(2024, 3, 31, 12));
    EXPECT_EQ(decodeShowUpDays(encodeShowUpDays(recorded)), recorded);
}
