/*
 * Checks what the board derives from stored cards: rectangles, turned outlines, bounds, stacking,
 * group members, hit testing and the positions for aligning and distributing. Cards come from
 * boardCard, sometimes passed through turned or grouped, and the results are compared as id lists,
 * rectangles or placements. List order matters throughout, since it settles ties in depth and
 * fixes the order of results. Hit testing and drawing order depend on each other, so one test runs
 * both over the same points and expects the same card on top.
 */
#include "models/board/board_item.h"

#include "board_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tavrin;
using namespace tavrin::models;
using tavrin::test::boardCard;

namespace {

// Keeps the order of the items, so comparing the result checks sequence as well as membership.
QStringList idsOf(const QList<data::BoardItem>& items)
{
    QStringList ids;
    for (const auto& item : items)
        ids << item.id;
    return ids;
}

// Takes the card by value, so the caller's card stays upright. The angle is in radians.
data::BoardItem turned(data::BoardItem item, double angle)
{
    item.angle = angle;
    return item;
}

// The optional lets a test tell a card with no group from one whose group is an empty string.
data::BoardItem grouped(data::BoardItem item, std::optional<QString> group)
{
    item.groupId = std::move(group);
    return item;
}

} // namespace

TEST(BoardItemTest, RowReadsAsRectanglePositionSizeKindAndTint)
{
    data::BoardItem item = boardCard("a", 10, -20, 30, 40, 0, "section");
    // The stored row holds a corner and a size, the rectangle its edges: right is 10 + 30 = 40 and
    // bottom is -20 + 40 = 20.
    EXPECT_EQ(BoardItemX::rect(item), (BoardRect{10, -20, 40, 20}));
    EXPECT_EQ(BoardItemX::position(item), (CanvasPoint{10, -20}));
    EXPECT_EQ(BoardItemX::size(item), (BoardSize{30, 40}));
    EXPECT_EQ(BoardItemX::itemKind(item), BoardItemKind::section);
    EXPECT_EQ(BoardItemX::tint(item), std::nullopt);

    // A stored colour wider than 32 bits keeps its low 32 bits.
    item.colorValue = 0x1FF112233LL;
    EXPECT_EQ(BoardItemX::tint(item), 0xFF112233u);
    // Zero is a colour of its own and must not be mistaken for a card without one, which gives
    // nullopt above.
    item.colorValue = 0;
    EXPECT_EQ(BoardItemX::tint(item), 0u);

    // Kinds are matched by exact case, and an unknown name reads as a note.
    item.kind = "Section";
    EXPECT_EQ(BoardItemX::itemKind(item), BoardItemKind::note);
}

TEST(BoardItemTest, VisualRectIsTheTurnedBoxAboutTheSameCentre)
{
    struct Case {
        double w, h, angle;
        double expectedW, expectedH;
    };
    // The outline is w|cos| + h|sin| wide and w|sin| + h|cos| high. At 30 degrees 200 by 100 gives
    // 173.21 + 50 = 223.21 across and 100 + 86.60 = 186.60 down. At 7π/4 the sine is negative, so
    // the absolute values are what keep the size at 212.13.
    const Case cases[] = {
        {200, 100, 0, 200, 100},
        {200, 100, std::numbers::pi / 2, 100, 200},
        {100, 100, std::numbers::pi / 4, 141.42, 141.42},
        {200, 100, std::numbers::pi / 6, 223.21, 186.60},
        {200, 100, std::numbers::pi, 200, 100},
        {200, 100, 7 * std::numbers::pi / 4, 212.13, 212.13},
    };
    for (const auto& c : cases) {
        const data::BoardItem item = turned(boardCard("a", 50, 60, c.w, c.h), c.angle);
        const BoardRect r = BoardItemX::visualRect(item);
        EXPECT_NEAR(r.width(), c.expectedW, 0.01) << c.angle;
        EXPECT_NEAR(r.height(), c.expectedH, 0.01) << c.angle;
        // Turning must not shift the card, so the centre stays at the corner plus half of the
        // unturned size.
        EXPECT_NEAR(r.center().x, 50 + c.w / 2, 1e-9) << c.angle;
        EXPECT_NEAR(r.center().y, 60 + c.h / 2, 1e-9) << c.angle;
    }
    // Upright cards give their own rectangle bit for bit.
    const data::BoardItem upright = boardCard("a", 0.1, 0.2, 0.3, 0.7);
    EXPECT_EQ(BoardItemX::visualRect(upright), BoardItemX::rect(upright));
}

