// The meadow and season backgrounds (a sky, a sun or moon glow, drifters,
// two ridges) and the indoor and night ones (a café's lamps and bokeh, a
// storm with lightning, a night with two glows, a pastel wash with mounds).

#include "widgets/atmosphere/scenes/scene_pieces.h"

#include <array>
#include <numbers>

namespace tavrin::widgets {

using namespace scene;

namespace {

constexpr double kPi = std::numbers::pi;

QColor ridge(quint32 argb, double a = 1.0) { return sceneColour(argb, a); }

// What a drifter's callback supplies, all in pixels: the height of the centre and the oval's two
// extents. There is no x because drifters() works that out from the clock.
struct Oval {
    double y, w, h;
};

// Ovals drifting right at (speed + step·i) px/s, wrapping over W + 260.
template <typename Centre>
void drifters(QPainter& p, QSizeF size, double t, int count, int salt, double speed, double step, double sigma,
              const QColor& colour, Centre centreOf)
{
    for (int i = 0; i < count; ++i) {
        // The wrap length is 260 px more than the width and the result is shifted left by 130, so
        // an oval's centre jumps from right to left 130 px outside the scene. With a width of 740,
        // a phase of 0.5 and 4 px/s, t = 12.4 gives 500 + 49.6 - 130 = 419.6.
        const double x = fmod0((size.width() + 260) * h(i, salt) + (speed + step * i) * t, size.width() + 260) - 130;
        const auto [y, ow, oh] = centreOf(i);
        movingOval(p, QPointF(x, y), ow, oh, sigma, colour);
    }
}

} // namespace

// The whole background in one call. The three parts are separate so that the clouds can be
// repainted between kept layers, and their order matters: the hills have to cover the clouds.
void LiveScenePainter::bgBunnyMeadow(QPainter& p, QSizeF size, double t)
{
    bgBunnyMeadowStill(p, size);
    bgBunnyMeadowMoving(p, size, t);
    bgBunnyMeadowOver(p, size);
}

void LiveScenePainter::bgBunnyMeadowStill(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFFFBF6EC}, {1, 0xFFF4ECDC}});
    p.setPen(QPen(sceneColour(0xFFE4D8C2, 0.55), 1));
    // Parallel 45° strokes, 14 px apart along the bottom edge. They start one height left of the
    // scene because each runs that far right on its way up; starting at 0 would leave the upper
    // left corner bare. For 100 by 50, a runs from -50 to 90, which makes 11 lines. The negated
    // test also ends the loop if a size is NaN.
    for (int n = 0;; ++n) {
        const double a = -hh + 14.0 * n;
        if (!(a < w))
            break;
        p.drawLine(QPointF(a, hh), QPointF(a + hh, 0));
    }
    softGlow(p, QPointF(0.82 * w, 0.22 * hh), 0xFFFFE2A8, 0.35 * s, 0.55);
}

namespace {

// A cloud of the meadow: its centre and size.
struct MeadowCloud {
    double xc, yc, a;
};

// Depends on nothing but its arguments, so the painting and the boxes get the same cloud for the
// same size and clock. Speeds run from 3 to 6 px/s by index, and the wrap happens with the centre
// 100 px outside the scene.
MeadowCloud meadowCloud(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    return {fmod0((w + 200) * h(i, 701) + (i + 3) * t, w + 200) - 100, (0.14 + 0.25 * h(i, 702)) * hh,
            70 + 60 * h(i, 703)};
}

} // namespace

