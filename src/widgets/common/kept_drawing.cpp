#include "widgets/common/kept_drawing.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace tavrin::widgets {

void KeptDrawing::paint(QWidget& widget, const QRegion& region, const std::function<void(QPainter&, const QRect&)>& draw)
{
    const qreal dpr = widget.devicePixelRatioF();
    const QSize pixels(int(std::ceil(widget.width() * dpr)), int(std::ceil(widget.height() * dpr)));
    if (m_image.size() != pixels || m_image.devicePixelRatio() != dpr) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(dpr);
        m_where = QRegion();
    }
    const QRegion missing = region - m_where;
    if (!missing.isEmpty()) {
        QPainter kp(&m_image);
        kp.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : missing)
            kp.fillRect(r, Qt::transparent);
        kp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        kp.setClipRegion(missing);
        // What a painter on the widget itself starts with.
        kp.setFont(widget.font());
        kp.setPen(widget.palette().color(widget.foregroundRole()));
        kp.setBackground(widget.palette().brush(widget.backgroundRole()));
        kp.setLayoutDirection(widget.layoutDirection());
        draw(kp, missing.boundingRect());
        m_where += missing;
    }
    QPainter p(&widget);
    p.setClipRegion(region);
    p.drawImage(QPointF(), m_image);
}

} // namespace tavrin::widgets