TEST(BoardItemTest, BoundsUniteRectanglesOrGiveNothing)
{
    // An empty board has no bounds; nullopt keeps that apart from a zero-sized rectangle at the
    // origin.
    EXPECT_EQ(contentBounds({}), std::nullopt);
    EXPECT_EQ(visualContentBounds({}), std::nullopt);

    const data::BoardItem one = boardCard("a", 5, 6, 7, 8);
    EXPECT_EQ(contentBounds({one}), BoardItemX::rect(one));

    const QList<data::BoardItem> items = {boardCard("a", 0, 0, 100, 50), boardCard("b", -30, 20, 10, 100),
                                          turned(boardCard("c", 200, 0, 200, 100), std::numbers::pi / 2)};
    // contentBounds ignores the angle: card c counts as 200 to 400 across, which sets the right
    // edge, while b sets the left at -30 and the bottom at 20 + 100 = 120.
    EXPECT_EQ(contentBounds(items), (BoardRect{-30, 0, 400, 120}));
    // The turned card stands 200 high about its centre (300, 50).
    const auto visual = visualContentBounds(items);
    ASSERT_TRUE(visual);
    EXPECT_DOUBLE_EQ(visual->left, -30);
    // Turned upright, c covers 250 to 350 across and -50 to 150 down. It now sets top, right and
    // bottom, while b still sets the left edge.
    EXPECT_NEAR(visual->top, -50, 1e-9);
    EXPECT_NEAR(visual->right, 350, 1e-9);
    EXPECT_NEAR(visual->bottom, 150, 1e-9);
}

TEST(BoardItemTest, StackingSortsByDepthWithSectionsUnderEverything)
{
    const QList<data::BoardItem> items = {boardCard("s5", 0, 0, 1, 1, 5, "section"), boardCard("n1", 0, 0, 1, 1, 1, "note"),
                                          boardCard("i3", 0, 0, 1, 1, 3, "image"), boardCard("s2", 0, 0, 1, 1, 2, "section")};
    EXPECT_EQ(idsOf(stackedByDepth(items)), (QStringList{"n1", "s2", "i3", "s5"}));
    // Sections go below other kinds whatever their z: s5 has the highest z of the four and is
    // still drawn before n1 with z 1. Within each of the two layers z decides.
    EXPECT_EQ(idsOf(stackedForDrawing(items)), (QStringList{"s2", "s5", "n1", "i3"}));

    // Equal z keeps list order, so the card later in the list is drawn on top.
    const QList<data::BoardItem> ties = {boardCard("b", 0, 0, 1, 1, 2), boardCard("a", 0, 0, 1, 1, 1), boardCard("c", 0, 0, 1, 1, 2),
                                         boardCard("d", 0, 0, 1, 1, 1)};
    // The sort has to be stable: a and d share z 1, b and c share z 2, and both pairs keep their
    // order from the list.
    EXPECT_EQ(idsOf(stackedByDepth(ties)), (QStringList{"a", "d", "b", "c"}));
    EXPECT_TRUE(stackedForDrawing({}).isEmpty());
}

