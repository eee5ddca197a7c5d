#include "theme/soft_blur.h"

#include <QCache>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin::theme {

namespace {

// Blurs wider than this are worked at a reduced scale.
constexpr double kMaxWorkingSigma = 8.0;
// Sprite cache budget, in kilobytes.
constexpr int kCacheKilobytes = 24 * 1024;

// Box widths whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[static_cast<size_t>(i)] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

// Each box pass divides a sum of `width` values by `width` as
// (sum * reciprocal + half) >> 24, with reciprocal = 2^24 / width: sum is at
// most 255 * width, so every step stays within 32 bits.
constexpr quint32 kHalf = 1u << 23;

quint32 boxReciprocal(int radius)
{
    return (1u << 24) / static_cast<quint32>(2 * radius + 1);
}

#if defined(__SSE2__)

// The four channels of a pixel, one to a 32-bit lane.
inline __m128i channels(quint32 px)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(px)), zero), zero);
}

// Each lane's sum divided by the box width. SSE2 multiplies only lanes 0
// and 2 to 64 bits, so the odd lanes go through a second multiply; the
// products' high halves are zero, and the half added there shifts away.
inline __m128i divided(__m128i sum, __m128i reciprocal)
{
    const __m128i half = _mm_set1_epi32(static_cast<int>(kHalf));
    const __m128i even = _mm_add_epi32(_mm_mul_epu32(sum, reciprocal), half);
    const __m128i odd = _mm_add_epi32(_mm_mul_epu32(_mm_srli_epi64(sum, 32), reciprocal), half);
    return _mm_or_si128(_mm_srli_epi32(even, 24), _mm_slli_epi64(_mm_srli_epi32(odd, 24), 32));
}

inline quint32 pixelOf(__m128i lanes)
{
    const __m128i words = _mm_packs_epi32(lanes, lanes);
    return static_cast<quint32>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// The channels of four pixels, one pixel to a vector.
inline void channels4(const quint32* px, __m128i c[4])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    const __m128i lo = _mm_unpacklo_epi8(v, zero);
    const __m128i hi = _mm_unpackhi_epi8(v, zero);
    c[0] = _mm_unpacklo_epi16(lo, zero);
    c[1] = _mm_unpackhi_epi16(lo, zero);
    c[2] = _mm_unpacklo_epi16(hi, zero);
    c[3] = _mm_unpackhi_epi16(hi, zero);
}

inline void storePixels4(quint32* out, __m128i a, __m128i b, __m128i c, __m128i d)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
}

// One box pass along a row of `count` pixels, from src into dst; pixels
// beyond the ends count as transparent.
void boxRow(const quint32* src, quint32* dst, int count, int radius)
{
    const __m128i reciprocal = _mm_set1_epi32(static_cast<int>(boxReciprocal(radius)));
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < std::min(radius, count); ++i)
        sum = _mm_add_epi32(sum, channels(src[i]));
    auto step = [&](int i) {
        if (i + radius < count)
            sum = _mm_add_epi32(sum, channels(src[i + radius]));
        if (i > radius)
            sum = _mm_sub_epi32(sum, channels(src[i - radius - 1]));
        dst[i] = pixelOf(divided(sum, reciprocal));
    };
    int i = 0;
    for (; i < std::min(radius + 1, count); ++i)
        step(i);
    // Where a pixel both enters and leaves the box at each step, four
    // steps share their loads and their store.
    for (; i + 3 + radius < count; i += 4) {
        __m128i enter[4], leave[4], out[4];
        channels4(src + i + radius, enter);
        channels4(src + i - radius - 1, leave);
        for (int k = 0; k < 4; ++k) {
            sum = _mm_add_epi32(sum, _mm_sub_epi32(enter[k], leave[k]));
            out[k] = divided(sum, reciprocal);
        }
        storePixels4(dst + i, out[0], out[1], out[2], out[3]);
    }
    for (; i < count; ++i)
        step(i);
}

