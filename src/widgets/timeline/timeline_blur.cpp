#include "widgets/timeline/timeline_blur.h"

#include <QPainter>

#include <cmath>

namespace tavrin::widgets {

double sigmaForBlurRadius(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

namespace {

// Stand-in until the shared CPU blur is in: rings of falling alpha.
void softFill(QPainter& p, const QRectF& box, double radius, const QColor& color, double sigma)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const int rings = 1;
    for (int i = rings; i >= 1; --i) {
        const double grow = sigma * i / rings;
        QColor c = color;
        c.setAlphaF(color.alphaF() / (rings + 1));
        p.setBrush(c);
        p.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    p.restore();
}

} // namespace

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
    softFill(p, shape, cornerRadius, color, sigmaForBlurRadius(blurRadius));
}

void paintBlurredPath(QPainter& p, const QPainterPath& path, const QColor& color, double sigma)
{
    softFill(p, path.boundingRect(), path.boundingRect().width() / 2, color, sigma);
}

} // namespace tavrin::widgets
