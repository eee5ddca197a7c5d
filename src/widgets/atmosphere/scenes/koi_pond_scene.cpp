// The koi pond background: water, specks, wandering light, six koi on
// looping paths with periodic dashes, and lily pads over them.

#include "widgets/atmosphere/scenes/live_scene_painter.h"
#include "widgets/atmosphere/scenes/scene_pieces.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintEngine>
#include <QRadialGradient>


#include <algorithm>
#include <cstring>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

namespace tavrin::widgets {

namespace {

constexpr double kPi = std::numbers::pi;

struct KoiPalette {
    quint32 body, patch, accent;
};
constexpr std::array<KoiPalette, 6> kPalettes{{
    {0xFFF8F4EC, 0xFFE5482A, 0x00000000},
    {0xFFF4B23F, 0xFFFFE1A0, 0x00000000},
    {0xFFF8F4EC, 0xFF1E1B1B, 0xFFE5482A},
    {0xFFE5482A, 0xFFF8F4EC, 0x00000000},
    {0xFFF8F4EC, 0xFFF08A2E, 0xFF1E1B1B},
    {0xFFE9EEF2, 0xFF8FA6BD, 0xFFF08A2E},
}};

double fmod0(double x, double m) { return x - m * std::floor(x / m); }

double direction(QPointF v) { return std::atan2(v.y(), v.x()); }

QPointF polar(double angle) { return {std::cos(angle), std::sin(angle)}; }

// A quadratic curve over every inner point to the midpoint of the next, as
// straight lines: each piece cut into as few as keep within this tolerance
// of it (a fill of lines skips the rasteriser's cutting of curves). Into a
// plain vector: a frame builds a few thousand such points.
void appendSmoothLines(std::vector<QPointF>& lines, const QPointF* pts, int n, double tolerance)
{
    QPointF from = pts[0];
    lines.push_back(from);
    for (int j = 1; j <= n - 2; ++j) {
        const QPointF control = pts[j], to = (pts[j] + pts[j + 1]) / 2;
        // k lines keep within |from - 2 control + to| / (4 k²) of the curve.
        const QPointF bend = from - 2 * control + to;
        const double depth = std::sqrt(bend.x() * bend.x() + bend.y() * bend.y()) / 4;
        const int k = std::clamp(static_cast<int>(std::ceil(std::sqrt(depth / tolerance))), 1, 8);
        for (int i = 1; i <= k; ++i) {
            const double u = double(i) / k;
            lines.push_back((1 - u) * (1 - u) * from + 2 * u * (1 - u) * control + u * u * to);
        }
        from = to;
    }
    lines.push_back(pts[n - 1]);
}

QPolygonF smoothLines(const QPointF* pts, int n, bool close, double tolerance)
{
    std::vector<QPointF> lines;
    lines.reserve(size_t(8 * n));
    appendSmoothLines(lines, pts, n, tolerance);
    if (close)
        lines.push_back(pts[0]);
    return QPolygonF(QList<QPointF>(lines.begin(), lines.end()));
}

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// The unit normals of the smooth curve through pts (n at most 17).
std::array<QPointF, 17> curveNormals(const QPointF* pts, int n)
{
    std::array<QPointF, 17> normals;
    for (int i = 0; i < n; ++i) {
        const QPointF d = pts[std::min(i + 1, n - 1)] - pts[std::max(i - 1, 0)];
        double length = std::hypot(d.x(), d.y());
        if (length == 0)
            length = 1;
        normals[static_cast<size_t>(i)] = QPointF(-d.y() / length, d.x() / length);
    }
    return normals;
}

// The band of this half width about the smooth curve through pts (as
// smoothLines() draws it), closed, appended to `ring`: a fill of it costs
// a fraction of a stroke's. Bands appended one after another fill as
// their union under the winding rule (the lines joining them cancel).
void appendBand(std::vector<QPointF>& ring, const QPointF* pts, const std::array<QPointF, 17>& normals, int n, double half)
{
    std::array<QPointF, 17> a, b;
    for (int i = 0; i < n; ++i) {
        const QPointF normal = normals[static_cast<size_t>(i)];
        a[static_cast<size_t>(i)] = pts[i] + half * normal;
        b[static_cast<size_t>(n - 1 - i)] = pts[i] - half * normal;
    }
    // A band's edge is a step of a blur: lines within half a pixel of the
    // curve do.
    const size_t start = ring.size();
    appendSmoothLines(ring, a.data(), n, 0.5);
    appendSmoothLines(ring, b.data(), n, 0.5);
    ring.push_back(ring[start]);
}

// Where a blurred stroke's profile falls to each of its steps' levels, in
// widths, and its peak: the same for every stroke of one sigma to width.
struct StrokeSteps {
    static constexpr int kSteps = 2;
    double peak = 0;
    std::array<double, kSteps> reach{};
};

StrokeSteps strokeSteps(double sigma, double width)
{
    const double u = sigma / width;
    const auto profile = [&](double x) { return normalCdf((0.5 - x) / u) - normalCdf((-0.5 - x) / u); };
    StrokeSteps out;
    out.peak = profile(0);
    for (int i = 0; i < StrokeSteps::kSteps; ++i) {
        const double level = out.peak * (i + 0.5) / StrokeSteps::kSteps;
        double lo = 0, hi = 0.5 + 4 * u;
        for (int k = 0; k < 24; ++k) {
            const double mid = (lo + hi) / 2;
            (profile(mid) > level ? lo : hi) = mid;
        }
        out.reach[static_cast<size_t>(i)] = lo;
    }
    return out;
}

// The steps of the few ratios of sigma to width the koi use, found once
// per painting thread.
const StrokeSteps& cachedStrokeSteps(double sigma, double width)
{
    thread_local std::array<std::pair<long, StrokeSteps>, 4> kept{};
    thread_local size_t next = 0;
    const long key = std::lround(sigma / width * 1e9);
    for (const auto& [k, steps] : kept)
        if (k == key && steps.peak > 0)
            return steps;
    auto& slot = kept[next];
    next = (next + 1) % kept.size();
    slot = {key, strokeSteps(sigma, width)};
    return slot.second;
}

// A stroke of this width along the smooth curves through each run of
// points, blurred by sigma, as a few bands of falling width stacked: the
// blurred band's profile in steps, without a mask blur. The curves' bands
// of a step are one fill (where they meet, filled once).
void softStroke(QPainter& p, std::initializer_list<std::pair<const QPointF*, int>> curves, const QColor& colour,
                double sigma, double width)
{
    if (!(sigma > 0) || !(width > 0))
        return;
    const StrokeSteps& steps = cachedStrokeSteps(sigma, width);
    // Each step's share of the peak, composited over the others.
    QColor step = colour;
    step.setAlphaF(1 - std::pow(1 - colour.alphaF() * steps.peak, 1.0 / StrokeSteps::kSteps));
    std::array<std::array<QPointF, 17>, 2> normals;
    size_t c = 0;
    for (const auto& [pts, n] : curves)
        if (c < normals.size())
            normals[c++] = curveNormals(pts, std::min(n, 17));
    p.save();
    // A step of a few per cent needs no smoothing of its own edge.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(step);
    thread_local std::vector<QPointF> bands;
    for (const double reach : steps.reach) {
        bands.clear();
        c = 0;
        for (const auto& [pts, n] : curves)
            if (c < normals.size())
                appendBand(bands, pts, normals[c++], std::min(n, 17), reach * width);
        p.drawPolygon(bands.data(), int(bands.size()), Qt::WindingFill);
    }
    p.restore();
}

// The steps a blurred shape is filled in: each a part of sigma to grow
// (or shrink) it by about its box's centre, and its share of the colour.
constexpr std::array<std::pair<double, double>, 3> kSoftSteps{{{1.5, 0.16}, {0.5, 0.36}, {-0.5, 0.5}}};

QTransform softStep(const QRectF& box, double grow, double sigma)
{
    const QPointF c = box.center();
    const double sx = std::max(0.05, 1 + 2 * grow * sigma / box.width());
    const double sy = std::max(0.05, 1 + 2 * grow * sigma / box.height());
    return QTransform::fromTranslate(c.x(), c.y()).scale(sx, sy).translate(-c.x(), -c.y());
}

void fillShape(QPainter& p, const QPainterPath& shape) { p.drawPath(shape); }

// A polygon filled as one: without a path made of it and read back.
void fillShape(QPainter& p, const QPolygonF& shape) { p.drawPolygon(shape); }

// A filled shape (a path or a polygon) blurred by sigma, as three fills of
// it grown or shrunk about its centre by a part of sigma: the blurred
// edge's profile in steps, without a mask blur or a wide stroke.
template <typename Shape>
void softFill(QPainter& p, const Shape& shape, const QColor& colour, double sigma)
{
    const QRectF box = shape.boundingRect();
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    p.save();
    // Each step is a fraction of the blurred edge: its own edge needs no
    // smoothing.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    for (const auto& [grow, share] : kSoftSteps) {
        QColor step = colour;
        step.setAlphaF(colour.alphaF() * share);
        p.setBrush(step);
        fillShape(p, softStep(box, grow, sigma).map(shape));
    }
    p.restore();
}

void fillDisc(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
}

// Whether the painter draws into a raster image: there the koi take the
// cheaper ways below, which any other device (a recording, a picture)
// would not show as the shapes they stand for.
bool onRaster(const QPainter& p)
{
    const QPaintEngine* engine = p.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && p.testRenderHint(QPainter::Antialiasing);
}

// A thin faint line as a hairline of the same weight (width times alpha):
// a hairline is drawn pixel by pixel, where a stroke of a thin width is
// an outline filled through the rasteriser.
QPen hairline(const QColor& colour, double width)
{
    QColor c = colour;
    c.setAlphaF(std::clamp(colour.alphaF() * width, 0.0, 1.0));
    QPen pen(c, 0);
    pen.setCosmetic(true);
    return pen;
}

// The scale of a transform that scales both axes alike (turned or not);
// 0 for any other.
double uniformScale(const QTransform& m)
{
    if (m.type() > QTransform::TxRotate)
        return 0;
    const double a = std::hypot(m.m11(), m.m12()), b = std::hypot(m.m21(), m.m22());
    return std::abs(a - b) <= 1e-9 * std::max(a, b) ? a : 0;
}

// Under this scale a koi is drawn without its fine lines: its scales, fin
// rays and whiskers (a fraction of a pixel wide at full size) and its
// eyes' glints are each under a sixth of a device pixel there, and its
// soft shades a faint pixel or two. Only a blurred copy is painted so small
// (the wash's, at a ninth of its size and blurred by two of its pixels),
// under whose blur they are lost.
constexpr double kFineLinesScale = 0.25;

// The device length from which a koi's scales are drawn as plain hairlines.
constexpr double kPlainScalesLength = 96;

// Two scratch pictures of one koi's body (its fill, its markings), in
// device pixels, kept between frames as memory and with their paint
// engines; they grow to the largest body drawn, and a body uses their top
// left corner, where it clears what it reads of them.
std::array<QImage, 2>& bodyLayers(QSize size)
{
    thread_local std::array<QImage, 2> layers;
    for (QImage& layer : layers)
        if (layer.width() < size.width() || layer.height() < size.height())
            layer = QImage(std::max(layer.width(), size.width()), std::max(layer.height(), size.height()),
                           QImage::Format_ARGB32_Premultiplied);
    return layers;
}

void clearRect(QImage& image, const QRect& r)
{
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(bits + y * stride + qsizetype(r.left()) * 4, 0, size_t(r.width()) * 4);
}

// The parts of `box` (in its own pixels, from its top left) the closed
// polygon `points` (device pixels) lies over: bands of rows, each as wide
// as the polygon's pieces within them and a pixel. A turned koi fills
// a fraction of its box, and each pass over its pictures costs by pixels.
void polygonBands(const std::vector<QPointF>& points, const QRect& box, std::vector<QRect>& out)
{
    constexpr int kBand = 16;
    out.clear();
    const int bands = (box.height() + kBand - 1) / kBand;
    thread_local std::vector<std::pair<double, double>> spans;
    spans.assign(size_t(bands), {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()});
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const QPointF a = points[i] - QPointF(box.topLeft()), b = points[(i + 1) % n] - QPointF(box.topLeft());
        const double lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
        const int first = std::clamp(int(std::floor(lo / kBand)), 0, bands - 1);
        const int last = std::clamp(int(std::floor(hi / kBand)), 0, bands - 1);
        for (int k = first; k <= last; ++k) {
            // The piece of the side within the band's rows.
            const double top = std::max(lo, double(k * kBand)), bottom = std::min(hi, double((k + 1) * kBand));
            double xa = a.x(), xb = b.x();
            if (b.y() != a.y()) {
                const double slope = (b.x() - a.x()) / (b.y() - a.y());
                xa = a.x() + (top - a.y()) * slope;
                xb = a.x() + (bottom - a.y()) * slope;
            }
            auto& [from, to] = spans[size_t(k)];
            from = std::min({from, xa, xb});
            to = std::max({to, xa, xb});
        }
    }
    const QRect within(QPoint(), box.size());
    for (int k = 0; k < bands; ++k) {
        const auto [from, to] = spans[size_t(k)];
        if (!(from <= to))
            continue;
        const int left = int(std::floor(from)) - 1, right = int(std::ceil(to)) + 1;
        const QRect band = QRect(QPoint(left, k * kBand), QPoint(right, (k + 1) * kBand - 1)) & within;
        if (!band.isEmpty())
            out.push_back(band);
    }
}

