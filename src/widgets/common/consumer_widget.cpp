/*
 * Ties provider subscriptions to a widget's build and paint passes. Each pass sets the old watches
 * of its phase aside, collects new ones while the widget's code runs, then drops the old. A change
 * in a build watch queues a rebuild, and one in a paint watch asks for a repaint.
 */
#include "widgets/common/consumer_widget.h"

#include "platform/base/debug_log.h"

#include <QEvent>
#include <QMetaObject>

namespace tavrin {

WidgetRef::WidgetRef(QWidget* owner) : m_owner(owner) {}

WidgetRef::~WidgetRef()
{
    // Drop the subscriptions before the change handler goes.
    m_listens.clear();
    for (auto& list : m_watches)
        list.clear();
}

ProviderContainer& WidgetRef::container()
{
    // The scope is held weakly, so it is looked up again if the cached one has been destroyed.
    if (!m_scope)
        m_scope = &ProviderScope::of(m_owner.data());
    return m_scope->container();
}

void WidgetRef::changed(Phase phase)
{
    if (m_onChange)
        m_onChange(phase);
}

// Saving the outer phase lets passes nest: after a rebuildNow() inside a paint, later watches
// count as paint watches again.
WidgetRef::Pass::Pass(WidgetRef& ref, Phase phase)
    : m_ref(ref), m_outer(ref.m_phase),
      m_previous(std::exchange(ref.m_watches[WidgetRef::index(phase)], {}))
{
    m_ref.m_phase = phase;
}

WidgetRef::Pass::~Pass()
{
    m_ref.m_phase = m_outer;
    // The old watches go only now, so a value watched again is kept alive
    // throughout.
    m_previous.clear();
}

ConsumerWidget::ConsumerWidget(QWidget* parent) : QWidget(parent), m_ref(this)
{
    m_ref.setOnChange([this](WidgetRef::Phase phase) {
        if (phase == WidgetRef::Phase::Paint)
            update();
        else
            requestRebuild();
    });
    // The first build, once the subclass is complete (unless it builds sooner).
    requestRebuild();
}

ConsumerWidget::~ConsumerWidget() = default;

void ConsumerWidget::rebuildNow()
{
    // Cleared first, so a request made during rebuild() queues another turn, while a call queued
    // earlier finds the flag down and does nothing.
    m_rebuildQueued = false;
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
    rebuild();
}

void ConsumerWidget::requestRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // With this as context, Qt drops the queued call if the widget is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_rebuildQueued)
                return;
            // Nothing may escape into the event loop.
            try {
                rebuildNow();
            } catch (...) {
                debugLine(QStringLiteral("Rebuilding ") + QString::fromUtf8(metaObject()->className()),
                          std::current_exception());
            }
        },
        Qt::QueuedConnection);
}

void ConsumerWidget::rebuild()
{
    update();
}

bool ConsumerWidget::event(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Paint);
        try {
            return QWidget::event(event);
        } catch (...) {
            debugLine(QStringLiteral("Painting ") + QString::fromUtf8(metaObject()->className()),
                      std::current_exception());
            // The failed paint counts as handled, so the exception stops here.
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace tavrin
