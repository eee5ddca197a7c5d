/*
 * Covers a window with a child widget that an event filter keeps at the window's size, and hands
 * presses on it to a callback.
 */
#include "widgets/views/dialog_barrier.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin::widgets::views {

DialogBarrier::DialogBarrier(QWidget* window, QColor dim, std::function<void()> onPress)
    : QWidget(window), m_dim(dim), m_onPress(std::move(onPress))
{
    setGeometry(window->rect());
    window->installEventFilter(this);
    show();
    raise();
}

bool DialogBarrier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The filter only watches: false lets the window process the event as usual.
    return false;
}

void DialogBarrier::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_dim);
}

void DialogBarrier::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_onPress)
        m_onPress();
}

} // namespace tavrin::widgets::views
