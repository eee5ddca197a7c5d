/*
 * Checks a board of rising bubbles that the player pops. The first layout with a real size fills
 * the board; after that each tick moves the clock on, lifts bubbles, removes those past the top,
 * spawns new ones up to a limit and drops old bursts. Hit tests pick a bubble by index, and a
 * burst answers with the sound to play, which depends on the time since the last one, so time must
 * be moved on between bursts.
 */
#include "models/games/pop_board.h"

#include <gtest/gtest.h>

using namespace tavrin::models::games;

namespace {

Bubble bubbleAt(double x, double y, double radius, bool special = false)
{
    Bubble b;
    b.x = x;
    b.y = y;
    b.radius = radius;
    b.special = special;
    // At 40 per second a tick of 0.05 s lifts the bubble by 2.
    b.riseSpeed = 40;
    return b;
}

TEST(PopBoard, TheFirstLayoutPlacesTwelveBubblesWithinTheBoard)
{
    PopBoard board(11);
    // An empty size does not use up the first fill; the next real size still places the bubbles.
    board.layout({0, 0});
    EXPECT_TRUE(board.bubbles().isEmpty());
    EXPECT_FALSE(board.tick(0.016)); // no size: the clock runs, nothing else
    board.layout({800, 500});
    ASSERT_EQ(board.bubbles().size(), 12);
    for (const Bubble& b : board.bubbles()) {
        EXPECT_GE(b.y, 75);
        EXPECT_LE(b.y, 475);
        // The centre stays at least one radius from either side, so no bubble is cut off.
        EXPECT_GE(b.x, b.radius);
        EXPECT_LE(b.x, 800 - b.radius);
        EXPECT_GE(b.radius, 0.045 * 500);
        EXPECT_LE(b.radius, 0.13 * 500);
    }
    board.layout({900, 500}); // later layouts keep what is there
    EXPECT_EQ(board.bubbles().size(), 12);
    board.spawn();
    // A new bubble starts just below the bottom edge, with its top touching it.
    EXPECT_DOUBLE_EQ(board.bubbles().back().y, 500 + board.bubbles().back().radius);
}

TEST(PopBoard, SpawningStopsAtTwentySixAndBubblesLeaveAtTheTop)
{
    PopBoard board(5);
    board.layout({800, 500});
    // The random first bubbles are removed so that heights and counts are known.
    board.bubblesForTest().clear();
    for (int i = 0; i < 26; ++i)
        board.bubblesForTest().append(bubbleAt(100 + i, 300, 30));
    double t = 0;
    // 100 ticks lift the bubbles by 200, from 300 to 100, so none leaves and the limit alone holds
    // the count at 26.
    for (int i = 0; i < 100; ++i)
        board.tick(t += 0.05);
    EXPECT_EQ(board.bubbles().size(), 26);
    board.bubblesForTest()[0].y = -59; // above the top by less than two radii
    board.bubblesForTest()[0].riseSpeed = 40;
    board.tick(t += 0.05); // -61: gone
    EXPECT_EQ(board.bubbles().size(), 25);
    board.tick(t += 0.05); // the countdown ran out long ago: one spawns on the next frame
    EXPECT_EQ(board.bubbles().size(), 26);
    EXPECT_GT(board.bubbles().back().y, 450);
    EXPECT_NEAR(board.clock(), 0.05 * 102, 1e-9);
    board.tick(t + 1); // a stall advances at most 0.05 s
    EXPECT_NEAR(board.clock(), 0.05 * 103, 1e-9);
}

TEST(PopBoard, APressPopsTheNewestBubbleWithinReach)
{
    PopBoard board(2);
    board.layout({800, 500});
    board.bubblesForTest() = {bubbleAt(100, 100, 30)};
    // 35.5 from the centre still hits a bubble of radius 30 and 36.5 does not: the reach is a
    // little wider than the drawn circle.
    EXPECT_EQ(board.bubbleAt({135.5, 100}), 0);
    EXPECT_FALSE(board.bubbleAt({136.5, 100}));
    board.bubblesForTest().append(bubbleAt(120, 100, 30));
    // The point is 10 from both centres, so distance cannot decide.
    EXPECT_EQ(board.bubbleAt({110, 100}), 1); // where two overlap the newer one
    board.bubblesForTest().append(bubbleAt(500, 100, 30));
    board.bubblesForTest().append(bubbleAt(600, 40, 20));
    board.bubblesForTest().append(bubbleAt(700, 40, 20));
    EXPECT_EQ(board.highestBubble(), 4); // of equal heights the later one
    EXPECT_FALSE(PopBoard(1).highestBubble());
}

TEST(PopBoard, SoundsFollowSizeSpecialsCombosAndTheGap)
{
    PopBoard board(2);
    board.layout({800, 500});
    double t = 0;
    // Moves time on by 50 ms, enough for the next burst to be heard.
    auto later = [&] { board.tick(t += 0.05); };
    EXPECT_EQ(board.burst(bubbleAt(0, 0, 30), 1), PopSound::pop);
    later();
    EXPECT_EQ(board.burst(bubbleAt(0, 0, 29.9), 2), PopSound::drip);
    later();
    EXPECT_EQ(board.burst(bubbleAt(0, 0, 20, true), 3), PopSound::chime);
    later();
    // Radius 20 alone would give a drip; the combo of 10 outranks the size.
    EXPECT_EQ(board.burst(bubbleAt(0, 0, 20), 10), PopSound::chime);
    later();
    EXPECT_EQ(board.burst(bubbleAt(0, 0, 40), 20), PopSound::chime);
    board.tick(t += 0.03);
    EXPECT_EQ(board.burst(bubbleAt(0, 0, 40), 1), PopSound::none); // 30 ms after the last sound
    // The silent burst is listed too: only its sound is held back.
    ASSERT_EQ(board.bursts().size(), 6);
    const Burst& last = board.bursts().back();
    EXPECT_GE(last.seed, 0);
    EXPECT_LT(last.seed, 1000);
    EXPECT_EQ(last.combo, 1);
    board.tick(t += 0.05);
    EXPECT_EQ(board.burst(bubbleAt(0, 0, 40), 2), PopSound::pop);

    for (int i = 0; i < 19; ++i)
        board.tick(t += 0.05); // 0.95 s: the earlier bursts are gone
    EXPECT_TRUE(board.bursts().isEmpty());
    EXPECT_EQ(PopBoard::pointsFor(bubbleAt(0, 0, 1, true)), 5);
    EXPECT_EQ(PopBoard::pointsFor(bubbleAt(0, 0, 1)), 1);
}

} // namespace