// The body filled and then `draw` over it only where it lies, as a clip to
// the outline shows it, without the clip (whose mask and clipped fills cost
// more than the body's own fill): the body's one smoothed fill in a small
// picture, the markings plainly in another, kept to the body by the first
// one's coverage; then the two blended in turn. `draw` is given the
// markings' picture too, for what it blends into it itself. Only on a
// raster image; false where it cannot (nothing drawn).
bool drawInLayer(QPainter& p, const QPainterPath& outline, const QColor& fill,
                 const std::function<void(QPainter&, QImage*)>& draw)
{
    if (!onRaster(p) || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform world = p.worldTransform();
    const QRect device(0, 0, p.device()->width(), p.device()->height());
    // The outline's own points in device pixels bound it closer than its
    // box turned with the koi.
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    for (int i = 0, n = outline.elementCount(); i < n; ++i) {
        const QPointF at = world.map(QPointF(outline.elementAt(i)));
        x0 = i == 0 ? at.x() : std::min(x0, at.x());
        x1 = i == 0 ? at.x() : std::max(x1, at.x());
        y0 = i == 0 ? at.y() : std::min(y0, at.y());
        y1 = i == 0 ? at.y() : std::max(y1, at.y());
    }
    const QRect box = QRectF(QPointF(x0, y0), QPointF(x1, y1)).toAlignedRect().adjusted(-1, -1, 1, 1) & device;
    if (box.isEmpty())
        return true;
    auto& [body, markings] = bodyLayers(box.size());
    // Only where the body lies is read back: elsewhere it leaves nothing.
    thread_local std::vector<QPointF> points;
    thread_local std::vector<QRect> bands;
    points.clear();
    for (int i = 0, n = outline.elementCount(); i < n; ++i)
        points.push_back(world.map(QPointF(outline.elementAt(i))));
    polygonBands(points, box, bands);
    for (const QRect& band : bands) {
        clearRect(body, band);
        clearRect(markings, band);
    }
    const QTransform toLayer = world * QTransform::fromTranslate(-box.x(), -box.y());
    {
        QPainter bp(&body);
        bp.setRenderHint(QPainter::Antialiasing);
        bp.setWorldTransform(toLayer);
        bp.fillPath(outline, fill);
    }
    {
        QPainter mp(&markings);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.setWorldTransform(toLayer);
        draw(mp, &markings);
        mp.resetTransform();
        mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        for (const QRect& band : bands)
            mp.drawImage(band.topLeft(), body, band);
    }
    p.save();
    p.resetTransform();
    for (const QRect& band : bands) {
        p.drawImage(box.topLeft() + band.topLeft(), body, band);
        p.drawImage(box.topLeft() + band.topLeft(), markings, band);
    }
    p.restore();
    return true;
}


// The wandering light's glows, kept as pictures by radius (quarter device
// pixels) and colour for the painting threads, within a budget: a glow
// this wide is a gradient over a hundred thousand pixels or more, and the
// blend of its picture costs a fraction of that.
// A glow's picture, keyed by its radius in quarters of a device pixel and
// its peak colour.
QImage glowPicture(int quarters, QRgb peak)
{
    static scene::BoundedPictures<quint64, qsizetype(24) << 20> pictures;
    const quint64 key = (quint64(quint32(quarters)) << 32) | peak;
    return pictures.get(key, [&] {
        const double radius = quarters / 4.0;
        const int half = int(std::ceil(radius)) + 1;
        QImage picture(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(half, half);
        QRadialGradient g(c, radius);
        g.setColorAt(0, QColor::fromRgba(peak));
        g.setColorAt(1, QColor::fromRgba(peak & 0x00FFFFFFu));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, radius, radius);
        p.end();
        return picture;
    });
}

QColor scaleColour() { return sceneColour(0xFFFFFFFF, 0.12); }

// A koi's scales are half rings alike, turned alike: on the picture of its
// markings they are blended from kept pictures of one, by its radius
// (eighths of a device pixel), the koi's heading (to two degrees: a tenth
// of a pixel at the ring's ends) and the ring's centre to half a pixel,
// each as the smoothed stroke draws it. A line of a few per cent moved by
// a quarter pixel is a level or two; the stroke of eighteen small curves
// costs several times their blends.
QImage scalePicture(double radius, int degrees, int phase)
{
    static scene::BoundedPictures<quint64, qsizetype(2) << 20> pictures;
    const int eighths = std::max(1, static_cast<int>(std::lround(radius * 8)));
    const quint64 key = (quint64(quint32(eighths)) << 32) | (quint64(degrees) << 2) | quint64(phase);
    return pictures.get(key, [&] {
        const double r = eighths / 8.0;
        const int half = static_cast<int>(std::ceil(r)) + 2;
        QImage picture(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(half + 0.5 * (phase & 1), half + 0.5 * (phase >> 1));
        p.rotate(degrees);
        QPainterPath arc;
        const QRectF square(-r, -r, 2 * r, 2 * r);
        arc.arcMoveTo(square, -90);
        arc.arcTo(square, -90, -180);
        p.strokePath(arc, hairline(scaleColour(), 0.5));
        p.end();
        return picture;
    });
}

// Blends `picture` (premultiplied) over `image` with its top left at `at`,
// as a painter's source-over does.
void blendPicture(QImage& image, const QImage& picture, QPoint at)
{
    const QRect onto = QRect(at, picture.size()) & image.rect();
    for (int y = onto.top(); y <= onto.bottom(); ++y) {
        auto* dst = reinterpret_cast<quint32*>(image.scanLine(y)) + onto.left();
        const auto* src =
            reinterpret_cast<const quint32*>(picture.constScanLine(y - at.y())) + (onto.left() - at.x());
        for (int x = 0; x < onto.width(); ++x) {
            const quint32 s = src[x];
            if (s == 0)
                continue;
            const quint32 a = 255 - (s >> 24);
            quint32 d = dst[x];
            quint32 lo = (d & 0xff00ff) * a, hi = ((d >> 8) & 0xff00ff) * a;
            lo = ((lo + ((lo >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
            hi = (hi + ((hi >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
            dst[x] = s + (lo | hi);
        }
    }
}

// The profile blurredEllipse() takes, at its stops.
constexpr int kPatchStops = scene::kDiscProfileStops;
using scene::discProfile;

// A patch as blurredEllipse() paints it, its gradient brush kept per
// painting thread by the patch's profile and colour: a koi's patches keep
// theirs from frame to frame, and the brush made anew for each (its
// fourteen stops, their profile) cost more than the patch's fill.
void blurredPatch(QPainter& p, QPointF centre, double rx, double ry, double sigma, const QColor& colour)
{
    if (!(rx > 0) || !(ry > 0) || colour.alpha() == 0 || !(sigma >= 0.5)) {
        LiveScenePainter::blurredEllipse(p, centre, rx, ry, sigma, colour);
        return;
    }
    struct Kept {
        int rho;
        QRgb colour;
        QBrush brush;
    };
    thread_local std::vector<Kept> kept;
    const int rho = std::clamp(static_cast<int>(std::lround(std::sqrt(rx * ry) / sigma * 8.0)), 1, 8 * 512);
    const QRgb rgba = colour.rgba();
    auto it =
        std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.rho == rho && k.colour == rgba; });
    if (it == kept.end()) {
        if (kept.size() >= 64)
            kept.erase(kept.begin());
        QRadialGradient g(QPointF(0, 0), 1.0);
        const auto profile = discProfile(rho / 8.0);
        for (int s = 0; s < kPatchStops; ++s) {
            QColor c = colour;
            c.setAlphaF(colour.alphaF() * profile[static_cast<size_t>(s)]);
            g.setColorAt(double(s) / (kPatchStops - 1), c);
        }
        kept.push_back({rho, rgba, QBrush(g)});
        it = kept.end() - 1;
    }
    const double ox = rx + 3.0 * sigma, oy = ry + 3.0 * sigma;
    QBrush brush = it->brush;
    brush.setTransform(QTransform::fromTranslate(centre.x(), centre.y()).scale(ox, oy));
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(centre, ox, oy);
}

// A soft glow as softGlow() paints it, blended from its picture on a
// raster image under a uniform scale (to the nearest pixel: a shift under
// a pixel of a glow this soft is a fraction of a level).
void wideGlow(QPainter& p, QPointF centre, quint32 colour, double radius, double peakOpacity)
{
    const QTransform& m = p.worldTransform();
    const double scale = m.m11();
    if (!onRaster(p) || m.type() > QTransform::TxScale || !(scale > 0) || scale != m.m22() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || !(radius > 0) || !(peakOpacity > 0)) {
        LiveScenePainter::softGlow(p, centre, colour, radius, peakOpacity);
        return;
    }
    const int quarters = std::max(1, int(std::lround(radius * scale * 4)));
    const QImage picture = glowPicture(quarters, sceneColour(colour, peakOpacity).rgba());
    const QPointF at = m.map(centre);
    const int half = picture.width() / 2;
    p.save();
    p.resetTransform();
    p.drawImage(QPoint(int(std::lround(at.x())) - half, int(std::lround(at.y())) - half), picture);
    p.restore();
}
} // namespace

KoiPose LiveScenePainter::koiPose(int k, QSizeF size, double t)
{
    const double w = size.width(), h = size.height();
    const double u = std::min(w, h) / 260.0;
    KoiPose pose;
    pose.length = (44 + 20 * hash(k, 811)) * u;
    const double period = 9 + 7 * hash(k, 812);
    const double drift = 0.045 + 0.02 * hash(k, 810);
    const double c = hash(k, 813) * period + t;
    const double m = fmod0(c, period);
    const double n = std::floor(c / period);
    const double f = std::clamp(m / 1.6, 0.0, 1.0);
    pose.burst = m < 1.6 ? std::sin(kPi * f) : 0.0;
    pose.intoCycle = m;
    const double progress = n + f - std::sin(2 * kPi * f) / (2 * kPi);
    const double d = drift * t + 1.3 * k + 0.09 * progress;
    const auto at = [&](double e) {
        return QPointF(w * (0.5 + 0.42 * std::sin(e + k)), h * (0.5 + 0.36 * std::sin(1.6 * e + 2.1 * k)));
    };
    pose.position = at(d);
    pose.heading = direction(at(d + 0.012) - at(d));
    double turn = direction(at(d + 0.03) - at(d + 0.012)) - pose.heading;
    turn = fmod0(turn + kPi, 2 * kPi) - kPi;
    pose.turn = std::clamp(turn, -0.6, 0.6) * 3;
    pose.phase = 2 * k + 7 * t + 9 * progress;
    return pose;
}

void LiveScenePainter::bgKoiPond(QPainter& p, QSizeF size, double t)
{
    const double drift = driftClock(models::LiveSceneKind::koiPond, t);
    bgKoiPondStill(p, size);
    bgKoiPondDrift(p, size, drift);
    bgKoiPondMoving(p, size, t);
    bgKoiPondDriftOver(p, size, drift);
}

// The water and the specks on the pond's floor.
void LiveScenePainter::bgKoiPondStill(QPainter& p, QSizeF size)
{
    const double w = size.width(), h = size.height();
    const double s = std::min(w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient water(QPointF(0.4 * w, 0.35 * h), 1.3 * s);
    water.setColorAt(0, QColor::fromRgba(0xFF1C5C6E));
    water.setColorAt(0.55, QColor::fromRgba(0xFF0E3A4A));
    water.setColorAt(1, QColor::fromRgba(0xFF07202B));
    p.fillRect(QRectF(0, 0, w, h), water);
    const QColor speck = sceneColour(0xFF0A2C38, 0.6);
    for (int i = 0; i < 40; ++i)
        fillDisc(p, QPointF(hash(i, 801) * w, hash(i, 802) * h), 2 + 5 * hash(i, 803), speck);
    p.restore();
}

// The wandering light.
void LiveScenePainter::bgKoiPondDrift(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), h = size.height();
    const double s = std::min(w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 9; ++i) {
        const QPointF c((0.1 + 0.8 * (0.5 + 0.5 * std::sin(1.7 * i + 0.07 * t))) * w,
                        (0.1 + 0.8 * (0.5 + 0.5 * std::cos(2.3 * i + 0.05 * t))) * h);
        wideGlow(p, c, 0xFF7FE0E8, s * (0.18 + 0.1 * hash(i, 804)), 0.08);
    }
    p.restore();
}

namespace {

// The ring a koi's dash leaves, while it spreads: centre and radius.
bool dashRing(const KoiPose& pose, QPointF& centre, double& rho, double& q)
{
    if (!(pose.intoCycle < 3))
        return false;
    q = pose.intoCycle / 3;
    rho = (0.15 + 0.9 * q) * pose.length;
    centre = pose.position - 0.55 * pose.length * polar(pose.heading);
    return true;
}

} // namespace

// The koi and the rings of their dashes.
void LiveScenePainter::bgKoiPondMoving(QPainter& p, QSizeF size, double t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 6; ++k) {
        const KoiPose pose = koiPose(k, size, t);
        QPointF c;
        double rho = 0, q = 0;
        if (dashRing(pose, c, rho, q)) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(sceneColour(0xFFFFFFFF, 0.4 * (1 - q)), 1.4 * (1 - q)));
            p.drawEllipse(c, rho, 0.65 * rho);
        }
        const KoiPalette& pal = kPalettes[static_cast<size_t>(k)];
        drawKoi(p, pose, pal.body, pal.patch, pal.accent, k);
    }
    p.restore();
}

// The lily pads over the koi, swaying by a few pixels.
void LiveScenePainter::bgKoiPondDriftOver(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), h = size.height();
    const double u = std::min(w, h) / 260.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        const double r = (16 + 14 * hash(i, 822)) * u;
        const QPointF c(w * (0.08 + 0.84 * hash(i, 820)) + 3 * std::sin(i + 0.2 * t), h * (0.1 + 0.8 * hash(i, 821)));
        const double start = 0.35 + 2 * kPi * hash(i, 823);
        const auto padAt = [&](QPointF centre) {
            QPainterPath pad(centre);
            pad.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -start * 180 / kPi,
                      -(2 * kPi - 0.7) * 180 / kPi);
            pad.closeSubpath();
            return pad;
        };
        softFill(p, padAt(c + QPointF(0.12 * r, 0.18 * r)), sceneColour(0xFF041820, 0.35), 4);
        const QPainterPath pad = padAt(c);
        p.fillPath(pad, QColor::fromRgba(0xFF3E8A4E));
        p.strokePath(pad, QPen(sceneColour(0xFF6FBF6A, 0.7), 1));
        if (i % 3 == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(sceneColour(0xFFF7B6CC, 0.95));
            for (int j = 0; j < 6; ++j) {
                const QPointF pc = c + 0.22 * r * polar(2 * kPi * j / 6);
                p.drawEllipse(pc, 0.21 * r, 0.1 * r);
            }
            fillDisc(p, c, 0.12 * r, QColor::fromRgba(0xFFFFE08A));
        }
    }
    p.restore();
}

