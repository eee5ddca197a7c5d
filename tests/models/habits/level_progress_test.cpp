/*
 * Turns experience totals into levels through one table of cases, running fromXp and then
 * fractionToNext on its result.
 */
#include "models/habits/level_progress.h"

#include <gtest/gtest.h>

#include <limits>

using tavrin::models::LevelProgress;

namespace {

TEST(LevelProgress, FromXpClimbsTheTriangleOfThresholds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double xp;
        LevelProgress want;
        double fraction;
    };
    // Level n starts at n(n+1)/2 - 1 and spans n + 1: 5.625 is 0.625 past level 3's start at 5,
    // and 0.625 / 4 gives 0.15625. At level 1000 the surplus keeps growing while the fraction
    // stops at 1.
    const Case cases[] = {
        {0, {1, 0, 2}, 0},          {-3, {1, 0, 2}, 0},           {nan, {1, 0, 2}, 0},
        {inf, {1, 0, 2}, 0},        {1, {1, 1, 2}, 0.5},          {2, {2, 0, 3}, 0},
        {5.625, {3, 0.625, 4}, 0.15625}, {54, {10, 0, 11}, 0},    {53.999, {9, 9.999, 10}, 0.9999},
        {500499, {1000, 0, 1001}, 0}, {501500, {1000, 1001, 1001}, 1}, {1e300, {1000, 1e300 - 500499, 1001}, 1},
    };
    for (const Case& c : cases) {
        const LevelProgress got = LevelProgress::fromXp(c.xp);
        EXPECT_EQ(got.level, c.want.level) << c.xp;
        // The tolerance scales with the expected value, since doubles near 1e300 lie far more than
        // 1e-9 apart.
        EXPECT_NEAR(got.intoLevel, c.want.intoLevel, 1e-9 * std::max(1.0, c.want.intoLevel)) << c.xp;
        EXPECT_EQ(got.levelSpan, c.want.levelSpan) << c.xp;
        EXPECT_NEAR(got.fractionToNext(), c.fraction, 1e-9) << c.xp;
    }
    EXPECT_EQ(LevelProgress{}.fractionToNext(), 0);
    EXPECT_EQ((LevelProgress{1, 1, 0}).fractionToNext(), 0);
}

} // namespace
