// The live canvas's own line drawing against Qt's, and its kept layer: a
// pan, an added stroke and an erased one leave the image a whole draw would
// give, and a large draw goes to the threads while the last image stands in.
#include "widgets/inspector/canvas_fixture.h"

#include "widgets/inspector/canvas/canvas_layer.h"
#include "widgets/inspector/canvas/stroke_painting.h"
#include "widgets/inspector/canvas/stroke_raster.h"

#include <QImage>
#include <QPainter>

#include <random>

namespace tavrin::test {
namespace {

using namespace widgets::canvas;

constexpr QRgb kBlack = 0xFF000000;

// Opaque black leaves the red channel at 0 where nothing was drawn, so the red that inkOf sums
// comes from the strokes alone.
QImage black(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBlack);
    return image;
}

// Ink as the sum of the red channel over the image (strokes are white or red).
double inkOf(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qRed(image.pixel(x, y));
    return sum;
}

// The largest gap in any one channel of any one pixel, so 0 means the images are identical. b is
// read at a's coordinates and must be at least as large as a.
int maxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

TEST(StrokeRaster, LinesLookAsQtDrawsThem)
{
    const struct {
        const char* what;
        CanvasStroke stroke;
        double scale;
        QPointF offset;
    } cases[] = {
        {"a pen zigzag", penStroke({{10, 10}, {110, 40}, {20, 70}, {100, 100}, {60, 5}}, 3, 0xFFFFFFFF), 1, {}},
        {"a translucent one", penStroke({{10, 10}, {110, 40}, {20, 70}, {100, 100}}, 5, 0x80FF0000), 1, {}},
        {"a wide line", penStroke({{15, 100}, {100, 20}}, 9, 0xFFFFFFFF, CanvasTool::line), 1, {}},
        {"an arrow", penStroke({{10, 60}, {110, 60}}, 2, 0xFFFFFFFF, CanvasTool::arrow), 1, {}},
        {"a box", penStroke({{20, 20}, {100, 90}}, 4, 0xFFFFFFFF, CanvasTool::rect), 1, {}},
        {"a filled box", penStroke({{20, 20}, {100, 90}}, 4, 0xC0FF0000, CanvasTool::rect, true), 1, {}},
        {"a dot", penStroke({{60, 60}}, 14, 0xFFFFFFFF), 1, {}},
        {"a thin line", penStroke({{10, 10}, {110, 100}}, 0.5, 0xFFFFFFFF), 1, {}},
        {"a hairline", penStroke({{10, 10}, {110, 100}}, 0, 0xFFFFFFFF), 1, {}},
        {"zoomed and panned", penStroke({{0, 0}, {40, 20}, {10, 40}}, 2.4, 0xFFFFFFFF), 2.5, {12.3, 7.6}},
    };
    for (const auto& c : cases) {
        QImage qt = black(120, 120), ours = black(120, 120);
        {
            QPainter p(&qt);
            p.translate(c.offset);
            p.scale(c.scale, c.scale);
            paintStrokes(p, {c.stroke});
        }
        // The view given here does what translate and scale do on the painter: a point is scaled,
        // then shifted. In the last case (40, 20) at 2.5 with (12.3, 7.6) goes to (112.3, 57.6) in
        // both.
        rasterStrokes(ours, ours.rect(), {c.scale, c.offset}, {c.stroke});
        const double a = inkOf(qt), b = inkOf(ours);
        EXPECT_GT(a, 0) << c.what;
        // Edge pixels may be smoothed differently, so the sums of ink may differ by 8 percent; a
        // line that is clearly too wide, too thin or not drawn falls outside that.
        EXPECT_NEAR(b / a, 1.0, 0.08) << c.what;
        // Away from the edges the pixels are the same.
        int far = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                far += std::abs(qRed(qt.pixel(x, y)) - qRed(ours.pixel(x, y))) > 128;
        EXPECT_LE(far, 6) << c.what;
    }
}

TEST(StrokeRaster, AStrokeBlendsOnceWhereItCrossesItself)
{
    QImage image = black(100, 100);
    // An X drawn as one stroke, half-transparent white, width 8.
    rasterStrokes(image, image.rect(), {}, {penStroke({{10, 10}, {90, 90}, {90, 10}, {10, 90}}, 8, 0x80FFFFFF)});
    // (50, 50) lies on both diagonals and (25, 25) on the first alone. An alpha of 0x80 over black
    // gives 128, and the equal crossing shows that the stroke was laid down as one shape.
    const QRgb crossing = image.pixel(50, 50), arm = image.pixel(25, 25);
    EXPECT_EQ(crossing, arm);
    EXPECT_NEAR(qRed(arm), 128, 1);
    // Two strokes over each other blend twice.
    QImage twice = black(100, 100);
    rasterStrokes(twice, twice.rect(), {},
                  {penStroke({{10, 50}, {90, 50}}, 8, 0x80FFFFFF), penStroke({{50, 10}, {50, 90}}, 8, 0x80FFFFFF)});
    // At (50, 50) the second stroke lifts 128 to about 192, while (25, 50) lies under the first
    // alone and stays at 128. The gap is about 64, so 40 leaves room for rounding.
    EXPECT_GT(qRed(twice.pixel(50, 50)), qRed(twice.pixel(25, 50)) + 40);
}

TEST(StrokeRaster, DotsClipsAndCancelling)
{
    QImage image = black(40, 40);
    rasterStrokes(image, image.rect(), {}, {penStroke({{20, 20}}, 6, 0xFFFFFFFF)});
    // A single point becomes a dot as wide as the pen: width 6 around 20 reaches from 17 to 23, so
    // pixels 17 and 22 are inked and 24 is not.
    EXPECT_NE(image.pixel(22, 20), kBlack);
    EXPECT_NE(image.pixel(17, 20), kBlack);
    EXPECT_EQ(image.pixel(24, 20), kBlack);
    EXPECT_EQ(image.pixel(20, 24), kBlack);

    // Nothing outside the clip; a stroke at 1e300 or with a point that is
    // not finite draws what it can and nothing else.
    QImage clipped = black(40, 40);
    rasterStrokes(clipped, QRect(0, 0, 20, 40), {},
                  {penStroke({{0, 20}, {40, 20}}, 4, 0xFFFFFFFF), penStroke({{-1e300, 0}, {1e300, 1e300}}, 1e300),
                   penStroke({{0, 30}, {std::numeric_limits<double>::quiet_NaN(), 0}, {0, 35}}, 2)});
    EXPECT_NE(clipped.pixel(19, 20), kBlack);
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            ASSERT_EQ(clipped.pixel(x, y), kBlack) << x << "," << y;

    // The flag is set before the call, so the draw has to look at it before it touches the first
    // pixel.
    const std::atomic<bool> cancelled{true};
    QImage untouched = black(40, 40);
    rasterStrokes(untouched, untouched.rect(), {}, {penStroke({{0, 20}, {40, 20}}, 4, 0xFFFFFFFF)}, 0, &cancelled);
    EXPECT_EQ(untouched, black(40, 40));
}

// Random strokes over a paper with an artboard.
LayerScene sceneOf(int strokes, int points, double spread, unsigned seed = 3)
{
    // The seed is fixed, so a scene comes out the same in each run. With a spread of 300 the
    // points lie between -75 and 300, so strokes can cross the edges of the view.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(-spread / 4, spread);
    LayerScene scene;
    for (int s = 0; s < strokes; ++s) {
        QList<CanvasPoint> pts;
        for (int p = 0; p < points; ++p)
            pts.append({at(random), at(random)});
        scene.strokes.append(penStroke(std::move(pts), 1 + s % 5, 0xFF000000u | random(), CanvasTool::pen));
    }
    scene.artboards = {artboard(QStringLiteral("b"), {40, 30})};
    scene.fill = 0xFF202020;
    scene.dotColor = 0x40FFFFFF;
    scene.boardPaper = 0xFF303030;
    scene.boardOutline = 0xFF8080FF;
    scene.boardGrid = 0x20FFFFFF;
    scene.boardLabel = 0xFFAAAAAA;
    return scene;
}

QImage wholeDraw(const LayerScene& scene, const LayerFrame& frame)
{
    QImage image(frame.pixels(), QImage::Format_ARGB32_Premultiplied);
    renderLayer(image, image.rect(), scene, frame);
    return image;
}

// The layer keeps its image from one call to the next, so successive calls on one layer test what
// it reuses. The target is cleared first because a new QImage holds undefined pixels.
QImage shown(CanvasLayer& layer, const LayerScene& scene, const LayerFrame& frame)
{
    QImage image(frame.pixels(), QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter p(&image);
    layer.paint(p, scene, frame, nullptr);
    return image;
}

TEST(CanvasLayerImage, BandsDrawWhatTheWholeDraws)
{
    const LayerScene scene = sceneOf(12, 30, 300);
    const LayerFrame frame{{{-17.5, 9.25}, 1.3}, {300, 200}, 1};
    QImage bands(frame.pixels(), QImage::Format_ARGB32_Premultiplied);
    for (const int top : {0, 70, 140}) {
        // The band has no pixels of its own: it wraps the rows of bands from top on, and the line
        // length has to be passed for the rows to match. With a height of 200 the bands are 70, 70
        // and 60 high.
        QImage band(bands.bits() + qsizetype(top) * bands.bytesPerLine(), bands.width(),
                    std::min(70, bands.height() - top), bands.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        // The offset says which part of the frame the band shows; without it the three bands would
        // repeat the top of the picture.
        renderLayer(band, band.rect(), scene, frame, QPoint(0, top));
    }
    EXPECT_EQ(maxDifference(bands, wholeDraw(scene, frame)), 0);
}

TEST(CanvasLayerImage, PansStrokesAddedAndStrokesErasedLeaveWhatAWholeDrawGives)
{
    CanvasLayer layer(nullptr);
    LayerScene scene = sceneOf(12, 30, 300);
    LayerFrame frame{{{-10.5, 4.5}, 1.21}, {300, 200}, 1};
    shown(layer, scene, frame);
    ASSERT_FALSE(layer.pending());

    const struct {
        const char* what;
        QPointF pan;
    } pans[] = {{"right and up", {13, -7}}, {"left", {-40, 0}}, {"down", {0, 25}}, {"half a pixel", {0.5, 0}}};
    for (const auto& step : pans) {
        // The pans add up, so the image is carried on from step to step and an error in one can
        // show in those after it; the last ends at (-37, 22.5).
        frame.view.pan += step.pan;
        const QImage image = shown(layer, scene, frame);
        // Sub-pixel paper positions may round a dot's edge differently.
        EXPECT_LE(maxDifference(image, wholeDraw(scene, frame)), 2) << step.what;
    }

    scene.strokes.append(penStroke({{0, 0}, {200, 150}, {30, 160}}, 3, 0xC0FF8000));
    EXPECT_LE(maxDifference(shown(layer, scene, frame), wholeDraw(scene, frame)), 2) << "added";
    // The higher index goes first, as removing 0 would shift the others down by one.
    scene.strokes.removeAt(4);
    scene.strokes.removeAt(0);
    EXPECT_LE(maxDifference(shown(layer, scene, frame), wholeDraw(scene, frame)), 2) << "erased";

    // Another dpr draws anew.
    frame.dpr = 2;
    EXPECT_EQ(shown(layer, scene, frame).size(), QSize(600, 400));
    EXPECT_EQ(layer.image().size(), QSize(600, 400));
}

TEST(CanvasLayerImage, ALargeDrawGoesToTheThreadsWhileTheLastImageStandsIn)
{
    // More points in view than are drawn at once.
    const LayerScene scene = sceneOf(30, int(CanvasLayer::kAtOncePoints / 25), 300);
    LayerFrame frame{{{0, 0}, 1}, {300, 200}, 1};
    CanvasLayer layer(nullptr);
    const QImage first = shown(layer, scene, frame);
    EXPECT_TRUE(layer.pending());
    // The paper without the strokes meanwhile.
    EXPECT_EQ(first.pixel(299, 199), scene.fill);
    layer.finish();
    EXPECT_FALSE(layer.pending());
    EXPECT_EQ(maxDifference(shown(layer, scene, frame), wholeDraw(scene, frame)), 0);

    // A zoom shows the last image scaled until the new one lands.
    const QImage before = layer.image();
    frame.view = zoomAt(frame.view, {150, 100}, 1.1);
    const QImage standIn = shown(layer, scene, frame);
    EXPECT_TRUE(layer.pending());
    EXPECT_NE(standIn.pixel(150, 100), scene.fill);
    EXPECT_EQ(layer.image(), before);
    layer.finish();
    EXPECT_EQ(maxDifference(shown(layer, scene, frame), wholeDraw(scene, frame)), 0);

    // A draw overtaken by another change is dropped for the newer one.
    frame.view = zoomAt(frame.view, {150, 100}, 1.1);
    shown(layer, scene, frame);
    frame.view = zoomAt(frame.view, {150, 100}, 1.1);
    // The second zoom comes while the draw for the first is still open. What lands after finish
    // must match the newer frame, or the layer would show a view already left.
    shown(layer, scene, frame);
    layer.finish();
    EXPECT_EQ(maxDifference(shown(layer, scene, frame), wholeDraw(scene, frame)), 0);

    // A layer that goes while it draws waits for its threads.
    for (int i = 0; i < 3; ++i) {
        CanvasLayer gone(nullptr);
        shown(gone, scene, frame);
        EXPECT_TRUE(gone.pending());
    }
}

TEST_F(CanvasTest, ABusySurfaceDrawsOnTheThreadsAndRepaintsWhenItLands)
{
    CanvasContent c;
    for (int s = 0; s < 30; ++s) {
        QList<CanvasPoint> pts;
        // A fixed pattern in place of random points. Stroke 0 goes from (0, 0) to (37, 53), whose
        // middle, (18.5, 26.5), falls in pixel (18, 26), the one checked below.
        for (int p = 0; p < 1000; ++p)
            pts.append({double((p * 37 + s * 11) % 800), double((p * 53 + s * 7) % 600)});
        c.strokes.append(penStroke(std::move(pts), 2, 0xFFFFFFFF));
    }
    open(c);
    // (18, 26) lies on the first stroke's first segment.
    EXPECT_NE(canvas->grab().toImage().pixel(18, 26), 0xFFFFFFFFu);
    EXPECT_TRUE(canvas->layerPending());
    // The events are run here, and finish isn't called, so that the result lands through the event
    // loop. The loop gives up after about five seconds.
    for (int i = 0; i < 500 && canvas->layerPending(); ++i)
        drainEvents(10);
    EXPECT_FALSE(canvas->layerPending());
    const QImage image = canvas->grab().toImage();
    EXPECT_EQ(image.pixel(18, 26), 0xFFFFFFFFu);
}

} // namespace
} // namespace tavrin::test
