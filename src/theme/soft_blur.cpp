#include "theme/soft_blur.h"

#include <QCache>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// One box pass over a line of `count` pixels `step` apart, from src into
// dst; pixels beyond the ends count as transparent.
void boxLine(const quint32* src, quint32* dst, int count, int step, int radius)
{
    if (radius <= 0) {
        for (int i = 0; i < count; ++i)
            dst[i * step] = src[i * step];
        return;
    }
    const quint32 width = static_cast<quint32>(2 * radius + 1);
    const quint32 reciprocal = (1u << 24) / width;
    quint32 sum[4] = {0, 0, 0, 0};
    auto add = [&](quint32 px) {
        sum[0] += px >> 24;
        sum[1] += (px >> 16) & 0xFF;
        sum[2] += (px >> 8) & 0xFF;
        sum[3] += px & 0xFF;
    };
    auto remove = [&](quint32 px) {
        sum[0] -= px >> 24;
        sum[1] -= (px >> 16) & 0xFF;
        sum[2] -= (px >> 8) & 0xFF;
        sum[3] -= px & 0xFF;
    };
    for (int i = 0; i < std::min(radius, count); ++i)
        add(src[i * step]);
    for (int i = 0; i < count; ++i) {
        const int enter = i + radius;
        if (enter < count)
            add(src[enter * step]);
        const int leave = i - radius - 1;
        if (leave >= 0)
            remove(src[leave * step]);
        auto channel = [&](int c) { return (sum[c] * reciprocal + (1u << 23)) >> 24; };
        dst[i * step] = (channel(0) << 24) | (channel(1) << 16) | (channel(2) << 8) | channel(3);
    }
}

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
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto* pixels = reinterpret_cast<quint32*>(image.bits());
    std::vector<quint32> line(static_cast<size_t>(std::max(w, h)));
    std::vector<quint32> other(line.size());
    for (int radius : boxRadii(sigma)) {
        for (int y = 0; y < h; ++y) {
            quint32* row = pixels + static_cast<ptrdiff_t>(y) * stride;
            boxLine(row, line.data(), w, 1, radius);
            std::copy(line.begin(), line.begin() + w, row);
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                other[static_cast<size_t>(y)] = pixels[static_cast<ptrdiff_t>(y) * stride + x];
            boxLine(other.data(), line.data(), h, 1, radius);
            for (int y = 0; y < h; ++y)
                pixels[static_cast<ptrdiff_t>(y) * stride + x] = line[static_cast<size_t>(y)];
        }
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
