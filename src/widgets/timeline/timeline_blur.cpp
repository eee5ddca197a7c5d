#include "widgets/timeline/timeline_blur.h"

#include "theme/soft_blur.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace tavrin::widgets {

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
