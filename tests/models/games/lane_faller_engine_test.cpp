/*
 * Checks the frame timer and the rules of a five-lane dodging game. The timer turns ticker times
 * into short, smoothed steps; the engine's tick takes such a step, moves and spawns pieces,
 * settles hits and dodges, and at its end sets speed and spawn interval from the score. The tests
 * write the engine's public fields directly and then run a tick, so a speed set by hand holds for
 * one tick only.
 */
#include "models/games/dodge_game.h"
#include "models/games/game_loop.h"

#include <gtest/gtest.h>

using namespace tavrin::models::games;

namespace {

// The trailing 1 makes the piece fully faded in from the start.
FallingPiece piece(const QString& id, int lane, double position)
{
    return {id, lane, 0, position, 1};
}

TEST(GameLoop, StepsAreCappedAndSmoothedAndEmptyFramesDropped)
{
    GameLoop loop;
    EXPECT_DOUBLE_EQ(*loop.step(0.016), 0.016);
    EXPECT_DOUBLE_EQ(*loop.step(0.032), 0.016);
    EXPECT_FALSE(loop.step(0.032)); // no time, no frame
    // The capped 0.05 is blended with the previous 0.016 at a quarter weight: 0.016 + 0.25 * 0.034
    // = 0.0245.
    EXPECT_DOUBLE_EQ(*loop.step(1.032), 0.0245); // a 1 s stall: capped at 0.05, then smoothed
    EXPECT_LE(*loop.step(2.032), 0.05);
    // Without this, 0.016 would lie before the last time of 2.032 and give no frame.
    loop.restartClock(); // the view shown again: its ticker counts from 0
    EXPECT_TRUE(loop.step(0.016));
}

TEST(DodgeGame, DifficultyFollowsTheScore)
{
    struct Case {
        int score;
        double speed, interval;
    };
    // Speed is 140 + 3 per point up to 460, and the interval 0.85 - 0.007 per point down to 0.32.
    // Score 107 is the first to pass the speed limit, at 461.
    for (const Case c : {Case{0, 140, 0.85}, {30, 230, 0.64}, {50, 290, 0.5}, {60, 320, 0.43}, {107, 460, 0.32},
                         {200, 460, 0.32}}) {
        DodgeGameEngine engine(1);
        engine.score = c.score;
        engine.onTickEnd();
        EXPECT_DOUBLE_EQ(engine.speed, c.speed) << c.score;
        EXPECT_NEAR(engine.spawnInterval, c.interval, 1e-9) << c.score;
    }
}

TEST(DodgeGame, APieceInTheZoneOnThePlayersLaneHits)
{
    DodgeGameEngine engine(1);
    // Lane 2 is where the player starts. At speed 140 a tick of 0.05 moves the piece by 7, into
    // the zone.
    engine.pieces = {piece(QStringLiteral("a"), 2, 500)};
    engine.tick(0.05);
    EXPECT_TRUE(engine.pieces.isEmpty()); // 507: inside 504..556
    // A hit takes two of the six points, which is one whole heart.
    EXPECT_EQ(engine.hearts.current, 4);
    EXPECT_EQ(engine.reaction, GameReaction::bad);
    EXPECT_EQ(engine.reactionCount, 1);
    ASSERT_EQ(engine.bursts.size(), 1);
    EXPECT_DOUBLE_EQ(engine.bursts[0].position, 507);
    EXPECT_FALSE(engine.bursts[0].good);
    EXPECT_EQ(engine.score, 0); // a hit scores nothing
    EXPECT_TRUE(engine.hitIds.isEmpty());

    // The zone's bounds are exclusive; other lanes pass by.
    for (double at : {504.0, 556.0}) {
        DodgeGameEngine e(1);
        // Speed 0 keeps the piece exactly on the bound during the tick; the end of the tick sets
        // the speed again, so each case has its own engine.
        e.speed = 0;
        e.pieces = {piece(QStringLiteral("b"), 2, at)};
        e.tick(0.01);
        EXPECT_EQ(e.hearts.current, 6) << at;
    }
    DodgeGameEngine e(1);
    e.speed = 0;
    e.pieces = {piece(QStringLiteral("c"), 2, 504.1), piece(QStringLiteral("d"), 3, 530)};
    e.tick(0.01);
    EXPECT_EQ(e.hearts.current, 4);
    EXPECT_EQ(e.pieces.size(), 1);
}

TEST(DodgeGame, ThreeHitsEndTheRunAndNothingMovesAfter)
{
    DodgeGameEngine engine(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(engine.over);
        // The piece is placed in the player's current lane and inside the zone, so each round
        // costs a heart: 6, 4, 2, 0.
        engine.pieces.append(piece(QString::number(100 + i), engine.lane, 520));
        engine.tick(0.01);
        EXPECT_FALSE(engine.hearts.hasHalfHeart());
    }
    EXPECT_TRUE(engine.over);
    EXPECT_EQ(engine.hearts.current, 0);
    const double timer = engine.spawnTimer;
    engine.pieces = {piece(QStringLiteral("x"), 0, 10)};
    engine.tick(0.05);
    EXPECT_DOUBLE_EQ(engine.pieces[0].position, 10);
    EXPECT_DOUBLE_EQ(engine.spawnTimer, timer);
    engine.togglePause(); // nothing once over
    EXPECT_FALSE(engine.paused);
    engine.moveLeft();
    EXPECT_EQ(engine.lane, 2);
}

TEST(DodgeGame, DodgedPiecesScoreAndEveryTwentyFifthCheers)
{
    DodgeGameEngine engine(1);
    engine.lane = 0;
    engine.score = 23;
    // Both are in lane 4, away from the player. The tick still runs at speed 140, so they move 1.4
    // and end past 640.
    engine.pieces = {piece(QStringLiteral("a"), 4, 639), piece(QStringLiteral("b"), 4, 639.5)};
    engine.tick(0.01);
    EXPECT_EQ(engine.score, 25);
    EXPECT_EQ(engine.reaction, GameReaction::great);
    EXPECT_EQ(engine.reactionCount, 1);
    // 140 + 3 * 25, from the score reached in this same tick.
    EXPECT_DOUBLE_EQ(engine.speed, 215); // the tick's end follows the score
}

TEST(DodgeGame, SpawningMovingAndFadingIn)
{
    DodgeGameEngine engine(7);
    engine.tick(0.84);
    // 0.84 s is just short of the first interval of 0.85 s.
    EXPECT_TRUE(engine.pieces.isEmpty());
    engine.tick(0.01); // the timer reaches the interval
    ASSERT_EQ(engine.pieces.size(), 1);
    // A reference into the list, so it is read only before the next tick can change that list.
    const FallingPiece& p = engine.pieces[0];
    EXPECT_EQ(p.id, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(p.position, -40 + 140 * 0.01); // the new piece moves in its own frame
    EXPECT_NEAR(p.appear, 0.01 / 0.18, 1e-12);
    EXPECT_GE(p.lane, 0);
    EXPECT_LE(p.lane, 4);
    EXPECT_GE(p.colorIndex, 0);
    EXPECT_LE(p.colorIndex, 7);
    EXPECT_DOUBLE_EQ(engine.spawnTimer, 0);
    // The last value is the life left, 0.1; the next tick takes about 0.18.
    engine.bursts = {{1, 1, 100, false, 0.1}};
    engine.tick(0.05); // 0.05 / 0.28 of life is more than is left
    EXPECT_TRUE(engine.bursts.isEmpty());
    EXPECT_LE(engine.pieces[0].appear, 1);
}

TEST(DodgeGame, MovesPausesAndRestartsKeepIdsGoing)
{
    DodgeGameEngine engine(3);
    engine.moveLeft();
    engine.moveLeft();
    engine.moveLeft();
    EXPECT_EQ(engine.lane, 0);
    // Six moves from lane 0 are more than the four needed, so this also tests the right edge.
    for (int i = 0; i < 6; ++i)
        engine.moveRight();
    EXPECT_EQ(engine.lane, 4);
    engine.togglePause();
    engine.moveLeft();
    EXPECT_EQ(engine.lane, 4); // ignored while paused
    // A full second is longer than the spawn interval, so a running engine would have added a
    // piece.
    engine.tick(1);
    EXPECT_TRUE(engine.pieces.isEmpty());
    engine.togglePause();

    EXPECT_EQ(engine.nextId(), QStringLiteral("0"));
    EXPECT_EQ(engine.nextId(), QStringLiteral("1"));
    // Puts the engine in a used and finished state, so that each check after restart shows a value
    // really being reset.
    engine.score = 40;
    engine.hearts.current = 2;
    engine.react(GameReaction::bad);
    engine.over = true;
    engine.pieces = {piece(QStringLiteral("z"), 1, 3)};
    engine.restart();
    EXPECT_EQ(engine.score, 0);
    EXPECT_EQ(engine.hearts.current, 6);
    EXPECT_FALSE(engine.over);
    EXPECT_FALSE(engine.reaction);
    EXPECT_EQ(engine.reactionCount, 0);
    EXPECT_EQ(engine.lane, 2);
    EXPECT_DOUBLE_EQ(engine.speed, 140);
    EXPECT_TRUE(engine.pieces.isEmpty());
    EXPECT_EQ(engine.spawnPiece().id, QStringLiteral("2")); // ids go on after a restart
}

TEST(GameHearts, HalfHeartsAreOddCounts)
{
    for (int n : {6, 4, 2, 0})
        EXPECT_FALSE((GameHearts{6, n}).hasHalfHeart()) << n;
    for (int n : {5, 3, 1})
        EXPECT_TRUE((GameHearts{6, n}).hasHalfHeart()) << n;
    GameHearts hearts{6, 1};
    // Damage of two from 1 must stop at 0, not go to -1.
    hearts.damage();
    EXPECT_EQ(hearts.current, 0);
    hearts.reset();
    EXPECT_EQ(hearts.current, 6);
}

} // namespace