TEST(BoardItemTest, GroupMembersShareTheNonEmptyGroup)
{
    // Card d has an empty group name and e has no group at all, the two forms of being ungrouped.
    const QList<data::BoardItem> items = {grouped(boardCard("a", 0, 0, 1, 1), "g"), grouped(boardCard("b", 0, 0, 1, 1), "h"),
                                          grouped(boardCard("c", 0, 0, 1, 1), "g"), grouped(boardCard("d", 0, 0, 1, 1), QString()),
                                          boardCard("e", 0, 0, 1, 1)};
    // The result follows the list, not the card asked about: c is passed in, yet a comes first.
    EXPECT_EQ(idsOf(groupMembers(items, items[2])), (QStringList{"a", "c"}));
    EXPECT_EQ(idsOf(groupMembers(items, items[1])), (QStringList{"b"}));
    // No group and the empty group are both the card alone, not each other.
    EXPECT_EQ(idsOf(groupMembers(items, items[3])), (QStringList{"d"}));
    EXPECT_EQ(idsOf(groupMembers(items, items[4])), (QStringList{"e"}));
    // A card of the group that is not in the list brings only the listed members.
    EXPECT_EQ(idsOf(groupMembers(items, grouped(boardCard("x", 0, 0, 1, 1), "g"))), (QStringList{"a", "c"}));
}

