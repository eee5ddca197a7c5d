#include "widgets/atmosphere/scenes/live_scene_painter.h"
#include "widgets/atmosphere/scenes/scene_pieces.h"

#include "theme/soft_blur.h"

#include <QHash>
#include <QMutex>
#include <QPaintEngine>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tavrin::widgets {

using models::LiveSceneKind;

namespace {

// Shapes blurred wider than this are rasterised at a reduced scale: the
// blur's cost goes with its pixels, and a blur that wide cannot show the
// lost detail.
constexpr double kMaxWorkingSigma = 1.25;
constexpr int kProfileStops = scene::kDiscProfileStops;
using scene::discProfile;

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }


// Profiles by rho in eighths of a sigma, one table per painting thread.
const std::array<double, kProfileStops>& cachedProfile(double rho)
{
    thread_local QHash<int, std::array<double, kProfileStops>> cache;
    const int key = std::clamp(static_cast<int>(std::lround(rho * 8.0)), 1, 8 * 512);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, discProfile(key / 8.0));
    return *it;
}

// The colour at the blurred disc's profile from the centre (0) to where
// the blur ends (1).
void setProfileStops(QGradient& gradient, double rho, const QColor& colour)
{
    const auto& profile = cachedProfile(rho);
    for (int s = 0; s < kProfileStops; ++s) {
        QColor c = colour;
        c.setAlphaF(colour.alphaF() * profile[static_cast<size_t>(s)]);
        gradient.setColorAt(double(s) / (kProfileStops - 1), c);
    }
}

// Soft pieces are blended from kept sprites, made once per device size,
// blur and colour: a gradient's colour table or a CPU blur made for every
// piece of every frame costs many times the blend. A disc's sprite is at
// full alpha (the piece's alpha is the blend's opacity) and placed to half
// a pixel, under what a blur this soft shows.
constexpr double kMaxSpriteReach = 160; // device pixels, centre to edge
// Sharp discs up to this radius (device pixels) are blended too.
constexpr double kMaxDotRadius = 6;
constexpr qsizetype kSpriteBudget = qsizetype(16) << 20;

struct SpriteKey {
    int shape; // 0 a soft disc, 1 an oval, 2 a sharp disc, 3 and on blendShape's
    int a, b;  // the disc's radius and its phase; the oval's width and height
    int sigma;
    QRgb colour;
    friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
};

size_t qHash(const SpriteKey& k, size_t seed = 0) { return qHashMulti(seed, k.shape, k.a, k.b, k.sigma, k.colour); }

// Shared by the threads that paint the scenes.
using SpriteCache = scene::BoundedPictures<SpriteKey, kSpriteBudget>;

SpriteCache& sprites()
{
    static SpriteCache cache;
    return cache;
}

