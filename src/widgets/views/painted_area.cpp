/*
 * Turns scroll bar positions into a translation, so that the callbacks set by the owner paint and
 * answer in content coordinates. The content size and the viewport size together give the bar
 * ranges; a bar move repaints, and painting shifts the painter back by the current offset. Taps,
 * wheel turns and tooltips take the opposite way, from a viewport point through toContent to their
 * callback. A callback that is not set is skipped.
 */
#include "widgets/views/painted_area.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace tavrin::widgets::views {

PaintedArea::PaintedArea(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void PaintedArea::setContentSize(QSize size)
{
    if (size == m_content)
        return;
    m_content = size;
    // The ranges depend on both sizes, so they are set again here and on each resize.
    updateBars();
    viewport()->update();
}

QPoint PaintedArea::offset() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QRectF PaintedArea::visibleRect() const
{
    return QRectF(offset(), viewport()->size());
}

void PaintedArea::refresh() { viewport()->update(); }

void PaintedArea::updateBars()
{
    const QSize view = viewport()->size();
    // Content narrower than the view gives the range 0 to 0, nothing to scroll; 1000 px of content
    // in a 300 px view gives 0 to 700.
    horizontalScrollBar()->setRange(0, qMax(0, m_content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setRange(0, qMax(0, m_content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(40);
}

void PaintedArea::paintEvent(QPaintEvent* event)
{
    if (!paintContent)
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPoint o = offset();
    // With the vertical bar at 120, a row at content y 130 is drawn at view y 10. The exposed
    // rectangle is moved the other way, so the callback can skip what lies outside it.
    p.translate(-o);
    paintContent(p, QRectF(event->rect().translated(o)));
}

void PaintedArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateBars();
}

void PaintedArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position();
}

void PaintedArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    // Sideways and vertical travel are added: 3 and 4 px make 7 and still tap, 4 and 4 make 8 and
    // do not.
    const bool tap = (at - m_pressAt).manhattanLength() < 8;
    m_pressAt = {-1, -1};
    if (tap && tapAt)
        tapAt(toContent(at));
}

void PaintedArea::wheelEvent(QWheelEvent* event)
{
    // A turn the callback uses stops here and repaints; any other one scrolls as usual.
    if (wheelAt && wheelAt(toContent(event->position()), event->angleDelta())) {
        event->accept();
        viewport()->update();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool PaintedArea::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = tooltipAt ? tooltipAt(toContent(help->pos())) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The offset is applied while painting and no pixels are shifted, so a scroll needs the whole
// viewport painted again.
void PaintedArea::scrollContentsBy(int, int) { viewport()->update(); }

} // namespace tavrin::widgets::views
