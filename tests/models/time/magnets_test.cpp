/*
 * Checks zoom, snapping, magnet and fling arithmetic at the points where the answer changes: range
 * ends, ties, thresholds and unusable numbers. The groups build on one another: the slider and the
 * weighted zoom share the same zoom limits, a dragged edge tries the magnets first and falls back
 * to snapping, and a fling velocity becomes a friction glide. Horizontal positions are measured at
 * one pixel per second, so a pixel distance can be read straight off the clock times. Times are
 * local, and the daylight saving test sets its own zone before building any.
 */
#include "models/time/magnets.h"

#include "models/time/time_scale.h"
#include "platform/base/errors.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::models;

namespace {

// NaN makes every ordering comparison false, so a plain range check can let it through. That is
// why it gets a case of its own beside zero, negatives and infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The date is fixed, so cases differ only in their clock time.
DateTime at(int hour, int minute, int second = 0, int ms = 0)
{
    return DateTime::local(2024, 5, 15, hour, minute, second, ms);
}

// One pixel per second from 10:00.
double xFor(const DateTime& t) { return static_cast<double>((t - at(10, 0)).inMicroseconds()) / 1e6; }

} // namespace

// ---- slider ----

TEST(ZoomSlider, MapsTheRangeLogarithmically)
{
    // The slider's scale depends on the upper limit, so the whole list runs for both limits.
    for (double max : {kMaxZoom, kMaxTouchZoom}) {
        EXPECT_DOUBLE_EQ(zoomSliderValue(kMinZoom, max), 0);
        EXPECT_DOUBLE_EQ(zoomSliderValue(max, max), 1);
        EXPECT_DOUBLE_EQ(zoomSliderValue(max * 10, max), 1);
        EXPECT_DOUBLE_EQ(zoomSliderValue(0, max), 0);
        // NaN counts as the smallest zoom here and in the other direction below, so neither result
        // is ever NaN.
        EXPECT_DOUBLE_EQ(zoomSliderValue(kNaN, max), 0);
        EXPECT_DOUBLE_EQ(zoomFromSlider(0, max), kMinZoom);
        EXPECT_NEAR(zoomFromSlider(1, max), max, max * 1e-12);
        // Halfway along a logarithmic scale is the geometric mean of the ends: between 1 and 100
        // it would be 10, not 50.5.
        EXPECT_NEAR(zoomFromSlider(0.5, max), std::sqrt(kMinZoom * max), 1e-12);
        EXPECT_NEAR(zoomFromSlider(2, max), max, max * 1e-12);
        EXPECT_DOUBLE_EQ(zoomFromSlider(-1, max), kMinZoom);
        EXPECT_DOUBLE_EQ(zoomFromSlider(kNaN, max), kMinZoom);
        // The two functions must be inverses. Points inside the range are used because clamping
        // would hide a mismatch at the ends.
        for (double p : {0.1, 0.37, 0.8})
            EXPECT_NEAR(zoomSliderValue(zoomFromSlider(p, max), max), p, 1e-12);
    }
}

TEST(ZoomSlider, RefusesAGreatestZoomItCannotScale)
{
    // The limit must be finite and strictly above kMinZoom. An equal limit leaves a logarithmic
    // span of zero to divide by, and zero or a negative has no logarithm. The first arguments are
    // ordinary values, so only the limit can cause the throw.
    for (double max : {kMinZoom, kMinZoom / 2, 0.0, -1.0, kNaN, kInf}) {
        EXPECT_THROW(zoomSliderValue(1, max), InvalidArgument) << max;
        EXPECT_THROW(zoomFromSlider(0.5, max), InvalidArgument) << max;
        EXPECT_THROW(weightedZoomPps(1, 2, max), InvalidArgument) << max;
    }
}

// ---- weighted zoom ----