// Sprites are kept for a raster image under a uniform scale and a
// translation, and blended over what lies under them; any other device is
// given the shapes themselves.
bool takesSprites(const QPainter& p)
{
    const QTransform& m = p.worldTransform();
    const QPaintEngine* engine = p.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && m.type() <= QTransform::TxScale && m.m11() > 0 &&
           m.m11() == m.m22() && p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Draws a sprite in device pixels at the painter's opacity times alpha.
void blendSprite(QPainter& p, const QRectF& target, const QImage& sprite, double alpha)
{
    const QTransform world = p.worldTransform();
    const double opacity = p.opacity();
    // Unscaled under a translation by whole pixels (the particles' usual
    // case), it lands on the same pixels without the transform reset and
    // restored around it.
    if (target.size() == QSizeF(sprite.size()) && world.type() <= QTransform::TxTranslate &&
        world.dx() == std::round(world.dx()) && world.dy() == std::round(world.dy())) {
        if (alpha != 1.0)
            p.setOpacity(opacity * alpha);
        p.drawImage(target.topLeft() - QPointF(world.dx(), world.dy()), sprite);
        if (alpha != 1.0)
            p.setOpacity(opacity);
        return;
    }
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.resetTransform();
    p.setOpacity(opacity * alpha);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (target.size() == QSizeF(sprite.size()))
        p.drawImage(target.topLeft(), sprite);
    else
        p.drawImage(target, sprite);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setOpacity(opacity);
    p.setWorldTransform(world);
}

using StillPainter = void (*)(QPainter&, QSizeF);
using MovingPainter = void (*)(QPainter&, QSizeF, double);
using BoxesOf = void (*)(QSizeF, double, LiveScenePainter::Boxes&);

// The backgrounds split into a still part and a moving part (none: the
// whole of it is still).
struct BackgroundSplit {
    StillPainter still = nullptr;
    MovingPainter moving = nullptr;
    StillPainter over = nullptr; // still again, over the moving part
    // Drifting parts, painted at the start of each step of this many seconds.
    MovingPainter drift = nullptr;
    MovingPainter driftOver = nullptr;
    double driftStep = 0;
    BoxesOf boxes = nullptr;
};

BackgroundSplit splitOf(LiveSceneKind kind)
{
    using K = LiveSceneKind;
    using P = LiveScenePainter;
    switch (kind) {
    case K::springMeadow: return {P::bgSpringMeadow, nullptr};
    case K::autumnMaple: return {P::bgAutumnMaple, nullptr};
    case K::winterSnow: return {P::bgWinterSnow, nullptr};
    // The pond's light moves under 8 levels a second, its pads by a
    // fraction of a pixel.
    case K::koiPond:
        return {P::bgKoiPondStill, P::bgKoiPondMoving, nullptr, P::bgKoiPondDrift, P::bgKoiPondDriftOver, 0.25,
                P::koiPondBoxes};
    // The clouds drift under two and a half pixels a quarter second, their
    // edges blurred wide.
    case K::shonenEmbers:
        return {P::bgDragonSkiesStill, nullptr, P::bgDragonSkiesOver, P::bgDragonSkiesDrift, nullptr, 0.25,
                P::shonenEmbersBoxes};
    // The bokeh's breathing is under three levels a second.
    case K::cafeLofi:
        return {P::bgCafeLofiStill, nullptr, nullptr, P::bgCafeLofiDrift, nullptr, 0.25, P::cafeLofiBoxes};
    // The mist drifts a pixel or two a quarter second, with soft edges.
    case K::forestMist:
        return {P::bgForestMistStill, nullptr, P::bgForestMistOver, P::bgForestMistDrift, nullptr, 0.25,
                P::forestMistBoxes};
    // The auroras' soft waves move under two levels a quarter second: what
    // a frame shown whole lets add up before it repaints, and a step changes
    // most of the canvas.
    case K::pixelQuest:
        return {P::bgPixelQuestStill, nullptr, P::bgPixelQuestOver, P::bgPixelQuestDrift, nullptr, 0.25,
                P::pixelQuestBoxes};
    case K::magicalPrism:
        return {P::bgStarlightPrismStill, nullptr, P::bgStarlightPrismOver, P::bgStarlightPrismDrift, nullptr, 0.25,
                P::magicalPrismBoxes};
    // The glows and the soft discs move a few pixels a second, their edges
    // wide.
    case K::pastelDream:
        return {P::bgPastelDreamStill, nullptr, nullptr, P::bgPastelDreamDrift, nullptr, 0.25, P::pastelDreamBoxes};
    case K::cozyAsmr:
        return {P::bgCozyAsmrStill, P::bgCozyAsmrMoving, P::bgCozyAsmrOver, nullptr, nullptr, 0, P::cozyAsmrBoxes};
    case K::bunnyMeadow:
        return {P::bgBunnyMeadowStill, P::bgBunnyMeadowMoving, P::bgBunnyMeadowOver, nullptr, nullptr, 0,
                P::bunnyMeadowBoxes};
    // The city's glows and clouds move under a level a quarter second (the
    // signal's beams, faint, by under two pixels along most of them and
    // under four at their fading heads); the skyline over them only lights
    // and darkens its windows, a few a second.
    case K::skylineSignal:
        return {P::bgSkylineSignalStill, P::bgSkylineSignalMoving, nullptr, P::bgSkylineSignalDrift,
                P::bgSkylineSignalDriftOver, 0.25, P::skylineSignalBoxes};
    case K::noirRain:
        return {P::bgNoirRainStill, P::bgNoirRainMoving, nullptr, P::bgNoirRainDrift, P::bgNoirRainDriftOver, 0.25,
                P::noirRainBoxes};
    default: return {};
    }
}

} // namespace