void LiveScenePainter::koiPondBoxes(QSizeF size, double t, Boxes& out)
{
    for (int k = 0; k < 6; ++k) {
        const KoiPose pose = koiPose(k, size, t);
        QPointF c;
        double rho = 0, q = 0;
        if (dashRing(pose, c, rho, q))
            out.background.push_back(QRectF(c.x() - rho, c.y() - 0.65 * rho, 2 * rho, 1.3 * rho).adjusted(-1, -1, 1, 1));
        out.background.push_back(koiBounds(pose));
    }
    for (int i = 0; i < 5; ++i) {
        const double period = 6 + 5 * hash(i, 840);
        const double q = fmod0(hash(i, 841) * period + t, period);
        const QPointF c(hash(i, 842) * size.width(), hash(i, 843) * size.height());
        // The outer of the two rings.
        const double e = std::clamp(q / period, 0.0, 1.0);
        if (e <= 0 || e >= 1)
            continue;
        const double r = 6 + 50 * e;
        out.particles.push_back(QRectF(c.x() - r, c.y() - 0.6 * r, 2 * r, 1.2 * r).adjusted(-1, -1, 1, 1));
    }
}

namespace {

// A koi's spine and sides in its own frame (nose along +x), for its pose.
struct KoiBody {
    double q = 0; // a quarter of the length
    std::array<QPointF, 17> spine, normals, left, right;
    double halfWidth(double r) const
    {
        return (0.95 * std::sin(kPi * std::pow(0.94 * r + 0.04, 0.62)) + 0.12) * q * (1 - 0.55 * r * r);
    }
};

KoiBody koiBody(const KoiPose& pose)
{
    KoiBody b;
    const double len = pose.length, beta = pose.burst, phi = pose.phase, tau = pose.turn;
    b.q = len / 4;
    const double q = b.q;
    for (int i = 0; i < 17; ++i) {
        const double r = i / 16.0;
        b.spine[static_cast<size_t>(i)] =
            QPointF((0.5 - r) * len, (0.55 + 0.9 * beta) * q * (0.06 + 0.94 * r * r) * std::sin(phi - 3.2 * r) +
                                         tau * q * r * r);
    }
    for (int i = 0; i < 17; ++i) {
        const auto n = static_cast<size_t>(i);
        const QPointF d = b.spine[static_cast<size_t>(std::min(i + 1, 16))] - b.spine[static_cast<size_t>(std::max(i - 1, 0))];
        const QPointF turned(-d.y(), d.x());
        double length = std::hypot(turned.x(), turned.y());
        if (length == 0)
            length = 1;
        b.normals[n] = turned / length;
        b.left[n] = b.spine[n] + b.halfWidth(i / 16.0) * b.normals[n];
        b.right[n] = b.spine[n] - b.halfWidth(i / 16.0) * b.normals[n];
    }
    return b;
}

// The body's edge points, nose first, whose smooth curve is its outline
// (and lies within them).
std::array<QPointF, 36> koiRing(const KoiBody& b, double len)
{
    std::array<QPointF, 36> ring;
    const QPointF nose(0.56 * len, b.spine[0].y());
    ring[0] = nose;
    for (size_t i = 0; i < 17; ++i) {
        ring[1 + i] = b.left[i];
        ring[18 + i] = b.right[16 - i];
    }
    ring[35] = nose;
    return ring;
}

QPointF koiShadowShift(double len) { return {0.09 * len, 0.14 * len}; }

double koiShadowSigma(double len) { return 0.07 * len; }

// The fins' and the head's points in the koi's own frame, for its pose:
// what drawKoi() draws and koiBounds() bounds. Each side's index is 0 for
// -1 and 1 for +1.
struct KoiParts {
    QPointF tip, tailInner;          // the lobes' shared inner control point
    std::array<QPointF, 2> tailEnd{}, tailOuter{};
    std::array<std::array<QPointF, 5>, 2> fins{}; // base, control, end, control, end
    std::array<QPointF, 2> rearFins{}, eyes{};
    double rearX = 0, rearY = 0, eye = 0, glint = 0;
    std::array<QLineF, 2> whiskers{};
};

KoiParts koiParts(const KoiPose& pose, const KoiBody& b)
{
    const double len = pose.length, q = b.q, beta = pose.burst, phi = pose.phase;
    const auto& spine = b.spine;
    KoiParts parts;
    parts.tip = spine[16];
    const double tailAngle = direction(spine[16] - spine[14]);
    const QPointF tn(-std::sin(tailAngle), std::cos(tailAngle));
    const double flap = (0.35 + 0.35 * beta) * std::sin(phi - 3.2 - 0.9);
    const double reach = 0.42 * len;
    parts.tailInner = parts.tip + 0.8 * reach * polar(tailAngle + 1.3 * flap);
    const double wf = b.halfWidth(0.22);
    for (int side : {-1, 1}) {
        const auto i = static_cast<size_t>(side < 0 ? 0 : 1);
        parts.tailEnd[i] = parts.tip + reach * polar(tailAngle + 0.55 * side + flap);
        parts.tailOuter[i] = parts.tip + 0.55 * reach * polar(tailAngle + 0.165 * side) + 0.55 * side * q * tn;
        const QPointF base = spine[4] + 0.85 * side * wf * b.normals[4];
        const double alpha = 0.9 + 0.35 * std::sin(0.5 * phi + side) + 0.3 * beta;
        const double ca = std::cos(alpha), sa = std::sin(alpha);
        parts.fins[i] = {base,
                         QPointF(base.x() - 0.05 * len * ca + 0.05 * len, base.y() - 0.2 * len * side * sa),
                         QPointF(base.x() - 0.2 * len * ca, base.y() - 0.2 * len * side * sa),
                         QPointF(base.x() - 0.14 * len * ca, base.y() - 0.04 * len * side * sa),
                         QPointF(base.x() - 0.06 * len, base.y())};
        parts.rearFins[i] = spine[9] + side * (b.halfWidth(0.55) + 0.12 * q) * b.normals[9];
        parts.eyes[i] = QPointF(0.4 * len, spine[0].y() + 0.5 * side * q);
        parts.whiskers[i] =
            QLineF(QPointF(0.53 * len, spine[0].y() + 0.18 * side * q),
                   QPointF(0.6 * len, spine[0].y() + 0.42 * side * q + 0.015 * len * std::sin(side + 0.6 * phi)));
    }
    parts.rearX = 0.05 * len;
    parts.rearY = 0.14 * q;
    parts.eye = 0.022 * len;
    parts.glint = 0.007 * len;
    return parts;
}

} // namespace

