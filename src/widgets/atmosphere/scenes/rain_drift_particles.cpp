// The rain and drift particle layers: streaks, snow, tumbling leaves and
// petals, dandelion seeds, birds, café steam and pond ripples. Counts are
// fixed and every trait is recomputed from the index, the size and t.

#include "widgets/atmosphere/scenes/live_scene_painter.h"
#include "widgets/atmosphere/scenes/scene_pieces.h"

#include <QLinearGradient>
#include <QMutex>
#include <QPaintEngine>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tavrin::widgets {

namespace {

using Painter = LiveScenePainter;

double fmod0(double x, double m) { return x - m * std::floor(x / m); }

double h(int a, int b) { return Painter::hash(a, b); }

// Small discs are blended from kept pictures.
void disc(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    Painter::dot(p, centre, radius, colour);
}

struct RainStyle {
    int drops, k0;
    double lengthMin, lengthRange, speedMin, speedRange, margin, slope;
};

// One streak's top point and length.
struct Drop {
    QPointF top;
    double length;
};

Drop rainDrop(const RainStyle& style, int i, QSizeF size, double t)
{
    const double length = style.lengthMin + style.lengthRange * h(i, style.k0 + 1);
    const double speed = style.speedMin + style.speedRange * h(i, style.k0);
    const double y = fmod0(h(i, style.k0 + 3) * size.height() + speed * t, size.height() + length) - length;
    const double x = h(i, style.k0 + 2) * (size.width() + 2 * style.margin) - style.margin - style.slope * y;
    return {{x, y}, length};
}

// Streaks that fade in from their tails to bright heads.
template <typename ColourOf, typename AlphaOf, typename WidthOf>
void gradientRain(QPainter& p, const RainStyle& style, QSizeF size, double t, ColourOf colourOf, AlphaOf alphaOf,
                  WidthOf widthOf)
{
    for (int i = 0; i < style.drops; ++i) {
        const Drop d = rainDrop(style, i, size, t);
        const QPointF end = d.top + QPointF(-style.slope * d.length, d.length);
        QLinearGradient g(d.top, end);
        g.setColorAt(0, sceneColour(colourOf(i), 0));
        g.setColorAt(1, sceneColour(colourOf(i), alphaOf(i)));
        QPen pen(QBrush(g), widthOf(i));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(d.top, end);
    }
}

struct TumbleStyle {
    int count, k0, kx, ky, kSize, kSpin;
    double vx0, vx1, sway, swayRate, vy0, vy1, spin0, spin1;
};

template <typename FlipOf, typename SizeOf, typename ShapeOf, typename ColourOf>
void tumble(QPainter& p, const TumbleStyle& st, QSizeF size, double t, FlipOf flipOf, SizeOf sizeOf, ShapeOf shapeOf,
            ColourOf colourOf)
{
    const double w = size.width(), hh = size.height();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < st.count; ++i) {
        const double x = fmod0(h(i, st.kx) * (w + 60) + (st.vx0 + st.vx1 * h(i, st.k0)) * t +
                                   st.sway * std::sin(st.swayRate * t + i),
                               w + 60);
        const double y = fmod0(h(i, st.ky) * (hh + 40) + (st.vy0 + st.vy1 * h(i, st.k0 + 1)) * t, hh + 40);
        p.save();
        p.translate(x - 30, y - 20);
        p.rotate(((st.spin0 + st.spin1 * h(i, st.kSpin)) * t + i) * 180 / std::numbers::pi);
        p.scale(1, 0.45 + 0.55 * std::abs(std::cos(flipOf(i))));
        p.fillPath(shapeOf(sizeOf(i)), colourOf(i));
        p.restore();
    }
}