TEST(BoardItemTest, ItemAtPrefersCardsOverSectionsThenHeightThenListOrder)
{
    // Both sections cover the other cards up to x and y of 500, and bigSection has the highest z
    // of the whole list, so picking by z alone would wrongly return it over the note.
    const QList<data::BoardItem> items = {
        boardCard("bigSection", 0, 0, 1000, 1000, 9, "section"),
        boardCard("lowSection", 0, 0, 500, 500, 1, "section"),
        boardCard("note", 100, 100, 100, 100, 2),
        boardCard("image", 150, 150, 100, 100, 3, "image"),
        boardCard("tieFirst", 600, 600, 50, 50, 4),
        boardCard("tieLast", 600, 600, 50, 50, 4),
        boardCard("under", 600, 600, 50, 50, 3),
    };
    struct Case {
        CanvasPoint at;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {{120, 120}, "note"},        // over two sections, one of them higher
        {{160, 160}, "image"},       // the higher of two cards
        {{199.99, 199.99}, "image"}, // still inside both cards
        {{100, 100}, "note"},        // left and top edges belong to the card
        {{200, 120}, "bigSection"},  // the note's right edge is outside it
        {{120, 200}, "bigSection"},  // and so is its bottom edge
        {{300, 300}, "bigSection"},  // the higher of two sections when no card is hit
        {{625, 625}, "tieLast"},     // equal z: the one drawn last
        {{1000, 10}, std::nullopt},
        {{-1, 10}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hit = itemAt(items, c.at);
        EXPECT_EQ(hit ? std::optional(hit->id) : std::nullopt, c.expected) << c.at.x << ", " << c.at.y;
    }
    // With no cards there is nothing to hit, even at the origin.
    EXPECT_EQ(itemAt({}, {0, 0}), std::nullopt);

    // The hit agrees with the top of the drawing order among the cards under the point.
    const auto drawn = stackedForDrawing(items);
    // The drawing order runs from bottom to top, so each card containing the point replaces the
    // one before and the last one left is the visible top. The test is half open: left and top
    // edges count, right and bottom edges do not.
    for (const auto& c : cases) {
        std::optional<QString> top;
        for (const auto& item : drawn) {
            if (c.at.x >= item.x && c.at.x < item.x + item.width && c.at.y >= item.y && c.at.y < item.y + item.height)
                top = item.id;
        }
        EXPECT_EQ(top, c.expected) << c.at.x << ", " << c.at.y;
    }
}

TEST(BoardItemTest, AlignMovesEveryCardToTheBoundsInListOrder)
{
    // For right, a moves to 350 - 100 = 250. For centerH both centres go to 175, which puts a at
    // 125 and b at 150; for centerV they go to 30, which puts both tops at 5. The other coordinate
    // stays untouched.
    const QList<data::BoardItem> items = {boardCard("a", 0, 0, 100, 50), boardCard("b", 300, 10, 50, 50)};
    struct Case {
        BoardAlign align;
        CanvasPoint a, b;
    };
    // Bounds: 0 … 350 across, 0 … 60 down.
    const Case cases[] = {
        {BoardAlign::left, {0, 0}, {0, 10}},        {BoardAlign::right, {250, 0}, {300, 10}},
        {BoardAlign::top, {0, 0}, {300, 0}},        {BoardAlign::bottom, {0, 10}, {300, 10}},
        {BoardAlign::centerH, {125, 0}, {150, 10}}, {BoardAlign::centerV, {0, 5}, {300, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alignedPositions(items, c.align), (BoardPlacements{{"a", c.a}, {"b", c.b}})) << int(c.align);
        // Swapping the input must change the order of the placements but not the positions
        // themselves.
        EXPECT_EQ(alignedPositions({items[1], items[0]}, c.align), (BoardPlacements{{"b", c.b}, {"a", c.a}})) << int(c.align);
    }
    // One card has nothing to align with, so no moves are returned.
    EXPECT_TRUE(alignedPositions({items[0]}, BoardAlign::left).isEmpty());
    EXPECT_TRUE(alignedPositions({}, BoardAlign::left).isEmpty());
}

TEST(BoardItemTest, DistributeSpacesEquallyBetweenTheOuterCards)
{
    struct Case {
        const char* name;
        QList<double> at, widths;
        QList<double> expected; // in the order given
    };
    // The free space between the outer edges is shared evenly. For the uneven widths the span is 0
    // to 100, the cards take 50, and two gaps of 25 put the middle card at 10 + 25 = 35. When the
    // cards need more than the span, the gap becomes 0 instead of negative, and the last card
    // moves out from 10 to 20.
    const Case cases[] = {
        {"already even", {0, 50, 100}, {10, 10, 10}, {0, 50, 100}},
        {"uneven widths", {0, 20, 90}, {10, 30, 10}, {0, 35, 90}},
        {"too wide: edge to edge", {0, 5, 10}, {10, 10, 10}, {0, 10, 20}},
        {"given out of order", {90, 0, 20}, {10, 10, 30}, {90, 0, 35}},
        {"four cards", {0, 10, 20, 300}, {20, 20, 20, 20}, {0, 100, 200, 300}},
        {"negative span", {-100, -60, 0}, {20, 20, 20}, {-100, -50, 0}},
    };
    for (const auto& c : cases) {
        // The same numbers are laid out along both axes. The constant 7 on the other axis must
        // come back unchanged, which shows that distributing moves cards in one direction only.
        QList<data::BoardItem> across, down;
        for (qsizetype i = 0; i < c.at.size(); ++i) {
            const QString id = QString::number(i);
            across.append(boardCard(id, c.at[i], 7, c.widths[i], 1));
            down.append(boardCard(id, 7, c.at[i], 1, c.widths[i]));
        }
        BoardPlacements wantAcross, wantDown;
        // Expected placements follow the input order, so the out-of-order case is sorted for the
        // calculation but not in the result.
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            wantAcross.append({QString::number(i), {c.expected[i], 7}});
            wantDown.append({QString::number(i), {7, c.expected[i]}});
        }
        EXPECT_EQ(distributedPositions(across, BoardDistribute::horizontal), wantAcross) << c.name;
        EXPECT_EQ(distributedPositions(down, BoardDistribute::vertical), wantDown) << c.name;
    }

    // Cards at the same place are laid in list order.
    const QList<data::BoardItem> same = {boardCard("a", 0, 0, 10, 10), boardCard("b", 0, 0, 10, 10), boardCard("c", 0, 0, 30, 10)};
    // The span is 0 to 30 and the widths add up to 50, so no gap is left and the cards stand edge
    // to edge at 0, 10 and 20.
    EXPECT_EQ(distributedPositions(same, BoardDistribute::horizontal),
              (BoardPlacements{{"a", {0, 0}}, {"b", {10, 0}}, {"c", {20, 0}}}));

    // Two cards are both outer cards, with none between them to move, so the result is empty.
    EXPECT_TRUE(distributedPositions({same[0], same[1]}, BoardDistribute::horizontal).isEmpty());
}