QColor sceneColour(quint32 argb, double a)
{
    QColor c = QColor::fromRgba(argb | 0xFF000000u);
    c.setAlphaF(std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 0.0);
    return c;
}

bool LiveScenePainter::backgroundTakesNoClock(LiveSceneKind kind)
{
    return kind == LiveSceneKind::springMeadow || kind == LiveSceneKind::autumnMaple || kind == LiveSceneKind::winterSnow;
}

bool LiveScenePainter::hasStillPart(LiveSceneKind kind) { return splitOf(kind).still != nullptr; }

bool LiveScenePainter::hasOverPart(LiveSceneKind kind) { return splitOf(kind).over != nullptr; }

bool LiveScenePainter::hasDriftPart(LiveSceneKind kind) { return splitOf(kind).drift != nullptr; }

bool LiveScenePainter::hasDriftOverPart(LiveSceneKind kind) { return splitOf(kind).driftOver != nullptr; }

double LiveScenePainter::driftClock(LiveSceneKind kind, double t)
{
    const double step = splitOf(kind).driftStep;
    if (!(step > 0) || !std::isfinite(t))
        return t;
    return std::floor(t / step) * step;
}

std::optional<LiveScenePainter::Boxes> LiveScenePainter::movingBoxes(LiveSceneKind kind, QSizeF size, double t)
{
    Boxes out;
    if (!movingBoxes(kind, size, t, out))
        return std::nullopt;
    return out;
}

bool LiveScenePainter::movingBoxes(LiveSceneKind kind, QSizeF size, double t, Boxes& out)
{
    out.background.clear();
    out.particles.clear();
    const BoxesOf of = splitOf(kind).boxes;
    if (!of || !(size.width() > 0) || !(size.height() > 0) || !std::isfinite(t))
        return false;
    of(size, t, out);
    return true;
}

double LiveScenePainter::hash(int a, int b)
{
    const double x = std::sin(127.1 * a + 311.7 * b) * 43758.5453123;
    return x - std::floor(x);
}

void LiveScenePainter::paint(QPainter& p, QSizeF size, double t) const
{
    if (!(size.width() > 0) || !(size.height() > 0) || !std::isfinite(t))
        return;
    if (showBackground)
        withDepth(p, size, kBackgroundDepth, [&] { paintBackground(p, size, t); });
    if (showParticles)
        withDepth(p, size, kParticleDepth, [&] { paintParticles(p, size, t); });
}

void LiveScenePainter::withDepth(QPainter& p, QSizeF size, double depth, const std::function<void()>& draw) const
{
    // Only exactly (0, 0) is no pointer: an eased pointer rests a hair away.
    if ((pointer.x() == 0 && pointer.y() == 0) || !std::isfinite(pointer.x()) || !std::isfinite(pointer.y())) {
        draw();
        return;
    }
    p.save();
    p.setTransform(depthTransform(size, depth), true);
    draw();
    p.restore();
}

QTransform LiveScenePainter::depthTransform(QSizeF size, double depth) const
{
    if ((pointer.x() == 0 && pointer.y() == 0) || !std::isfinite(pointer.x()) || !std::isfinite(pointer.y()))
        return {};
    const double w = size.width(), h = size.height();
    const double k = 1.0 + 2.0 * depth / std::min(w, h);
    QTransform m;
    m.translate(w / 2, h / 2);
    m.scale(k, k);
    m.translate(-w / 2 - pointer.x() * depth, -h / 2 - pointer.y() * depth);
    return m;
}

