// The soft light backgrounds: a fireside room, a pastel dream, a cherry
// blossom valley with light rays, and an underwater lagoon with shafts.

#include "widgets/atmosphere/scenes/scene_pieces.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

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

// The glows' discs at flicker f, each grown by 2 for its box.
struct Disc {
    QPointF c;
    double r;
};

std::array<Disc, 2> fireDiscs(QSizeF size, double f)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    return {{{QPointF(0.22 * w, 0.82 * hh), 0.85 * s * f + 2}, {QPointF(0.2 * w, 0.88 * hh), 0.42 * s * f + 2}}};
}

// The glows' box at flicker f.
QRectF fireBox(QSizeF size, double f)
{
    const auto discs = fireDiscs(size, f);
    return around(discs[0].c, discs[0].r) | around(discs[1].c, discs[1].r);
}

// Where a disc meets the rows from y0 to y1, as wide as at the row nearest
// its centre; empty (left above right) when it misses them.
std::pair<double, double> discSpan(const Disc& d, double y0, double y1)
{
    const double dy = d.c.y() < y0 ? y0 - d.c.y() : d.c.y() > y1 ? d.c.y() - y1 : 0.0;
    if (!(dy < d.r))
        return {1, 0};
    const double half = std::sqrt(d.r * d.r - dy * dy);
    return {d.c.x() - half, d.c.x() + half};
}

// The glows' spans over the rows from y0 to y1, the two joined where they
// meet; at most two, into out. Nothing else of the room changes with the
// flicker.
int fireSpans(const std::array<Disc, 2>& discs, double y0, double y1, std::array<std::pair<double, double>, 2>& out)
{
    int n = 0;
    for (const Disc& d : discs) {
        const auto span = discSpan(d, y0, y1);
        if (span.first > span.second)
            continue;
        if (n == 1 && span.first <= out[0].second && span.second >= out[0].first)
            out[0] = {std::min(out[0].first, span.first), std::max(out[0].second, span.second)};
        else
            out[size_t(n++)] = span;
    }
    if (n == 2 && out[1].first < out[0].first)
        std::swap(out[0], out[1]);
    return n;
}

// Rows of the two kept pictures blended as QPainter blends an opaque
// picture at a constant opacity (over a copy of the other): at the same
// pixels, one pass instead of two.
void blendRowPlain(uchar* out, const uchar* from, const uchar* to, int bytes, int alpha, int i)
{
    for (; i < bytes; ++i) {
        const unsigned t = unsigned(to[i]) * unsigned(alpha) + unsigned(from[i]) * unsigned(255 - alpha);
        out[i] = uchar((t + (t >> 8) + 0x80) >> 8);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Thirty-two channels at a time where the processor has them: the blend
// of a maximised window's fire is most of its scene's painting.
__attribute__((target("avx2"))) void blendRowWide(uchar* out, const uchar* from, const uchar* to, int bytes, int alpha)
{
    int i = 0;
    const __m256i zero = _mm256_setzero_si256(), toShare = _mm256_set1_epi16(short(alpha)),
                  fromShare = _mm256_set1_epi16(short(255 - alpha)), half = _mm256_set1_epi16(0x80);
    for (; i + 32 <= bytes; i += 32) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + i));
        // The unpacks and the pack work within each 128-bit half alike,
        // so the channels come back in their order.
        __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), toShare),
                                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(f, zero), fromShare));
        __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), toShare),
                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(f, zero), fromShare));
        low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), half), 8);
        high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(high, 8)), half), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    blendRowPlain(out, from, to, bytes, alpha, i);
}

// Asked on first use, after the processor's features are known for certain.
bool wideBlend()
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return wide;
}
#endif

void blendRow(uchar* out, const uchar* from, const uchar* to, int bytes, int alpha)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (wideBlend()) {
        blendRowWide(out, from, to, bytes, alpha);
        return;
    }
#endif
    int i = 0;
#if defined(__SSE2__)
    // Sixteen channels at a time, in 16-bit lanes (the compiler's own
    // vectors of this loop take 32-bit ones, at three times the cost).
    const __m128i zero = _mm_setzero_si128(), toShare = _mm_set1_epi16(short(alpha)),
                  fromShare = _mm_set1_epi16(short(255 - alpha)), half = _mm_set1_epi16(0x80);
    const auto mix = [&](__m128i f, __m128i t) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(t, toShare), _mm_mullo_epi16(f, fromShare));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, _mm_srli_epi16(sum, 8)), half), 8);
    };
    for (; i + 16 <= bytes; i += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(mix(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(t, zero)),
                                          mix(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(t, zero))));
    }
#endif
    blendRowPlain(out, from, to, bytes, alpha, i);
}

// Four pictures of a maximised 1920 × 1080 window come to 23 MB.
using FirePictures = BoundedPictures<KeptKey, qsizetype(24) << 20>;

FirePictures& firePictures()
{
    static FirePictures pictures;
    return pictures;
}

// The wide glows' pictures: a glow of a maximised window's scene takes up
// to 10 MB, a scene two of them.
using WidePictures = BoundedPictures<KeptKey, qsizetype(24) << 20>;

WidePictures& widePictures()
{
    static WidePictures pictures;
    return pictures;
}

} // namespace