void LiveScenePainter::bgBunnyMeadowMoving(QPainter& p, QSizeF size, double t)
{
    Saved saved(p);
    const QColor white = sceneColour(0xFFFFFFFF, 0.85);
    for (int i = 0; i < 4; ++i) {
        // The half extents passed to keptPiece follow from the three ellipses: 0.32 + 0.275 =
        // 0.595 of a sideways and 0.08 + 0.16 = 0.24 upwards, plus a pixel for the edges. The key
        // carries only the size since colour and shape are the same for all clouds; a new
        // variation would have to enter the key too.
        const auto [xc, yc, a] = meadowCloud(i, size, t);
        // Sharp edges: placed to half a pixel.
        keptPiece(p, QPointF(xc, yc), QSizeF(0.595 * a + 1, 0.24 * a + 1), KeptKey{{3, quarters(a), 0, 0, 0}},
                  true, [&](QPainter& q, QPointF c, bool) {
                      q.setPen(Qt::NoPen);
                      q.setBrush(white);
                      // Draws around c, the centre handed in, and not around xc and yc, so that
                      // the piece does not depend on where the cloud is. The middle ellipse sits
                      // 0.08 of a higher than its neighbours.
                      for (int j = 0; j < 3; ++j)
                          q.drawEllipse(QPointF(c.x() + (j - 1) * 0.32 * a, c.y() - (j == 1 ? 0.08 * a : 0.0)),
                                        0.275 * a, 0.16 * a);
                  });
    }
}

// Appends to both lists without clearing them. The loop has to cover the same four clouds as
// bgBunnyMeadowMoving, since a cloud outside its box could leave stale pixels in a partly
// repainted frame.
void LiveScenePainter::bunnyMeadowBoxes(QSizeF size, double t, Boxes& out)
{
    for (int i = 0; i < 4; ++i) {
        const auto [xc, yc, a] = meadowCloud(i, size, t);
        // Taller above the centre than below, as only the middle ellipse is raised. For a = 100
        // the cloud spans 119 by 40 px, and the 2 px margin for rounding and soft edges makes it
        // 123 by 44.
        out.background.push_back(QRectF(QPointF(xc - 0.595 * a, yc - 0.24 * a), QPointF(xc + 0.595 * a, yc + 0.16 * a))
                                     .adjusted(-2, -2, 2, 2));
    }
    dandelionsBoxes(size, t, out.particles);
}

// The near hills, over the clouds.
void LiveScenePainter::bgBunnyMeadowOver(QPainter& p, QSizeF size)
{
    Saved saved(p);
    drawMountainRidge(p, size, ridge(0xFFDDE5C8), 720, 0.06, 0.8);
    drawMountainRidge(p, size, ridge(0xFFC9D6AE), 730, 0.04, 0.88);
}

// Takes no clock, so nothing here moves. The ridges are translucent and let the sky and glow show
// through.
void LiveScenePainter::bgSpringMeadow(QPainter& p, QSizeF size)
{
    const double s = std::min(size.width(), size.height());
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF9EDEF7}, {0.38, 0xFFD2F5E9}, {0.76, 0xFFEAFCEB}, {1, 0xFFD6F2D2}});
    softGlow(p, QPointF(0.24 * size.width(), 0.14 * size.height()), 0xFFFFFAE0, 0.62 * s, 0.46);
    drawMountainRidge(p, size, ridge(0xFF9ADBB8, 0.52), 1610, 0.08, 0.79);
    drawMountainRidge(p, size, ridge(0xFF7BCFA3, 0.62), 1620, 0.06, 0.88);
}

void LiveScenePainter::bgGoldenSummer(QPainter& p, QSizeF size, double t)
{
    const double s = std::min(size.width(), size.height()), hh = size.height();
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF72B7F5}, {0.34, 0xFFC5DCFA}, {0.72, 0xFFFFD8A3}, {1, 0xFFFFB86C}});
    softGlow(p, QPointF(0.78 * size.width(), 0.44 * hh), 0xFFFFF0B8, 0.72 * s, 0.48);
    // Speeds are 4, 5.4, 6.8 and 8.2 px/s, and even and odd ovals take two different heights. They
    // are painted before the ridges so that these lie over them.
    drifters(p, size, t, 4, 1501, 4, 1.4, 10, sceneColour(0xFFFFF3DA, 0.65), [&](int i) {
        const double ow = 120 + 110 * h(i, 1502);
        return Oval{(i % 2 == 0 ? 0.48 : 0.62) * hh, ow, 0.32 * ow};
    });
    drawMountainRidge(p, size, ridge(0xFFE08C45, 0.45), 1510, 0.08, 0.84);
    drawMountainRidge(p, size, ridge(0xFFC46B2E, 0.55), 1520, 0.06, 0.92);
}