// The city rains share their seeds; count, speed and colours differ.
void cityRain(QPainter& p, QSizeF size, double t, const RainStyle& style, int every, quint32 signal, quint32 rain)
{
    // A drop keeps its length, colour and alpha as it falls: each is blended
    // from a kept picture of it, placed to half a pixel (any other device
    // gets the streak itself).
    constexpr double kWidth = 0.8;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < style.drops; ++i) {
        const Drop d = rainDrop(style, i, size, t);
        const QColor head = sceneColour(i % every == 0 ? signal : rain, 0.08 + 0.18 * h(i, 925));
        const QPointF along(-style.slope * d.length, d.length);
        const QSizeF half(std::abs(along.x()) / 2 + kWidth + 1, along.y() / 2 + kWidth + 1);
        scene::keptPiece(p, d.top + along / 2, half,
                         scene::KeptKey{{6, scene::quarters(d.length), int(std::lround(style.slope * 1000)), 0, 0},
                                        head.rgba()},
                         true, [&](QPainter& q, QPointF c, bool) {
                             QLinearGradient g(c - along / 2, c + along / 2);
                             g.setColorAt(0, sceneColour(head.rgb(), 0));
                             g.setColorAt(1, head);
                             QPen pen(QBrush(g), kWidth);
                             pen.setCapStyle(Qt::RoundCap);
                             q.setPen(pen);
                             q.drawLine(c - along / 2, c + along / 2);
                         });
    }
    p.restore();
}

} // namespace

void LiveScenePainter::ptStormRain(QPainter& p, QSizeF size, double t)
{
    const RainStyle style{62, 1921, 18, 32, 175, 210, 70, 0.16};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < style.drops; ++i) {
        const Drop d = rainDrop(style, i, size, t);
        QPen pen(sceneColour(0xFFBBD6FF, 0.10 + 0.22 * h(i, 1925)), 0.8 + 0.6 * h(i, 1926));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(d.top, d.top + QPointF(-style.slope * d.length, d.length));
    }
    p.restore();
}

namespace {

constexpr RainStyle kNoirRain{54, 921, 16, 28, 155, 195, 60, 0.12};
constexpr RainStyle kSkylineRain{56, 921, 16, 28, 160, 200, 60, 0.12};

void rainBoxes(const RainStyle& style, QSizeF size, double t, std::vector<QRectF>& out)
{
    for (int i = 0; i < style.drops; ++i) {
        const Drop d = rainDrop(style, i, size, t);
        const QPointF end = d.top + QPointF(-style.slope * d.length, d.length);
        out.push_back(QRectF(d.top, end).normalized().adjusted(-2, -2, 2, 2));
    }
}

} // namespace

void LiveScenePainter::ptNoirRain(QPainter& p, QSizeF size, double t)
{
    cityRain(p, size, t, kNoirRain, 6, 0xFFFF4D5E, 0xFFE0CDD2);
}

void LiveScenePainter::ptSkylineSignal(QPainter& p, QSizeF size, double t)
{
    cityRain(p, size, t, kSkylineRain, 9, 0xFFF5C518, 0xFFC8D6E8);
}

void LiveScenePainter::noirRainDropsBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    rainBoxes(kNoirRain, size, t, out);
}

void LiveScenePainter::skylineRainBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    rainBoxes(kSkylineRain, size, t, out);
}

void LiveScenePainter::ptNeonRain(QPainter& p, QSizeF size, double t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    gradientRain(
        p, RainStyle{48, 121, 14, 28, 135, 180, 70, 0.14}, size, t,
        [](int i) { return i % 5 == 0 ? 0xFF56EEFFu : i % 5 == 1 ? 0xFFFF6EB8u : 0xFFDDE8FFu; },
        [](int i) { return 0.12 + 0.24 * h(i, 125); }, [](int i) { return 0.75 + 0.7 * h(i, 126); });
    const QColor drop = sceneColour(0xFFA8D8FF, 0.14), shine = sceneColour(0xFFFFFFFF, 0.48);
    for (int i = 0; i < 20; ++i) {
        const double y = fmod0(h(i, 133) * size.height() + (4 + 9 * h(i, 132)) * t, size.height() + 16) - 8;
        const double x = h(i, 131) * size.width() + 2 * std::sin(0.04 * y + i);
        const double r = 1.6 + 2.6 * h(i, 134);
        disc(p, QPointF(x, y), r, drop);
        disc(p, QPointF(x - 0.28 * r, y - 0.28 * r), 0.34 * r, shine);
    }
    p.restore();
}

