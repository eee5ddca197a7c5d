#include "widgets/timeline/timeline_blur.h"

#include "theme/soft_blur.h"
#include "widgets/timeline/sprite_pixels.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

struct ShadowKey {
    int width = 0, height = 0; // quarter pixels
    int radius = 0, blur = 0, dx = 0, dy = 0, spread = 0; // quarter pixels
    int ratio = 0; // hundredths

    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.radius, k.blur, k.dx, k.dy, k.spread, k.ratio);
}

int quarters(double v) { return int(std::lround(v * 4)); }

struct CachedMask {
    QImage image; // coverage
    std::array<QRect, ShadowMask::kReaches> reaches;
};

// Shadows by block size, up to 16 MB (about 10 kB each).
QCache<ShadowKey, CachedMask>& shadowMasks()
{
    static QCache<ShadowKey, CachedMask> cache(16 * 1024);
    return cache;
}

// The smallest rectangles holding every pixel with a coverage of at least
// 1 .. kReaches.
std::array<QRect, ShadowMask::kReaches> coveredParts(const QImage& alpha)
{
    constexpr int n = ShadowMask::kReaches;
    const int width = alpha.width(), height = alpha.height();
    std::array<int, n> top, bottom, left, right;
    top.fill(height);
    bottom.fill(-1);
    left.fill(width);
    right.fill(-1);
    for (int y = 0; y < height; ++y) {
        const uchar* row = alpha.constScanLine(y);
        // The first column reaching each level, from either side: a higher
        // level is never reached before a lower one.
        int level = 0;
        for (int x = 0; x < width && level < n; ++x) {
            for (; level < std::min<int>(row[x], n); ++level) {
                left[level] = std::min(left[level], x);
                top[level] = std::min(top[level], y);
                bottom[level] = y;
            }
        }
        level = 0;
        for (int x = width - 1; x >= 0 && level < n; --x) {
            for (; level < std::min<int>(row[x], n); ++level)
                right[level] = std::max(right[level], x);
        }
    }
    std::array<QRect, n> parts;
    for (int i = 0; i < n; ++i)
        parts[size_t(i)] = bottom[i] < 0 ? QRect() : QRect(QPoint(left[i], top[i]), QPoint(right[i], bottom[i]));
    return parts;
}

// Whole pixels of room around a box for its shadow.
int shadowRoom(double blurRadius, QPointF offset, double spread)
{
    return theme::blurSpread(sigmaForBlurRadius(blurRadius)) + int(std::ceil(spread)) +
           int(std::ceil(std::max(std::abs(offset.x()), std::abs(offset.y())))) + 1;
}

} // namespace

void clearShadowMasks() { shadowMasks().clear(); }

QMargins boxShadowReach(double blurRadius, QPointF offset, double spread)
{
    // The blur's sprites are keyed by quarter sigmas and drawn smoothly
    // scaled: a pixel or two more than the blur alone, and more for the
    // wide blurs worked at a reduced scale.
    const double sigma = sigmaForBlurRadius(blurRadius);
    const int blur = theme::blurSpread(sigma) + int(std::ceil(spread)) + (sigma > 8 ? int(std::ceil(sigma / 4)) : 0) + 3;
    return QMargins(blur + int(std::ceil(std::max(0.0, -offset.x()))), blur + int(std::ceil(std::max(0.0, -offset.y()))),
                    blur + int(std::ceil(std::max(0.0, offset.x()))), blur + int(std::ceil(std::max(0.0, offset.y()))));
}

ShadowMask boxShadowMask(const QSizeF& size, double cornerRadius, double blurRadius, QPointF offset, double spread,
                         double dpr)
{
    // Whole pixels of room, so the mask lands on the pixel grid.
    const int pad = shadowRoom(blurRadius, offset, spread);
    // Boxes within a pixel of each other share one shadow: a soft edge
    // cannot show the difference, and a zoom gives every block its own width.
    const QSizeF whole(std::round(size.width()), std::round(size.height()));
    const ShadowKey key{quarters(whole.width()), quarters(whole.height()), quarters(cornerRadius), quarters(blurRadius),
                        quarters(offset.x()),   quarters(offset.y()),    quarters(spread),       int(std::lround(dpr * 100))};
    const QPointF origin(-pad, -pad);
    if (const CachedMask* hit = shadowMasks().object(key))
        return {&hit->image, origin, hit->reaches};
    QImage white(int(std::ceil((whole.width() + 2 * pad) * dpr)), int(std::ceil((whole.height() + 2 * pad) * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    if (white.isNull())
        return {};
    white.setDevicePixelRatio(dpr);
    white.fill(Qt::transparent);
    {
        QPainter q(&white);
        q.translate(pad, pad);
        paintBoxShadow(q, QRectF(QPointF(0, 0), whole), cornerRadius, 0xFFFFFFFF, blurRadius, offset, spread);
    }
    auto* mask = new CachedMask{pixels::alphaOf(white), {}};
    mask->reaches = coveredParts(mask->image);
    shadowMasks().insert(key, mask, std::max<qsizetype>(1, mask->image.sizeInBytes() / 1024));
    const CachedMask* kept = shadowMasks().object(key);
    return kept ? ShadowMask{&kept->image, origin, kept->reaches} : ShadowMask{};
}

double sigmaForBlurRadius(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

void paintBoxShadow(QPainter& p, const QRectF& box, double cornerRadius, quint32 argb, double blurRadius,
                    QPointF offset, double spread)
{
    const QRectF shape = box.translated(offset).adjusted(-spread, -spread, spread, spread);
    const QColor color = QColor::fromRgba(argb);
    if (blurRadius <= 0) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(shape, cornerRadius, cornerRadius);
        p.restore();
        return;
    }
    theme::drawBlurredRoundedRect(p, shape, cornerRadius, sigmaForBlurRadius(blurRadius), color);
}

void paintBlurredPath(QPainter& p, const QPainterPath& path, const QColor& color, double sigma)
{
    const int pad = theme::blurSpread(sigma);
    const QRectF bounds = path.boundingRect();
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage shape(QSize(int(std::ceil((bounds.width() + 2 * pad) * dpr)), int(std::ceil((bounds.height() + 2 * pad) * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    if (shape.isNull())
        return;
    shape.setDevicePixelRatio(dpr);
    shape.fill(Qt::transparent);
    {
        QPainter q(&shape);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(pad - bounds.left(), pad - bounds.top());
        q.fillPath(path, color);
    }
    const QImage soft = theme::blurredImage(shape, sigma);
    p.drawImage(QPointF(bounds.left() - pad, bounds.top() - pad), soft);
}

} // namespace tavrin::widgets
