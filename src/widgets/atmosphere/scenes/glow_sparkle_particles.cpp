// The glow and sparkle particle layers: motes, fireflies, embers, stars
// with a shooting star, crystals, bubbles, hearts and candy sparkles, and
// the small heart and four-point star several of them draw. A piece whose
// alpha falls to 0 or below is skipped for that frame.

#include "widgets/atmosphere/scenes/scene_pieces.h"

#include <array>
#include <numbers>

namespace tavrin::widgets {

using namespace scene;

namespace {

constexpr double kPi = std::numbers::pi;

} // namespace

namespace {

void heartPath(QPainter& p, QPointF c, const QColor& colour, double s)
{
    const double x = c.x(), y = c.y();
    QPainterPath heart(QPointF(x, y + 0.85 * s));
    heart.cubicTo(x - 1.5 * s, y - 0.15 * s, x - 0.6 * s, y - 1.2 * s, x, y - 0.3 * s);
    heart.cubicTo(x + 0.6 * s, y - 1.2 * s, x + 1.5 * s, y - 0.15 * s, x, y + 0.85 * s);
    heart.closeSubpath();
    p.fillPath(heart, colour);
}

void starPath(QPainter& p, QPointF c, const QColor& colour, double r)
{
    const double x = c.x(), y = c.y(), k = 0.16 * r;
    QPainterPath star(QPointF(x, y - r));
    star.quadTo(x + k, y - k, x + r, y);
    star.quadTo(x + k, y + k, x, y + r);
    star.quadTo(x - k, y + k, x - r, y);
    star.quadTo(x - k, y - k, x, y - r);
    star.closeSubpath();
    p.fillPath(star, colour);
}

} // namespace

// The heart reaches 1.5 s across and 1.2 s up from its centre, the star
// its radius.
void LiveScenePainter::drawMiniHeart(QPainter& p, QPointF c, const QColor& colour, double s)
{
    blendShape(p, 3, c, s, 1.5, colour, heartPath);
}

void LiveScenePainter::drawFourPointStar(QPainter& p, QPointF c, const QColor& colour, double r)
{
    blendShape(p, 4, c, std::abs(r), 1.0, colour, starPath);
}

void LiveScenePainter::ptStarlight(QPainter& p, QSizeF size, double t)
{
    static constexpr std::array<quint32, 4> colours{0xFFFFFFFF, 0xFFB5ECFF, 0xFFFFE7BA, 0xFFD6C2FF};
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    for (int i = 0; i < 82; ++i) {
        const QPointF c(fmod0(h(i, 201) * w + (2 + 5 * h(i, 202)) * t, w), 0.88 * h(i, 203) * hh);
        const double twinkle = 0.42 + 0.58 * std::sin((0.9 + 2.2 * h(i, 204)) * t + i);
        const quint32 colour = colours[static_cast<size_t>(i % 4)];
        const double r = 0.7 + 1.8 * h(i, 205);
        disc(p, c, r, colour, 0.28 + 0.62 * twinkle);
        if (i % 11 == 0 && twinkle > 0)
            drawFourPointStar(p, c, sceneColour(colour, 0.55 * twinkle), 4.2 * r * twinkle);
    }
    const double q = fmod0(0.16 * t, 1);
    if (q >= 0.24)
        return;
    const double u = q / 0.24, f = std::sin(kPi * u);
    const QPointF head(w * (0.12 + 0.55 * u), hh * (0.10 + 0.34 * u));
    const QPointF tail = head - QPointF(62, 24);
    QLinearGradient streak(head, tail);
    streak.setColorAt(0, sceneColour(0xFFFFFFFF, 0.85 * f));
    streak.setColorAt(1, sceneColour(0xFF38E8FF, 0));
    QPen pen(QBrush(streak), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(head, tail);
}

namespace {

// An ember's centre, core radius and alpha.
struct Ember {
    QPointF c;
    double r, a;
};

Ember ember(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    const double u = fmod0(h(i, 342) * hh + (14 + 32 * h(i, 341)) * t, hh + 24);
    const double d = std::clamp(u / (hh + 24), 0.0, 1.0);
    const double sway = std::sin((0.9 + h(i, 343)) * t + 2.1 * i);
    return {QPointF(fmod0(h(i, 344) * w + sway * (16 + 24 * d), w), hh + 12 - u),
            (1.2 + 2.2 * h(i, 345)) * (1 - 0.45 * d), 0.85 * std::sin(kPi * d)};
}

QPointF lanternFirefly(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    return {fmod0(h(i, 441) * w + 26 * std::sin(1.7 * i + 0.4 * t), w),
            (0.42 + 0.5 * h(i, 442)) * hh + 14 * std::cos(2.3 * i + 0.55 * t)};
}

// The crystal dust moves a few pixels a second and twinkles over
// seconds: it is painted at steps of a fifteenth of a second, under half a
// pixel and a few levels each, so every other frame of the scene leaves it
// as it was and repaints nothing for it.
double crystalClock(double t) { return std::floor(t * 15) / 15; }

QPointF crystalMote(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    return {fmod0(h(i, 601) * w + 14 * std::sin(0.35 * t + i), w), fmod0(h(i, 602) * hh - (4 + 8 * h(i, 603)) * t, hh)};
}

QPointF warmMote(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    return {fmod0(h(i, 1101) * w + 22 * std::sin(1.4 * i + 0.28 * t) + 2.5 * t, w),
            fmod0(h(i, 1102) * hh - (3.5 + 5.5 * h(i, 1103)) * t, hh)};
}

// An ember's glow is blurred by 4 and at most 0.24 strong: past 2.5
// sigmas beyond its radius it adds under half a level, so its picture ends
// there (the blurred disc's own reaches 3 sigmas and a pixel more), and
// that much less is blended, restored and compared around every ember.
constexpr double kEmberBlur = 4;
double emberGlowReach(double radius) { return radius + 2.5 * kEmberBlur; }

void emberGlow(QPainter& p, QPointF centre, double radius, quint32 colour, double a)
{
    // To a quarter pixel, so that one picture stands for one radius.
    const int rq = quarters(radius);
    if (!(a > 0) || rq <= 0)
        return;
    const double r = rq / 4.0, reach = emberGlowReach(r);
    keptPiece(
        p, centre, QSizeF(reach, reach), KeptKey{{7, rq, 0, 0, 0}, colour | 0xFF000000u}, true,
        [&](QPainter& q, QPointF c, bool kept) {
            LiveScenePainter::blurredDisc(q, c, r, kEmberBlur, sceneColour(colour, kept ? 1.0 : a));
        },
        std::min(a, 1.0));
}

} // namespace

void LiveScenePainter::ptEmbers(QPainter& p, QSizeF size, double t)
{
    Saved saved(p);
    for (int i = 0; i < 44; ++i) {
        const auto [c, r, a] = ember(i, size, t);
        const quint32 colour = i % 3 == 0 ? 0xFFFFE58A : 0xFFFF8C2E;
        emberGlow(p, c, 2.8 * r, colour, 0.28 * a);
        disc(p, c, r, colour, a);
    }
}

void LiveScenePainter::embersBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    // The glow's picture, placed to half a pixel.
    for (int i = 0; i < 44; ++i) {
        const Ember e = ember(i, size, t);
        out.push_back(around(e.c, std::ceil(emberGlowReach(2.8 * e.r)) + 2));
    }
}

void LiveScenePainter::ptLanternFireflies(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    for (int i = 0; i < 40; ++i) {
        const double twinkle = std::sin((1.2 + 1.8 * h(i, 433)) * t + i);
        disc(p, QPointF(h(i, 431) * w, 0.56 * h(i, 432) * hh), 0.9 + 1.1 * h(i, 434), 0xFFE4F7FF,
             0.65 * (0.35 + 0.65 * twinkle));
    }
    for (int i = 0; i < 24; ++i) {
        const QPointF c = lanternFirefly(i, size, t);
        const double pulse = 0.3 + 0.7 * (0.5 + 0.5 * std::sin(2 * i + 1.5 * t));
        const quint32 colour = i % 3 == 0 ? 0xFF5CF5A8 : 0xFFFFDF6B;
        glowPair(p, c, 6.5, colour, 0.24 * pulse, 5, 1.8, colour, 0.88 * pulse);
    }
}

void LiveScenePainter::lanternFirefliesBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    // The twinkling stars, in place; the fireflies' glows and their blur's
    // reach.
    for (int i = 0; i < 40; ++i)
        out.push_back(around(QPointF(h(i, 431) * size.width(), 0.56 * h(i, 432) * size.height()), 2 + 2));
    for (int i = 0; i < 24; ++i)
        out.push_back(around(lanternFirefly(i, size, t), 6.5 + 3 * 5 + 3));
}