void LiveScenePainter::ptSnowflakes(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 64; ++i) {
        const double sway = std::sin((0.6 + 0.7 * h(i, 1832)) * t + 1.9 * i);
        const double x = fmod0(h(i, 1833) * w + 22 * sway + 5 * t, w);
        const double y = fmod0(h(i, 1834) * (hh + 24) + (14 + 28 * h(i, 1831)) * t, hh + 24) - 12;
        const double r = 1.1 + 2.8 * h(i, 1835);
        const double a = 0.32 + 0.56 * h(i, 1836);
        if (r > 2.6)
            blurredDisc(p, QPointF(x, y), 1.4 * r, 3, sceneColour(0xFFE0F5FF, 0.55 * a));
        disc(p, QPointF(x, y), r, sceneColour(0xFFFFFFFF, a));
    }
    p.restore();
}

void LiveScenePainter::ptMapleLeaves(QPainter& p, QSizeF size, double t)
{
    static constexpr std::array<quint32, 4> colours{0xFFFF6B35, 0xFFE03E2D, 0xFFFFB240, 0xFFD95829};
    static constexpr std::array<std::array<double, 2>, 10> leaf{{{0, -1},
                                                                 {0.35, -0.35},
                                                                 {0.95, -0.15},
                                                                 {0.45, 0.25},
                                                                 {0.55, 0.85},
                                                                 {0, 0.5},
                                                                 {-0.55, 0.85},
                                                                 {-0.45, 0.25},
                                                                 {-0.95, -0.15},
                                                                 {-0.35, -0.35}}};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    tumble(
        p, TumbleStyle{30, 1731, 1733, 1734, 1735, 1736, 14, 20, 22, 0.9, 12, 18, 0.6, 0.9}, size, t,
        [t](int i) { return i + 1.3 * t; }, [](int i) { return 4 + 4.5 * h(i, 1735); },
        [](double g) {
            QPainterPath path(QPointF(leaf[0][0] * g, leaf[0][1] * g));
            for (size_t j = 1; j < leaf.size(); ++j)
                path.lineTo(leaf[j][0] * g, leaf[j][1] * g);
            path.closeSubpath();
            return path;
        },
        [](int i) { return sceneColour(colours[static_cast<size_t>(i % 4)], 0.8); });
    p.restore();
}

void LiveScenePainter::ptSakuraPetals(QPainter& p, QSizeF size, double t)
{
    static constexpr std::array<quint32, 3> colours{0xFFFFF7FA, 0xFFFF9EC0, 0xFFFFC1D8};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    tumble(
        p, TumbleStyle{36, 531, 533, 534, 535, 536, 18, 26, 18, 1.1, 14, 22, 0.7, 1.1}, size, t,
        [t](int i) { return 1.3 * i + 1.6 * t; }, [](int i) { return 3.2 + 4.2 * h(i, 535); },
        [](double g) {
            QPainterPath path(QPointF(0, -g));
            path.cubicTo(0.85 * g, -0.75 * g, 0.9 * g, 0.55 * g, 0, g);
            path.cubicTo(-0.9 * g, 0.55 * g, -0.85 * g, -0.75 * g, 0, -g);
            path.closeSubpath();
            return path;
        },
        [](int i) { return sceneColour(colours[static_cast<size_t>(i % 3)], 0.78); });
    p.restore();
}

