// The koi pond on a raster image takes cheaper ways than its shapes: each
// koi's body in a small picture of its own instead of a clip, the scales as
// hairlines, the wandering light from kept pictures of its glows. What it
// paints so must match the shapes themselves, recorded into a picture (a
// device that takes none of those ways) and painted back, within a few
// levels: nothing moved, missing or cut at the canvas's edge.
#include "support/pixels.h"
#include "theme/soft_blur.h"
#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tavrin::widgets {
namespace {

using Layer = void (*)(QPainter&, QSizeF, double);

constexpr QRgb kWater = 0xFF0E3A4A;

QImage painted(QSize size, const QTransform& m, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kWater);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(m);
    draw(p);
    return image;
}

// The layer straight into the image, and recorded and painted back.
std::pair<QImage, QImage> bothWays(Layer layer, QSize pixels, QSizeF area, const QTransform& m, double t)
{
    const QImage direct = painted(pixels, m, [&](QPainter& p) { layer(p, area, t); });
    QPicture picture;
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        layer(p, area, t);
    }
    const QImage plain = painted(pixels, m, [&](QPainter& p) { p.drawPicture(0, 0, picture); });
    return {direct, plain};
}

struct Spread {
    double mean = 0;
    int p99 = 0;
    int changed = 0; // pixels of the plain image off the water by more than 24 levels
    int pixels = 0;
};

// The channel differences over the pixels inside `within`.
Spread spread(const QImage& a, const QImage& b, const QRegion& within)
{
    std::vector<int> most;
    double total = 0;
    Spread out;
    for (const QRect& r : within & a.rect())
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                total += d;
                most.push_back(d);
                out.changed += std::abs(qRed(q) - qRed(kWater)) + std::abs(qGreen(q) - qGreen(kWater)) +
                                   std::abs(qBlue(q) - qBlue(kWater)) >
                               24;
            }
    if (most.empty())
        return out;
    std::sort(most.begin(), most.end());
    out.pixels = int(most.size());
    out.mean = total / double(most.size());
    out.p99 = most[most.size() * 99 / 100];
    return out;
}

struct RasterCase {
    const char* label;
    QSizeF area; // the layer's own size
    QSize pixels;
    QTransform transform;
    double t;
    bool crossesEdge; // some koi reach past the canvas's edge
};

const std::vector<RasterCase>& rasterCases()
{
    static const std::vector<RasterCase> cases{
        {"plain", {1000, 600}, {1000, 600}, {}, 12.4, false},
        {"late", {1360, 860}, {1360, 860}, {}, 61.2, false},
        // A small pond, where the koi reach past the edges.
        {"small", {300, 190}, {300, 190}, {}, 40.05, true},
        // The wash's reduced working scale, and the parallax's scale about
        // the centre.
        {"reduced", {1200, 720}, {600, 360}, QTransform::fromScale(0.5, 0.5), 25.3, false},
        {"parallax", {1000, 600}, {1000, 600}, QTransform(1.03, 0, 0, 1.03, -15 + 4, -9 - 3), 17.77, false},
    };
    return cases;
}

// Where the moving part paints (the koi and their dashes' rings), in the
// image's pixels.
QRegion movingBoxes(const RasterCase& c)
{
    QRegion boxes;
    // Held here: a range over a member of the temporary would outlive it.
    const auto moving = LiveScenePainter::movingBoxes(models::LiveSceneKind::koiPond, c.area, c.t);
    for (const QRectF& r : moving->background)
        boxes += c.transform.mapRect(r).toAlignedRect().adjusted(-1, -1, 1, 1);
    return boxes;
}

TEST(KoiPondRaster, TheKoiMatchTheirShapesAtEverySizeScaleAndEdge)
{
    for (const RasterCase& c : rasterCases()) {
        SCOPED_TRACE(c.label);
        const auto [direct, plain] = bothWays(&LiveScenePainter::bgKoiPondMoving, c.pixels, c.area, c.transform, c.t);
        const QRegion boxes = movingBoxes(c);
        bool crosses = false;
        for (int k = 0; k < 6; ++k)
            crosses = crosses || !QRectF(QPointF(), c.area)
                                      .contains(LiveScenePainter::koiBounds(LiveScenePainter::koiPose(k, c.area, c.t)));
        if (c.crossesEdge)
            EXPECT_TRUE(crosses);
        const Spread s = spread(direct, plain, boxes);
        // Every koi is there (a good part of their boxes is fish), and
        // where the two ways differ is their outlines' smoothing.
        EXPECT_GT(s.changed, s.pixels / 10);
        EXPECT_LT(s.mean, 0.4) << s.p99;
        EXPECT_LE(s.p99, 6) << s.mean;
    }
}