void LiveScenePainter::ptCrystalDust(QPainter& p, QSizeF size, double t)
{
    static constexpr std::array<quint32, 4> colours{0xFFFFC2F2, 0xFF8FF7FF, 0xFFFFF0B8, 0xFFD8B5FF};
    Saved saved(p);
    t = crystalClock(t);
    for (int i = 0; i < 46; ++i) {
        const QPointF c = crystalMote(i, size, t);
        const double twinkle = 0.25 + 0.75 * (0.5 + 0.5 * std::sin((1.2 + 2 * h(i, 604)) * t + i));
        const quint32 colour = colours[static_cast<size_t>(i % 4)];
        const double b = 1.6 + 3.8 * h(i, 605);
        if (i % 3 != 0)
            glowPair(p, c, 1.4 * b, colour, 0.22 * twinkle, 4, 0.48 * b, colour, 0.78 * twinkle);
        else
            drawFourPointStar(p, c, sceneColour(colour, 0.82 * twinkle), 1.9 * b * twinkle);
    }
}

void LiveScenePainter::crystalDustBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    // The wider of the glow (and its blur's reach) and the star.
    t = crystalClock(t);
    for (int i = 0; i < 46; ++i) {
        const double b = 1.6 + 3.8 * h(i, 605);
        out.push_back(around(crystalMote(i, size, t), std::max(1.4 * b + 3 * 4, 1.9 * b) + 3));
    }
}

