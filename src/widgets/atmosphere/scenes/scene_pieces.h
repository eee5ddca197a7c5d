#pragma once

// Small pieces the scene painters share: the floored modulo, plain and
// blurred discs and ovals, whole-canvas gradients and a painter state that
// is restored on leaving. Internal to the scene painters.

#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QPaintEngine>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace tavrin::widgets::scene {

// The radial profile of a disc of radius rho (in sigmas) blurred with
// sigma 1, at kDiscProfileStops distances from 0 to rho + 3.
inline constexpr int kDiscProfileStops = 14;
std::array<double, kDiscProfileStops> discProfile(double rho);

inline double fmod0(double x, double m) { return x - m * std::floor(x / m); }

inline double h(int a, int b) { return LiveScenePainter::hash(a, b); }

// Saves the painter, turns antialiasing on, and restores it at scope end.
class Saved {
public:
    explicit Saved(QPainter& p) : m_p(p)
    {
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing);
    }
    ~Saved() { m_p.restore(); }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

private:
    QPainter& m_p;
};

inline void disc(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    LiveScenePainter::dot(p, centre, radius, colour);
}

// A disc of argb at alpha a; nothing when a is not above 0.
inline void disc(QPainter& p, QPointF centre, double radius, quint32 argb, double a)
{
    if (a > 0 && radius > 0)
        disc(p, centre, radius, sceneColour(argb, a));
}

// A blurred disc of argb at alpha a; nothing when a is not above 0.
inline void softDisc(QPainter& p, QPointF centre, double radius, double sigma, quint32 argb, double a)
{
    if (a > 0)
        LiveScenePainter::blurredDisc(p, centre, radius, sigma, sceneColour(argb, a));
}

// A glow (blurred) then a core (sharp) at the same centre.
inline void glowPair(QPainter& p, QPointF centre, double glowRadius, quint32 glowColour, double glowAlpha, double sigma,
                     double coreRadius, quint32 coreColour, double coreAlpha)
{
    softDisc(p, centre, glowRadius, sigma, glowColour, glowAlpha);
    disc(p, centre, coreRadius, coreColour, coreAlpha);
}

// An unrotated oval w wide and ht high, blurred with sigma on the CPU.
inline void blurredOval(QPainter& p, QPointF centre, double w, double ht, double sigma, const QColor& colour)
{
    LiveScenePainter::blurredOval(p, centre, w, ht, sigma, colour);
}

using Stops = std::initializer_list<std::pair<double, quint32>>;

inline void setStops(QGradient& g, Stops stops)
{
    for (const auto& [at, argb] : stops)
        g.setColorAt(at, QColor::fromRgba(argb));
}

// Evenly spaced colours, for gradients whose stops are not given.
inline void setEvenStops(QGradient& g, std::initializer_list<quint32> colours)
{
    const int n = static_cast<int>(colours.size());
    int i = 0;
    for (const quint32 argb : colours)
        g.setColorAt(double(i++) / std::max(1, n - 1), QColor::fromRgba(argb));
}

// The whole canvas in a gradient from `from` to `to`.
inline void fillCanvas(QPainter& p, QSizeF size, QPointF from, QPointF to, Stops stops)
{
    QLinearGradient g(from, to);
    setStops(g, stops);
    p.fillRect(QRectF(QPointF(0, 0), size), g);
}

inline void fillVertical(QPainter& p, QSizeF size, Stops stops)
{
    fillCanvas(p, size, QPointF(0, 0), QPointF(0, size.height()), stops);
}

inline void fillDiagonal(QPainter& p, QSizeF size, Stops stops)
{
    fillCanvas(p, size, QPointF(0, 0), QPointF(size.width(), size.height()), stops);
}

inline void fillDiagonal(QPainter& p, QSizeF size, std::initializer_list<quint32> colours)
{
    QLinearGradient g(QPointF(0, 0), QPointF(size.width(), size.height()));
    setEvenStops(g, colours);
    p.fillRect(QRectF(QPointF(0, 0), size), g);
}

inline QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// The square of half-side `half` around a centre, for a moving piece's box.
inline QRectF around(QPointF centre, double half)
{
    return QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half);
}

// Pictures of moving pieces kept at device resolution: a piece drawn
// through a scaled-up blur or many antialiased edges every frame costs many
// times a plain blend of its picture, and the blend of an unscaled picture
// is not split over the raster pool's threads as a scaled one is. A piece
// is placed to a whole pixel (soft) or to half of one (sharp).
struct KeptKey {
    std::array<int, 5> at{}; // the piece's own measures, in the caller's units
    QRgb colour = 0;
    int scale = 0;           // the device scale, in 1/1024
    int phase = 0;
    friend bool operator==(const KeptKey&, const KeptKey&) = default;
};

inline size_t qHash(const KeptKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.at[0], k.at[1], k.at[2], k.at[3], k.at[4], k.colour, k.scale, k.phase);
}

// Pictures the painting threads share, kept up to a budget of bytes: past
// it the cache starts again empty (a scene keeps a few dozen at most).
template <typename Key, qsizetype Budget>
class BoundedPictures {
public:
    static constexpr qsizetype kBudget = Budget;