TEST(KoiPondRaster, TheWanderingLightMatchesItsGradientsWithinAFewLevels)
{
    for (const RasterCase& c : rasterCases()) {
        SCOPED_TRACE(c.label);
        const auto [direct, plain] = bothWays(&LiveScenePainter::bgKoiPondDrift, c.pixels, c.area, c.transform, c.t);
        const Spread d = spread(direct, plain, QRegion(direct.rect()));
        fprintf(stderr, "WASH %.3f %d %d\n", d.mean, d.p99, test::largestChannelDifference(direct, plain));
        EXPECT_LE(test::largestChannelDifference(direct, plain), 3);
        // The light is there: the glows lift a good part of the water by
        // several levels.
        const int pixels = c.pixels.width() * c.pixels.height();
        EXPECT_LT(test::pixelsNear(plain, kWater, 4), pixels * 9 / 10);
    }
}

// The wash works the window's pond at a ninth of its size and blurs it:
// there the koi are drawn without their fine lines. Once blurred as the
// wash blurs, that must match the koi drawn whole (recorded, so drawn as
// shapes with every line, and painted back at the same scale): nothing of
// a koi's body, patches, spots, fins, shadow or eyes missing or moved.
TEST(KoiPondRaster, TheWashsSmallKoiMatchTheKoiDrawnWholeOnceBlurred)
{
    const QSizeF area(1360, 860);
    const double work = 2.0 / 18;
    const QSize pixels(152, 96);
    for (const double t : {12.4, 40.05, 61.2, 77.7}) {
        SCOPED_TRACE(t);
        auto [direct, plain] =
            bothWays(&LiveScenePainter::bgKoiPondMoving, pixels, area, QTransform::fromScale(work, work), t);
        theme::blurImageInPlace(direct, 2);
        theme::blurImageInPlace(plain, 2);
        // Within what the raster's own ways differ by at this scale (the
        // wash shows it at 8 %: 14 levels are one there).
        const Spread d = spread(direct, plain, QRegion(direct.rect()));
        EXPECT_LT(d.mean, 0.55) << d.p99;
        EXPECT_LE(d.p99, 7) << d.mean;
        EXPECT_LE(test::largestChannelDifference(direct, plain), 14);
        // The koi are there: a good part of the pond is off the water.
        EXPECT_LT(test::pixelsNear(plain, kWater, 4), pixels.width() * pixels.height() * 97 / 100);
    }
}

// A koi's bounds are where the pond repaints for it: all it paints (its
// shadow's steps, fins, tail, whiskers) lies within them, turned and at
// any size, under the scales the scene paints at (growing the bounds by
// the pixel it adds); and they hold it closely, not as a turned box does.
TEST(KoiPondRaster, AKoiPaintsOnlyWithinItsBoundsWhichHoldItClosely)
{
    struct Case {
        const char* label;
        QSizeF area;
        double scale;
    };
    for (const Case& c : {Case{"dashboard", {1336, 360}, 1.0}, Case{"window", {1360, 860}, 1.0},
                          Case{"small", {300, 190}, 1.0}, Case{"wash", {1360, 860}, 0.111},
                          Case{"parallax", {1000, 600}, 1.03}}) {
        SCOPED_TRACE(c.label);
        double bounded = 0, painted = 0;
        for (int f = 0; f < 24; ++f) {
            // Through the dashes, the turns and the tail's beat.
            const double t = 3 + 2.37 * f;
            for (int k = 0; k < 6; ++k) {
                const KoiPose pose = LiveScenePainter::koiPose(k, c.area, t);
                const QTransform m = QTransform::fromScale(c.scale, c.scale);
                const QRect bounds = m.mapRect(LiveScenePainter::koiBounds(pose)).toAlignedRect().adjusted(-1, -1, 1, 1);
                // Room around the koi for whatever it would paint outside.
                const QRect room = bounds.adjusted(-bounds.width(), -bounds.height(), bounds.width(), bounds.height());
                QImage image(room.size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                {
                    QPainter p(&image);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.translate(-room.topLeft());
                    p.setTransform(m, true);
                    LiveScenePainter::drawKoi(p, pose, 0xFFF8F4EC, 0xFFE5482A, 0xFF1E1B1B, k);
                }
                QRect ink;
                for (int y = 0; y < image.height(); ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                    for (int x = 0; x < image.width(); ++x)
                        if (qAlpha(line[x]) > 0)
                            ink |= QRect(x, y, 1, 1);
                }
                ink.translate(room.topLeft());
                ASSERT_FALSE(ink.isEmpty()) << k << " at " << t;
                EXPECT_TRUE(bounds.contains(ink)) << k << " at " << t;
                bounded += double(bounds.width()) * bounds.height();
                painted += double(ink.width()) * ink.height();
            }
        }
        EXPECT_LT(bounded, 1.6 * painted);
    }
}

} // namespace
} // namespace tavrin::widgets