namespace {

QPointF seedAt(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    return {fmod0(h(i, 1631) * (w + 40) + (12 + 14 * h(i, 1632)) * t, w + 40) - 20,
            fmod0(h(i, 1633) * hh + 18 * std::sin(1.4 * i + 0.9 * t), hh)};
}

constexpr int kWispPoints = 11;
// How far a wisp sways from its line.
constexpr double kWispSway = 18;

// The points of a wisp of the café's steam, bottom to top.
std::array<QPointF, kWispPoints> steamPoints(int i, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    std::array<QPointF, kWispPoints> out;
    for (int j = 0; j < kWispPoints; ++j)
        out[size_t(j)] = QPointF((0.14 + 0.15 * i) * w + kWispSway * std::sin(4.5 * j / 10 - 0.7 * t + 1.3 * i),
                                 (0.98 - 0.58 * j / 10) * hh);
    return out;
}

// The outline of a wisp stroked `width` wide with round caps, as one
// polygon: the wisp bends by a few hundredths of a radian a point, so
// mitred joins lie within a hair of round ones, and under the steam's blur
// the outline fills what the stroker's would at a fraction of its work.
QPainterPath wispOutline(const std::array<QPointF, kWispPoints>& pts, double width)
{
    constexpr int capSteps = 8;
    const double half = width / 2;
    std::array<QPointF, kWispPoints> normal;
    const auto unitNormal = [](QPointF d) {
        const double l = std::hypot(d.x(), d.y());
        return l > 0 ? QPointF(-d.y() / l, d.x() / l) : QPointF(0, 0);
    };
    for (size_t j = 0; j < pts.size(); ++j) {
        const QPointF before = unitNormal(pts[j] - pts[j == 0 ? 0 : j - 1]);
        const QPointF after = unitNormal(pts[std::min(j + 1, pts.size() - 1)] - pts[j]);
        QPointF n = j == 0 ? after : j + 1 == pts.size() ? before : before + after;
        const double l = std::hypot(n.x(), n.y());
        // The mitre: the mean normal, lengthened by the half angle's secant.
        const double dot = j == 0 || j + 1 == pts.size() ? 1.0 : (n.x() * after.x() + n.y() * after.y()) / l;
        n = l > 0 ? n * (half / (l * std::max(dot, 0.5))) : QPointF(0, 0);
        normal[j] = n;
    }
    QPolygonF outline;
    outline.reserve(2 * kWispPoints + 2 * capSteps);
    for (size_t j = 0; j < pts.size(); ++j)
        outline << pts[j] + normal[j];
    // Half a turn around each end, from one side to the other.
    const auto cap = [&](QPointF at, QPointF from) {
        const double a0 = std::atan2(from.y(), from.x());
        for (int k = 1; k < capSteps; ++k) {
            const double a = a0 - std::numbers::pi * k / capSteps;
            outline << at + QPointF(half * std::cos(a), half * std::sin(a));
        }
    };
    cap(pts.back(), normal.back());
    for (size_t j = pts.size(); j-- > 0;)
        outline << pts[j] - normal[j];
    cap(pts.front(), -normal.front());
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

// The steam's wisps sway under two pixels an eighth of a second beneath a
// blur of 7, a level at most: they are painted at steps of their clock.
constexpr double kSteamStep = 0.125;
constexpr double kSteamSigma = 7;
// How far a wisp's outline lies from its points at most: its mitres are
// held to twice its half width.
constexpr double kWispOutlineReach = 14;

// How far from its points a wisp's stroke and its blur's reach: the steam
// is so faint (a fourteenth of full alpha) that its blur rounds to nothing
// past about 1.9 sigmas from the stroke's edge, where a full one reaches
// 4.5; a few pixels more for the blur's working scale.
double wispReach(int i) { return (10 + 4 * (i % 3)) / 2.0 + 2 * kSteamSigma + 3; }

double steamClock(double t) { return std::floor(t / kSteamStep) * kSteamStep; }

QColor steamColour() { return sceneColour(0xFFFFEAD2, 0.07); }

QPainterPath steamWisp(int i, QSizeF size, double t)
{
    return wispOutline(steamPoints(i, size, t), 10 + 4 * (i % 3));
}

// The wisps at clock t: on a raster image blurred together and scaled up in
// one go (each scaled blend is split over the raster pool's threads, whose
// wake-ups cost more than the blend); on any other device one by one.
void paintWisps(QPainter& p, QSizeF size, double t)
{
    const bool together = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    QPainterPath wisps;
    wisps.setFillRule(Qt::WindingFill);
    for (int i = 0; i < 6; ++i) {
        if (together)
            wisps.addPath(steamWisp(i, size, t));
        else
            Painter::blurredPath(p, steamWisp(i, size, t), steamColour(), kSteamSigma);
    }
    if (together)
        Painter::blurredPath(p, wisps, steamColour(), kSteamSigma);
}

// The wisps of the current step at device resolution: their blur, worked
// at a reduced scale, costs many times a plain blend in its scaling up, and
// a step lasts a few frames. A few scenes' pictures are kept (a preview
// beside the dashboard's), each buffer painted over again at the next step:
// a fresh megabyte or two a step costs a third of the painting in faults.
class SteamPictures {
public:
    template <typename Make>
    QImage get(const scene::KeptKey& key, QSize size, Make make)
    {
        QMutexLocker lock(&m_mutex);
        ++m_clock;
        for (Slot& slot : m_slots)
            if (slot.made && slot.key == key && slot.image.size() == size) {
                slot.used = m_clock;
                return slot.image;
            }
        Slot& slot = *std::min_element(m_slots.begin(), m_slots.end(),
                                       [](const Slot& a, const Slot& b) { return a.used < b.used; });
        // A buffer still shown elsewhere, or of another size, is not painted over.
        if (slot.image.size() != size || !slot.image.isDetached())
            slot.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        slot.image.fill(Qt::transparent);
        make(slot.image);
        slot.key = key;
        slot.made = true;
        slot.used = m_clock;
        return slot.image;
    }

    static SteamPictures& shared()
    {
        static SteamPictures pictures;
        return pictures;
    }

private:
    struct Slot {
        scene::KeptKey key;
        QImage image;
        bool made = false;
        quint64 used = 0;
    };
    QMutex m_mutex;
    std::array<Slot, 3> m_slots;
    quint64 m_clock = 0;
};

// The picture is blended in bands of this many rows: a taller blend is
// split over the raster pool's threads.
constexpr int kSteamBandRows = 64;

// The largest picture kept, in pixels.
constexpr double kMaxSteamPixels = 4 << 20;

// The least and most x of a wisp's line (its points joined straight, bottom
// to top) between two heights; left above right when it misses them.
std::pair<double, double> wispColumns(const std::array<QPointF, kWispPoints>& pts, double top, double bottom)
{
    double left = 1, right = 0;
    bool any = false;
    const auto take = [&](double x) {
        left = any ? std::min(left, x) : x;
        right = any ? std::max(right, x) : x;
        any = true;
    };
    for (size_t j = 0; j + 1 < pts.size(); ++j) {
        // Heights fall from a point to the next.
        const QPointF a = pts[j], b = pts[j + 1];
        const double y0 = std::max(b.y(), top), y1 = std::min(a.y(), bottom);
        if (y0 > y1)
            continue;
        const auto x = [&](double y) {
            return a.y() == b.y() ? a.x() : a.x() + (b.x() - a.x()) * (a.y() - y) / (a.y() - b.y());
        };
        take(x(y0));
        take(x(y1));
    }
    return {left, right};
}

// On a raster image under a uniform scale the wisps of t's step are blended
// from their kept picture, placed to a whole device pixel; any other device
// is given the wisps themselves.
void steamWisps(QPainter& p, QSizeF size, double t)
{
    const QTransform world = p.worldTransform();
    const QPaintEngine* engine = p.paintEngine();
    const double k = world.m11();
    const double step = steamClock(t);
    if (!engine || engine->type() != QPaintEngine::Raster || world.type() > QTransform::TxScale || !(k > 0) ||
        world.m22() != k || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !(std::abs(step / kSteamStep) < 1e9)) {
        paintWisps(p, size, step);
        return;
    }
    // Where the wisps and their blur's reach may lie at any step, in device
    // pixels from the origin: one size for every step's picture, so that a
    // buffer is painted over at the next step instead of made anew.
    const double w = size.width(), hh = size.height();
    const double spread = scene::ovalSpread(kSteamSigma) + kWispOutlineReach;
    const QRectF reach(QPointF(0.14 * w - kWispSway - spread, 0.4 * hh - spread),
                       QPointF(0.89 * w + kWispSway + spread, 0.98 * hh + spread));
    const QRect cell = QTransform::fromScale(k, k).mapRect(reach).toAlignedRect();
    if (cell.isEmpty() || double(cell.width()) * cell.height() > kMaxSteamPixels) {
        paintWisps(p, size, step);
        return;
    }
    const scene::KeptKey key{{scene::quarters(size.width()), scene::quarters(size.height()),
                              int(std::llround(step / kSteamStep) % 1000000000), 0, 0},
                             steamColour().rgba(), int(std::lround(k * 1024)), 0};
    const QImage picture = SteamPictures::shared().get(key, cell.size(), [&](QImage& image) {
        QPainter ip(&image);
        ip.setRenderHints(p.renderHints());
        ip.translate(-cell.x(), -cell.y());
        ip.scale(k, k);
        paintWisps(ip, size, step);
    });
    // Only where the wisps and their blur reach, in bands of rows (the
    // spans of wisps that meet, as one): most of the picture between them
    // is empty, and it is blended every frame.
    std::array<std::array<QPointF, kWispPoints>, 6> wisps;
    for (int i = 0; i < 6; ++i)
        wisps[size_t(i)] = steamPoints(i, size, step);
    const QPointF at = QPointF(std::round(world.dx()), std::round(world.dy())) + QPointF(cell.topLeft());
    p.save();
    p.resetTransform();
    std::array<std::pair<int, int>, 6> spans;
    for (int y = 0; y < cell.height(); y += kSteamBandRows) {
        const int rows = std::min(kSteamBandRows, cell.height() - y);
        // The band's rows in the wisps' own heights.
        const double top = (cell.y() + y) / k, bottom = (cell.y() + y + rows) / k;
        size_t n = 0;
        for (int i = 0; i < 6; ++i) {
            const double reach = wispReach(i);
            const auto [left, right] = wispColumns(wisps[size_t(i)], top - reach, bottom + reach);
            if (left <= right)
                spans[n++] = {std::clamp(int(std::floor((left - reach) * k)) - cell.x(), 0, cell.width()),
                              std::clamp(int(std::ceil((right + reach) * k)) - cell.x(), 0, cell.width())};
        }
        std::sort(spans.begin(), spans.begin() + qsizetype(n));
        for (size_t i = 0; i < n;) {
            auto [from, to] = spans[i];
            for (++i; i < n && spans[i].first <= to; ++i)
                to = std::max(to, spans[i].second);
            if (to > from)
                p.drawImage(at + QPointF(from, y), picture, QRect(from, y, to - from, rows));
        }
    }
    p.restore();
}

QPointF steamMote(int i, QSizeF size, double t)
{
    const double hh = size.height();
    return {h(i, 2021) * size.width(), fmod0(h(i, 2022) * hh + (5 + 8 * h(i, 2023)) * t, hh + 16) - 8};
}

} // namespace

void LiveScenePainter::ptDandelions(QPainter& p, QSizeF size, double t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 28; ++i) {
        const auto [x, y] = seedAt(i, size, t);
        const double a = 0.5 + 0.35 * (0.5 + 0.5 * std::sin(i + 1.1 * t));
        const double r = 2 + 2.8 * h(i, 1634);
        QPen stem(sceneColour(0xFF4F8A6E, 0.45 * a), 0.8);
        stem.setCapStyle(Qt::RoundCap);
        p.setPen(stem);
        p.drawLine(QPointF(x, y), QPointF(x - 0.5 * r, y + 2 * r));
        disc(p, QPointF(x, y), r, sceneColour(0xFFFFFFFF, a));
    }
    p.restore();
}