// As keptGlow places and blends its pictures, to a whole device pixel.
void LiveScenePainter::keptWideGlow(QPainter& p, QPointF centre, quint32 colour, double radius, double peak)
{
    if (!(radius > 0) || !(peak > 0))
        return;
    const QTransform world = p.worldTransform();
    const QPaintEngine* engine = p.paintEngine();
    const double k = world.m11();
    const double side = 2 * (radius + 1) * k + 3;
    if (!engine || engine->type() != QPaintEngine::Raster || world.type() > QTransform::TxScale || !(k > 0) ||
        world.m22() != k || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !(side * side * 4 <= double(WidePictures::kBudget) / 2) ||
        side * side <= double(KeptPictures::kBudget) / 4 / 6) {
        keptGlow(p, centre, colour, radius, peak);
        return;
    }
    const QPointF at = world.map(centre);
    const double ix = std::round(at.x()), iy = std::round(at.y());
    const int half = int(std::ceil((radius + 1) * k)) + 1;
    const QImage picture = widePictures().get(
        KeptKey{{4, quarters(radius), 0, 0, 0}, colour | 0xFF000000u, int(std::lround(k * 1024))}, [&] {
            QImage image(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter ip(&image);
            ip.setRenderHints(p.renderHints());
            ip.translate(half, half);
            ip.scale(k, k);
            softGlow(ip, QPointF(0, 0), colour, radius, 1.0);
            return image;
        });
    p.save();
    p.resetTransform();
    p.setOpacity(p.opacity() * std::min(peak, 1.0));
    p.drawImage(QPointF(ix - half, iy - half), picture);
    p.restore();
}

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
    // Only within the glows' discs at this flicker: the rest is the room.
    const QRect within =
        (QTransform::fromScale(k, k).mapRect(fireBox(size, f)).toAlignedRect() & cell & device.translated(-origin));
    if (within.isEmpty())
        return;
    const QImage from = lit(knot), to = lit(knot + 1);
    const auto discs = fireDiscs(size, f);
    std::array<std::pair<double, double>, 2> spans;
    // The spans of rows y0 to y1 (device rows of the pictures), in whole
    // pixels within the box.
    const auto spansOf = [&](int y0, int y1, const auto& take) {
        const int n = fireSpans(discs, y0 / k, y1 / k, spans);
        for (int i = 0; i < n; ++i) {
            const int left = std::max(within.left(), int(std::floor(spans[size_t(i)].first * k)) - 1);
            const int right = std::min(within.right(), int(std::ceil(spans[size_t(i)].second * k)) + 1);
            if (left <= right)
                take(left, right);
        }
    };
    // Straight into an image, row by row; any other device through the
    // painter, in bands.
    auto* image = p.device()->devType() == QInternal::Image ? static_cast<QImage*>(p.device()) : nullptr;
    if (image && !p.hasClipping() && image->devicePixelRatio() == 1 &&
        (image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32)) {
        // QPainter's constant alpha of an opacity, to 255.
        const int alpha = (int(std::lround(along * 256)) * 255) >> 8;
        // The painter's own pixels (it detached them when it began).
        uchar* const bits = const_cast<uchar*>(image->constBits());
        const qsizetype stride = image->bytesPerLine();
        for (int y = within.top(); y <= within.bottom(); ++y) {
            uchar* const out = bits + (y + origin.y()) * stride;
            const uchar* const a = from.constScanLine(y - cell.y());
            const uchar* const b = to.constScanLine(y - cell.y());
            spansOf(y, y + 1, [&](int left, int right) {
                const int x = left - cell.x();
                blendRow(out + qsizetype(left + origin.x()) * 4, a + qsizetype(x) * 4, b + qsizetype(x) * 4,
                         (right - left + 1) * 4, alpha);
            });
        }
        return;
    }
    constexpr int kBandRows = 8;
    p.resetTransform();
    for (int y = within.top(); y <= within.bottom(); y += kBandRows) {
        const int y1 = std::min(y + kBandRows, within.bottom() + 1);
        spansOf(y, y1, [&](int left, int right) {
            const QRect band(QPoint(left, y), QPoint(right, y1 - 1));
            const QRect source = band.translated(-cell.topLeft());
            p.setOpacity(1);
            p.drawImage(band.topLeft() + origin, from, source);
            p.setOpacity(along);
            p.drawImage(band.topLeft() + origin, to, source);
        });
    }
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
    // The glows' spans in bands of rows, a pixel more for the placing of
    // the kept pictures: the discs leave the corners of their squares.
    constexpr double kBandRows = 8;
    const double f = fireFlicker(t);
    const auto discs = fireDiscs(size, f);
    const QRectF box = fireBox(size, f);
    std::array<std::pair<double, double>, 2> spans;
    for (double y = std::floor(box.top()); y < box.bottom(); y += kBandRows) {
        const int n = fireSpans(discs, y, y + kBandRows, spans);
        for (int i = 0; i < n; ++i) {
            const auto [left, right] = spans[size_t(i)];
            out.background.push_back(QRectF(QPointF(left - 1, y - 1), QPointF(right + 1, y + kBandRows + 1)));
        }
    }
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
    keptWideGlow(p, QPointF((0.25 + 0.06 * std::sin(0.16 * t)) * w, 0.3 * hh), 0xFFFF92C8, 0.6 * s, 0.24);
    keptWideGlow(p, QPointF((0.76 + 0.06 * std::cos(0.14 * t)) * w, 0.65 * hh), 0xFFFFC5A8, 0.56 * s, 0.22);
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
