/*
 * Keeps a widget's drawing in an image and repaints by copying from it. Both paint functions fit
 * the image, draw if part of the region is not yet in m_where, record what they drew there and end
 * with show(). Changed content must go through forget(), or the old picture is copied on.
 */
#include "widgets/common/kept_drawing.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace tavrin::widgets {

void KeptDrawing::fit(const QWidget& widget)
{
    const qreal dpr = widget.devicePixelRatioF();
    // Rounded up so that a partial last pixel has room: a width of 101 at a ratio of 1.5 is 151.5,
    // which gives 152.
    const QSize pixels(int(std::ceil(widget.width() * dpr)), int(std::ceil(widget.height() * dpr)));
    // The size alone is not enough: 100 at ratio 2 and 200 at ratio 1 both need 200 pixels.
    if (m_image.size() != pixels || m_image.devicePixelRatio() != dpr) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels; with nothing marked as held, the next paint clears
        // them before drawing.
        m_where = QRegion();
    }
}

void KeptDrawing::begin(QPainter& kp, const QWidget& widget)
{
    // What a painter on the widget itself starts with.
    kp.setFont(widget.font());
    kp.setPen(widget.palette().color(widget.foregroundRole()));
    kp.setBackground(widget.palette().brush(widget.backgroundRole()));
    kp.setLayoutDirection(widget.layoutDirection());
}

void KeptDrawing::show(QWidget& widget, const QRegion& region) const
{
    QPainter p(&widget);
    p.setClipRegion(region);
    p.drawImage(QPointF(), m_image);
}

void KeptDrawing::paint(QWidget& widget, const QRegion& region, const std::function<void(QPainter&, const QRect&)>& draw)
{
    fit(widget);
    const QRegion missing = region - m_where;
    if (!missing.isEmpty()) {
        QPainter kp(&m_image);
        // Source replaces the old pixels, where blending a transparent fill over them would change
        // nothing.
        kp.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : missing)
            kp.fillRect(r, Qt::transparent);
        kp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        kp.setClipRegion(missing);
        begin(kp, widget);
        // The bounds can cover more than the missing part, as with an L shape; the clip protects
        // what is already held.
        draw(kp, missing.boundingRect());
        m_where += missing;
    }
    show(widget, region);
}

void KeptDrawing::paintWhole(QWidget& widget, const QRegion& region, const std::function<void(QPainter&)>& draw)
{
    fit(widget);
    if (!(region - m_where).isEmpty()) {
        m_image.fill(Qt::transparent);
        QPainter kp(&m_image);
        begin(kp, widget);
        draw(kp);
        m_where = QRegion(widget.rect());
    }
    show(widget, region);
}

} // namespace tavrin::widgets
