// The soft light backgrounds: a fireside room, a pastel dream, a cherry
// blossom valley with light rays, and an underwater lagoon with shafts.

#include "widgets/atmosphere/scenes/scene_pieces.h"

#include <array>

namespace tavrin::widgets {

using namespace scene;

namespace {

struct Blossom {
    double x, y, radius;
};
constexpr std::array<Blossom, 7> kBlossoms{{{0.03, 0.09, 26},
                                            {0.09, 0.14, 22},
                                            {0.15, 0.11, 24},
                                            {0.21, 0.08, 19},
                                            {0.06, 0.04, 20},
                                            {0.92, 0.07, 25},
                                            {0.97, 0.12, 22}}};

// The fire's glows: their alpha within a glow's disc is the same slope of
// the distance raised by the flicker (the radius and the peak both go with
// it), so between two flickers a pixel of the room under them moves in a
// line. Pictures of the room lit at these flickers are kept, and a frame
// blends the two around its own flicker: a copy and a blend at one opacity
// in place of two gradients worked out for every pixel.
constexpr std::array<double, 4> kFlickerKnots{0.76, 0.84, 0.92, 1.0};

void fireGlows(QPainter& p, QSizeF size, double f)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    bandedGlow(p, QPointF(0.22 * w, 0.82 * hh), 0xFFFF9E44, 0.85 * s * f, 0.26 * f);
    bandedGlow(p, QPointF(0.2 * w, 0.88 * hh), 0xFFFFD27D, 0.42 * s * f, 0.22 * f);
}

// The glows' box at flicker f.
QRectF fireBox(QSizeF size, double f)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    return around(QPointF(0.22 * w, 0.82 * hh), 0.85 * s * f + 2) |
           around(QPointF(0.2 * w, 0.88 * hh), 0.42 * s * f + 2);
}

using FirePictures = BoundedPictures<KeptKey, qsizetype(12) << 20>;

FirePictures& firePictures()
{
    static FirePictures pictures;
    return pictures;
}

} // namespace

double LiveScenePainter::fireFlicker(double t)
{
    return 0.88 + 0.08 * std::sin(3.1 * t) + 0.04 * std::sin(6.7 * t + 1.2);
}

void LiveScenePainter::bgCozyAsmr(QPainter& p, QSizeF size, double t)
{
    bgCozyAsmrStill(p, size);
    bgCozyAsmrMoving(p, size, t);
    bgCozyAsmrOver(p, size);
}

void LiveScenePainter::bgCozyAsmrStill(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    QLinearGradient room(QPointF(w, 0), QPointF(0, hh));
    setEvenStops(room, {0xFF140E0C, 0xFF1F1410, 0xFF2D1A12, 0xFF1A100C});
    p.fillRect(QRectF(QPointF(0, 0), size), room);
}

// The fire's glows, flickering: on a raster image under a uniform scale
// with the room over all of it, blended from the kept pictures of the room
// they light (placed to a whole device pixel); on any other device the
// glows themselves.
void LiveScenePainter::bgCozyAsmrMoving(QPainter& p, QSizeF size, double t)
{
    const double f = std::clamp(fireFlicker(t), kFlickerKnots.front(), kFlickerKnots.back());
    Saved saved(p);
    const QTransform world = p.worldTransform();
    const QPaintEngine* engine = p.paintEngine();
    const double k = world.m11();
    const QRect device(0, 0, p.device()->width(), p.device()->height());
    const QPoint origin(int(std::lround(world.dx())), int(std::lround(world.dy())));
    // The pictures hold the glows' box at the brightest flicker, within the
    // canvas.
    const QRect cell = QTransform::fromScale(k, k)
                           .mapRect(fireBox(size, kFlickerKnots.back()) & QRectF(QPointF(0, 0), size))
                           .toAlignedRect();
    if (!engine || engine->type() != QPaintEngine::Raster || world.type() > QTransform::TxScale || !(k > 0) ||
        world.m22() != k || p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1 ||
        cell.isEmpty() ||
        double(cell.width()) * cell.height() * 4 * double(kFlickerKnots.size()) > double(FirePictures::kBudget) ||
        !std::isfinite(world.dx()) || !std::isfinite(world.dy()) || std::abs(world.dx()) > 1e6 ||
        std::abs(world.dy()) > 1e6 || !world.mapRect(QRectF(QPointF(0, 0), size)).contains(QRectF(device))) {
        fireGlows(p, size, f);
        return;
    }
    const auto lit = [&](size_t knot) {
        return firePictures().get(
            KeptKey{{quarters(size.width()), quarters(size.height()), int(knot), 0, 0}, 0, int(std::lround(k * 1024))},
            [&] {
                QImage image(cell.size(), QImage::Format_RGB32);
                image.fill(Qt::black);
                QPainter ip(&image);
                ip.setRenderHints(p.renderHints());
                ip.translate(-cell.x(), -cell.y());
                ip.scale(k, k);
                bgCozyAsmrStill(ip, size);
                fireGlows(ip, size, kFlickerKnots[knot]);
                return image;
            });
    };
    size_t knot = 0;
    while (knot + 2 < kFlickerKnots.size() && f > kFlickerKnots[knot + 1])
        ++knot;
    const double along = (f - kFlickerKnots[knot]) / (kFlickerKnots[knot + 1] - kFlickerKnots[knot]);
    // Only within the glows' box at this flicker: the rest is the room.
    const QRect within =
        (QTransform::fromScale(k, k).mapRect(fireBox(size, f)).toAlignedRect() & cell & device.translated(-origin));
    if (within.isEmpty())
        return;
    const QRect from = within.translated(-cell.topLeft());
    p.resetTransform();
    p.drawImage(within.topLeft() + origin, lit(knot), from);
    p.setOpacity(along);
    p.drawImage(within.topLeft() + origin, lit(knot + 1), from);
}