    template <typename Make>
    QImage get(const Key& key, Make make)
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_pictures.constFind(key); it != m_pictures.constEnd())
            return *it;
        QImage picture = make();
        if (m_bytes + picture.sizeInBytes() > kBudget) {
            m_pictures.clear();
            m_bytes = 0;
        }
        m_bytes += picture.sizeInBytes();
        m_pictures.insert(key, picture);
        return picture;
    }

private:
    QMutex m_mutex;
    QHash<Key, QImage> m_pictures;
    qsizetype m_bytes = 0;
};

class KeptPictures : public BoundedPictures<KeptKey, qsizetype(24) << 20> {
public:
    static KeptPictures& shared()
    {
        static KeptPictures pictures;
        return pictures;
    }
};

// Draws draw(p, centre) from a kept picture of it, where that can be
// blended as it is: a raster image under a uniform scale. `half` is how far
// the piece reaches from its centre (logical pixels), `halves` places it to
// half a pixel instead of a whole one; the picture is blended at `alpha`.
// Any other device, and a piece too large to keep, gets the piece itself
// (which then must take its alpha into account).
template <typename Draw>
void keptPiece(QPainter& p, QPointF centre, QSizeF half, KeptKey key, bool halves, Draw draw, double alpha = 1.0)
{
    const QTransform world = p.worldTransform();
    const QPaintEngine* engine = p.paintEngine();
    const double k = world.m11();
    const QSizeF reach = half * k;
    // A sixth of the budget at most: a few such pieces are kept together.
    constexpr double kMaxPixels = double(KeptPictures::kBudget) / 4 / 6;
    if (!engine || engine->type() != QPaintEngine::Raster || world.type() > QTransform::TxScale || !(k > 0) ||
        world.m22() != k || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !((2 * reach.width() + 3) * (2 * reach.height() + 3) <= kMaxPixels)) {
        draw(p, centre, false);
        return;
    }
    const int steps = halves ? 2 : 1;
    const QPointF at = world.map(centre) * double(steps);
    const double qx = std::round(at.x()), qy = std::round(at.y());
    const double ix = std::floor(qx / steps), iy = std::floor(qy / steps);
    key.phase = int(qx - steps * ix) + 2 * int(qy - steps * iy);
    key.scale = int(std::lround(k * 1024));
    const int hw = int(std::ceil(reach.width())) + 1, hh = int(std::ceil(reach.height())) + 1;
    const QImage picture = KeptPictures::shared().get(key, [&] {
        QImage image(2 * hw + 1, 2 * hh + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHints(p.renderHints());
        ip.translate(hw + double(key.phase & 1) / steps, hh + double(key.phase >> 1) / steps);
        ip.scale(k, k);
        draw(ip, QPointF(0, 0), true);
        return image;
    });
    // Under a translation by whole pixels the picture lands on the same
    // pixels without the painter's state saved and restored around it.
    if (world.type() <= QTransform::TxTranslate && world.dx() == std::round(world.dx()) &&
        world.dy() == std::round(world.dy())) {
        const double opacity = p.opacity();
        p.setOpacity(opacity * alpha);
        p.drawImage(QPointF(ix - hw - world.dx(), iy - hh - world.dy()), picture);
        p.setOpacity(opacity);
        return;
    }
    p.save();
    p.resetTransform();
    p.setOpacity(p.opacity() * alpha);
    p.drawImage(QPointF(ix - hw, iy - hh), picture);
    p.restore();
}

// The quarter pixels of a length, for a key.
inline int quarters(double x) { return int(std::lround(x * 4)); }

// How far a blurred oval's picture reaches past its half sizes: its blur,
// worked at a reduced scale, spreads about 4.5 sigmas.
inline double ovalSpread(double sigma) { return 5 * sigma + 2; }

// A blurred oval that moves: blended from a kept picture of it.
inline void movingOval(QPainter& p, QPointF centre, double w, double ht, double sigma, const QColor& colour)
{
    if (!(w > 0) || !(ht > 0) || colour.alpha() == 0)
        return;
    const double spread = ovalSpread(sigma);
    keptPiece(p, centre, QSizeF(w / 2 + spread, ht / 2 + spread),
              KeptKey{{1, quarters(w), quarters(ht), int(std::lround(sigma * 16)), 0}, colour.rgba()}, false,
              [&](QPainter& q, QPointF c, bool) { blurredOval(q, c, w, ht, sigma, colour); });
}

// A glow (LiveScenePainter::softGlow) from a kept picture of it at full
// strength, blended at its peak opacity: the glow's alpha is the peak's
// times a profile of the distance alone.
inline void keptGlow(QPainter& p, QPointF centre, quint32 colour, double radius, double peak)
{
    if (!(radius > 0) || !(peak > 0))
        return;
    keptPiece(
        p, centre, QSizeF(radius + 1, radius + 1), KeptKey{{4, quarters(radius), 0, 0, 0}, colour | 0xFF000000u},
        false,
        [&](QPainter& q, QPointF c, bool kept) {
            LiveScenePainter::softGlow(q, c, colour, radius, kept ? 1.0 : std::min(peak, 1.0));
        },
        std::min(peak, 1.0));
}

// A blurred disc (softDisc) that moves, from a kept picture of it at full
// strength blended at alpha a, for discs too wide for the small sprites.
inline void movingSoftDisc(QPainter& p, QPointF centre, double radius, double sigma, quint32 argb, double a)
{
    if (!(a > 0) || !(radius > 0))
        return;
    const double reach = radius + 3 * std::max(sigma, 0.0) + 1;
    keptPiece(
        p, centre, QSizeF(reach, reach),
        KeptKey{{5, quarters(radius), int(std::lround(sigma * 16)), 0, 0}, argb | 0xFF000000u}, false,
        [&](QPainter& q, QPointF c, bool kept) { softDisc(q, c, radius, sigma, argb, kept ? 1.0 : a); }, std::min(a, 1.0));
}

// The part of a convex polygon between two heights.
inline QPolygonF sliceBetween(const QPolygonF& convex, double top, double bottom)
{
    const auto clip = [](const QPolygonF& in, double y, bool keepBelow) {
        QPolygonF out;
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF a = in[i], b = in[(i + 1) % in.size()];
            const bool aIn = keepBelow ? a.y() >= y : a.y() <= y, bIn = keepBelow ? b.y() >= y : b.y() <= y;
            if (aIn)
                out << a;
            if (aIn != bIn)
                out << QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
        }
        return out;
    };
    return clip(clip(convex, top, true), bottom, false);
}

