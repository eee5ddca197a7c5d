#include "widgets/timeline/timeline_blur.h"

#include "theme/soft_blur.h"

#include <QCache>
#include <QImage>
#include <QPainter>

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

// White shadows by block size, up to 16 MB (about 40 kB each).
QCache<ShadowKey, QImage>& shadowMasks()
{
    static QCache<ShadowKey, QImage> cache(16 * 1024);
    return cache;
}

} // namespace

void clearShadowMasks() { shadowMasks().clear(); }

ShadowMask boxShadowMask(const QSizeF& size, double cornerRadius, double blurRadius, QPointF offset, double spread,
                         double dpr)
{
    // Whole pixels of room, so the mask lands on the pixel grid.
    const int pad = theme::blurSpread(sigmaForBlurRadius(blurRadius)) + int(std::ceil(spread)) +
                    int(std::ceil(std::max(std::abs(offset.x()), std::abs(offset.y())))) + 1;
    // Boxes within a pixel of each other share one shadow: a soft edge
    // cannot show the difference, and a zoom gives every block its own width.
    const QSizeF whole(std::round(size.width()), std::round(size.height()));
    const ShadowKey key{quarters(whole.width()), quarters(whole.height()), quarters(cornerRadius), quarters(blurRadius),
                        quarters(offset.x()),   quarters(offset.y()),    quarters(spread),       int(std::lround(dpr * 100))};
    const QPointF origin(-pad, -pad);
    if (const QImage* hit = shadowMasks().object(key))
        return {hit, origin};
    auto* image = new QImage(int(std::ceil((whole.width() + 2 * pad) * dpr)), int(std::ceil((whole.height() + 2 * pad) * dpr)),
                             QImage::Format_ARGB32_Premultiplied);
    if (image->isNull()) {
        delete image;
        return {};
    }
    image->setDevicePixelRatio(dpr);
    image->fill(Qt::transparent);
    {
        QPainter q(image);
        q.translate(pad, pad);
        paintBoxShadow(q, QRectF(QPointF(0, 0), whole), cornerRadius, 0xFFFFFFFF, blurRadius, offset, spread);
    }
    shadowMasks().insert(key, image, std::max<qsizetype>(1, image->sizeInBytes() / 1024));
    return {shadowMasks().object(key), origin};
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