TEST(WeightedZoom, NeutralFactorsOnlyClamp)
{
    // Zero, negative and NaN factors have no usable logarithm and act like 1. The zoom is still
    // brought into range: 500 comes down to kMaxZoom and 1e-9 comes up to kMinZoom.
    for (double factor : {1.0, 0.0, -2.0, kNaN}) {
        EXPECT_DOUBLE_EQ(weightedZoomPps(0.01, factor, kMaxZoom), 0.01) << factor;
        EXPECT_DOUBLE_EQ(weightedZoomPps(500, factor, kMaxZoom), kMaxZoom) << factor;
        EXPECT_DOUBLE_EQ(weightedZoomPps(1e-9, factor, kMaxZoom), kMinZoom) << factor;
    }
    // An unusable zoom gives kMinZoom itself. The factor of 2 is not applied on top, or the result
    // would be larger.
    EXPECT_DOUBLE_EQ(weightedZoomPps(0, 2, kMaxZoom), kMinZoom);
    EXPECT_DOUBLE_EQ(weightedZoomPps(kNaN, 2, kMaxZoom), kMinZoom);
    // Already at the end it pushes toward.
    EXPECT_DOUBLE_EQ(weightedZoomPps(kMaxZoom, 2, kMaxZoom), kMaxZoom);
    // Halving at the lower end must not go below it.
    EXPECT_DOUBLE_EQ(weightedZoomPps(kMinZoom, 0.5, kMaxZoom), kMinZoom);
    EXPECT_DOUBLE_EQ(weightedZoomPps(kMaxTouchZoom, 2, kMaxTouchZoom), kMaxTouchZoom);
}

// Between the knees the result is simply zoom times factor. A factor of exp(0.1) has a logarithm
// of 0.1 and takes 0.01 to about 0.01105.
TEST(WeightedZoom, AppliesInFullBetweenTheKnees)
{
    // 0.01 px/s lies between 1000 px per 90 days and 1000 px per hour.
    EXPECT_NEAR(weightedZoomPps(0.01, std::exp(0.1), kMaxZoom), 0.01 * std::exp(0.1), 1e-12);
    EXPECT_NEAR(weightedZoomPps(0.01, std::exp(-0.1), kMaxZoom), 0.01 * std::exp(-0.1), 1e-12);
    // A step smaller than 0.02 is taken whole.
    EXPECT_NEAR(weightedZoomPps(0.01, 1.005, kMaxZoom), 0.01 * 1.005, 1e-12);
    // In touch mode the high knee is the greatest zoom: nothing slows.
    EXPECT_NEAR(weightedZoomPps(0.1, 2, kMaxTouchZoom), 0.2, 1e-12);
}

TEST(WeightedZoom, SlowsBeyondTheKnees)
{
    // 1000 px per hour in pixels per second, about 0.278.
    const double highKnee = 1000.0 / 3600;
    // Beyond the high knee the same gesture moves less than it would in
    // the middle, and never passes the greatest zoom.
    const double in = weightedZoomPps(1, 2, kMaxZoom);
    // Only bounds are checked: the zoom must still grow, but stay short of the 2 that an unslowed
    // doubling would give.
    EXPECT_GT(in, 1);
    EXPECT_LT(in, 2);
    // Crossing the knee from below: full steps up to it, slowed after.
    const double crossing = weightedZoomPps(highKnee / 2, 4, kMaxZoom);
    // Half the knee times 4 would be twice the knee. The first doubling reaches the knee at full
    // speed and only the second is slowed, so the result lies between the two.
    EXPECT_GT(crossing, highKnee);
    EXPECT_LT(crossing, highKnee * 2);
    // Zooming out below the low knee slows too.
    const double lowKnee = 1.0 / 7776;
    // 1/7776 is 1000 px per 90 days, or 1000 / 7,776,000 s. Starting from a quarter of it, an
    // unslowed halving would reach an eighth, so the slowed result stays above that.
    const double out = weightedZoomPps(lowKnee / 4, 0.5, kMaxZoom);
    EXPECT_LT(out, lowKnee / 4);
    EXPECT_GT(out, lowKnee / 8);
    // Zooming back out from the slow zone is not slowed.
    EXPECT_NEAR(weightedZoomPps(1, std::exp(-0.1), kMaxZoom), std::exp(-0.1), 1e-12);
}