void LiveScenePainter::ptPearlBubbles(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    const QPen ring(sceneColour(0xFFA6FFF8, 0.34), 0.9);
    for (int i = 0; i < 30; ++i) {
        const double u = fmod0(h(i, 822) * (hh + 32) + (14 + 26 * h(i, 821)) * t, hh + 32);
        const QPointF c(fmod0(h(i, 823) * w + 14 * std::sin(1.7 * i + 1.1 * t), w), hh + 16 - u);
        const double r = 2.4 + 5.6 * h(i, 824);
        disc(p, c, r, 0xFF9EFFF7, 0.10);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        disc(p, c - QPointF(0.34 * r, 0.34 * r), 0.26 * r, 0xFFFFFFFF, 0.65);
    }
    for (int i = 0; i < 20; ++i) {
        const QPointF c(fmod0(h(i, 831) * w + 18 * std::cos(0.3 * t + i), w),
                        fmod0(h(i, 832) * hh + 12 * std::sin(0.4 * t + i), hh));
        disc(p, c, 1.5, 0xFF7CF8EE, 0.48 * (0.3 + 0.7 * (0.5 + 0.5 * std::sin(i + 1.4 * t))));
    }
}

namespace {

QPointF heartCentre(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    const double u = fmod0(h(i, 1002) * (hh + 40) + (10 + 18 * h(i, 1001)) * t, hh + 40);
    return {fmod0(h(i, 1003) * w + 16 * std::sin(0.8 * t + i), w), hh + 20 - u};
}

QPointF forestFireflyCentre(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    return {fmod0(h(i, 1241) * w + 28 * std::sin(1.9 * i + 0.38 * t), w),
            (0.28 + 0.64 * h(i, 1242)) * hh + 16 * std::cos(2.4 * i + 0.45 * t)};
}

} // namespace