QRectF LiveScenePainter::koiBounds(const KoiPose& pose)
{
    const double len = pose.length;
    if (!(len > 0))
        return {};
    const KoiBody b = koiBody(pose);
    const KoiParts parts = koiParts(pose, b);
    const std::array<QPointF, 36> ring = koiRing(b, len);
    QTransform m;
    m.translate(pose.position.x(), pose.position.y());
    m.rotate(pose.heading * 180 / kPi);
    // Every piece lies within the points it is drawn through (a curve
    // within its control points, an oval within its box): their bounds
    // turned with the koi, not a box turned, hold it closer.
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool first = true;
    const auto add = [&](QPointF at) {
        const QPointF d = m.map(at);
        x0 = first ? d.x() : std::min(x0, d.x());
        x1 = first ? d.x() : std::max(x1, d.x());
        y0 = first ? d.y() : std::min(y0, d.y());
        y1 = first ? d.y() : std::max(y1, d.y());
        first = false;
    };
    const auto addOval = [&](QPointF c, double rx, double ry) {
        for (const QPointF corner : {QPointF(-rx, -ry), QPointF(rx, -ry), QPointF(rx, ry), QPointF(-rx, ry)})
            add(c + corner);
    };
    for (const QPointF& at : ring)
        add(at);
    // The shadow: the outline moved, in its steps grown about its centre
    // (each step's scale and the koi's turn as one map of the points).
    thread_local std::vector<QPointF> edge;
    edge.clear();
    appendSmoothLines(edge, ring.data(), 36, 0.25);
    edge.push_back(ring[0]);
    const QPointF shift = koiShadowShift(len);
    double ex0 = std::numeric_limits<double>::max(), ey0 = ex0, ex1 = std::numeric_limits<double>::lowest(), ey1 = ex1;
    for (QPointF& at : edge) {
        at += shift;
        ex0 = std::min(ex0, at.x()), ex1 = std::max(ex1, at.x());
        ey0 = std::min(ey0, at.y()), ey1 = std::max(ey1, at.y());
    }
    const QRectF box(QPointF(ex0, ey0), QPointF(ex1, ey1));
    if (box.width() > 0 && box.height() > 0)
        for (const auto& [grow, share] : kSoftSteps) {
            const QTransform step = softStep(box, grow, koiShadowSigma(len)) * m;
            const double a = step.m11(), bx = step.m21(), c = step.m12(), d = step.m22();
            const double dx = step.dx(), dy = step.dy();
            for (const QPointF& at : edge) {
                const double x = a * at.x() + bx * at.y() + dx, y = c * at.x() + d * at.y() + dy;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    for (const QPointF at : {parts.tip, parts.tailInner})
        add(at);
    for (size_t i = 0; i < 2; ++i) {
        add(parts.tailEnd[i]);
        add(parts.tailOuter[i]);
        for (const QPointF& at : parts.fins[i])
            add(at);
        addOval(parts.rearFins[i], parts.rearX, parts.rearY);
        addOval(parts.eyes[i], parts.eye, parts.eye);
        add(parts.whiskers[i].p1());
        add(parts.whiskers[i].p2());
    }
    // Past the points, a smoothed edge or a line's pixel.
    return QRectF(QPointF(x0, y0), QPointF(x1, y1)).adjusted(-2, -2, 2, 2);
}

void LiveScenePainter::drawKoi(QPainter& p, const KoiPose& pose, quint32 body, quint32 patch, quint32 accent, int k)
{
    const double len = pose.length, q = len / 4;
    if (!(len > 0))
        return;
    const KoiBody b = koiBody(pose);
    const auto halfWidth = [&](double r) { return b.halfWidth(r); };
    const auto& spine = b.spine;
    const auto& normals = b.normals;
    const auto& left = b.left;
    const auto& right = b.right;
    const KoiParts parts = koiParts(pose, b);
    const std::array<QPointF, 36> ring = koiRing(b, len);
    const QPolygonF edge = smoothLines(ring.data(), 36, true, 0.25);
    const QColor bodyColour = QColor::fromRgba(body);
    const double deviceScale = uniformScale(p.worldTransform());
    const bool fine = !(deviceScale > 0) || deviceScale >= kFineLinesScale;

    p.save();
    p.translate(pose.position);
    p.rotate(pose.heading * 180 / kPi);

    softFill(p, edge.translated(koiShadowShift(len)), sceneColour(0xFF031015, 0.42), koiShadowSigma(len));

    // Tail fin.
    {
        const QPointF tip = parts.tip;
        QRadialGradient fill(tip, 0.42 * len);
        fill.setColorAt(0, sceneColour(body, 0.85));
        fill.setColorAt(1, sceneColour(body, 0.18));
        const QPen ray(sceneColour(0xFFFFFFFF, 0.18), 0.6);
        for (size_t i = 0; i < 2; ++i) {
            const QPointF a = parts.tailEnd[i], c2 = parts.tailInner;
            QPainterPath lobe(tip);
            lobe.quadTo(parts.tailOuter[i], a);
            lobe.quadTo(c2, tip);
            lobe.closeSubpath();
            p.fillPath(lobe, fill);
            if (!fine)
                continue;
            // A lobe's rays in one call: one pen set up, one stroker run.
            std::array<QLineF, 3> rays;
            for (int j = 1; j <= 3; ++j)
                rays[size_t(j - 1)] = QLineF(tip, c2 + (a - c2) * (j / 4.0));
            p.setPen(ray);
            p.drawLines(rays.data(), int(rays.size()));
        }
    }

    // Front fins at spine point 4, rear fins at 9.
    {
        // Each pair lies on the two sides apart: one fill of both.
        QPainterPath fins;
        for (const auto& fin : parts.fins) {
            fins.moveTo(fin[0]);
            fins.quadTo(fin[1], fin[2]);
            fins.quadTo(fin[3], fin[4]);
            fins.closeSubpath();
        }
        p.fillPath(fins, sceneColour(body, 0.6));
        QPainterPath rear;
        for (const QPointF& c : parts.rearFins)
            rear.addEllipse(c, parts.rearX, parts.rearY);
        p.fillPath(rear, sceneColour(body, 0.45));
    }

    // The body and its markings, inside the outline.
    const auto markings = [&](QPainter& mp, QImage* layer) {
        const auto spineIndex = [](double r) { return std::clamp(static_cast<int>(std::lround(16 * r)), 0, 16); };
        // A patch's gradient falls to nothing before its ellipse's edge: that
        // edge needs no smoothing.
        const bool smooth = mp.testRenderHint(QPainter::Antialiasing);
        mp.setRenderHint(QPainter::Antialiasing, false);
        for (int j = 0; j < 5; ++j) {
            const int v = 7 * k + j;
            if (hash(v, 834) < 0.25)
                continue;
            const double rp = 0.08 + 0.17 * j + 0.06 * (hash(v, 830) - 0.5);
            const auto i = static_cast<size_t>(spineIndex(rp));
            const QPointF c = spine[i] + 1.3 * (hash(v, 831) - 0.5) * halfWidth(rp) * normals[i];
            blurredPatch(mp, c, (0.08 + 0.06 * hash(v, 832)) * len, (0.45 + 0.3 * hash(v, 833)) * q, 0.8,
                         QColor::fromRgba(patch));
        }
        mp.setRenderHint(QPainter::Antialiasing, smooth);
        if (qAlpha(accent) > 0) {
            // A fifth of the length apart: one fill of the three.
            QPainterPath spots;
            for (int j = 0; j < 3; ++j) {
                const int v = 11 * k + j;
                const double ra = 0.25 + 0.2 * j + 0.05 * hash(v, 835);
                const auto i = static_cast<size_t>(spineIndex(ra));
                const QPointF c = spine[i] + (hash(v, 836) - 0.5) * halfWidth(ra) * normals[i];
                spots.addEllipse(c, 0.045 * len, 0.25 * q);
            }
            mp.fillPath(spots, QColor::fromRgba(accent));
        }
        if (!fine)
            return;
        {
            const double side = 0.32 * q;
            const auto centreOf = [&](int j, double factor) {
                const auto n = static_cast<size_t>(j);
                return spine[n] + factor * halfWidth(j / 16.0) * normals[n];
            };
            // On a koi this long (in device pixels) a line of a few per
            // cent needs no smoothing of its own: a plain hairline puts
            // the weight a smoothed one shares between two pixels a step
            // in one, at half the cost. On a smaller koi the scales are a
            // good part of its pixels, and that shows.
            const bool raster = onRaster(mp);
            const bool plain = raster && deviceScale * len >= kPlainScalesLength;
            const QTransform& m = mp.worldTransform();
            if (layer && smooth && !plain && deviceScale > 0 && m.m11() * m.m22() - m.m12() * m.m21() > 0) {
                const long turn = 2 * std::lround(std::atan2(m.m12(), m.m11()) * 90 / kPi);
                const int degrees = static_cast<int>((turn % 360 + 360) % 360);
                std::array<QImage, 4> pictures;
                for (int j = 3; j <= 13; j += 2)
                    for (double factor : {-0.45, 0.0, 0.45}) {
                        const QPointF at = m.map(centreOf(j, factor));
                        const long hx = std::lround(2 * at.x()), hy = std::lround(2 * at.y());
                        const int phase = int(hx & 1) | int(hy & 1) << 1;
                        QImage& picture = pictures[static_cast<size_t>(phase)];
                        if (picture.isNull())
                            picture = scalePicture(side / 2 * deviceScale, degrees, phase);
                        const int half = (picture.width() - 1) / 2;
                        const QPoint corner(int((hx - (hx & 1)) / 2) - half, int((hy - (hy & 1)) / 2) - half);
                        blendPicture(*layer, picture, corner);
                    }
            } else {
                QPainterPath scales;
                for (int j = 3; j <= 13; j += 2)
                    for (double factor : {-0.45, 0.0, 0.45}) {
                        const QPointF c = centreOf(j, factor);
                        const QRectF square(c.x() - side / 2, c.y() - side / 2, side, side);
                        scales.arcMoveTo(square, -90);
                        scales.arcTo(square, -90, -180);
                    }
                mp.setRenderHint(QPainter::Antialiasing, smooth && !plain);
                mp.strokePath(scales, raster ? hairline(scaleColour(), 0.5) : QPen(scaleColour(), 0.5));
                mp.setRenderHint(QPainter::Antialiasing, smooth);
            }
        }
        softStroke(mp, {{spine.data() + 1, 13}}, sceneColour(0xFFFFFFFF, 0.16), 0.2 * q, 0.35 * q);
        softStroke(mp, {{left.data(), 17}, {right.data(), 17}}, sceneColour(0xFF000000, 0.12), 0.15 * q, 0.3 * q);
    };
    QPainterPath outline;
    outline.addPolygon(edge);
    outline.closeSubpath();
    if (!drawInLayer(p, outline, bodyColour, markings)) {
        p.fillPath(outline, bodyColour);
        p.save();
        p.setClipPath(outline, Qt::IntersectClip);
        markings(p, nullptr);
        p.restore();
    }

    // Eyes and whiskers: the two sides lie apart, so each kind is one fill
    // or one run of lines for both.
    QPainterPath eyes, glints;
    for (const QPointF& eye : parts.eyes) {
        eyes.addEllipse(eye, parts.eye, parts.eye);
        glints.addEllipse(eye + QPointF(0.006 * len, -0.006 * len), parts.glint, parts.glint);
    }
    p.fillPath(eyes, QColor::fromRgba(0xFF151313));
    if (!fine) {
        p.restore();
        return;
    }
    p.fillPath(glints, sceneColour(0xFFFFFFFF, 0.8));
    QPen pen(sceneColour(body, 0.8), 0.8);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLines(parts.whiskers.data(), int(parts.whiskers.size()));
    p.restore();
}

} // namespace tavrin::widgets
