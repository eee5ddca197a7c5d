/*
 * Pins the tables and functions that turn a zoom, in pixels per second, into a tick step, a
 * preset, a clamped zoom or a snapping unit. The table contents are checked against literal
 * values, and the selection tests then derive their boundaries from those rows. Zero, negative,
 * infinite and NaN zooms are run through the functions as well, since each has a fixed answer
 * instead of an error.
 */
#include "models/time/tick_step.h"
#include "models/time/time_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::models;

namespace {

// Every ordered comparison with NaN is false, so the results for it show which way a function
// falls when none of its conditions hold.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(TickTable, HoldsTheTwentySixSteps)
{
    struct Row {
        const char* unit;
        int count;
        double seconds;
    };
    // Months and years use average lengths: 365.2425 days of 86,400 s make 31,556,952 s, and a
    // twelfth of that is 2,629,746 s. The values are whole numbers, so they can be compared
    // exactly.
    const Row rows[] = {
        {"second", 1, 1},          {"second", 5, 5},          {"second", 15, 15},
        {"second", 30, 30},        {"minute", 1, 60},         {"minute", 5, 300},
        {"minute", 15, 900},       {"minute", 30, 1800},      {"hour", 1, 3600},
        {"hour", 3, 10800},        {"hour", 6, 21600},        {"hour", 12, 43200},
        {"day", 1, 86400},         {"day", 2, 172800},        {"week", 1, 604800},
        {"week", 2, 1209600},      {"month", 1, 2629746},     {"month", 3, 7889238},
        {"month", 6, 15778476},    {"year", 1, 31556952},     {"year", 2, 63113904},
        {"year", 5, 157784760},    {"year", 10, 315569520},   {"year", 25, 788923800},
        {"year", 50, 1577847600},  {"year", 100, 3155695200},
    };
    const QList<TickStep>& table = tickSteps();
    // The loop indexes the table by row number, so a different size must end the test first.
    ASSERT_EQ(table.size(), 26);
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(table[i].unit, QString::fromLatin1(rows[i].unit)) << i;
        EXPECT_EQ(table[i].count, rows[i].count) << i;
        EXPECT_EQ(table[i].seconds, rows[i].seconds) << i;
    }
}

TEST(PickTickStep, FirstStepThatSpansNinetySixPixels)
{
    const QList<TickStep>& table = tickSteps();
    // Just above each row's threshold picks the row; just below picks the next.
    for (int i = 0; i < table.size(); ++i) {
        // The zoom at which this row is exactly kMinTickSpacing wide; for the one-minute row that
        // is 96 / 60 = 1.6. The nudge of one part in a billion keeps the rounding of the division
        // from deciding the result.
        const double threshold = kMinTickSpacing / table[i].seconds;
        EXPECT_EQ(pickTickStep(threshold * (1 + 1e-9)), table[i]) << i;
        // The last row has no successor; below its threshold it is still the answer, which the
        // fallback test covers.
        if (i + 1 < table.size())
            EXPECT_EQ(pickTickStep(threshold * (1 - 1e-9)), table[i + 1]) << i;
    }
    // Exactly on the boundary counts as reaching it.
    EXPECT_EQ(pickTickStep(96), table[0]);
    EXPECT_EQ(pickTickStep(40), table[1]);   // 1 s is 40 px, 5 s 200 px
    EXPECT_EQ(pickTickStep(1.5), table[5]);  // 1 min is 90 px, 5 min 450 px
    EXPECT_EQ(pickTickStep(0.75), table[5]); // needs 128 s
    EXPECT_EQ(pickTickStep(0.03), table[8]); // 30 min is 54 px, 1 h 108 px
}

TEST(PickTickStep, FallsBackToTheLastStep)
{
    // At a zoom of 1e-12 even a century is far less than a pixel wide, and zero, negative zooms
    // and NaN never reach the spacing, so the widest step is used.
    const TickStep& last = tickSteps().last();
    for (double zoom : {0.0, -1.0, 1e-12, -kInf, kNaN})
        EXPECT_EQ(pickTickStep(zoom), last) << zoom;
    EXPECT_EQ(pickTickStep(kInf), tickSteps().first());
    EXPECT_EQ(pickTickStep(1e9), tickSteps().first());
}

