// The moodboard canvas's input rules without events: snapping, the double
// click, the grip, what a drag starts, the marquee and the wheel.
#include "widgets/board/board_gestures.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::widgets::board;
using models::BoardSize;
using models::CanvasPoint;

namespace {

// Only the id, the kind and the rectangle are set, with x and y as the top left corner. All other
// fields keep their defaults, so a test that needs a locked card sets the flag itself.
data::BoardItem card(const QString& id, double x, double y, double w = 100, double h = 100, const char* kind = "note")
{
    data::BoardItem c;
    c.id = id;
    c.kind = QString::fromUtf8(kind);
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    return c;
}

TEST(BoardSnap, TheCornerLandsOnTheFortyUnitGridUnlessAltIsHeld)
{
    struct Case {
        double from, by;
        bool snapping;
        double stored;
    };
    // The sum goes to the nearest multiple of 40: 55 + 6 = 61 is 1.525 steps and gives 80, while
    // 55 - 36 = 19 gives 0. Halves go away from zero, so 20 gives 40 and -20 gives -40; rounding
    // halves upwards would turn -20 into 0.
    const Case cases[] = {
        {55, 6, true, 80},   {55, 6, false, 61}, {55, -36, true, 0}, {13, 1, true, 0},
        {13, 1, false, 14},  {20, 0, true, 40},  {-20, 0, true, -40}, {-19.9, 0, true, 0},
    };
    // Both axes get the same number, so one expected value checks x and y.
    for (const Case& c : cases) {
        const CanvasPoint p = snapOffset({c.from + c.by, c.from + c.by}, c.snapping);
        EXPECT_EQ(p.x, c.stored) << c.from << " + " << c.by;
        EXPECT_EQ(p.y, c.stored) << c.from << " + " << c.by;
    }
}

TEST(BoardSnap, ASizeSnapsEachSideAndKeepsAtLeastForty)
{
    // 15 rounds down to 0 and is then raised to 40; 290 is 7.25 steps and becomes 280.
    EXPECT_EQ(snapSize({15, 290}, true), (BoardSize{40, 280}));
    EXPECT_EQ(snapSize({-300, 0}, true), (BoardSize{40, 40}));
    // Without snapping even 15 comes back as it is: the minimum of forty belongs to snapping
    // alone.
    EXPECT_EQ(snapSize({15, 290}, false), (BoardSize{15, 290}));
}

TEST(BoardDoubleClick, NeedsLessThan300MsAndLessThan20Px)
{
    struct Case {
        qint64 gap;
        double dx, dy;
        bool twice;
    };
    // Both limits are exclusive: exactly 20 px or 300 ms is too much. The distance is a straight
    // line, as (12, 15.9) is about 19.92 px and passes although its sides add up to 27.9. A second
    // press stamped before the first never pairs with it, however small the gap.
    const Case cases[] = {
        {290, 19, 0, true}, {290, 20, 0, false}, {310, 0, 0, false}, {299, 12, 15.9, true},
        {300, 0, 0, false}, {250, 10, 0, true},  {-5, 0, 0, false},
    };
    for (const Case& c : cases) {
        const TapPress first{1000, {100, 100}};
        const TapPress second{1000 + c.gap, {100 + c.dx, 100 + c.dy}};
        EXPECT_EQ(isDoubleClick(first, second), c.twice) << c.gap << " ms, " << c.dx << ", " << c.dy;
    }
    EXPECT_FALSE(isDoubleClick(std::nullopt, TapPress{0, {}}));
}

TEST(BoardGrip, SpansSixteenScreenPixelsAroundTheBottomRightCorner)
{
    // The bottom right corner is at (200, 100), and the grip reaches 8 screen pixels to either
    // side of it. At scale 0.5 that is 16 units, so y runs from 84 up to but not including 116.
    const data::BoardItem c = card("a", 0, 0, 200, 100);
    // At scale 0.5 the grip spans 32 board units: 184 ≤ x < 216.
    EXPECT_TRUE(inResizeGrip(c, {184, 84}, 0.5));
    EXPECT_TRUE(inResizeGrip(c, {215.9, 115.9}, 0.5));
    EXPECT_FALSE(inResizeGrip(c, {216, 100}, 0.5));
    EXPECT_FALSE(inResizeGrip(c, {183.9, 100}, 0.5));
    // At scale 2, 4 units each way.
    EXPECT_TRUE(inResizeGrip(c, {196, 96}, 2));
    EXPECT_FALSE(inResizeGrip(c, {195.9, 100}, 2));
}

TEST(BoardDragStart, TheFirstMatchingRuleWins)
{
    data::BoardItem locked = card("l", 400, 0);
    locked.locked = true;
    // Along x, "a" covers 0 to 200, "b" 300 to 400 and the locked card 400 to 500; the section
    // lies apart, from -500 to -100. The point (1000, 1000) hits none of them.
    const QList<data::BoardItem> items = {card("a", 0, 0, 200, 100), card("b", 300, 0), locked,
                                          card("s", -500, -500, 400, 400, "section")};
    struct Case {
        const char* what;
        QStringList selected;
        bool connecting;
        CanvasPoint at;
        bool tag, shift;
        DragStart start;
    };
    // The rows fix the order of the rules. Connect mode wins over the card under (50, 50), and an
    // artboard's tag wins over Shift. (199, 99) is inside the grip of "a", but with two cards
    // selected it counts as the card's body. A locked card gives the same results as empty board.
    // The trailing true stands on the rows where the dragged card was not selected.
    const Case cases[] = {
        {"connect mode pans", {}, true, {50, 50}, false, false, {DragMode::pan}},
        {"the one selected card's grip resizes", {"a"}, false, {200, 100}, false, false, {DragMode::resize, "a"}},
        {"a grip of a multi-selection is no grip", {"a", "b"}, false, {199, 99}, false, false, {DragMode::moveGroup, "a"}},
        {"an unselected card moves alone", {"b"}, false, {50, 50}, false, false, {DragMode::move, "a", true}},
        {"a card of the multi-selection moves the selection", {"a", "b"}, false, {350, 50}, false, false,
         {DragMode::moveGroup, "b"}},
        {"a locked card pans", {}, false, {450, 50}, false, false, {DragMode::pan}},
        {"a locked card with Shift draws a marquee", {}, false, {450, 50}, false, true, {DragMode::marquee}},
        {"an artboard's tag moves it", {}, false, {1000, 1000}, true, true, {DragMode::moveArtboard}},
        {"Shift on empty board draws a marquee", {}, false, {1000, 1000}, false, true, {DragMode::marquee}},
        {"empty board pans", {}, false, {1000, 1000}, false, false, {DragMode::pan}},
        {"a section moves", {}, false, {-400, -400}, false, false, {DragMode::move, "s", true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragStartFor(items, c.selected, c.connecting, c.at, 1, c.tag, c.shift), c.start) << c.what;
}

TEST(BoardDragStart, AGroupDragLeavesLockedAndGoneCardsOut)
{
    data::BoardItem locked = card("c", 0, 0);
    locked.locked = true;
    const QList<data::BoardItem> items = {card("a", 0, 0), card("b", 0, 0), locked, card("d", 0, 0)};
    QStringList moved;
    // The result follows the order of the ids passed in, not that of the items: "d" comes first
    // although it is last on the board.
    for (const auto& item : groupDragItems(items, {"d", "a", "c", "gone", "b"}))
        moved.append(item.id);
    EXPECT_EQ(moved, (QStringList{"d", "a", "b"}));
}

TEST(BoardMarquee, SelectsCardsItOverlapsButNoSectionsAndNoEdgeTouches)
{
    data::BoardItem locked = card("locked", 300, 0);
    locked.locked = true;
    // The section covers 0 to 500 both ways and so lies under each marquee below; only its kind
    // keeps it out of the results.
    const QList<data::BoardItem> items = {card("a", 0, 0), card("edge", 200, 0), locked,
                                          card("s", 0, 0, 500, 500, "section")};
    // From (50, 50) to (200, 80): "edge" starts exactly at x 200.
    EXPECT_EQ(marqueeSelection(items, {50, 50}, {200, 80}), (QStringList{"a"}));
    // In any order of the corners; locked cards are taken.
    EXPECT_EQ(marqueeSelection(items, {450, 450}, {50, 50}), (QStringList{"a", "edge", "locked"}));
    // This marquee, x 400 to 450 and y 200 to 450, has nothing but the section under it.
    EXPECT_TRUE(marqueeSelection(items, {400, 200}, {450, 450}).isEmpty());
}

TEST(BoardWheel, ScrollingDownZoomsOutAndAnythingElseIn)
{
    // A positive y is a scroll down. The factors are no inverses: 0.9 times 1.1 is 0.99, so one
    // step out and one in do not restore the scale exactly.
    EXPECT_EQ(wheelZoomFactor({0, 100}), 0.9);
    EXPECT_EQ(wheelZoomFactor({0, -100}), 1.1);
    // A sideways scroll has y 0, which is not above zero, and so falls to the zoom-in side.
    EXPECT_EQ(wheelZoomFactor({80, 0}), 1.1);
}

} // namespace