void LiveScenePainter::bgAutumnMaple(QPainter& p, QSizeF size)
{
    const double s = std::min(size.width(), size.height());
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF1A0C0C}, {0.35, 0xFF471A14}, {0.72, 0xFF8C361B}, {1, 0xFF33140E}});
    softGlow(p, QPointF(0.46 * size.width(), 0.56 * size.height()), 0xFFFFA84C, 0.75 * s, 0.26);
    drawMountainRidge(p, size, ridge(0xFF3D1610, 0.78), 1710, 0.12, 0.76);
    drawMountainRidge(p, size, ridge(0xFF1C0A08), 1720, 0.08, 0.88);
}

void LiveScenePainter::bgWinterSnow(QPainter& p, QSizeF size)
{
    const double s = std::min(size.width(), size.height());
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF071122}, {0.38, 0xFF102440}, {0.74, 0xFF1E3E63}, {1, 0xFF0D1D33}});
    softGlow(p, QPointF(0.72 * size.width(), 0.22 * size.height()), 0xFFB3E6FF, 0.62 * s, 0.22);
    drawMountainRidge(p, size, ridge(0xFF183252, 0.82), 1810, 0.13, 0.78);
    drawMountainRidge(p, size, ridge(0xFF0C1A2E), 1820, 0.08, 0.88);
}

void LiveScenePainter::bgForestMist(QPainter& p, QSizeF size, double t)
{
    bgForestMistStill(p, size);
    // The mist gets driftClock's time instead of t, so its bands belong to the drifting layer and
    // not to the moving part.
    bgForestMistDrift(p, size, driftClock(models::LiveSceneKind::forestMist, t));
    bgForestMistOver(p, size);
}

void LiveScenePainter::bgForestMistStill(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF071614}, {0.38, 0xFF0E2B26}, {0.72, 0xFF174038}, {1, 0xFF091B18}});
    softGlow(p, QPointF(0.68 * w, 0.18 * hh), 0xFFA8F0D8, 0.66 * s, 0.16);
    drawMountainRidge(p, size, ridge(0xFF0F2E28, 0.75), 1210, 0.12, 0.68);
}

// The mist's bands, drifting right.
void LiveScenePainter::bgForestMistDrift(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    drifters(p, size, t, 4, 1221, 4, 1.4, 18, sceneColour(0xFFBDF2E2, 0.09),
             [&](int i) { return Oval{(0.64 + 0.08 * i) * hh, 0.55 * w, 34}; });
}

// The near ridge, over the mist.
void LiveScenePainter::bgForestMistOver(QPainter& p, QSizeF size)
{
    Saved saved(p);
    drawMountainRidge(p, size, ridge(0xFF061512), 1230, 0.1, 0.84);
}

// Adds particle boxes only: the mist is painted by the drift part, so the background has no moving
// boxes.
void LiveScenePainter::forestMistBoxes(QSizeF size, double t, Boxes& out)
{
    forestFirefliesBoxes(size, t, out.particles);
}

void LiveScenePainter::bgCafeLofi(QPainter& p, QSizeF size, double t)
{
    bgCafeLofiStill(p, size);
    bgCafeLofiDrift(p, size, driftClock(models::LiveSceneKind::cafeLofi, t));
}

void LiveScenePainter::bgCafeLofiStill(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    fillDiagonal(p, size, {0xFF120C09, 0xFF241710, 0xFF332016, 0xFF17100C});
    softGlow(p, QPointF(0.24 * w, 0.3 * hh), 0xFFFFC175, 0.56 * s, 0.24);
    softGlow(p, QPointF(0.76 * w, 0.62 * hh), 0xFFE89854, 0.6 * s, 0.19);
}