// The window's cool light, over the fire's.
void LiveScenePainter::bgCozyAsmrOver(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    softGlow(p, QPointF(0.84 * w, 0.22 * hh), 0xFF6B7AA8, 0.56 * s, 0.10);
}

void LiveScenePainter::cozyAsmrBoxes(QSizeF size, double t, Boxes& out)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    const double f = fireFlicker(t);
    out.background.push_back(around(QPointF(0.22 * w, 0.82 * hh), 0.85 * s * f + 2));
    out.background.push_back(around(QPointF(0.2 * w, 0.88 * hh), 0.42 * s * f + 2));
    warmDustBoxes(size, t, out.particles);
}

void LiveScenePainter::bgPastelDream(QPainter& p, QSizeF size, double t)
{
    bgPastelDreamStill(p, size);
    bgPastelDreamDrift(p, size, driftClock(models::LiveSceneKind::pastelDream, t));
}

void LiveScenePainter::bgPastelDreamStill(QPainter& p, QSizeF size)
{
    Saved saved(p);
    fillDiagonal(p, size, {0xFFFFF5FA, 0xFFFFE2F0, 0xFFFED8EC, 0xFFFFF2F8});
}

// The wandering glows and the soft discs along the bottom.
void LiveScenePainter::bgPastelDreamDrift(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    keptGlow(p, QPointF((0.25 + 0.06 * std::sin(0.16 * t)) * w, 0.3 * hh), 0xFFFF92C8, 0.6 * s, 0.24);
    keptGlow(p, QPointF((0.76 + 0.06 * std::cos(0.14 * t)) * w, 0.65 * hh), 0xFFFFC5A8, 0.56 * s, 0.22);
    for (int i = 0; i < 7; ++i)
        movingSoftDisc(p, QPointF(i / 6.0 * w + 14 * std::sin(i + 0.3 * t), 0.96 * hh), 0.22 * s, 12, 0xFFFFFFFF, 0.58);
}

void LiveScenePainter::pastelDreamBoxes(QSizeF size, double t, Boxes& out)
{
    pastelHeartsBoxes(size, t, out.particles);
}

void LiveScenePainter::bgSakuraWind(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    const double b = 5 * std::sin(0.6 * t);
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFFC4E4FF}, {0.36, 0xFFE6ECFF}, {0.74, 0xFFFFE5EE}, {1, 0xFFFFF4E8}});
    for (int i = 0; i < 3; ++i) {
        const double x0 = (0.28 + 0.24 * i + 0.03 * std::sin(i + 0.12 * t)) * w;
        QLinearGradient ray(QPointF(x0, 0), QPointF(x0 - 0.18 * w, hh));
        ray.setColorAt(0, sceneColour(0xFFFFFFFF, 0.22));
        ray.setColorAt(1, sceneColour(0xFFFFFFFF, 0));
        p.fillPath(polygon({{x0, 0}, {x0 + 0.12 * w, 0}, {x0 - 0.14 * w, hh}, {x0 - 0.26 * w, hh}}), ray);
    }
    drawMountainRidge(p, size, sceneColour(0xFFF3C6D8, 0.65), 510, 0.08, 0.78);
    drawMountainRidge(p, size, sceneColour(0xFFFFD8E6, 0.92), 520, 0.07, 0.87);
    QPainterPath branch(QPointF(-10, 0.12 * hh));
    branch.quadTo(QPointF(0.11 * w, 0.16 * hh + 0.4 * b), QPointF(0.23 * w, 0.08 * hh + b));
    QPen bark(sceneColour(0xFF7D4B5D, 0.38), 3.2);
    bark.setCapStyle(Qt::RoundCap);
    p.strokePath(branch, bark);
    for (size_t j = 0; j < kBlossoms.size(); ++j) {
        const Blossom& blossom = kBlossoms[j];
        softDisc(p, QPointF(blossom.x * w + 0.6 * b, blossom.y * hh + 0.3 * b), blossom.radius, 7,
                 j % 2 == 0 ? 0xFFFFB7D2 : 0xFFFFD6E7, 0.46);
    }
}

void LiveScenePainter::bgOceanLagoon(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF147D99}, {0.34, 0xFF0A4E69}, {0.72, 0xFF05283C}, {1, 0xFF02111D}});
    softGlow(p, QPointF(0.5 * w, -0.08 * hh), 0xFF7CF8EE, 0.58 * w, 0.34);
    for (int i = 0; i < 6; ++i) {
        const double x = (0.08 + 0.17 * i) * w;
        const double d = 28 * std::sin(1.2 * i + 0.55 * t);
        const double sw = 18 + 32 * h(i, 801);
        QLinearGradient shaft(QPointF(x, 0), QPointF(x, hh));
        shaft.setColorAt(0, sceneColour(0xFF8CFDF3, 0.18));
        shaft.setColorAt(0.55, sceneColour(0xFF3FD7DE, 0.05));
        shaft.setColorAt(1, sceneColour(0xFF3FD7DE, 0));
        p.fillPath(polygon({{x + d, 0},
                            {x + d + sw, 0},
                            {x - 0.4 * d + 2.5 * sw - 36, hh},
                            {x - 0.4 * d - 36, hh}}),
                   shaft);
    }
    drawMountainRidge(p, size, sceneColour(0xFF021826, 0.85), 810, 0.07, 0.88);
}

} // namespace tavrin::widgets