// One box pass down every column at once, from the rows of src into those
// of dst: each row step reads and writes whole rows, so memory is walked
// in order, and each pixel's sums sit in one vector.
void boxColumns(const quint32* src, ptrdiff_t srcStride, quint32* dst, ptrdiff_t dstStride, int w, int h,
                int radius)
{
    const __m128i reciprocal = _mm_set1_epi32(static_cast<int>(boxReciprocal(radius)));
    const __m128i zero = _mm_setzero_si128();
    std::vector<__m128i> sums(static_cast<size_t>(w), zero);
    __m128i* sum = sums.data();
    const int quads = w & ~3;
    // Four pixels' channels, or subtracted ones, folded into their sums.
    auto fold = [&](const quint32* row, int x, bool add) {
        __m128i c[4];
        channels4(row + x, c);
        for (int k = 0; k < 4; ++k)
            sum[x + k] = add ? _mm_add_epi32(sum[x + k], c[k]) : _mm_sub_epi32(sum[x + k], c[k]);
    };
    for (int y = 0; y < std::min(radius, h); ++y) {
        const quint32* row = src + y * srcStride;
        for (int x = 0; x < quads; x += 4)
            fold(row, x, true);
        for (int x = quads; x < w; ++x)
            sum[x] = _mm_add_epi32(sum[x], channels(row[x]));
    }
    for (int y = 0; y < h; ++y) {
        const quint32* enter = y + radius < h ? src + (y + radius) * srcStride : nullptr;
        const quint32* leave = y > radius ? src + (y - radius - 1) * srcStride : nullptr;
        quint32* out = dst + y * dstStride;
        for (int x = 0; x < quads; x += 4) {
            if (enter)
                fold(enter, x, true);
            if (leave)
                fold(leave, x, false);
            storePixels4(out + x, divided(sum[x], reciprocal), divided(sum[x + 1], reciprocal),
                         divided(sum[x + 2], reciprocal), divided(sum[x + 3], reciprocal));
        }
        for (int x = quads; x < w; ++x) {
            if (enter)
                sum[x] = _mm_add_epi32(sum[x], channels(enter[x]));
            if (leave)
                sum[x] = _mm_sub_epi32(sum[x], channels(leave[x]));
            out[x] = pixelOf(divided(sum[x], reciprocal));
        }
    }
}

#else

inline quint32 divided(quint32 sum, quint32 reciprocal)
{
    return (sum * reciprocal + kHalf) >> 24;
}

void boxRow(const quint32* src, quint32* dst, int count, int radius)
{
    const quint32 reciprocal = boxReciprocal(radius);
    quint32 sum[4] = {0, 0, 0, 0};
    auto fold = [&](quint32 px, int sign) {
        for (int c = 0; c < 4; ++c)
            sum[c] += static_cast<quint32>(sign) * ((px >> (8 * c)) & 0xFF);
    };
    for (int i = 0; i < std::min(radius, count); ++i)
        fold(src[i], 1);
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            fold(src[i + radius], 1);
        if (i > radius)
            fold(src[i - radius - 1], -1);
        quint32 px = 0;
        for (int c = 0; c < 4; ++c)
            px |= divided(sum[c], reciprocal) << (8 * c);
        dst[i] = px;
    }
}

// Every column at once, a row at a time, so memory is walked in order.
void boxColumns(const quint32* src, ptrdiff_t srcStride, quint32* dst, ptrdiff_t dstStride, int w, int h,
                int radius)
{
    const quint32 reciprocal = boxReciprocal(radius);
    std::vector<quint32> sums(static_cast<size_t>(w) * 4, 0);
    auto fold = [&](const quint32* row, int sign) {
        const auto* bytes = reinterpret_cast<const quint8*>(row);
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += static_cast<quint32>(sign) * bytes[i];
    };
    for (int y = 0; y < std::min(radius, h); ++y)
        fold(src + y * srcStride, 1);
    for (int y = 0; y < h; ++y) {
        if (y + radius < h)
            fold(src + (y + radius) * srcStride, 1);
        if (y > radius)
            fold(src + (y - radius - 1) * srcStride, -1);
        auto* out = reinterpret_cast<quint8*>(dst + y * dstStride);
        for (size_t i = 0; i < sums.size(); ++i)
            out[i] = static_cast<quint8>(divided(sums[i], reciprocal));
    }
}

