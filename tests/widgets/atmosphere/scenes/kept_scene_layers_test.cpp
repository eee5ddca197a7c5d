// Scene layers that blend kept pictures on a raster image: against the
// same layers painted as they are (recorded into a picture and played
// back), at several clocks, scales and offsets, over what lies under them.
#include "support/pixels.h"
#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::widgets {
namespace {

using Layer = void (*)(QPainter&, QSizeF, double);

// The mean of each cell of 4 × 4 pixels: the small sharp pieces of a layer
// are blended from sprites on both ways, placed a little differently.
QImage reduced(const QImage& image)
{
    QImage out(image.width() / 4, image.height() / 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const QRgb px = image.pixel(4 * x + i, 4 * y + j);
                    sum[0] += qRed(px), sum[1] += qGreen(px), sum[2] += qBlue(px), sum[3] += qAlpha(px);
                }
            out.setPixel(x, y, qRgba((sum[0] + 8) / 16, (sum[1] + 8) / 16, (sum[2] + 8) / 16, (sum[3] + 8) / 16));
        }
    return out;
}

TEST(KeptSceneLayers, PaintWhatTheLayersThemselvesPaint)
{
    struct Case {
        const char* name;
        Layer layer;
        QRgb under;    // what the layer is painted over (0: the room's own still part)
        int tolerance; // levels: a kept picture lies to a whole device pixel
    };
    const Case cases[] = {
        // The motes alone, small sharp sprites, come to 4 either way.
        {"café steam", &LiveScenePainter::ptCafeSteam, 0xFF2A1C16, 4},
        // Thin streaks placed to half a pixel: their edges move by up to a
        // quarter of one.
        {"noir rain", &LiveScenePainter::ptNoirRain, 0xFF140A10, 3},
        {"signal rain", &LiveScenePainter::ptSkylineSignal, 0xFF0B111C, 3},
        // Beams filled in slices of rows; the glow and the clouds, kept
        // pictures placed to a pixel, come to 3.
        {"signal beams", &LiveScenePainter::bgSkylineSignalDrift, 0xFF0B111C, 3},
        // Between two kept flickers, the glows' rims (where one picture has
        // no glow yet) are a level or two off.
        {"fireside glow", &LiveScenePainter::bgCozyAsmrMoving, 0, 2},
    };
    struct Place {
        double scale;
        QPointF offset;
    };
    // As painted; under the parallax (scaled up, moved by a fraction); at
    // the wash's reduced scale.
    const Place places[] = {{1, {0, 0}}, {1.06, {-9.3, -4.6}}, {0.45, {0.5, 0.25}}};
    // Clocks of a dim, a middling and a bright fire among them; a canvas
    // far wider than it is tall too, where the pieces lie furthest apart.
    for (const Case& c : cases)
        for (const QSizeF area : {QSizeF(640, 260), QSizeF(2400, 120)})
            for (const double t : {12.4, 13.1, 47.93, 2.03, 0.55})
                for (const Place& at : places) {
                const auto paintWith = [&](QPainter& p) {
                    p.setRenderHint(QPainter::Antialiasing);
                    p.translate(at.offset);
                    p.scale(at.scale, at.scale);
                    c.layer(p, area, t);
                };
                const auto canvas = [&] {
                    QImage image(area.toSize(), QImage::Format_ARGB32_Premultiplied);
                    image.fill(c.under);
                    if (c.under == 0) {
                        QPainter p(&image);
                        p.translate(at.offset);
                        p.scale(at.scale, at.scale);
                        LiveScenePainter::bgCozyAsmrStill(p, area);
                    }
                    return image;
                };
                QImage kept = canvas();
                {
                    QPainter p(&kept);
                    paintWith(p);
                }
                QPicture recorded;
                recorded.setBoundingRect(QRect(QPoint(0, 0), area.toSize()));
                {
                    QPainter p(&recorded);
                    paintWith(p);
                }
                QImage direct = canvas();
                {
                    QPainter p(&direct);
                    p.drawPicture(0, 0, recorded);
                }
                ASSERT_GT(test::largestChannelDifference(reduced(direct), reduced(canvas())), 3)
                    << c.name << " painted nothing";
                EXPECT_LE(test::largestChannelDifference(reduced(kept), reduced(direct)), c.tolerance)
                    << c.name << " at " << t << " scale " << at.scale << " on " << area.width() << "x"
                    << area.height();
            }
}

// Glows wider than the shared kept pictures hold (a window's scene and a
// maximised one) are blended from pictures of their own: against the glows
// painted as they are, as the layers above.
TEST(KeptSceneLayers, WideGlowsPaintWhatTheGlowsThemselvesPaint)
{
    struct Case {
        const char* name;
        Layer layer;
        QRgb under;
    };
    const Case cases[] = {
        {"pastel glows", &LiveScenePainter::bgPastelDreamDrift, 0xFFFFE2F0},
        {"noir glow", &LiveScenePainter::bgNoirRainDrift, 0xFF100407},
        {"signal glow", &LiveScenePainter::bgSkylineSignalDrift, 0xFF0B111C},
    };
    for (const Case& c : cases)
        for (const QSize area : {QSize(1360, 860), QSize(1920, 1080)})
            for (const double t : {12.4, 47.93})
                for (const double scale : {1.0, 1.03}) {
                    const auto paintWith = [&](QPainter& p) {
                        p.setRenderHint(QPainter::Antialiasing);
                        p.translate(-3.4, -6.2);
                        p.scale(scale, scale);
                        c.layer(p, QSizeF(area), t);
                    };
                    QImage kept(area, QImage::Format_ARGB32_Premultiplied);
                    kept.fill(c.under);
                    QImage direct = kept;
                    {
                        QPainter p(&kept);
                        paintWith(p);
                    }
                    QPicture recorded;
                    recorded.setBoundingRect(QRect(QPoint(0, 0), area));
                    {
                        QPainter p(&recorded);
                        paintWith(p);
                    }
                    {
                        QPainter p(&direct);
                        p.drawPicture(0, 0, recorded);
                    }
                    EXPECT_LE(test::largestChannelDifference(reduced(kept), reduced(direct)), 3)
                        << c.name << " at " << t << " scale " << scale << " on " << area.width() << "x"
                        << area.height();
                }
}

} // namespace
} // namespace tavrin::widgets