// An index outside the table falls through to the koi pond, its last row.
void LiveScenePainter::paintBackground(QPainter& p, QSizeF size, double t) const
{
    if (part != Part::whole) {
        const BackgroundSplit split = splitOf(kind);
        if (part == Part::still || part == Part::over) {
            if (const StillPainter still = part == Part::still ? split.still : split.over)
                still(p, size);
            return;
        }
        if (part == Part::drift || part == Part::driftOver) {
            if (const MovingPainter drift = part == Part::drift ? split.drift : split.driftOver)
                drift(p, size, driftClock(kind, t));
            return;
        }
        if (split.still) {
            if (split.moving)
                split.moving(p, size, t);
            return;
        }
    }
    using K = LiveSceneKind;
    switch (kind) {
    case K::starship: return bgStarship(p, size, t);
    case K::mechaRain: return bgNeonTokyo(p, size, t);
    case K::shonenEmbers: return bgDragonSkies(p, size, t);
    case K::pixelQuest: return bgPixelQuest(p, size, t);
    case K::sakuraWind: return bgSakuraWind(p, size, t);
    case K::magicalPrism: return bgStarlightPrism(p, size, t);
    case K::cloudKingdom: return bgCloudKingdom(p, size, t);
    case K::oceanLagoon: return bgOceanLagoon(p, size, t);
    case K::noirRain: return bgNoirRain(p, size, t);
    case K::skylineSignal: return bgSkylineSignal(p, size, t);
    case K::pastelDream: return bgPastelDream(p, size, t);
    case K::cozyAsmr: return bgCozyAsmr(p, size, t);
    case K::forestMist: return bgForestMist(p, size, t);
    case K::nightOwl: return bgNightOwl(p, size, t);
    case K::candyPop: return bgCandyPop(p, size, t);
    case K::goldenSummer: return bgGoldenSummer(p, size, t);
    case K::springMeadow: return bgSpringMeadow(p, size);
    case K::autumnMaple: return bgAutumnMaple(p, size);
    case K::winterSnow: return bgWinterSnow(p, size);
    case K::stormyStudy: return bgStormyStudy(p, size, t);
    case K::cafeLofi: return bgCafeLofi(p, size, t);
    case K::bunnyMeadow: return bgBunnyMeadow(p, size, t);
    default: return bgKoiPond(p, size, t);
    }
}

void LiveScenePainter::paintParticles(QPainter& p, QSizeF size, double t) const
{
    using K = LiveSceneKind;
    switch (kind) {
    case K::starship: return ptStarlight(p, size, t);
    case K::mechaRain: return ptNeonRain(p, size, t);
    case K::shonenEmbers: return ptEmbers(p, size, t);
    case K::pixelQuest: return ptLanternFireflies(p, size, t);
    case K::sakuraWind: return ptSakuraPetals(p, size, t);
    case K::magicalPrism: return ptCrystalDust(p, size, t);
    case K::cloudKingdom: return ptSummerBreeze(p, size, t);
    case K::oceanLagoon: return ptPearlBubbles(p, size, t);
    case K::noirRain: return ptNoirRain(p, size, t);
    case K::skylineSignal: return ptSkylineSignal(p, size, t);
    case K::pastelDream: return ptPastelHearts(p, size, t);
    case K::cozyAsmr: return ptWarmDust(p, size, t);
    case K::forestMist: return ptForestFireflies(p, size, t);
    case K::nightOwl: return ptMoonMist(p, size, t);
    case K::candyPop: return ptCandySparkles(p, size, t);
    case K::goldenSummer: return ptGoldenPollen(p, size, t);
    case K::springMeadow:
    case K::bunnyMeadow: return ptDandelions(p, size, t);
    case K::autumnMaple: return ptMapleLeaves(p, size, t);
    case K::winterSnow: return ptSnowflakes(p, size, t);
    case K::stormyStudy: return ptStormRain(p, size, t);
    case K::cafeLofi: return ptCafeSteam(p, size, t);
    default: return ptKoiRipples(p, size, t);
    }
}

// ---- shared routines ----