TEST(ZoomPresets, TableInOrder)
{
    const QList<ZoomPreset>& presets = zoomPresets();
    ASSERT_EQ(presets.size(), 7);
    const char* const labels[] = {"Seconds", "Minutes", "Hours", "Days", "Weeks", "Months", "Years"};
    // Each zoom is a width in pixels over the seconds of one unit. The month here is 30 days and
    // the year 365, not the average lengths of the tick table.
    const double zooms[] = {40, 40.0 / 60, 70.0 / 3600, 90.0 / 86400, 130.0 / 604800, 140.0 / 2592000,
                            180.0 / 31536000};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(presets[i].label, QString::fromLatin1(labels[i]));
        EXPECT_DOUBLE_EQ(presets[i].pixelsPerSecond, zooms[i]);
    }
    EXPECT_DOUBLE_EQ(presets[6].pixelsPerSecond, 5.707762557077626e-6);
    // Compared exactly, because the widest preset is also the lower limit that clampZoom()
    // applies.
    EXPECT_EQ(presets[6].pixelsPerSecond, kMinZoom);
}

TEST(ClampZoom, KeepsTheZoomInRange)
{
    struct Case {
        double zoom, clamped, touch;
    };
    // Both functions share the lower limit and differ in the upper one, 80 against 0.25 for touch.
    // A zoom of 1 is therefore kept by the first and cut by the second, while 0.1 passes both. NaN
    // ends at the lower limit.
    const Case cases[] = {
        {1000, 80, 0.25},       {80, 80, 0.25},           {1, 1, 0.25},
        {0.25, 0.25, 0.25},     {0.1, 0.1, 0.1},          {0, kMinZoom, kMinZoom},
        {-5, kMinZoom, kMinZoom}, {kInf, 80, 0.25},       {-kInf, kMinZoom, kMinZoom},
        {kNaN, kMinZoom, kMinZoom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampZoom(c.zoom), c.clamped) << c.zoom;
        EXPECT_EQ(clampZoomTouch(c.zoom), c.touch) << c.zoom;
    }
}

TEST(NearestZoomPreset, LeastAbsoluteDifference)
{
    struct Case {
        double zoom;
        int index;
    };
    // The distance is a plain difference, not a ratio, so the switch from preset 1 to preset 2
    // comes near 0.343, halfway between 0.667 and 0.019.
    const Case cases[] = {
        {100, 0}, {40, 0}, {21, 0}, {20, 1},   // 20.333 is the midpoint of 40 and 0.667
        {1, 1},   {0.36, 1}, {0.34, 2}, {0.019444, 2}, {0, 6}, {-1, 6},
        {kNaN, 0},
        {kInf, 0}, {-kInf, 0}, // every difference is infinite: the tie goes to the lower index
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestZoomPresetIndex(c.zoom), c.index) << c.zoom;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(nearestZoomPresetIndex(zoomPresets()[i].pixelsPerSecond), i);
}

TEST(SnapUnit, OneWholeUnitOfTheTickStep)
{
    struct Case {
        double zoom;
        Duration unit;
    };
    // The unit of the picked step counts and its count is ignored; months and years become fixed
    // spans of 30 and 365 days. The factor 1.000001 lifts a zoom just over its step's threshold,
    // so rounding can't select the next step. Zero and NaN take the widest step, whose unit is the
    // year.
    const Case cases[] = {
        {96, Duration::fromSeconds(1)},
        {40, Duration::fromSeconds(1)},                 // 5 s ticks
        {96.0 / 30 * 1.000001, Duration::fromSeconds(1)}, // 30 s ticks
        {1, Duration::fromMinutes(1)},                      // 5 min ticks
        {96.0 / 900 * 1.000001, Duration::fromMinutes(1)},  // 15 min ticks snap to 1 min
        {70.0 / 3600, Duration::fromHours(1)},              // "Hours" preset: 3 h ticks
        {90.0 / 86400, Duration::fromDays(1)},              // "Days" preset: 2-day ticks
        {96.0 / 604800 * 1.000001, Duration::fromDays(7)},
        {140.0 / 2592000, Duration::fromDays(30)},          // "Months" preset: 1-month ticks snap by 30 days
        {96.0 / 2629746 * 1.000001, Duration::fromDays(30)},
        {96.0 / 31556952 * 1.000001, Duration::fromDays(365)},
        {kMinZoom, Duration::fromDays(365)},
        {0, Duration::fromDays(365)},
        {kNaN, Duration::fromDays(365)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapUnitForZoom(c.zoom), c.unit) << c.zoom;
}