#endif

struct SpriteKey {
    int shape = 0; // 0 circle, 1 rounded rectangle
    int a = 0;     // quarter pixels: radius, or width
    int b = 0;     // quarter pixels: height
    int c = 0;     // quarter pixels: corner radius
    int sigma = 0; // quarter pixels
    quint32 rgb = 0;

    bool operator==(const SpriteKey&) const = default;
};

size_t qHash(const SpriteKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.shape, key.a, key.b, key.c, key.sigma, key.rgb);
}

QCache<SpriteKey, QImage>& spriteCache()
{
    static QCache<SpriteKey, QImage> cache(kCacheKilobytes);
    return cache;
}

// Share images are painted off the UI thread too: the cache is only touched
// under this lock, and a sprite leaves it as a copy another insert cannot free.
QMutex& spriteLock()
{
    static QMutex lock;
    return lock;
}

int quarter(double v)
{
    return static_cast<int>(std::lround(v * 4.0));
}

// The cached sprite for key, drawn by `draw` on a transparent image of
// `size` and then blurred.
template <typename Draw>
QImage sprite(const SpriteKey& key, QSize size, Draw draw)
{
    {
        QMutexLocker locked(&spriteLock());
        if (const QImage* hit = spriteCache().object(key))
            return *hit;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(key.rgb));
        draw(p);
    }
    blurImageInPlace(image, key.sigma / 4.0);
    const int cost = std::max(1, static_cast<int>(image.sizeInBytes() / 1024));
    QMutexLocker locked(&spriteLock());
    spriteCache().insert(key, new QImage(image), cost);
    return image;
}

// Scale at which a blur of sigma is worked.
double workingScale(double sigma)
{
    return sigma > kMaxWorkingSigma ? kMaxWorkingSigma / sigma : 1.0;
}

// Draws with the colour's alpha as extra opacity, so sprites need only rgb;
// sprites are drawn filtered, since most are scaled or stretched.
class OpacityScope {
public:
    OpacityScope(QPainter& painter, const QColor& color) : m_painter(painter), m_old(painter.opacity())
    {
        painter.setOpacity(m_old * color.alphaF());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    ~OpacityScope()
    {
        m_painter.setOpacity(m_old);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    }
    OpacityScope(const OpacityScope&) = delete;
    OpacityScope& operator=(const OpacityScope&) = delete;

private:
    QPainter& m_painter;
    double m_old;
    bool m_smooth = m_painter.testRenderHint(QPainter::SmoothPixmapTransform);
};

} // namespace

int blurSpread(double sigma)
{
    return sigma <= 0 ? 0 : static_cast<int>(std::ceil(3.0 * sigma));
}