void LiveScenePainter::softGlow(QPainter& p, QPointF centre, quint32 colour, double radius, double peakOpacity)
{
    if (!(radius > 0) || !(peakOpacity > 0))
        return;
    QRadialGradient g(centre, radius);
    g.setColorAt(0, sceneColour(colour, peakOpacity));
    g.setColorAt(1, sceneColour(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

void LiveScenePainter::drawMountainRidge(QPainter& p, QSizeF size, const QColor& colour, int seed, double amplitude,
                                         double baseline)
{
    const double w = size.width(), h = size.height();
    std::array<QPointF, 15> pts;
    for (int i = 0; i < 15; ++i)
        pts[static_cast<size_t>(i)] =
            QPointF(i / 14.0 * w,
                    h * (baseline - 0.5 * amplitude * std::sin(0.9 * i + seed) - 0.55 * amplitude * hash(i, seed)));
    QPainterPath path(QPointF(0, h));
    path.lineTo(pts[0]);
    for (size_t i = 0; i < 14; ++i)
        path.quadTo(pts[i], (pts[i] + pts[i + 1]) / 2);
    path.lineTo(pts[14]);
    path.lineTo(w, h);
    path.closeSubpath();
    p.fillPath(path, colour);
}

// ---- mask blurs ----

void LiveScenePainter::blendShape(QPainter& p, int shape, QPointF centre, double size, double reach,
                                  const QColor& colour, ShapeDraw draw)
{
    if (!(size > 0) || colour.alpha() == 0)
        return;
    const QTransform& world = p.worldTransform();
    const double scale = world.m11();
    if (!takesSprites(p) || size * reach * scale > kMaxSpriteReach || !p.testRenderHint(QPainter::Antialiasing)) {
        draw(p, centre, colour, size);
        return;
    }
    // Eighths of a pixel of size (a shape's weight goes with its area),
    // halves of position.
    const int sq = std::max(1, int(std::lround(size * scale * 8)));
    const QPointF at = world.map(centre) * 2.0;
    const double hx = std::round(at.x()), hy = std::round(at.y());
    const double ix = std::floor(hx / 2), iy = std::floor(hy / 2);
    const int phase = int(hx - 2 * ix) + 2 * int(hy - 2 * iy);
    const double s = sq / 8.0;
    const int half = int(std::ceil(s * reach)) + 1;
    const QImage sprite = sprites().get(SpriteKey{shape, sq, phase, 0, colour.rgb()}, [&] {
        QImage image(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        draw(ip, QPointF(half + 0.5 * (phase & 1), half + 0.5 * (phase >> 1)), QColor::fromRgb(colour.rgb()), s);
        return image;
    });
    blendSprite(p, QRectF(ix - half, iy - half, sprite.width(), sprite.height()), sprite, colour.alphaF());
}

void LiveScenePainter::dot(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    if (!(radius > 0) || colour.alpha() == 0)
        return;
    const QTransform& world = p.worldTransform();
    const double scale = world.m11();
    if (!takesSprites(p) || radius * scale > kMaxDotRadius || !p.testRenderHint(QPainter::Antialiasing)) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(centre, radius, radius);
        return;
    }
    // Quarter pixels of position and 32nds of radius: a sharp edge shows
    // more than a soft one, and a small disc's weight goes with its area.
    const int rq = std::max(1, int(std::lround(radius * scale * 32)));
    const QPointF at = world.map(centre) * 4.0;
    const double qx = std::round(at.x()), qy = std::round(at.y());
    const double ix = std::floor(qx / 4), iy = std::floor(qy / 4);
    const int phase = int(qx - 4 * ix) + 4 * int(qy - 4 * iy);
    const double r = rq / 32.0;
    const int half = int(std::ceil(r)) + 1;
    const QImage sprite = sprites().get(SpriteKey{2, rq, phase, 0, colour.rgb()}, [&] {
        QImage image(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setPen(Qt::NoPen);
        ip.setBrush(QColor::fromRgb(colour.rgb()));
        ip.drawEllipse(QPointF(half + 0.25 * (phase & 3), half + 0.25 * (phase >> 2)), r, r);
        return image;
    });
    blendSprite(p, QRectF(ix - half, iy - half, sprite.width(), sprite.height()), sprite, colour.alphaF());
}

void LiveScenePainter::blurredDisc(QPainter& p, QPointF centre, double radius, double sigma, const QColor& colour)
{
    if (!(radius > 0) || colour.alpha() == 0)
        return;
    p.setPen(Qt::NoPen);
    if (!(sigma >= 0.5)) {
        p.setBrush(colour);
        p.drawEllipse(centre, radius, radius);
        return;
    }
    const QTransform& world = p.worldTransform();
    const double scale = world.m11();
    if (takesSprites(p) && (radius + 3.0 * sigma) * scale <= kMaxSpriteReach) {
        // The profile's own eighths of rho, eighths of a pixel of reach,
        // halves of position.
        const int rhoKey = std::clamp(static_cast<int>(std::lround(radius / sigma * 8.0)), 1, 8 * 512);
        const int oq = std::max(1, int(std::lround((radius + 3.0 * sigma) * scale * 8)));
        const QPointF at = world.map(centre) * 2.0;
        const double hx = std::round(at.x()), hy = std::round(at.y());
        const double ix = std::floor(hx / 2), iy = std::floor(hy / 2);
        const int phase = int(hx - 2 * ix) + 2 * int(hy - 2 * iy);
        const double outer = oq / 8.0;
        const int half = int(std::ceil(outer)) + 1;
        const QImage sprite = sprites().get(SpriteKey{0, oq, phase, rhoKey, colour.rgb()}, [&] {
            QImage image(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            const QPointF c(half + 0.5 * (phase & 1), half + 0.5 * (phase >> 1));
            QRadialGradient g(c, outer);
            setProfileStops(g, rhoKey / 8.0, QColor::fromRgb(colour.rgb()));
            ip.setPen(Qt::NoPen);
            ip.setBrush(g);
            ip.drawEllipse(c, outer, outer);
            return image;
        });
        blendSprite(p, QRectF(ix - half, iy - half, sprite.width(), sprite.height()), sprite, colour.alphaF());
        return;
    }
    const double outer = radius + 3.0 * sigma;
    QRadialGradient g(centre, outer);
    setProfileStops(g, radius / sigma, colour);
    p.setBrush(g);
    p.drawEllipse(centre, outer, outer);
}

void LiveScenePainter::blurredEllipse(QPainter& p, QPointF centre, double rx, double ry, double sigma,
                                      const QColor& colour)
{
    if (!(rx > 0) || !(ry > 0) || colour.alpha() == 0)
        return;
    if (!(sigma >= 0.5)) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(centre, rx, ry);
        return;
    }
    // The disc profile of the mean radius, stretched to the ellipse.
    const double ox = rx + 3.0 * sigma, oy = ry + 3.0 * sigma;
    QRadialGradient g(QPointF(0, 0), 1.0);
    setProfileStops(g, std::sqrt(rx * ry) / sigma, colour);
    QBrush brush(g);
    brush.setTransform(QTransform::fromTranslate(centre.x(), centre.y()).scale(ox, oy));
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(centre, ox, oy);
}

namespace {

// Where an oval's sprite lies around its centre, in the sprite's pixels
// (worked at the scale `work`).
QRect ovalCell(double w, double ht, double work, int spread)
{
    return QRectF(-w / 2 * work, -ht / 2 * work, w * work, ht * work)
        .toAlignedRect()
        .adjusted(-spread, -spread, spread, spread);
}

} // namespace

void LiveScenePainter::blurredOval(QPainter& p, QPointF centre, double w, double ht, double sigma,
                                   const QColor& colour)
{
    if (!(w > 0) || !(ht > 0) || colour.alpha() == 0)
        return;
    const QTransform& world = p.worldTransform();
    const double scale = world.m11();
    if (!takesSprites(p) || !(sigma >= 0)) {
        QPainterPath oval;
        oval.addEllipse(centre, w / 2, ht / 2);
        blurredPath(p, oval, colour, sigma);
        return;
    }
    // Quarter pixels of size, sixteenths of sigma; the sprite is placed
    // to a fraction of a pixel by its scaling up.
    const int wq = std::max(1, int(std::lround(w * scale * 4))), hq = std::max(1, int(std::lround(ht * scale * 4)));
    const int sq = int(std::lround(sigma * scale * 16));
    const double dw = wq / 4.0, dh = hq / 4.0, ds = sq / 16.0;
    const double work = ds > kMaxWorkingSigma ? kMaxWorkingSigma / ds : 1.0;
    const int spread = theme::blurSpread(ds * work);
    const QRect cell = ovalCell(dw, dh, work, spread);
    const QImage sprite = sprites().get(SpriteKey{1, wq, hq, sq, colour.rgba()}, [&] {
        QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.setTransform(QTransform::fromScale(work, work) * QTransform::fromTranslate(-cell.x(), -cell.y()));
            ip.setPen(Qt::NoPen);
            ip.setBrush(colour);
            ip.drawEllipse(QPointF(0, 0), dw / 2, dh / 2);
        }
        theme::blurImageInPlace(image, ds * work);
        return image;
    });
    const QPointF at = world.map(centre);
    blendSprite(p,
                QRectF(at.x() + cell.x() / work, at.y() + cell.y() / work, cell.width() / work, cell.height() / work),
                sprite, 1.0);
}

void LiveScenePainter::blurredPath(QPainter& p, const QPainterPath& path, const QColor& colour, double sigma,
                                   double strokeWidth, Qt::PenCapStyle cap)
{
    if (colour.alpha() == 0)
        return;
    blurredPath(p, path, QBrush(colour), sigma, strokeWidth, cap);
}

void LiveScenePainter::blurredPath(QPainter& p, const QPainterPath& path, const QBrush& brush, double sigma,
                                   double strokeWidth, Qt::PenCapStyle cap)
{
    if (brush.style() == Qt::NoBrush || path.isEmpty())
        return;
    const QTransform world = p.worldTransform();
    const double scale = std::sqrt(std::abs(world.determinant()));
    const double deviceSigma = sigma * scale;
    const double work = deviceSigma > kMaxWorkingSigma ? kMaxWorkingSigma / deviceSigma : 1.0;
    const int spread = theme::blurSpread(deviceSigma * work);
    const double half = strokeWidth > 0 ? strokeWidth / 2 : 0.0;
    const QRectF shape = path.boundingRect().adjusted(-half, -half, half, half);
    // Only what can reach the canvas is worked.
    const double reach = 3.0 * deviceSigma + 1.0;
    const QRectF canvas = QRectF(0, 0, p.device()->width(), p.device()->height()).adjusted(-reach, -reach, reach, reach);
    const QRectF bounds = world.mapRect(shape).intersected(canvas);
    if (bounds.isEmpty())
        return;
    const QRect cell = QRectF(bounds.x() * work, bounds.y() * work, bounds.width() * work, bounds.height() * work)
                           .toAlignedRect()
                           .adjusted(-spread, -spread, spread, spread);
    QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setTransform(world * QTransform::fromScale(work, work) * QTransform::fromTranslate(-cell.x(), -cell.y()));
        if (strokeWidth > 0) {
            QPen pen(brush, strokeWidth);
            pen.setCapStyle(cap);
            pen.setJoinStyle(Qt::RoundJoin);
            ip.strokePath(path, pen);
        } else {
            ip.fillPath(path, brush);
        }
    }
    theme::blurImageInPlace(image, deviceSigma * work);
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, work < 1.0);
    p.drawImage(QRectF(cell.x() / work, cell.y() / work, cell.width() / work, cell.height() / work), image);
    p.restore();
}

// The blur across x is exact (erf); the rows are summed at 64 midpoints.
std::array<double, scene::kDiscProfileStops> scene::discProfile(double rho)
{
    std::array<double, scene::kDiscProfileStops> out{};
    const double outer = rho + 3.0;
    constexpr int rows = 64;
    for (int s = 0; s < scene::kDiscProfileStops; ++s) {
        const double d = outer * s / (scene::kDiscProfileStops - 1);
        double sum = 0;
        for (int j = 0; j < rows; ++j) {
            const double y = -rho + (2.0 * rho) * (j + 0.5) / rows;
            const double half = std::sqrt(std::max(0.0, rho * rho - y * y));
            const double density = std::exp(-0.5 * y * y) / std::sqrt(2.0 * std::numbers::pi);
            sum += density * (normalCdf(d + half) - normalCdf(d - half));
        }
        out[static_cast<size_t>(s)] = std::clamp(sum * (2.0 * rho) / rows, 0.0, 1.0);
    }
    out.back() = 0.0;
    return out;
}

} // namespace tavrin::widgets