void LiveScenePainter::dandelionsBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    for (int i = 0; i < 28; ++i) {
        const QPointF c = seedAt(i, size, t);
        const double r = 2 + 2.8 * h(i, 1634);
        // The seed and its stem, down and to the left.
        out.push_back(QRectF(QPointF(c.x() - r - 2, c.y() - r - 2), QPointF(c.x() + r + 2, c.y() + 2 * r + 2)));
    }
}

void LiveScenePainter::ptSummerBreeze(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen wing(sceneColour(0xFF1F4B7A, 0.42), 1.4);
    wing.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < 6; ++i) {
        const double x = fmod0(h(i, 731) * (w + 80) + (16 + 2.5 * i) * t, w + 80) - 40;
        const double y = (0.14 + 0.3 * h(i, 732)) * hh + 7 * std::sin(1.4 * t + i);
        const double b = 5.5 + 3.5 * h(i, 733);
        const double f = std::sin(1.7 * i + 4.2 * t);
        QPainterPath bird(QPointF(x - b, y - 3.5 * f));
        bird.quadTo(QPointF(x - 0.4 * b, y - 3.5), QPointF(x, y));
        bird.quadTo(QPointF(x + 0.4 * b, y - 3.5), QPointF(x + b, y - 3.5 * f));
        p.strokePath(bird, wing);
    }
    const QColor mote = sceneColour(0xFFFFFFFF, 0.45);
    for (int j = 0; j < 18; ++j)
        disc(p, QPointF(fmod0(h(j, 741) * w + 14 * t, w), h(j, 742) * hh + 10 * std::sin(j + t)),
             1.5 + 1.8 * h(j, 743), mote);
    p.restore();
}