// The bokeh, breathing.
void LiveScenePainter::bgCafeLofiDrift(QPainter& p, QSizeF size, double t)
{
    static constexpr std::array<quint32, 4> bokeh{0xFFFFD08A, 0xFFFF9F59, 0xFFFFE7C2, 0xFF8AA8C7};
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    for (int i = 0; i < 20; ++i) {
        const double rho = 8 + 20 * h(i, 2003);
        // Only the opacity depends on the clock, swinging between 0.035 and 0.08 in about 12.6 s;
        // adding i to the phase keeps the discs from pulsing together.
        softDisc(p, QPointF(h(i, 2001) * w, (0.25 + 0.62 * h(i, 2002)) * hh), rho, 0.5 * rho,
                    bokeh[static_cast<size_t>(i % 4)], 0.08 * (0.72 + 0.28 * std::sin(i + 0.5 * t)));
    }
}

void LiveScenePainter::cafeLofiBoxes(QSizeF size, double t, Boxes& out)
{
    cafeSteamBoxes(size, t, out.particles);
}

void LiveScenePainter::bgStormyStudy(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF060810}, {0.38, 0xFF101729}, {0.74, 0xFF1B263F}, {1, 0xFF090D17}});
    // One lightning cycle lasts 1 / 0.16 = 6.25 s, and the flash fills its last 7%, about 0.44 s.
    // The half sine starts and ends at zero, so the glow neither pops in nor cuts off. At t =
    // 12.4, f is 0.984 and the opacity about 0.17 of a possible 0.26.
    const double f = fmod0(0.16 * t, 1);
    if (f > 0.93)
        softGlow(p, QPointF(0.36 * w, 0.28 * hh), 0xFF9CC5FF, 0.78 * s, 0.26 * std::sin(kPi * (f - 0.93) / 0.07));
    const QColor cloud = sceneColour(0xFF162036, 0.65);
    for (int i = 0; i < 6; ++i) {
        const double cw = 170 + 160 * h(i, 1903);
        // Speeds run from 6 to 15 px/s. The clouds come after the flash, so they darken it where
        // they cross it.
        const double x = fmod0((w + 280) * h(i, 1901) + (6 + 1.8 * i) * t, w + 280) - 140;
        blurredOval(p, QPointF(x, (0.16 + 0.36 * h(i, 1902)) * hh), cw, 0.3 * cw, 20, cloud);
    }
}

void LiveScenePainter::bgNightOwl(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    fillDiagonal(p, size, {0xFF070A16, 0xFF0E1429, 0xFF141B33, 0xFF090D1A});
    softGlow(p, QPointF(0.24 * w, 0.22 * hh), 0xFF6A8CFF, 0.62 * s, 0.14);
    // The warm glow alone breathes, between 0.128 and 0.16 in opacity over about 15.7 s.
    softGlow(p, QPointF(0.82 * w, 0.84 * hh), 0xFFFFB85C, 0.64 * s, 0.16 * (0.9 + 0.1 * std::sin(0.4 * t)));
}

void LiveScenePainter::bgCandyPop(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    fillDiagonal(p, size, {{0, 0xFFF3E4FF}, {0.36, 0xFFFFDFF2}, {0.68, 0xFFFFEBD6}, {1, 0xFFDCFDF2}});
    // The two glows sway by 8% of the width at slightly different rates, so they slowly fall out
    // of step.
    softGlow(p, QPointF((0.3 + 0.08 * std::sin(0.2 * t)) * w, 0.34 * hh), 0xFFFF7DC8, 0.62 * s, 0.24);
    softGlow(p, QPointF((0.72 + 0.08 * std::cos(0.18 * t)) * w, 0.56 * hh), 0xFF7CF0D6, 0.58 * s, 0.24);
    // Seven mounds spread from edge to edge, each swaying 16 px with its own phase. The divisor
    // must stay 6.0, as integer division would put the first six at the left edge.
    for (int i = 0; i < 7; ++i)
        softDisc(p, QPointF(i / 6.0 * w + 16 * std::sin(i + 0.35 * t), 0.96 * hh), 0.2 * s, 10, 0xFFFFFFFF, 0.7);
}

} // namespace tavrin::widgets
