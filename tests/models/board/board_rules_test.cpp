/*
 * Checks the placement rules for a board: the z of a new item, a free spot near a wanted position,
 * duplicate connections and the sizes by kind. The functions are called directly on small lists,
 * mostly made with the builders in board_test_support.h, so no stored data is involved.
 */
#include "models/board/board_rules.h"

#include "board_test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using tavrin::test::boardCard;
using tavrin::test::boardString;

namespace {

// The result is one more than the highest z, with 0 as the floor for that highest: {7, 2} gives 8,
// while {-3, -1} gives 1 and not 0.
TEST(BoardRulesTest, NextZStartsAtOneAndNeverBelow)
{
    struct Case {
        QList<qint64> zs;
        qint64 expected;
    };
    const QList<Case> cases = {
        {{}, 1}, {{1, 2, 3}, 4}, {{7, 2}, 8}, {{-3, -1}, 1}, {{-2, 0}, 1}, {{0}, 1},
    };
    for (const auto& c : cases) {
        QList<data::BoardItem> items;
        for (qint64 z : c.zs)
            items.append(boardCard(QString::number(items.size()), 0, 0, 10, 10, z));
        EXPECT_EQ(nextZ(items), c.expected) << c.zs.size();
    }
}

TEST(BoardRulesTest, FreeSpotSkipsOverlapsButNotTouchingEdges)
{
    const QList<data::BoardItem> items = {boardCard("a", 0, 0, 100, 100)};
    // Free at once beside the card: edges that touch do not overlap.
    EXPECT_EQ(freeSpotNear(items, {100, 0}, {50, 50}), (CanvasPoint{100, 0}));
    // The spot's lower edge lies at -50 + 50 = 0, on the card's top edge.
    EXPECT_EQ(freeSpotNear(items, {0, -50}, {50, 50}), (CanvasPoint{0, -50}));
    // On the card: four steps of 28 reach 112, past its edge at 100.
    EXPECT_EQ(freeSpotNear(items, {0, 0}, {50, 50}), (CanvasPoint{112, 112}));
    // A step that only touches the edge is free: 72 + 28 = 100.
    EXPECT_EQ(freeSpotNear(items, {72, 72}, {10, 10}), (CanvasPoint{100, 100}));
    EXPECT_EQ(freeSpotNear({}, {3.5, -2}, {50, 50}), (CanvasPoint{3.5, -2}));
    // A spot of no area overlaps nothing.
    EXPECT_EQ(freeSpotNear(items, {10, 10}, {0, 50}), (CanvasPoint{10, 10}));
}

TEST(BoardRulesTest, FreeSpotGivesUpAfterFortySteps)
{
    const QList<data::BoardItem> items = {boardCard("huge", -10, -10, 5000, 5000)};
    // No step gets clear of a card reaching to 4990, so the position after 40 steps of 28, at
    // 1120, is returned although it still overlaps.
    EXPECT_EQ(freeSpotNear(items, {0, 0}, {20, 20}), (CanvasPoint{40 * 28.0, 40 * 28.0}));
    // The 40th position (after 39 steps) is still tried.
    const QList<data::BoardItem> wall = {boardCard("wall", 0, 0, 39 * 28.0, 39 * 28.0)};
    // The wall ends at 1092, exactly where 39 steps lead; touching is free, so the search stops
    // one step before giving up.
    EXPECT_EQ(freeSpotNear(wall, {0, 0}, {1, 1}), (CanvasPoint{39 * 28.0, 39 * 28.0}));
}

TEST(BoardRulesTest, ConnectionsMatchEitherDirection)
{
    const QList<data::BoardConnection> connections = {boardString("ab", "a", "b"), boardString("ca", "c", "a")};
    EXPECT_TRUE(connectionExists(connections, "a", "b"));
    EXPECT_TRUE(connectionExists(connections, "b", "a"));
    // Stored as c to a and asked as a to c.
    EXPECT_TRUE(connectionExists(connections, "a", "c"));
    EXPECT_FALSE(connectionExists(connections, "b", "c"));
    EXPECT_FALSE(connectionExists({}, "a", "b"));
}

TEST(BoardRulesTest, SizesByKind)
{
    EXPECT_EQ(defaultBoardItemSize(BoardItemKind::image), (BoardSize{280, 200}));
    EXPECT_EQ(minimumBoardItemSize(BoardItemKind::image), (BoardSize{64, 48}));
    EXPECT_EQ(defaultBoardItemSize(BoardItemKind::section), (BoardSize{480, 360}));
    EXPECT_EQ(minimumBoardItemSize(BoardItemKind::task), (BoardSize{140, 64}));
    EXPECT_EQ(defaultBoardItemSize(BoardItemKind::comment), (BoardSize{160, 84}));
    // Runs over values(), so a kind added there is also held to a default no smaller than its
    // minimum.
    for (BoardItemKind kind : BoardItemKindX::values()) {
        const auto standard = defaultBoardItemSize(kind);
        const auto minimum = minimumBoardItemSize(kind);
        EXPECT_GE(standard.width, minimum.width);
        EXPECT_GE(standard.height, minimum.height);
    }
}

} // namespace