// A large convex polygon filled smoothed in slices of a few device rows
// each, cut along whole rows (so the same coverage, the same pixels). A
// smoothed fill's spans are blended a batch at a time, and a batch of more
// than about a hundred is split over the raster pool's threads, whose
// wake-ups cost more than the blend: a slanted edge makes two or three
// spans a row, so a slice holds 8 rows.
inline void slicedFill(QPainter& p, const QPolygonF& convex, const QBrush& brush)
{
    constexpr int kSliceRows = 8;
    const QTransform world = p.worldTransform();
    const QPaintEngine* engine = p.paintEngine();
    const double k = world.m22();
    if (!engine || engine->type() != QPaintEngine::Raster || world.type() > QTransform::TxScale || !(k > 0)) {
        QPainterPath path;
        path.addPolygon(convex);
        path.closeSubpath();
        p.fillPath(path, brush);
        return;
    }
    const QRectF box = world.mapRect(convex.boundingRect());
    const double top = std::max(std::floor(box.top()), 0.0);
    const double bottom = std::min(std::ceil(box.bottom()), double(p.device()->height()));
    for (double y = top; y < bottom; y += kSliceRows) {
        // Device rows y to y + kSliceRows, in the painter's own heights.
        const QPolygonF slice =
            sliceBetween(convex, (y - world.dy()) / k, (std::min(y + kSliceRows, bottom) - world.dy()) / k);
        if (slice.size() < 3)
            continue;
        QPainterPath path;
        path.addPolygon(slice);
        path.closeSubpath();
        p.fillPath(path, brush);
    }
}

// A glow that changes every frame (LiveScenePainter::softGlow), filled as
// its box in bands of rows: the box's edge lies beyond the glow's, where it
// is transparent, so no edge needs smoothing; and a band of so few rows is
// blended on the painting thread, where a larger fill is split over the
// raster pool's threads, whose wake-ups cost more than the blend.
inline void bandedGlow(QPainter& p, QPointF centre, quint32 colour, double radius, double peak)
{
    constexpr int kBandRows = 64;
    const QTransform world = p.worldTransform();
    const QPaintEngine* engine = p.paintEngine();
    const double k = world.m11();
    if (!engine || engine->type() != QPaintEngine::Raster || world.type() > QTransform::TxScale || !(k > 0) ||
        world.m22() != k) {
        LiveScenePainter::softGlow(p, centre, colour, radius, peak);
        return;
    }
    if (!(radius > 0) || !(peak > 0))
        return;
    const QPointF c = world.map(centre);
    const double r = radius * k;
    QRadialGradient g(c, r);
    g.setColorAt(0, sceneColour(colour, peak));
    g.setColorAt(1, sceneColour(colour, 0));
    const QRect device(0, 0, p.device()->width(), p.device()->height());
    const QRect box = QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect() & device;
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = box.top(); y <= box.bottom(); y += kBandRows) {
        // Only the band's span of the disc (and a pixel more): beyond the
        // radius the gradient is wholly transparent, and its blend there
        // leaves every pixel as it was.
        const int y1 = std::min(y + kBandRows, box.bottom() + 1);
        const double dy = c.y() < y ? y - c.y() : c.y() > y1 ? c.y() - y1 : 0.0;
        if (dy >= r)
            continue;
        const double half = std::sqrt(r * r - dy * dy);
        const QRect span =
            QRect(QPoint(int(std::floor(c.x() - half)) - 1, y), QPoint(int(std::ceil(c.x() + half)) + 1, y1 - 1)) & box;
        if (!span.isEmpty())
            p.fillRect(span, g);
    }
    p.restore();
}

} // namespace tavrin::widgets::scene
