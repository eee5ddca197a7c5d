/*
 * Turns left-button movement into vertical steps for one callback and a double click into a call
 * of the other, while a grip shows the state. Enter, leave, press and release set flags and call
 * refresh, which animates the emphasis towards 1 or 0; each animated value is stored and repaints
 * the bar. The last pointer height carries a drag from one move to the next.
 */
#include "widgets/common/resize_divider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin::widgets {

ResizeDivider::ResizeDivider(std::function<void(double)> onDrag, std::function<void()> onDoubleTap, QWidget* parent)
    : QWidget(parent), m_onDrag(std::move(onDrag)), m_onDoubleTap(std::move(onDoubleTap)),
      m_colors(theme::TavrixColors::dark())
{
    setCursor(Qt::SizeVerCursor);
    setAttribute(Qt::WA_Hover);
    m_animation.setDuration(kAnimationMs);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_emphasis = v.toDouble();
        update();
    });
}

void ResizeDivider::setColors(const theme::TavrixColors& colors)
{
    m_colors = colors;
    update();
}

void ResizeDivider::refresh()
{
    const double target = (m_hovering || m_dragging) ? 1.0 : 0.0;
    // Restarts from the present emphasis, so a reversal midway does not jump: leaving at 0.4 runs
    // from 0.4 down to 0.
    m_animation.stop();
    if (m_emphasis == target)
        return;
    m_animation.setStartValue(m_emphasis);
    m_animation.setEndValue(target);
    m_animation.start();
}

void ResizeDivider::paintGrip(QPainter& painter, const QRectF& rect, const theme::TavrixColors& colors, double t)
{
    // Linear between the two ends: at t = 0.5 the grip is 46 wide and 2 high.
    const double w = 36 + (56 - 36) * t;
    const double h = 1 + (3 - 1) * t;
    const QColor color = QColor::fromRgba(theme::blend(colors.border, colors.accent, t));
    // On whole pixels, so a 1 px bar stays one crisp row.
    const QPointF centre(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
    const QRectF grip(std::round(centre.x() - w / 2), std::round(centre.y() - h / 2), w, h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // A radius above half the height draws as a pill.
    const double r = std::min(4.0, h / 2);
    painter.drawRoundedRect(grip, r, r);
    painter.restore();
}

void ResizeDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGrip(painter, rect(), m_colors, m_emphasis);
}

void ResizeDivider::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    refresh();
}

void ResizeDivider::leaveEvent(QEvent*)
{
    m_hovering = false;
    refresh();
}

void ResizeDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Global, because the drag may move the divider itself and a local position would shift with
    // it.
    m_lastY = event->globalPosition().y();
    refresh();
}

void ResizeDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const double y = event->globalPosition().y();
    const double dy = y - m_lastY;
    // Stored before the callback, so steps add up to the whole path: heights 100, 103, 101 give
    // +3, then -2.
    m_lastY = y;
    if (dy != 0 && m_onDrag)
        m_onDrag(dy);
}

void ResizeDivider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    refresh();
}

// Qt delivers the second press of a double click here instead of as a press, so it starts no drag.
void ResizeDivider::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onDoubleTap)
        m_onDoubleTap();
}

void paintPaneOutline(QPainter& painter, const QRectF& rect, const theme::TavrixColors& colors)
{
    const double width = colors.brightness == theme::Brightness::light ? 1.6 : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(colors.border), width));
    // Half the pen width inwards keeps the whole stroke inside the rectangle: 0.8 px for a 1.6 px
    // line.
    const double h = width / 2;
    painter.drawRoundedRect(rect.adjusted(h, h, -h, -h), 18, 18);
    painter.restore();
}

} // namespace tavrin::widgets
