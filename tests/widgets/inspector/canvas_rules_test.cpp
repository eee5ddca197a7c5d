// The sketch canvas's plain rules: the eraser's reach, the eyedropper's
// order, the shapes a drag keeps, the arrow head, the zoom and pinch, the
// chip, the paper's rules and dots, and the card's count and fit.
#include "widgets/inspector/canvas_fixture.h"

#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/canvas_rules.h"
#include "widgets/inspector/canvas/stroke_cache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::widgets::canvas {
namespace {

using models::CanvasContent;
using models::CanvasStroke;
using models::CanvasTool;

// The defaults suit tests that care only about the tool and the points. Points are taken in
// drawing order, and a shape's two ends may come in either order.
CanvasStroke stroke(CanvasTool tool, QList<models::CanvasPoint> points, double width = 2.4, bool filled = false,
                    quint32 color = 0xFF8B5CF6)
{
    CanvasStroke s;
    s.tool = tool;
    s.points = std::move(points);
    s.width = width;
    s.filled = filled;
    s.color = color;
    return s;
}

TEST(CanvasHitTest, TheReachIsTheWidthAndFourteenAndRectanglesHoldOnlyTheirLeftAndTopEdges)
{
    // The reach is the width plus 14, here 18. The hit area of this outline is the rectangle grown
    // to -8..128 by -8..78, less the hole left when it is shrunk to 28..92 by 28..42. So 60, 27.9
    // hits and 60, 30 does not.
    const CanvasStroke outlined = stroke(CanvasTool::rect, {{10, 10}, {110, 60}}, 4);
    const CanvasStroke filled = stroke(CanvasTool::rect, {{10, 10}, {110, 60}}, 4, true);
    // Shrinking 30 by 18 on both sides leaves nothing, so there is no hole and even the centre
    // counts as a hit.
    const CanvasStroke narrow = stroke(CanvasTool::rect, {{0, 0}, {30, 100}}, 4); // under 2 × 18 wide
    // The ends are given from bottom right to top left and must be put in order before the
    // rectangle is grown or shrunk.
    const CanvasStroke ellipse = stroke(CanvasTool::ellipse, {{110, 60}, {10, 10}}, 4); // as its rectangle
    // With a width of 2 the reach is 16, measured to the nearest point of the line, and exactly 16
    // still hits. Past an end the distance is taken to that end, which is why 116.5 misses an
    // arrow whose tip is at 100.
    const CanvasStroke line = stroke(CanvasTool::pen, {{0, 0}, {100, 0}}, 2);
    const CanvasStroke arrow = stroke(CanvasTool::arrow, {{0, 0}, {100, 0}}, 2);
    const CanvasStroke dot = stroke(CanvasTool::pen, {{0, 0}}, 2);
    // The stroke is held by reference, so the strokes above must outlive the table.
    struct Case {
        const char* what;
        const CanvasStroke& s;
        QPointF p;
        bool hit;
    } cases[] = {
        {"outline, 18 inside the top edge less a little", outlined, {60, 27.9}, true},
        {"outline, inside the shrunk rectangle", outlined, {60, 30}, false},
        {"outline, just inside the grown right edge", outlined, {127.9, 35}, true},
        {"outline, on the grown right edge", outlined, {128, 35}, false},
        {"outline, on the grown left edge", outlined, {-8, 35}, true},
        {"outline, on the grown bottom edge", outlined, {60, 78}, false},
        {"filled, the middle", filled, {60, 30}, true},
        {"narrow outline, its centre", narrow, {15, 50}, true},
        {"ellipse, its rectangle's corner", ellipse, {10, 10}, true},
        {"ellipse, inside the shrunk rectangle", ellipse, {60, 30}, false},
        {"line, exactly its reach away", line, {50, 16}, true},
        {"line, just beyond", line, {50, 16.01}, false},
        {"line, past its end", line, {110, 0}, true},
        {"arrow, by its shaft", arrow, {50, -16}, true},
        {"arrow, beyond its tip", arrow, {116.5, 0}, false},
        {"one point, within reach", dot, {0, 15.9}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitsStroke(c.s, c.p), c.hit) << c.what;
}

TEST(CanvasHitTest, ErasingRemovesWholeStrokesAndTheBoxPrefilterAgreesWithTheFullTest)
{
    const QList<CanvasStroke> strokes = {
        stroke(CanvasTool::pen, {{0, 0}, {100, 0}}, 2),
        stroke(CanvasTool::pen, {{0, 40}, {100, 40}, {100, 300}}, 2),
        stroke(CanvasTool::rect, {{-10, -10}, {10, 10}}, 2), // too small to have a hole
        stroke(CanvasTool::line, {{500, 500}, {600, 600}}, 2),
    };
    StrokeCache cache;
    // Each point is tried with and without the cache, and the same cache serves all of them. The
    // comparison covers both whether anything was erased and what is left.
    for (const QPointF p : {QPointF(50, 10), QPointF(100, 200), QPointF(550, 550), QPointF(300, 300), QPointF(0, 0)}) {
        const auto plain = eraseAt(strokes, p);
        const auto fast = eraseAt(strokes, p, &cache);
        EXPECT_EQ(plain, fast) << p.x() << "," << p.y();
    }
    // The first line is 10 away, within its reach of 16. The second runs 30 below the point and
    // stays.
    const auto left = eraseAt(strokes, {50, 10});
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 3); // the top line only; the box reaches to 26
    EXPECT_EQ(left->at(0), strokes[1]);
    // When nothing is hit the result is empty instead of an unchanged list, so a caller can tell
    // that there is nothing to save.
    EXPECT_FALSE(eraseAt(strokes, {300, 300}));
    const auto both = eraseAt(strokes, {0, 0}); // the line's end and the box's centre
    ASSERT_TRUE(both);
    EXPECT_EQ(both->size(), 2);
}

TEST(CanvasHitTest, TheEyedropperTakesTheTopmostStrokeHit)
{
    const QList<CanvasStroke> strokes = {
        stroke(CanvasTool::pen, {{0, 0}, {100, 0}}, 2, false, 0xFF111111),
        stroke(CanvasTool::pen, {{50, -50}, {50, 50}}, 2, false, 0xFF222222),
    };
    // Both strokes pass through 50, 0, and the one later in the list is drawn on top, so its
    // colour wins. At 5, 0 the upright stroke is 45 away and only the first is in reach.
    EXPECT_EQ(colorAt(strokes, {50, 0}), 0xFF222222u);
    EXPECT_EQ(colorAt(strokes, {5, 0}), 0xFF111111u);
    EXPECT_EQ(colorAt(strokes, {300, 300}), std::nullopt);
}

TEST(CanvasDrag, AShapeIsKeptOnlyWhenItsEndsLieMoreThanTwoApart)
{
    // The distance is the straight line between the two ends: offsets of 1.2 and 1.6 make 2.0,
    // which is dropped, while 1.2 and 1.7 make about 2.08. Pen strokes are not measured, so a
    // single point stays as a dot, but one without points is dropped.
    struct Case {
        CanvasTool tool;
        QList<models::CanvasPoint> points;
        bool kept;
    } cases[] = {
        {CanvasTool::rect, {{10, 10}, {11.2, 11.6}}, false}, // 2.0 apart
        {CanvasTool::rect, {{10, 10}, {11.2, 11.7}}, true},
        {CanvasTool::line, {{0, 0}, {2.0, 0}}, false},
        {CanvasTool::line, {{0, 0}, {2.01, 0}}, true},
        {CanvasTool::ellipse, {{5, 5}, {5, 5}}, false},
        {CanvasTool::arrow, {{0, 0}, {0, 3}}, true},
        {CanvasTool::pen, {{3, 3}}, true},
        {CanvasTool::pen, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepsStroke(stroke(c.tool, c.points)), c.kept) << models::CanvasToolX::toName(c.tool).toStdString();
}

TEST(CanvasArrow, TheHeadIsAtLeastEightLongAndOpensByPointFortyTwoRadians)
{
    // A width of 3 gives a head of 3 × 3.2 = 9.6. Its ends lie 9.6 × cos 0.42, about 8.77, behind
    // the tip and 9.6 × sin 0.42, about 3.91, to each side.
    const auto head = arrowHead({0, 0}, {100, 0}, 3);
    ASSERT_TRUE(head);
    EXPECT_NEAR(head->left.x(), 91.23, 0.005);
    EXPECT_NEAR(head->left.y(), 3.91, 0.005);
    EXPECT_NEAR(head->right.x(), 91.23, 0.005);
    EXPECT_NEAR(head->right.y(), -3.91, 0.005);
    EXPECT_DOUBLE_EQ(arrowHeadLength(2), 8);
    // 3.2 times the width would be 3.2 here, so the minimum of 8 takes over. At a width of 5 the
    // product is 16 and applies.
    EXPECT_DOUBLE_EQ(arrowHeadLength(1), 8);
    EXPECT_DOUBLE_EQ(arrowHeadLength(5), 16);
    // A shaft this short gives no usable direction for a head. From a length of 1 on there is one.
    EXPECT_FALSE(arrowHead({0, 0}, {0.5, 0}, 2)); // the shaft alone
    EXPECT_TRUE(arrowHead({0, 0}, {1, 0}, 2));
}

TEST(CanvasView, AScrollZoomsAboutThePointerAndStopsAtTheLimits)
{
    CanvasView v;
    // A negative delta zooms in. The pan must change so that the pointer keeps its canvas point:
    // 200 - 200 × 1.1 = -20 across and 100 - 100 × 1.1 = -10 down.
    v = zoomAt(v, {200, 100}, scrollFactor(-100));
    EXPECT_DOUBLE_EQ(v.zoom, 1.1);
    EXPECT_NEAR(v.pan.x(), -20, 1e-9);
    EXPECT_NEAR(v.pan.y(), -10, 1e-9);
    EXPECT_EQ(zoomChipText(v.zoom), "110%");
    EXPECT_EQ(zoomChipText(zoomAt(v, {200, 100}, 1.1).zoom), "121%");
    // The point under the pointer stays there.
    const QPointF under = v.toCanvas({200, 100});
    const CanvasView in = zoomAt(v, {200, 100}, 1.1);
    EXPECT_NEAR(in.toSurface(under).x(), 200, 1e-9);
    EXPECT_NEAR(in.toSurface(under).y(), 100, 1e-9);

    CanvasView out;
    for (int i = 0; i < 15; ++i)
        out = zoomAt(out, {200, 100}, scrollFactor(100));
    // The comparison is exact, so the zoom has to be set to the limit itself and not just come
    // close to it.
    EXPECT_EQ(out.zoom, kMinZoom);
    EXPECT_EQ(zoomChipText(out.zoom), "25%");
    // The pan is compared too. If it followed the factor asked for instead of the one applied, the
    // canvas would creep at each scroll at the limit.
    EXPECT_EQ(zoomAt(out, {5, 5}, 0.9), out); // at the limit: nothing moves
    const CanvasView top{{30, 40}, kMaxZoom};
    EXPECT_EQ(zoomAt(top, {5, 5}, 1.1), top);

    EXPECT_DOUBLE_EQ(scrollFactor(0), 1.1); // no vertical delta zooms in
    EXPECT_TRUE(showsZoomChip(1.1));
    // Zooming in by 1.1 and out by 0.9 ends at 0.99, not 1. The chip has to treat that as
    // unzoomed, or it would stay on after the user has gone back.
    EXPECT_FALSE(showsZoomChip(zoomAt(zoomAt({}, {0, 0}, 1.1), {0, 0}, 0.9).zoom)); // 0.99
}

TEST(CanvasView, APinchPansWithTheFingersEvenAtALimit)
{
    const CanvasView v{{10, 20}, 2};
    // Zoom in by 1.5 about canvas point (50, 50) while the fingers move 4 canvas units right.
    const CanvasView p = pinchZoom(v, {50, 50}, 1.5, {4, 0});
    EXPECT_DOUBLE_EQ(p.zoom, 3);
    // The point at 50 lies at 50 × 2 + 10 = 110 on the surface and must stay there at zoom 3, so
    // the pan is 110 - 150 = -40. The fingers' 4 canvas units add 12 at the new zoom, which makes
    // -28.
    EXPECT_DOUBLE_EQ(p.pan.x(), 50 * 2 + 10 - 50 * 3 + 4 * 3);
    EXPECT_DOUBLE_EQ(p.pan.y(), 50 * 2 + 20 - 50 * 3);
    const CanvasView atTop{{0, 0}, kMaxZoom};
    // The zoom is at its maximum of 4 and cannot grow, so only the movement is left: 1 and 2
    // canvas units become 4 and 8. A scroll at the limit changes nothing, but a pinch must still
    // pan.
    const CanvasView moved = pinchZoom(atTop, {10, 10}, 2, {1, 2});
    EXPECT_EQ(moved.zoom, kMaxZoom);
    EXPECT_DOUBLE_EQ(moved.pan.x(), 4);
    EXPECT_DOUBLE_EQ(moved.pan.y(), 8);
}

TEST(CanvasPaper, RulesAndDotsFollowTheZoomAndScrollWithThePan)
{
    const CanvasBackdropPainter ruled{{0, -20}, 0.5, 0, true, 0};
    const QList<double> rows = ruled.ruleRows(60);
    // At zoom 0.5 the spacing is 13. The first rule belongs 26 × 0.5 below each multiple of it,
    // shifted by the pan, and the list keeps those inside the height: 6, then every 13 up to 58.
    EXPECT_EQ(rows, (QList<double>{6, 19, 32, 45, 58}));
    struct Spacing {
        double zoom, spacing;
    } spacings[] = {{1, 26}, {0.3, 10}, {4, 104}, {10, 120}};
    // The spacing is 26 times the zoom, held between 10 and 120: 0.3 would give 7.8 and becomes
    // 10, while 10 would give 260 and becomes 120.
    for (const Spacing& c : spacings)
        EXPECT_DOUBLE_EQ((CanvasBackdropPainter{{}, c.zoom, 0, true, 0}.ruleSpacing()), c.spacing) << c.zoom;

    const auto half = CanvasBackdropPainter{{0, 0}, 0.5, 0, false, 0}.dotGrid({50, 30});
    ASSERT_TRUE(half);
    EXPECT_DOUBLE_EQ(half->radius, 0.6);
    // Dots are 28 × 0.5 = 14 apart. The list starts one spacing before the edge and runs past the
    // far one, so that dots cut by an edge are drawn too.
    EXPECT_EQ(half->xs, (QList<double>{-14, 0, 14, 28, 42, 56}));
    EXPECT_EQ(half->ys, (QList<double>{-14, 0, 14, 28, 42}));
    // Dots are left out rather than held to a limit: 0.35 gives 9.8 and none, 0.36 gives 10.08 and
    // a grid, and 9.3 gives about 260, again none.
    EXPECT_FALSE((CanvasBackdropPainter{{}, 0.35, 0, false, 0}.dotGrid({50, 30})));
    EXPECT_TRUE((CanvasBackdropPainter{{}, 0.36, 0, false, 0}.dotGrid({50, 30})));
    EXPECT_FALSE((CanvasBackdropPainter{{}, 9.3, 0, false, 0}.dotGrid({50, 30})));
    EXPECT_DOUBLE_EQ((CanvasBackdropPainter{{}, 4, 0, false, 0}.dotGrid({50, 30})->radius), 1.6);
    // A pan to the left moves the columns left.
    const auto panned = CanvasBackdropPainter{{-5, 0}, 1, 0, false, 0}.dotGrid({30, 30});
    // The pan of -5 wraps to 23 at a spacing of 28, and one spacing before that is -5, where the
    // first column stands.
    EXPECT_DOUBLE_EQ(panned->xs.first(), -5);
}

TEST(CanvasCard, TheCountLeavesOutArtboardsAndTheFitKeepsTheAspect)
{
    CanvasContent c;
    c.strokes = {stroke(CanvasTool::pen, {{1, 1}}), stroke(CanvasTool::line, {{1, 1}, {9, 9}})};
    c.videos = {test::videoItem(QStringLiteral("v"))};
    c.audios = {test::audioItem(QStringLiteral("a"))};
    c.artboards = {test::artboard(QStringLiteral("b1")), test::artboard(QStringLiteral("b2"))};
    // Two strokes, one video and one audio clip make 4; the two artboards are left out.
    EXPECT_EQ(cardItemCount(c), 4);

    const auto fit = cardFit({0, 0, 300, 100}, {150, 96});
    ASSERT_TRUE(fit);
    // The card leaves 136 by 69 for the drawing. The width is the tighter side, 136 / 300 = 0.4533
    // against 69 / 100, so the box fills the width and is centred in the height.
    EXPECT_NEAR(fit->scale, 0.4533, 0.0001);
    EXPECT_NEAR(fit->box.width(), 136, 1e-9);
    EXPECT_NEAR(fit->box.height(), 45.33, 0.005);
    EXPECT_NEAR(fit->box.top(), 18.83, 0.005);
    EXPECT_NEAR(fit->box.left(), 7, 1e-9);
    // Here the height decides: 69 / 100 gives a box 6.9 wide, centred across the card.
    const auto tall = cardFit({0, 0, 10, 100}, {150, 96});
    EXPECT_NEAR(tall->box.height(), 69, 1e-9);
    EXPECT_NEAR(tall->box.center().x(), 75, 1e-9);

    // None of these crops has a finite, positive size, so a scale from them would be useless. NaN
    // needs its own care, since a comparison with it is false and a plain test for a size of zero
    // or less would let it through.
    const double inf = std::numeric_limits<double>::infinity();
    for (const models::CropRect& crop : {models::CropRect{}, models::CropRect{5, 5, 5, 50},
                                         models::CropRect{inf, -inf, -inf, inf}, models::CropRect{0, 0, inf, 10},
                                         models::CropRect{std::nan(""), 0, 10, 10}})
        EXPECT_FALSE(cardFit(crop, {150, 96})) << crop.left << " " << crop.right;
}

} // namespace
} // namespace tavrin::widgets::canvas
