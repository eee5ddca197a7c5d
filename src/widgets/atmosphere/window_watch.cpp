#include "widgets/atmosphere/window_watch.h"

#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

bool WindowWatch::inSight(const QWidget* widget)
{
    return widget && !widget->visibleRegion().isEmpty();
}

namespace {

void addOpaque(const QWidget* base, const QWidget* widget, QRegion& covered)
{
    if (!widget->isVisible() || widget->isWindow())
        return;
    if (widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
        const QRegion seen = widget->visibleRegion();
        if (!seen.isEmpty())
            covered += seen.translated(widget->mapTo(base->window(), QPoint()) - base->mapTo(base->window(), QPoint()));
        return;
    }
    for (const QObject* child : widget->children())
        if (child->isWidgetType())
            addOpaque(base, static_cast<const QWidget*>(child), covered);
}

} // namespace

QRegion WindowWatch::coveredAbove(const QWidget* widget)
{
    QRegion covered;
    // At each level up to the window, the siblings stacked later lie over it.
    for (const QWidget* at = widget; at && !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
        const QObjectList& siblings = at->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(at)) + 1; i > 0 && i < siblings.size(); ++i)
            if (siblings.at(i)->isWidgetType())
                addOpaque(widget, static_cast<const QWidget*>(siblings.at(i)), covered);
    }
    return covered;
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

void keepShown(QImage& shown, const QImage& frame)
{
    if (shown.size() != frame.size() || shown.format() != frame.format())
        shown = QImage(frame.size(), frame.format());
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(shown.scanLine(y), frame.constScanLine(y), size_t(frame.bytesPerLine()));
}

bool changesOnScreen(const QImage& shown, const QImage& next, double opacity)
{
    if (shown.size() != next.size() || shown.format() != next.format() || shown.isNull())
        return true;
    if (!(opacity > 0))
        return false;
    // The largest change of a channel that still rounds to the same level.
    const int still = std::max(0, int(std::ceil(0.5 / std::min(opacity, 1.0))) - 1);
    for (int y = 0; y < next.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(next.constScanLine(y));
        for (int x = 0; x < next.width(); ++x) {
            if (a[x] == b[x])
                continue;
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF)) > still)
                    return true;
        }
    }
    return false;
}

} // namespace tavrin::widgets
