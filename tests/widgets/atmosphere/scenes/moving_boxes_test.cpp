// The boxes a painter gives for its moving things, against what it paints:
// every pixel the moving part of a background or the particles change
// between two clocks lies within the boxes of those clocks (and the pixel
// of smoothing the scene adds around them), on canvases of several shapes.
#include "models/atmosphere/live_scene_kind.h"
#include "scene_test_support.h"
#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tavrin::widgets {
namespace {

using models::LiveSceneKind;

QRegion covered(const std::vector<QRectF>& boxes)
{
    QRegion out;
    for (const QRectF& r : boxes)
        out += r.toAlignedRect().adjusted(-1, -1, 1, 1);
    return out;
}

// The first pixel that differs outside `region`, as text; empty if none.
std::string strayPixel(const QImage& a, const QImage& b, const QRegion& region)
{
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (la[x] != lb[x] && !region.contains(QPoint(x, y)))
                return std::to_string(x) + "," + std::to_string(y);
    }
    return {};
}

TEST(MovingBoxes, CoverAllThatTheMovingPartsChangeBetweenTwoClocks)
{
    // Wide canvases part the fireside's two glows; a short frame away and
    // a flicker apart; across a flash of lightning; steps of the steam.
    const QSize sizes[] = {{640, 360}, {1360, 860}, {2400, 120}, {300, 190}};
    const std::pair<double, double> clocks[] = {{12.4, 12.433}, {47.93, 48.6}, {6.55, 6.9}, {2.03, 3.5}};
    for (const LiveSceneKind kind : {LiveSceneKind::cozyAsmr, LiveSceneKind::pastelDream, LiveSceneKind::skylineSignal,
                                     LiveSceneKind::noirRain, LiveSceneKind::cafeLofi, LiveSceneKind::shonenEmbers})
        for (const QSize size : sizes)
            for (const auto& [t1, t2] : clocks) {
                const auto b1 = LiveScenePainter::movingBoxes(kind, QSizeF(size), t1);
                const auto b2 = LiveScenePainter::movingBoxes(kind, QSizeF(size), t2);
                ASSERT_TRUE(b1 && b2) << models::toName(kind).toStdString();
                const std::string at = models::toName(kind).toStdString() + " at " + std::to_string(size.width()) +
                                       "x" + std::to_string(size.height()) + " from " + std::to_string(t1) + " to " +
                                       std::to_string(t2);
                const LiveScenePainter moving{kind, true, false, {}, LiveScenePainter::Part::moving};
                EXPECT_EQ(strayPixel(paintedScene(moving, size, t1), paintedScene(moving, size, t2),
                                     covered(b1->background) + covered(b2->background)),
                          "")
                    << "background of " << at;
                const LiveScenePainter particles{kind, false, true, {}};
                EXPECT_EQ(strayPixel(paintedScene(particles, size, t1), paintedScene(particles, size, t2),
                                     covered(b1->particles) + covered(b2->particles)),
                          "")
                    << "particles of " << at;
            }
}

} // namespace
} // namespace tavrin::widgets
