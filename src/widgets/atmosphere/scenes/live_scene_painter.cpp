#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include "theme/soft_blur.h"

#include <QHash>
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
constexpr int kProfileStops = 14;

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// The radial profile of a disc of radius rho (in sigmas) blurred with
// sigma 1, at kProfileStops distances from 0 to rho + 3. The blur across
// x is exact (erf); the rows are summed at 64 midpoints.
std::array<double, kProfileStops> discProfile(double rho)
{
    std::array<double, kProfileStops> out{};
    const double outer = rho + 3.0;
    constexpr int rows = 64;
    for (int s = 0; s < kProfileStops; ++s) {
        const double d = outer * s / (kProfileStops - 1);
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
    case K::shonenEmbers:
        return {P::bgDragonSkiesStill, P::bgDragonSkiesMoving, P::bgDragonSkiesOver, nullptr, nullptr, 0,
                P::shonenEmbersBoxes};
    // The bokeh's breathing is under three levels a second.
    case K::cafeLofi:
        return {P::bgCafeLofiStill, nullptr, nullptr, P::bgCafeLofiDrift, nullptr, 0.25, P::cafeLofiBoxes};
    // The mist drifts a pixel or two a quarter second, with soft edges.
    case K::forestMist:
        return {P::bgForestMistStill, nullptr, P::bgForestMistOver, P::bgForestMistDrift, nullptr, 0.25,
                P::forestMistBoxes};
    // The auroras' soft waves move under a level an eighth of a second.
    case K::pixelQuest:
        return {P::bgPixelQuestStill, nullptr, P::bgPixelQuestOver, P::bgPixelQuestDrift, nullptr, 0.125,
                P::pixelQuestBoxes};
    case K::magicalPrism:
        return {P::bgStarlightPrismStill, nullptr, P::bgStarlightPrismOver, P::bgStarlightPrismDrift, nullptr, 0.125,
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
    // signal's beams, sharp-edged, by a pixel an eighth of one); the
    // skyline over them only lights and darkens its windows, a few a
    // second.
    case K::skylineSignal:
        return {P::bgSkylineSignalStill, P::bgSkylineSignalMoving, nullptr, P::bgSkylineSignalDrift,
                P::bgSkylineSignalDriftOver, 0.125, P::skylineSignalBoxes};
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
    const BoxesOf of = splitOf(kind).boxes;
    if (!of || !(size.width() > 0) || !(size.height() > 0) || !std::isfinite(t))
        return std::nullopt;
    Boxes out;
    of(size, t, out);
    return out;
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

} // namespace tavrin::widgets