void blurImageInPlace(QImage& image, double sigma)
{
    if (sigma < 0.5 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const ptrdiff_t stride = image.bytesPerLine() / 4;
    auto* pixels = reinterpret_cast<quint32*>(image.bits());
    // Each row pass writes here and the column pass reads it back into the
    // image, so neither works in place.
    std::vector<quint32> across(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int radius : boxRadii(sigma)) {
        // A box one pixel wide changes nothing (and its reciprocal, 2^24,
        // would not keep the sums within 32 bits).
        if (radius <= 0)
            continue;
        for (int y = 0; y < h; ++y)
            boxRow(pixels + y * stride, across.data() + static_cast<ptrdiff_t>(y) * w, w, radius);
        boxColumns(across.data(), w, pixels, stride, w, h, radius);
    }
}

QImage blurredImage(const QImage& source, double sigma)
{
    if (source.isNull())
        return {};
    const double scale = workingScale(sigma);
    QImage work = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (scale < 1.0) {
        const QSize small(std::max(1, static_cast<int>(std::lround(source.width() * scale))),
                          std::max(1, static_cast<int>(std::lround(source.height() * scale))));
        work = work.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    blurImageInPlace(work, sigma * scale);
    if (scale < 1.0)
        work = work.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return work;
}

void drawBlurredCircle(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color)
{
    if (radius <= 0 || color.alpha() == 0)
        return;
    const double scale = workingScale(sigma);
    SpriteKey key{0, quarter(radius * scale), 0, 0, quarter(sigma * scale), color.rgb() & 0xFFFFFFu};
    const double r = key.a / 4.0;
    const int spread = blurSpread(key.sigma / 4.0);
    const int side = static_cast<int>(std::ceil(2.0 * (r + spread)));
    const QImage& image = sprite(key, QSize(side, side), [&](QPainter& p) {
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
    });
    OpacityScope scope(painter, color);
    const double half = side / 2.0 / scale;
    painter.drawImage(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half), image);
}

BlurredCircleExtent blurredCircleExtent(double radius, double sigma)
{
    // The steps drawBlurredCircle keys its sprite by.
    const double scale = workingScale(sigma);
    const double r = quarter(radius * scale) / 4.0;
    const int side = static_cast<int>(std::ceil(2.0 * (r + blurSpread(quarter(sigma * scale) / 4.0))));
    return {r / scale, side / 2.0 / scale};
}

void drawBlurredRoundedRect(QPainter& painter, const QRectF& rect, double cornerRadius, double sigma,
                            const QColor& color)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const double scale = workingScale(sigma);
    const int sigmaQ = quarter(sigma * scale);
    const int spread = blurSpread(sigmaQ / 4.0);
    const int corner = static_cast<int>(std::ceil(std::max(0.0, cornerRadius) * scale));
    // In sprite pixels: the fixed border of a slice, and the straight run
    // between two corners that the blur cannot see past.
    const int slice = corner + 2 * spread;
    const QRectF outer = rect.adjusted(-spread / scale, -spread / scale, spread / scale, spread / scale);
    const bool sliced = outer.width() * scale >= 2 * slice + 1 && outer.height() * scale >= 2 * slice + 1;
    OpacityScope scope(painter, color);
    if (!sliced) {
        const QSizeF core(rect.width() * scale, rect.height() * scale);
        SpriteKey key{1, quarter(core.width()), quarter(core.height()), quarter(cornerRadius * scale), sigmaQ,
                      color.rgb() & 0xFFFFFFu};
        const QSize size(static_cast<int>(std::ceil(key.a / 4.0)) + 2 * spread,
                         static_cast<int>(std::ceil(key.b / 4.0)) + 2 * spread);
        const QImage& image = sprite(key, size, [&](QPainter& p) {
            p.drawRoundedRect(QRectF(spread, spread, key.a / 4.0, key.b / 4.0), key.c / 4.0, key.c / 4.0);
        });
        painter.drawImage(QRectF(outer.topLeft(), QSizeF(size.width() / scale, size.height() / scale)), image);
        return;
    }
    const int core = 2 * (corner + spread) + 1;
    const int side = core + 2 * spread;
    SpriteKey key{2, core * 4, core * 4, corner * 4, sigmaQ, color.rgb() & 0xFFFFFFu};
    const QImage& image = sprite(key, QSize(side, side), [&](QPainter& p) {
        p.drawRoundedRect(QRectF(spread, spread, core, core), corner, corner);
    });
    const double border = slice / scale;
    const double xs[4] = {outer.left(), outer.left() + border, outer.right() - border, outer.right()};
    const double ys[4] = {outer.top(), outer.top() + border, outer.bottom() - border, outer.bottom()};
    const int sx[4] = {0, slice, slice + 1, side};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF target(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRectF source(QPointF(sx[col], sx[row]), QPointF(sx[col + 1], sx[row + 1]));
            painter.drawImage(target, image, source);
        }
    }
}

void clearBlurCache()
{
    QMutexLocker locked(&spriteLock());
    spriteCache().clear();
}

} // namespace tavrin::theme
