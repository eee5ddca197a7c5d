/*
 * Checks the mapping between board and screen coordinates: screen = board * scale + offset, with
 * the scale held between 0.1 and 4. The tests cover fitting a rectangle into a view, zooming about
 * a pointer and panning.
 */
#include "models/board/board_viewport.h"

#include "board_test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;

TEST(BoardViewportTest, FitCentresTheRectangleWithinTheScaleLimits)
{
    // fit leaves 48 on each side, takes the smaller of the two axis scales and centres the result.
    // First case: (896 - 96) / 200 = 4 and (496 - 96) / 100 = 4; the centre (50, 70) scales to
    // (200, 280), and (448, 248) minus that is (248, -32). A rectangle or view without positive
    // width and height gives the default viewport.
    struct Case {
        const char* name;
        BoardRect rect;
        BoardSize view;
        BoardViewport expected;
    };
    const Case cases[] = {
        {"room to spare", {-50, 20, 150, 120}, {896, 496}, {{248, -32}, 4.0}},
        {"exact fit", {0, 0, 100, 100}, {296, 296}, {{48, 48}, 2.0}},
        {"the narrower axis decides", {0, 0, 100, 100}, {496, 296}, {{148, 48}, 2.0}},
        {"view smaller than the margins", {0, 0, 100, 100}, {50, 50}, {{20, 20}, 0.1}},
        {"tiny rectangle", {10, 10, 11, 11}, {296, 296}, {{106, 106}, 4.0}},
        {"no width", {0, 0, 0, 100}, {296, 296}, {}},
        {"inside out", {10, 0, 0, 100}, {296, 296}, {}},
        {"no height", {0, 5, 100, 5}, {296, 296}, {}},
        {"view of no width", {0, 0, 100, 100}, {0, 296}, {}},
        {"view of negative height", {0, 0, 100, 100}, {296, -1}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoardViewport::fit(c.rect, c.view), c.expected) << c.name;
    EXPECT_EQ(BoardViewport{}, (BoardViewport{{0, 0}, 1.0}));
}

TEST(BoardViewportTest, ZoomKeepsTheBoardPointUnderThePointer)
{
    const BoardViewport start{{10, 20}, 1.0};
    const CanvasPoint pointer{110, 220};
    // The board point's x is (110 - 10) / 1 = 100, so the new offset is 110 - 100 * 2 = -90.
    const BoardViewport zoomed = start.zoomAt(pointer, 2);
    EXPECT_EQ(zoomed, (BoardViewport{{-90, -180}, 2.0}));
    EXPECT_EQ(start.screenToBoard(pointer), (CanvasPoint{100, 200}));
    EXPECT_EQ(zoomed.screenToBoard(pointer), (CanvasPoint{100, 200}));

    // Clamped at both ends, and the point still stays when the clamp bites.
    const BoardViewport in = start.zoomAt(pointer, 10);
    EXPECT_EQ(in.scale, 4.0);
    EXPECT_EQ(in.boardToScreen({100, 200}), pointer);
    const BoardViewport out = start.zoomAt(pointer, 0.01);
    EXPECT_EQ(out.scale, 0.1);
    EXPECT_NEAR(out.boardToScreen({100, 200}).x, pointer.x, 1e-9);
    EXPECT_NEAR(out.boardToScreen({100, 200}).y, pointer.y, 1e-9);
    // Already at the upper limit, so zooming in further must not shift the offset either.
    EXPECT_EQ(in.zoomAt(pointer, 1.1), in);
}

TEST(BoardViewportTest, PanAndPointConversionsAgree)
{
    const BoardViewport view = BoardViewport{{12.5, -40}, 1.5}.panBy({7.5, 10});
    // Panning adds screen units, unaffected by the scale: 12.5 + 7.5 = 20.
    EXPECT_EQ(view, (BoardViewport{{20, -30}, 1.5}));
    EXPECT_EQ(view.boardToScreen({10, 20}), (CanvasPoint{35, 0}));
    EXPECT_EQ(view.screenToBoard({35, 0}), (CanvasPoint{10, 20}));
    for (const CanvasPoint p : {CanvasPoint{0, 0}, CanvasPoint{-123.25, 4567.5}, CanvasPoint{1e6, -1e6}})
        EXPECT_EQ(view.screenToBoard(view.boardToScreen(p)), p);
}
