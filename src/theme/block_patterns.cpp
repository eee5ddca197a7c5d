/*
 * Draws procedural textures over blocks and keeps the results as image tiles. paintCached looks
 * for a tile by appearance, size and pixel ratio; on a miss it has paint draw one into an image,
 * stores it and copies it to the target. paint sets up clipping and antialiasing, hands over to
 * the helper for the kind and returns the number of marks drawn. Helpers that use chance start
 * from a fixed seed, so the same size gives the same picture on each repaint. The tile cache is
 * shared by the whole process, while separate functions choose a block's kind, tint and opacity.
 */
#include "theme/block_patterns.h"

#include "theme/soft_blur.h"

#include <QCache>
#include <QHash>
#include <QPaintDevice>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::theme {

namespace {

// SplitMix64: tiny state, so making one afresh on every paint costs nothing.
class SeededRandom {
public:
    // The same seed replays the same sequence, which is what keeps a pattern from flickering
    // between repaints.
    explicit SeededRandom(quint64 seed) : m_state(seed) {}

    // Uniform in [0, 1).
    double next()
    {
        // The additions and multiplications are meant to wrap at 64 bits, which unsigned
        // arithmetic guarantees.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits are kept, as many as a double holds exactly, and divided by 2^53. The
        // largest result is just below 1.
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    quint64 m_state;
};

// Takes plain doubles so that callers can mix integer and floating bounds, which std::clamp would
// not deduce.
double clampTo(double v, double lo, double hi)
{
    return std::clamp(v, lo, hi);
}

// Clamps before rounding, so a huge area cannot overflow the int. For grain, a block of 100 by 30
// gives 3000 / 18 = 166.7, so 167 specks; 200 by 40 gives 444 and is held at 420.
int countFor(double v, double lo, double hi)
{
    return static_cast<int>(std::lround(std::clamp(v, lo, hi)));
}

// The opacity replaces the alpha of the base colour and is not multiplied by it. Callers pass
// products such as 2.2 times the alpha, which can pass 1 and are capped here.
QColor at(const QColor& base, double opacity)
{
    QColor c = base;
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor blackAt(double opacity)
{
    return at(QColor(Qt::black), opacity);
}

// This and strokeWith each set both pen and brush, so switching between them leaves nothing over
// from the previous shape.
void fillWith(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

void strokeWith(QPainter& p, const QColor& c, double width, Qt::PenCapStyle cap = Qt::SquareCap)
{
    QPen pen(c, width);
    pen.setCapStyle(cap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// Starts at the lower tip, 0.9 s below the centre, and runs up one side to the notch and down the
// other. The second curve mirrors the first about x.
QPainterPath heartPath(double x, double y, double s)
{
    QPainterPath path(QPointF(x, y + 0.9 * s));
    path.cubicTo(x - 1.6 * s, y - 0.2 * s, x - 0.6 * s, y - 1.3 * s, x, y - 0.35 * s);
    path.cubicTo(x + 0.6 * s, y - 1.3 * s, x + 1.6 * s, y - 0.2 * s, x, y + 0.9 * s);
    path.closeSubpath();
    return path;
}

QPainterPath bowPath(double x, double y, double s)
{
    QPainterPath path;
    // The side factor mirrors one loop into the other; both start and end at the centre, where the
    // knot is added.
    for (const double side : {-1.0, 1.0}) {
        path.moveTo(x, y);
        path.quadTo(x + side * 1.5 * s, y - 0.9 * s, x + side * 1.2 * s, y);
        path.quadTo(x + side * 1.5 * s, y + 0.9 * s, x, y);
        path.closeSubpath();
    }
    path.addEllipse(QPointF(x, y), 0.32 * s, 0.32 * s);
    return path;
}

QPainterPath starPath(double x, double y, double s)
{
    // The control points lie close to the centre, which bends the edges inwards into a
    // four-pointed star. A larger k makes it plumper.
    const double k = 0.18 * s;
    QPainterPath path(QPointF(x, y - s));
    path.quadTo(x + k, y - k, x + s, y);
    path.quadTo(x + k, y + k, x, y + s);
    path.quadTo(x - k, y + k, x - s, y);
    path.quadTo(x - k, y - k, x, y - s);
    path.closeSubpath();
    return path;
}

QPainterPath petalPath(double s)
{
    // Drawn around the origin so that the caller can translate and rotate it into place.
    QPainterPath path(QPointF(0, -s));
    path.cubicTo(0.9 * s, -0.6 * s, 0.8 * s, 0.7 * s, 0, s);
    path.cubicTo(-0.8 * s, 0.7 * s, -0.9 * s, -0.6 * s, 0, -s);
    path.closeSubpath();
    return path;
}

// Rising diagonals every `step` px; with `falling`, the mirrored ones too.
int diagonals(QPainter& p, double w, double h, double step, bool falling, const QColor& c)
{
    strokeWith(p, c, 1.0);
    int lines = 0;
    // Each line moves h to the right over the height, so it starts as far left as -h to cover the
    // left corner. With w = 30, h = 12 and step 6, a runs from -12 to 36: 9 lines, or 18 with the
    // falling ones.
    for (double a = -h; a < w + h; a += step) {
        p.drawLine(QPointF(a, h), QPointF(a + h, 0));
        ++lines;
        if (falling) {
            p.drawLine(QPointF(a, 0), QPointF(a + h, h));
            ++lines;
        }
    }
    return lines;
}

// Shapes scattered by a seeded generator: size first, then the position.
template <typename Shape>
int scatter(QPainter& p, double w, double h, quint64 seed, int count, double sizeSpan, double sizeBase,
            const QColor& c, Shape shape)
{
    SeededRandom r(seed);
    fillWith(p, c);
    for (int i = 0; i < count; ++i) {
        // Each draw has its own statement because the order of evaluation of function arguments is
        // not fixed, and another order would move the shapes. Sizes run from sizeBase up to
        // sizeBase + sizeSpan.
        const double s = r.next() * sizeSpan + sizeBase;
        const double x = r.next() * w;
        const double y = r.next() * h;
        p.drawPath(shape(x, y, s));
    }
    return count;
}

int paintGrain(QPainter& p, double w, double h, const QColor& tint, double a)
{
    SeededRandom r(42);
    const int count = countFor(w * h / 18.0, 24, 420);
    // The factor sets this mark's strength relative to the block's alpha and the cap keeps it
    // faint: at a = 0.2 the tinted specks get 0.23, well under 0.55.
    const QColor even = at(tint, clampTo(1.15 * a, 0, 0.55));
    const QColor odd = blackAt(clampTo(0.65 * a, 0, 0.28));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = r.next() * w;
        const double y = r.next() * h;
        const double radius = r.next() * 0.55 + 0.45;
        p.setBrush(i % 2 == 0 ? even : odd);
        p.drawEllipse(QPointF(x, y), radius, radius);
    }
    return count;
}

int paintFacet(QPainter& p, double w, double h, const QColor& tint, double a)
{
    const QColor dark = blackAt(clampTo(0.42 * a, 0, 0.24));
    const QColor light = at(tint, clampTo(0.34 * a, 0, 0.22));
    QPen edge(at(tint, clampTo(0.72 * a, 0, 0.36)), 0.75);
    int bands = 0;
    // Starts one band before the left edge and runs past the right one, so slanted sides leave no
    // gap. A width of 100 gives 7 bands, from -24 to 120.
    for (double o = -24; o < w + 24; o += 24, ++bands) {
        const double k = bands % 2 == 0 ? 0.75 : 0.35;
        const QPointF tri[3] = {{o, 0}, {o + 24, 0}, {o + k * 24, h}};
        // The exact comparison holds because k was assigned from this same literal.
        fillWith(p, k == 0.75 ? dark : light);
        p.drawPolygon(tri, 3);
        // fillWith has just removed the pen, so the edge pen has to be set again for each band.
        p.setPen(edge);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(o + 24, 0), QPointF(o + k * 24, h));
    }
    return bands;
}

int paintWave(QPainter& p, double w, double h, const QColor& tint, double a)
{
    strokeWith(p, at(tint, clampTo(0.95 * a, 0, 0.42)), 0.9);
    const double heights[3] = {0.24, 0.52, 0.78};
    for (int i = 0; i < 3; ++i) {
        const double y = heights[i] * h;
        QPainterPath path(QPointF(0, y));
        // Steps of 8 px approximate the sine with straight pieces. The last piece may pass the
        // right edge by up to 8 px, and the clip set in paint cuts it off. The 1.4 i term shifts
        // the phase so that the three lines do not run in parallel.
        for (double x = 0; x < w; x += 8)
            path.lineTo(x + 8, y + 2.6 * std::sin(x / 11.0 + 1.4 * i));
        p.drawPath(path);
    }
    return 3;
}

int paintRain(QPainter& p, double w, double h, const QColor& tint, double a)
{
    SeededRandom r(7);
    const int count = countFor(w / 5.0, 4, 90);
    for (int i = 0; i < count; ++i) {
        // Drops may start up to h beyond the right edge. As they lean left by about a third of
        // their length, some reach back in; the others are clipped but still counted.
        const double x = r.next() * (w + h);
        const double y = r.next() * h;
        const double length = r.next() * 13 + 5;
        const QColor c = at(tint, (r.next() * 1.3 + 0.5) * a);
        // This draw is taken after the one for the opacity. About one drop in four comes out
        // thick.
        strokeWith(p, c, r.next() < 0.25 ? 1.4 : 0.8);
        p.drawLine(QPointF(x, y), QPointF(x - 0.34 * length, y + length));
    }
    return count;
}

int paintMetalBrush(QPainter& p, double w, double h, const QColor& tint, double a)
{
    // Alignment coordinates: (-1, -1) is the top-left corner, (1, 1) the bottom-right.
    auto aligned = [&](double ax, double ay) { return QPointF((ax + 1) * w / 2, (ay + 1) * h / 2); };
    // The sheen is laid down first so that the brushed lines lie over it. Its stops alternate
    // between clear and tinted, giving two soft bands across the block.
    QLinearGradient sheen(aligned(-0.9, -0.6), aligned(0.9, 0.6));
    sheen.setColorAt(0, at(tint, 0));
    sheen.setColorAt(0.28, at(tint, clampTo(0.52 * a, 0, 0.24)));
    sheen.setColorAt(0.48, at(tint, 0));
    sheen.setColorAt(0.72, at(tint, clampTo(0.3 * a, 0, 0.16)));
    sheen.setColorAt(1.0, at(tint, 0));
    p.fillRect(QRectF(0, 0, w, h), sheen);

    SeededRandom r(11);
    int lines = 0;
    for (double y = 0.6; y < h; y += 1.45, ++lines) {
        // Both values are drawn before the choice, so either branch uses up the same amount of the
        // sequence. About 64 % of the lines are tinted and the rest are dark.
        const double pick = r.next();
        const double strength = r.next();
        const QColor c = pick >= 0.36 ? at(tint, clampTo((strength * 0.95 + 0.28) * a, 0, 0.36))
                                      : blackAt(clampTo((strength * 0.85 + 0.45) * a, 0, 0.35));
        const double width = r.next() < 0.25 ? 1.05 : 0.65;
        // Each end is inset by less than 24 % of the width, so a line never turns around: at w =
        // 100 it starts before 24 and ends after 76.
        const double from = r.next() * 0.24 * w;
        const double to = w - r.next() * 0.24 * w;
        strokeWith(p, c, width);
        p.drawLine(QPointF(from, y), QPointF(to, y));
    }
    return lines;
}

int paintCarbonWeave(QPainter& p, double w, double h, const QColor& tint, double a)
{
    const QColor upper = at(tint, clampTo(0.68 * a, 0, 0.28));
    const QColor lower = blackAt(clampTo(0.72 * a, 0, 0.32));
    p.setPen(Qt::NoPen);
    int cells = 0;
    int row = 0;
    for (double y = 0; y < h; y += 5, ++row) {
        int column = 0;
        for (double x = 0; x < w; x += 5, ++column, ++cells) {
            // Cells alternate in pairs and the pattern shifts by one cell per row, which gives the
            // diagonal weave. Row 0 goes upper, upper, lower, lower; row 1 goes upper, lower,
            // lower, upper.
            if ((row + column) % 4 < 2) {
                p.setBrush(upper);
                p.drawRect(QRectF(QPointF(x + 0.5, y + 0.5), QPointF(x + 4.5, y + 2.7)));
            } else {
                p.setBrush(lower);
                p.drawRect(QRectF(QPointF(x + 0.5, y + 2.4), QPointF(x + 4.5, y + 4.6)));
            }
        }
    }
    return cells;
}

int paintSakura(QPainter& p, double w, double h, const QColor& tint, double a)
{
    SeededRandom r(43);
    const int count = countFor(w * h / 1000.0, 2, 20);
    fillWith(p, at(tint, 1.6 * a));
    for (int i = 0; i < count; ++i) {
        const double x = r.next() * w;
        const double y = r.next() * h;
        const double s = r.next() * 3.4 + 2.6;
        const double angle = r.next() * 2 * std::numbers::pi;
        // Saving and restoring around each petal keeps its translation and rotation from adding to
        // the next one's.
        p.save();
        p.translate(x, y);
        // QPainter::rotate expects degrees, while the angle was drawn in radians.
        p.rotate(angle * 180.0 / std::numbers::pi);
        p.drawPath(petalPath(s));
        p.restore();
    }
    return count;
}

int paintBubble(QPainter& p, double w, double h, const QColor& tint, double a)
{
    SeededRandom r(47);
    const int count = countFor(w * h / 900.0, 2, 22);
    const QColor ring = at(tint, 1.6 * a);
    const QColor shine = at(tint, 2.1 * a);
    for (int i = 0; i < count; ++i) {
        const double radius = r.next() * 4.5 + 2.2;
        const double x = r.next() * w;
        const double y = r.next() * h;
        strokeWith(p, ring, 0.9);
        p.drawEllipse(QPointF(x, y), radius, radius);
        fillWith(p, shine);
        // The highlight sits up and to the left of the centre and scales with the radius, so it
        // stays inside the ring.
        p.drawEllipse(QPointF(x - 0.32 * radius, y - 0.32 * radius), 0.24 * radius, 0.24 * radius);
    }
    return count;
}

int paintSprinkles(QPainter& p, double w, double h, const QColor& tint, double a)
{
    SeededRandom r(53);
    const int count = countFor(w * h / 680.0, 3, 28);
    for (int i = 0; i < count; ++i) {
        const double x = r.next() * w;
        const double y = r.next() * h;
        const double length = r.next() * 3.8 + 3.2;
        // Half a turn is enough, because a line through its own centre looks the same after 180
        // degrees.
        const double angle = r.next() * std::numbers::pi;
        const QColor c = at(tint, (r.next() * 0.8 + 1.2) * a);
        const QPointF half(std::cos(angle) * length / 2, std::sin(angle) * length / 2);
        strokeWith(p, c, 1.8, Qt::RoundCap);
        p.drawLine(QPointF(x, y) - half, QPointF(x, y) + half);
    }
    return count;
}

int paintFirefly(QPainter& p, double w, double h, const QColor& tint, double a)
{
    SeededRandom r(59);
    const int count = countFor(w * h / 1100.0, 2, 18);
    const QColor glow = at(tint, 0.85 * a);
    const QColor core = at(tint, 2.2 * a);
    for (int i = 0; i < count; ++i) {
        const double x = r.next() * w;
        const double y = r.next() * h;
        const double s = r.next() * 2.8 + 1.6;
        // The glow goes first so that the core stays crisp on top; fillWith then sets pen and
        // brush for the core.
        drawBlurredCircle(p, QPointF(x, y), 2.1 * s, 3.5, glow);
        fillWith(p, core);
        p.drawEllipse(QPointF(x, y), 0.65 * s, 0.65 * s);
    }
    return count;
}

int paintLinen(QPainter& p, double w, double h, const QColor& tint, double a)
{
    SeededRandom r(71);
    int lines = 0;
    // Horizontal threads come first and share the generator with the vertical ones, so the height
    // also affects how strong the vertical threads are. A block of 50 by 30 gets 11 + 14 = 25
    // threads.
    for (double y = 1.2; y < h; y += 2.8, ++lines) {
        strokeWith(p, at(tint, clampTo((r.next() * 0.55 + 0.45) * a, 0, 0.32)), 0.65);
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    for (double x = 1.6; x < w; x += 3.6, ++lines) {
        strokeWith(p, at(tint, clampTo((r.next() * 0.45 + 0.3) * a, 0, 0.24)), 0.6);
        p.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    return lines;
}

int paintDotGrid(QPainter& p, double w, double h, const QColor& tint, double a)
{
    fillWith(p, at(tint, 1.6 * a));
    int dots = 0;
    // The grid is anchored at the top left, so resizing adds or removes dots without moving the
    // rest. A block of 20 by 12 has columns at 3, 10, 17 and rows at 3, 10: 6 dots.
    for (double x = 3; x < w; x += 7) {
        for (double y = 3; y < h; y += 7, ++dots)
            p.drawEllipse(QPointF(x, y), 1.1, 1.1);
    }
    return dots;
}

// Holds what a tile's pixels depend on; a new input to the painting has to be added here and to
// the hash, or stale tiles would be shown. Alpha and ratio are rounded to integers so that they
// compare exactly: 0.1496 and 0.1504 both become 150 and share a tile.
struct TileKey {
    int kind;
    QRgb tint;
    int alpha; // thousandths
    int width;
    int height;
    int ratio; // hundredths

    bool operator==(const TileKey&) const = default;
};

size_t qHash(const TileKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.kind, k.tint, k.alpha, k.width, k.height, k.ratio);
}

// Painted tiles, up to 32 MB.
QCache<TileKey, QImage>& tileCache()
{
    // Costs are counted in KiB, so the limit is 32 * 1024. QCache owns the images and drops the
    // least recently used ones when room is needed.
    static QCache<TileKey, QImage> cache(32 * 1024);
    return cache;
}

} // namespace

void clearBlockTextureCache()
{
    tileCache().clear();
}

void BlockTexturePainter::paintCached(QPainter& painter, const QSizeF& size) const
{
    // Rounded up so that the tile covers a fractional size; the excess is clipped when it is
    // drawn.
    const int w = static_cast<int>(std::ceil(size.width()));
    const int h = static_cast<int>(std::ceil(size.height()));
    if (w <= 0 || h <= 0)
        return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const TileKey key{static_cast<int>(kind), tint.rgba(), static_cast<int>(std::lround(alpha * 1000)), w, h,
                      static_cast<int>(std::lround(ratio * 100))};
    const QImage* tile = tileCache().object(key);
    if (!tile) {
        // The image is sized in device pixels: a width of 101 at ratio 1.5 needs 152. Setting the
        // ratio before painting lets paint work in logical units.
        auto* image = new QImage(QSize(static_cast<int>(std::ceil(w * ratio)), static_cast<int>(std::ceil(h * ratio))),
                                 QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(ratio);
        // A new QImage has undefined contents, and the patterns leave gaps between their marks.
        image->fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is handed to the cache, which may
            // delete it.
            QPainter p(image);
            paint(p, QSizeF(w, h));
        }
        // The cache takes ownership and deletes the image at once if it costs more than the limit,
        // so the tile is looked up again and the raw pointer is not reused. A tile of 400 by 80
        // pixels takes 128000 bytes and costs 125; tiny ones are counted as 1.
        tileCache().insert(key, image, std::max<qsizetype>(1, image->sizeInBytes() / 1024));
        tile = tileCache().object(key);
        // The pattern is then painted directly, and the comma with void() discards the mark count
        // because this method returns nothing.
        if (!tile) // larger than the whole cache
            return paint(painter, size), void();
    }
    painter.save();
    // Cuts the tile to the real size, so a width of 100.4 shows no more than that of its 101 tile.
    // Intersecting respects a clip the caller has already set.
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    painter.drawImage(QPointF(0, 0), *tile);
    painter.restore();
}

const QList<BlockTextureKind>& defaultBlockTextures()
{
    // The order counts: textureForBlock picks by index, so adding, removing or moving an entry
    // changes the texture of existing blocks.
    static const QList<BlockTextureKind> kinds{BlockTextureKind::stripe, BlockTextureKind::dotGrid,
                                               BlockTextureKind::grain,  BlockTextureKind::hatch,
                                               BlockTextureKind::facet,  BlockTextureKind::wave};
    return kinds;
}

BlockTextureKind textureForBlock(const QString& taskId, const std::optional<QList<BlockTextureKind>>& allowed)
{
    // An empty list is treated like an absent one, which also keeps the modulo below from dividing
    // by zero.
    const QList<BlockTextureKind>& kinds = allowed && !allowed->isEmpty() ? *allowed : defaultBlockTextures();
    // The seed is constant, so a task keeps its texture from one call to the next as long as the
    // list is the same.
    const size_t hash = qHashMulti(0, taskId, QStringLiteral("texture"));
    // The remainder stays in unsigned arithmetic and cannot be negative. With the six defaults, a
    // hash of 20 gives index 2, grain.
    return kinds[static_cast<qsizetype>(hash % static_cast<size_t>(kinds.size()))];
}

QColor blockTextureTint(const ThemePack& pack, quint32 blockTextColour)
{
    // A tint set by the pack wins; otherwise the marks take the colour of the block's text.
    return QColor::fromRgba(pack.blockTextureTint.value_or(blockTextColour));
}

double blockTextureOpacity(const ThemePack& pack)
{
    // Kept between 0.08 and 0.24: a pack alpha of 0.2 gives 0.19, 0.05 is raised to 0.08 and 0.3
    // is lowered to 0.24.
    return std::clamp(0.95 * pack.blockTextureAlpha, 0.08, 0.24);
}

int BlockTexturePainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0)
        return 0;
    const double a = alpha;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Several helpers draw beyond the rectangle and rely on this clip. Together with the save and
    // restore it leaves the caller's painter as it was.
    p.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    int marks = 0;
    // There is no default branch, so a value without a case draws nothing and returns 0.
    switch (kind) {
    case BlockTextureKind::stripe:
        marks = diagonals(p, w, h, 6, false, at(tint, a));
        break;
    case BlockTextureKind::dotGrid:
        marks = paintDotGrid(p, w, h, tint, a);
        break;
    case BlockTextureKind::grain:
        marks = paintGrain(p, w, h, tint, a);
        break;
    case BlockTextureKind::hatch:
        marks = diagonals(p, w, h, 9, true, at(tint, a));
        break;
    case BlockTextureKind::facet:
        marks = paintFacet(p, w, h, tint, a);
        break;
    case BlockTextureKind::wave:
        marks = paintWave(p, w, h, tint, a);
        break;
    case BlockTextureKind::rain:
        marks = paintRain(p, w, h, tint, a);
        break;
    case BlockTextureKind::metalBrush:
        marks = paintMetalBrush(p, w, h, tint, a);
        break;
    case BlockTextureKind::carbonWeave:
        marks = paintCarbonWeave(p, w, h, tint, a);
        break;
    case BlockTextureKind::heart:
        // The arguments after the size are seed, count, size span and size base. A block of 120 by
        // 30 gets 3600 / 900 = 4 hearts, sized from 3 to just under 7.
        marks = scatter(p, w, h, 23, countFor(w * h / 900.0, 2, 26), 4, 3, at(tint, 1.5 * a), heartPath);
        break;
    case BlockTextureKind::bow:
        marks = scatter(p, w, h, 29, countFor(w * h / 1300.0, 2, 18), 4, 4, at(tint, 1.5 * a), bowPath);
        break;
    case BlockTextureKind::sparkle:
        marks = scatter(p, w, h, 31, countFor(w * h / 700.0, 2, 22), 3.5, 2.5, at(tint, 1.6 * a), starPath);
        break;
    case BlockTextureKind::sakuraPetal:
        marks = paintSakura(p, w, h, tint, a);
        break;
    case BlockTextureKind::bubble:
        marks = paintBubble(p, w, h, tint, a);
        break;
    case BlockTextureKind::sprinkles:
        marks = paintSprinkles(p, w, h, tint, a);
        break;
    case BlockTextureKind::firefly:
        marks = paintFirefly(p, w, h, tint, a);
        break;
    case BlockTextureKind::linen:
        marks = paintLinen(p, w, h, tint, a);
        break;
    }
    p.restore();
    return marks;
}

} // namespace tavrin::theme