void LiveScenePainter::ptCafeSteam(QPainter& p, QSizeF size, double t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    steamWisps(p, size, t);
    const QColor mote = sceneColour(0xFFFFDEC0, 0.14), shine = sceneColour(0xFFFFFFFF, 0.42);
    for (int i = 0; i < 22; ++i) {
        const auto [x, y] = steamMote(i, size, t);
        const double r = 1.5 + 2.4 * h(i, 2024);
        disc(p, QPointF(x, y), r, mote);
        disc(p, QPointF(x - 0.25 * r, y - 0.25 * r), 0.3 * r, shine);
    }
    p.restore();
}

void LiveScenePainter::cafeSteamBoxes(QSizeF size, double t, std::vector<QRectF>& out)
{
    // A box a piece of the wisp: the wisp sways along its height, and one
    // box of all of it would hold its whole sway at every height.
    for (int i = 0; i < 6; ++i) {
        const double reach = wispReach(i);
        const auto wisp = steamPoints(i, size, steamClock(t));
        for (size_t j = 0; j + 1 < wisp.size(); ++j)
            out.push_back(QRectF(wisp[j], wisp[j + 1]).normalized().adjusted(-reach, -reach, reach, reach));
    }
    for (int i = 0; i < 22; ++i) {
        const QPointF c = steamMote(i, size, t);
        const double r = 1.5 + 2.4 * h(i, 2024) + 2;
        out.push_back(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    }
}

void LiveScenePainter::ptKoiRipples(QPainter& p, QSizeF size, double t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 5; ++i) {
        const double period = 6 + 5 * h(i, 840);
        const double q = fmod0(h(i, 841) * period + t, period);
        const QPointF c(h(i, 842) * size.width(), h(i, 843) * size.height());
        for (int j = 0; j < 2; ++j) {
            const double e = std::clamp(q / period - 0.15 * j, 0.0, 1.0);
            if (e <= 0 || e >= 1)
                continue;
            const double r = 6 + 50 * e;
            p.setPen(QPen(sceneColour(0xFFFFFFFF, 0.35 * (1 - e)), 1.2 * (1 - e)));
            p.drawEllipse(c, r, 0.6 * r);
        }
    }
    p.restore();
}

} // namespace tavrin::widgets
