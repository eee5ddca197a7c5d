#include "widgets/atmosphere/window_watch.h"

#include <QWindow>

namespace tavrin::widgets {

WindowWatch::~WindowWatch()
{
    if (m_window)
        m_window->removeEventFilter(m_filter);
    if (m_handle)
        m_handle->removeEventFilter(m_filter);
}

void WindowWatch::follow(const QWidget* widget)
{
    QWidget* top = widget ? widget->window() : nullptr;
    if (top != m_window) {
        if (m_window)
            m_window->removeEventFilter(m_filter);
        m_window = top;
        if (m_window)
            m_window->installEventFilter(m_filter);
    }
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(m_filter);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(m_filter);
    }
}

bool WindowWatch::canShowMotion(const QWidget* widget) const
{
    if (!widget || !widget->isVisible() || !m_window || (m_window->windowState() & Qt::WindowMinimized))
        return false;
    return !m_handle || m_handle->isExposed();
}

bool WindowWatch::changesSight(QEvent::Type type)
{
    switch (type) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
        return true;
    default:
        return false;
    }
}

bool WindowWatch::movesWidget(QEvent::Type type)
{
    return type == QEvent::Show || type == QEvent::Hide || type == QEvent::ParentChange;
}

} // namespace tavrin::widgets