void LiveScenePainter::ptPastelHearts(QPainter& p, QSizeF size, double t)
{
    static constexpr std::array<quint32, 4> colours{0xFFFF75B5, 0xFFFF9FD0, 0xFFFFC499, 0xFFFFFFFF};
    Saved saved(p);
    for (int i = 0; i < 28; ++i) {
        const QPointF c = heartCentre(i, size, t);
        const quint32 colour = colours[static_cast<size_t>(i % 4)];
        const double a = 0.28 + 0.3 * (0.5 + 0.5 * std::sin(i + 1.4 * t));
        const double b = 3.2 + 4.8 * h(i, 1004);
        switch (i % 3) {
        case 0:
            drawMiniHeart(p, c, sceneColour(colour, a), b);
            break;
        case 1:
            drawFourPointStar(p, c, sceneColour(colour, 1.1 * a), 1.35 * b);
            break;
        default:
            softDisc(p, c, 1.6 * b, 4, colour, 0.45 * a);
            break;
        }
    }
}

void LiveScenePainter::pastelHeartsBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    // The widest piece is the soft disc: 1.6 b and its blur's reach.
    for (int i = 0; i < 28; ++i)
        out.push_back(around(heartCentre(i, size, t), 1.6 * (3.2 + 4.8 * h(i, 1004)) + 14));
}

namespace {

constexpr double kDustSigma = 4.5;

double warmTwinkle(int i, double t) { return 0.32 + 0.68 * (0.5 + 0.5 * std::sin(2.1 * i + 0.9 * t)); }

// How far from its centre a faint blurred disc (blurredDisc) of `radius`
// changes what lies under it when blended at `opacity`: its picture's
// gradient reaches radius + 3 sigma, but a pixel whose alpha times the
// opacity rounds to nothing leaves the pixel as it was. The profile is
// bounded by the half plane's share of the blur and by the disc's area at
// the nearest point's density; between the gradient's stops its alpha is
// at most the nearer stop's.
double faintDiscReach(double radius, double sigma, double opacity)
{
    constexpr int kStops = 14; // as blurredDisc lays its gradient
    const double outer = radius + 3 * sigma;
    // The profile is kept for the radius to an eighth of a sigma.
    const double r = radius + sigma / 16;
    // The painter's opacity in 256ths, one more for its rounding; a pixel
    // blended at it changes once its alpha times that reaches a half.
    const double levels = 128.0 / (std::ceil(std::clamp(opacity, 0.0, 1.0) * 256) + 1) - 0.5;
    const double floor = levels / 255;
    for (int s = 1; s < kStops; ++s) {
        const double d = outer * s / (kStops - 1);
        const double z = (d - r) / sigma;
        if (z <= 0)
            continue;
        const double halfPlane = 0.5 * std::erfc(z / std::numbers::sqrt2);
        const double area = r * r / (2 * sigma * sigma) * std::exp(-0.5 * z * z);
        if (std::min(halfPlane, area) < floor)
            return std::min(d, outer);
    }
    return outer;
}

} // namespace

void LiveScenePainter::ptWarmDust(QPainter& p, QSizeF size, double t)
{
    Saved saved(p);
    for (int i = 0; i < 34; ++i) {
        const QPointF c = warmMote(i, size, t);
        const double twinkle = warmTwinkle(i, t);
        const double r = 1.2 + 2.4 * h(i, 1104);
        glowPair(p, c, 3 * r, 0xFFFFC978, 0.16 * twinkle, kDustSigma, 0.85 * r, 0xFFFFE7B8, 0.65 * twinkle);
    }
}

void LiveScenePainter::warmDustBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    // The glow as far as it shows at this twinkle (the core lies well
    // within it), a pixel more for its placing to half a pixel.
    for (int i = 0; i < 34; ++i) {
        const double r = 1.2 + 2.4 * h(i, 1104);
        out.push_back(around(warmMote(i, size, t), faintDiscReach(3 * r, kDustSigma, 0.16 * warmTwinkle(i, t)) + 2));
    }
}