// Infinity is a real request to zoom in, unlike NaN, and the smallest positive double is a real
// request to zoom out, unlike zero. Both must end exactly on a limit.
TEST(WeightedZoom, HugeFactorsStopAtTheEnds)
{
    EXPECT_DOUBLE_EQ(weightedZoomPps(0.01, 1e300, kMaxZoom), kMaxZoom);
    EXPECT_DOUBLE_EQ(weightedZoomPps(0.01, kInf, kMaxZoom), kMaxZoom);
    EXPECT_DOUBLE_EQ(weightedZoomPps(0.01, 1e-300, kMaxZoom), kMinZoom);
    EXPECT_DOUBLE_EQ(weightedZoomPps(0.01, std::numeric_limits<double>::denorm_min(), kMaxZoom), kMinZoom);
}

// ---- snapping ----

TEST(SnapDateTime, RoundsFromLocalMidnight)
{
    struct Case {
        DateTime time;
        Duration unit;
        DateTime expected;
    };
    const Duration quarter = Duration::fromMinutes(15);
    // Steps are counted from midnight: 10:07:40 is 36,460 s, which is 40.5 quarters and a little
    // more, so it rounds to 41, or 10:15. A unit under one second, zero or negative returns the
    // time untouched, milliseconds included. The 1500 ms unit acts as one whole second. Units of
    // several days still round within the day, so 20:00 with 7 days is 20/168 of a unit and goes
    // back to that day's midnight.
    const Case cases[] = {
        {at(10, 7, 40), quarter, at(10, 15)},
        {at(10, 7, 29), quarter, at(10, 0)},
        {at(10, 7, 30), quarter, at(10, 15)}, // halves go up
        {at(10, 7, 29, 999), quarter, at(10, 0)}, // fractions dropped first
        {at(23, 53), quarter, DateTime::local(2024, 5, 16)},
        {at(10, 7, 40, 250), Duration::fromMilliseconds(500), at(10, 7, 40, 250)},
        {at(10, 7, 40, 250), Duration::fromMilliseconds(1500), at(10, 7, 40)},
        {at(10, 7, 40, 250), Duration::zero(), at(10, 7, 40, 250)},
        {at(10, 7, 40), -quarter, at(10, 7, 40)},
        {at(10, 7, 40), Duration::fromHours(7), at(7, 0)},
        {at(11, 59, 59), Duration::fromDays(1), at(0, 0)},
        {at(12, 0), Duration::fromDays(1), DateTime::local(2024, 5, 16)},
        {at(20, 0), Duration::fromDays(7), at(0, 0)},
        {at(23, 0), Duration::fromDays(30), at(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapDateTime(c.time, c.unit), c.expected) << c.time.toIso8601().toStdString();
}

TEST(SnapDateTime, DaylightSavingDays)
{
    // The zone must be in force before any local time below is built.
    test::ScopedTimeZone berlin("Europe/Berlin");
    const Duration quarter = Duration::fromMinutes(15);
    // Autumn: both 02:xx hours snap within themselves.
    const DateTime secondTwo = DateTime::local(2024, 10, 27, 2, 37) + Duration::fromHours(1); // 02:37 CET
    // Confirms that the added hour landed in the repeated 02:xx hour and not in 03:xx, since the
    // next check depends on it.
    ASSERT_EQ(secondTwo.hour(), 2);
    EXPECT_EQ(snapDateTime(secondTwo, quarter), secondTwo - Duration::fromMinutes(7));
    EXPECT_EQ(snapDateTime(DateTime::local(2024, 10, 27, 15, 8), quarter), DateTime::local(2024, 10, 27, 15, 15));
    // A whole-day unit lands on a calendar midnight on the 25- and 23-hour
    // days, never an hour off it.
    EXPECT_EQ(snapDateTime(DateTime::local(2024, 10, 27, 15, 0), Duration::fromDays(1)),
              DateTime::local(2024, 10, 28));
    // Whole days go by the clock reading. At 11:30 on this day 12.5 hours have passed since
    // midnight, but the clock shows less than 12, so it rounds down.
    EXPECT_EQ(snapDateTime(DateTime::local(2024, 10, 27, 11, 30), Duration::fromDays(1)),
              DateTime::local(2024, 10, 27));
    // The reverse case: only 11.5 hours have passed, but the clock shows 12:30, so it rounds up.
    EXPECT_EQ(snapDateTime(DateTime::local(2024, 3, 31, 12, 30), Duration::fromDays(1)),
              DateTime::local(2024, 4, 1));
    EXPECT_EQ(snapDateTime(DateTime::local(2024, 3, 31, 23, 50), Duration::fromDays(7)),
              DateTime::local(2024, 3, 31));
    // Adding four elapsed hours to this midnight would give 05:00, because the clock skips an
    // hour.
    EXPECT_EQ(snapDateTime(DateTime::local(2024, 3, 31, 4, 10), Duration::fromHours(1)),
              DateTime::local(2024, 3, 31, 4, 0));
}

// ---- magnets ----

TEST(NearestMagnet, PicksTheClosestWithinReach)
{
    const DateTime t = at(10, 0);
    // Turns a pixel offset into a time, the inverse of xFor. Rounding to whole microseconds keeps
    // 8.01 px from being cut short.
    const auto px = [&](double offset) { return t + Duration::fromMicroseconds(std::llround(offset * 1e6)); };

    // The reach is 8 px and includes its end: 8.0 is a hit, 8.01 below is not.
    const auto tie = nearestMagnet({px(8.0), px(8.5)}, t, xFor);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->time, px(8.0));
    EXPECT_DOUBLE_EQ(tie->distance, 8.0);

    EXPECT_FALSE(nearestMagnet({px(8.01)}, t, xFor));
    EXPECT_FALSE(nearestMagnet({}, t, xFor));

    // Nearest wins wherever it stands in the list; equal distances keep the
    // earlier one, on either side.
    const auto hit = nearestMagnet({px(-6), px(3), px(-3), px(5)}, t, xFor);
    ASSERT_TRUE(hit);
    // The distances are 6, 3, 3 and 5. The two at 3 px tie, and +3 stands first.
    EXPECT_EQ(hit->time, px(3));
    // The distance is unsigned, so -2 px is reported as 2.0.
    EXPECT_EQ(*nearestMagnet({px(-2), px(2)}, t, xFor), (MagnetHit{2.0, px(-2)}));
}

TEST(NearestMagnet, IgnoresMagnetsWithoutAPosition)
{
    const DateTime t = at(10, 0);
    // One pixel away, well within reach, so only the NaN position can rule it out.
    const DateTime off = t + Duration::fromSeconds(1);
    const TimeToX partial = [&](const DateTime& m) { return m == off ? kNaN : xFor(m); };
    EXPECT_FALSE(nearestMagnet({off}, t, partial));
    // A magnet without a position is skipped quietly, but an empty conversion function is a
    // caller's error and throws.
    EXPECT_THROW(nearestMagnet({off}, t, TimeToX{}), InvalidArgument);
}

TEST(ResolveDragEdge, MagnetElseSnap)
{
    const SnapTime snap = [](const DateTime& t) { return snapDateTime(t, Duration::fromMinutes(15)); };
    const DateTime dragged = at(10, 7, 40);
    // The magnet 5 px (seconds) away wins over the quarter-hour snap.
    EXPECT_EQ(resolveDragEdge({at(10, 7, 35), at(10, 30)}, dragged, snap, xFor), at(10, 7, 35));
    // 10:30 is 22 min 20 s away, or 1340 px, so no magnet applies and the quarter-hour snap
    // decides.
    EXPECT_EQ(resolveDragEdge({at(10, 30)}, dragged, snap, xFor), at(10, 15));
    EXPECT_EQ(resolveDragEdge({}, dragged, snap, xFor), at(10, 15));
    EXPECT_THROW(resolveDragEdge({}, dragged, SnapTime{}, xFor), InvalidArgument);
}

// ---- fling ----

TEST(TimelineFling, VelocityLimits)
{
    struct Case {
        double in;
        double clamped;
        std::optional<double> glide;
    };
    // Clamping limits speed to 8000 either way but leaves slow values alone: 49 stays 49 and
    // merely starts no glide. A glide needs at least 50, inclusive. Infinity clamps to the limit,
    // while NaN becomes 0.
    const Case cases[] = {
        {0, 0, std::nullopt},         {49, 49, std::nullopt},     {-49, -49, std::nullopt},
        {49.999, 49.999, std::nullopt}, {50, 50, 50},             {-50, -50, -50},
        {1200, 1200, 1200},           {20000, 8000, 8000},        {-20000, -8000, -8000},
        {kInf, 8000, 8000},           {kNaN, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(TimelineFling::clampVelocity(c.in), c.clamped) << c.in;
        const auto g = TimelineFling::glide(c.in);
        // Must stop here on a mismatch, because the expected glide is dereferenced below.
        ASSERT_EQ(g.has_value(), c.glide.has_value()) << c.in;
        if (g) {
            EXPECT_DOUBLE_EQ(g->velocity, *c.glide);
            EXPECT_DOUBLE_EQ(g->drag, 0.135);
        }
    }
}

TEST(TimelineFling, ShouldFlingByVectorLength)
{
    // 30 and 40 make a length of exactly 50, which is enough. With 29.9 it is about 49.94, which
    // is not.
    EXPECT_TRUE(TimelineFling::shouldFling({30, 40}));
    EXPECT_TRUE(TimelineFling::shouldFling({-30, -40}));
    EXPECT_FALSE(TimelineFling::shouldFling({29.9, 40}));
    EXPECT_FALSE(TimelineFling::shouldFling({0, 0}));
    EXPECT_TRUE(TimelineFling::shouldFling({0, 50}));
    // A NaN component blocks the fling even though the other alone would be fast enough.
    EXPECT_FALSE(TimelineFling::shouldFling({kNaN, 100}));
}

TEST(FrictionGlide, DecaysByTheDragPerSecond)
{
    // 1000 is above the threshold of 50, so the optional holds a glide.
    const FrictionGlide g = *TimelineFling::glide(1000);
    EXPECT_DOUBLE_EQ(g.positionAt(0), 0);
    EXPECT_DOUBLE_EQ(g.velocityAt(0), 1000);
    // The speed is 1000 * 0.135^t: 135 after one second, about 18.2 after two.
    EXPECT_NEAR(g.velocityAt(1), 135, 1e-9);
    EXPECT_NEAR(g.velocityAt(2), 1000 * 0.135 * 0.135, 1e-9);
    // Position is the integral of that speed: about 432 px after one second, approaching about 499
    // px in the end.
    EXPECT_NEAR(g.positionAt(1), 1000 * (0.135 - 1) / std::log(0.135), 1e-9);
    EXPECT_NEAR(g.finalPosition(), 1000 / -std::log(0.135), 1e-9);
    EXPECT_GT(g.finalPosition(), g.positionAt(1));
    // Finishes once slower than one pixel a second.
    const double stop = g.duration();
    EXPECT_NEAR(g.velocityAt(stop), FrictionGlide::kStopSpeed, 1e-9);
    // Checked on both sides of the stop time, so that isDoneAt and duration agree.
    EXPECT_FALSE(g.isDoneAt(stop - 0.01));
    EXPECT_TRUE(g.isDoneAt(stop));
    // A leftward glide mirrors it.
    const FrictionGlide left = *TimelineFling::glide(-1000);
    EXPECT_NEAR(left.positionAt(1.5), -g.positionAt(1.5), 1e-9);
    // Duration depends on speed, not direction; the logarithm of a negative velocity would have no
    // value.
    EXPECT_DOUBLE_EQ(left.duration(), stop);
}
