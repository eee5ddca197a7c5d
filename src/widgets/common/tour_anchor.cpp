/*
 * Watches one widget through an event filter and writes its global rectangle into the tour's
 * shared map of anchors. Move, resize and show events, and the tour starting, queue a measurement
 * through the event loop; measure() then skips a hidden or empty widget, a tour that is not
 * running and a rectangle that anchorMoved rejects.
 */
#include "widgets/common/tour_anchor.h"

#include "platform/reactive/provider_scope.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tavrin::widgets {

TourAnchor::TourAnchor(state::TourTarget target, QWidget* widget) : QObject(widget), m_target(target), m_widget(widget)
{
    widget->installEventFilter(this);
    schedule();
}

void TourAnchor::schedule()
{
    // A burst of events shares one queued measurement; the flag clears before measuring, so later
    // events can queue another.
    if (m_queued)
        return;
    m_queued = true;
    // After the frame, once the layout has placed the widget.
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        if (!m_running && m_widget) {
            // Found on first use: the scope may join the tree after the anchor.
            m_running = ProviderScope::of(m_widget).container().listen(state::tourRunningProvider, [this](bool running) {
                if (running)
                    schedule();
            });
        }
        measure();
    });
}

void TourAnchor::measure()
{
    if (!m_widget || !m_widget->isVisible() || m_widget->size().isEmpty())
        return;
    ProviderContainer& c = ProviderScope::of(m_widget).container();
    if (!c.read(state::tourRunningProvider))
        return;
    const QRectF next(QPointF(m_widget->mapToGlobal(QPoint(0, 0))), QSizeF(m_widget->size()));
    if (!state::anchorMoved(m_last, next))
        return;
    m_last = next;
    // The map is copied, changed and set whole, which keeps the other targets' entries.
    state::TourAnchors anchors = c.read(state::tourAnchorsProvider);
    anchors.insert(m_target, next);
    c.read(state::tourAnchorsProvider.notifier()).set(anchors);
}

bool TourAnchor::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        schedule();
        break;
    default:
        break;
    }
    return false;
}

} // namespace tavrin::widgets