void LiveScenePainter::ptForestFireflies(QPainter& p, QSizeF size, double t)
{
    Saved saved(p);
    for (int i = 0; i < 28; ++i) {
        const QPointF c = forestFireflyCentre(i, size, t);
        const double blink = 0.2 + 0.8 * (0.5 + 0.5 * std::sin((1 + h(i, 1243)) * t + 2 * i));
        const quint32 colour = i % 3 == 0 ? 0xFFA8FF9E : 0xFFE8FF8A;
        glowPair(p, c, 8, colour, 0.22 * blink, 6, 1.7, colour, 0.85 * blink);
    }
}

void LiveScenePainter::forestFirefliesBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    // The glow of radius 8 and its blur's reach.
    for (int i = 0; i < 28; ++i)
        out.push_back(around(forestFireflyCentre(i, size, t), 8 + 3 * 6 + 3));
}

void LiveScenePainter::ptMoonMist(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    for (int i = 0; i < 36; ++i)
        disc(p, QPointF(h(i, 1301) * w, 0.65 * h(i, 1302) * hh), 0.8 + 1.1 * h(i, 1303), 0xFFD6E3FF,
             0.45 * (0.25 + 0.75 * (0.5 + 0.5 * std::sin(1.8 * i + 0.6 * t))));
    for (int i = 0; i < 14; ++i) {
        const QPointF c(fmod0(h(i, 1311) * w + 16 * std::sin(i + 0.22 * t), w), fmod0(h(i, 1312) * hh - 2.8 * t, hh));
        softDisc(p, c, 2.2, 2.5, 0xFFFFD599, 0.28);
    }
}

void LiveScenePainter::ptCandySparkles(QPainter& p, QSizeF size, double t)
{
    static constexpr std::array<quint32, 5> colours{0xFFFF5EB2, 0xFFA26BFF, 0xFF3CD9B5, 0xFFFF9B6A, 0xFFFFFFFF};
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    for (int i = 0; i < 34; ++i) {
        const double u = fmod0(h(i, 1402) * (hh + 32) + (12 + 18 * h(i, 1401)) * t, hh + 32);
        const QPointF c(fmod0(h(i, 1403) * w + 16 * std::sin(1.4 * i + 0.9 * t), w), hh + 16 - u);
        const quint32 colour = colours[static_cast<size_t>(i % 5)];
        const double b = 2.6 + 4.4 * h(i, 1404);
        const double twinkle = std::sin(i + 1.8 * t);
        switch (i % 4) {
        case 0:
            // The size pulses through zero: past it the star grows again.
            drawFourPointStar(p, c, sceneColour(colour, 0.72), std::abs(1.6 * b * (0.45 + 0.55 * twinkle)));
            break;
        case 1:
            drawMiniHeart(p, c, sceneColour(colour, 0.55), 0.95 * b);
            break;
        default:
            disc(p, c, b, colour, 0.28);
            disc(p, c - QPointF(0.3 * b, 0.3 * b), 0.3 * b, 0xFFFFFFFF, 0.75);
            break;
        }
    }
}

void LiveScenePainter::ptGoldenPollen(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    Saved saved(p);
    for (int i = 0; i < 32; ++i) {
        const QPointF c(fmod0(h(i, 1531) * w + (9 + 10 * h(i, 1532)) * t, w),
                        fmod0(h(i, 1533) * hh + 14 * std::sin(0.8 * t + i), hh));
        const double twinkle = 0.4 + 0.6 * (0.5 + 0.5 * std::sin(i + 1.2 * t));
        const double r = 1.4 + 2.4 * h(i, 1534);
        glowPair(p, c, 2.4 * r, 0xFFFFE79E, 0.32 * twinkle, 4, 0.8 * r, 0xFFFFFCF0, 0.72 * twinkle);
    }
}

} // namespace tavrin::widgets
