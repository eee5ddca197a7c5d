/*
 * Keeps the selected ping, the lane gutter flag, the marker stream and a navigator strip that
 * hides itself. The strip is driven by one single-shot timer and a hold count: a poke shows it and
 * restarts the countdown, a hold stops the countdown, and the last release goes back through a
 * poke.
 */
#include "state/workspace/timeline_chrome_state.h"

#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"

#include <QTimer>

#include <algorithm>

namespace tavrin::state {

const StateProvider<std::optional<QString>> selectedPingIdProvider(std::optional<QString>(),
                                                                   QStringLiteral("selectedPingId"));

NavigatorPeek::NavigatorPeek() : m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kNavigatorHideMs);
    // The timer is also the connection's context and is owned by this object, so the captured
    // pointer cannot outlive it.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { hide(); });
}

NavigatorPeek::~NavigatorPeek() = default;

bool NavigatorPeek::build(Ref& ref)
{
    ref.onDispose([this] {
        m_timer->stop();
        m_disposed = true;
    });
    return false;
}

void NavigatorPeek::poke()
{
    if (disposed())
        return;
    setState(true);
    m_timer->stop();
    // While something holds the strip the timer stays stopped; the release that brings the count
    // to 0 starts it.
    if (m_holds == 0)
        m_timer->start();
}

void NavigatorPeek::hold()
{
    if (disposed())
        return;
    ++m_holds;
    m_timer->stop();
    setState(true);
}

void NavigatorPeek::release()
{
    // With two holds, the first release leaves 1 and starts nothing. An unmatched release stays at
    // 0 and acts as a poke.
    m_holds = std::max(m_holds - 1, 0);
    if (m_holds <= 0)
        poke();
}

bool NavigatorPeek::hidePending() const { return m_timer->isActive(); }

int NavigatorPeek::hideInMs() const { return m_timer->remainingTime(); }

void NavigatorPeek::hide()
{
    if (!disposed() && m_holds == 0)
        setState(false);
}

const NotifierProvider<NavigatorPeek> navigatorPeekProvider(QStringLiteral("navigatorPeek"));

const StreamProvider<QList<data::Marker>> allMarkersProvider =
    StreamProvider<QList<data::Marker>>([](Ref& ref) { return ref.watch(taskRepositoryProvider)->watchOccasions(); },
                                        QStringLiteral("allMarkers"))
        .autoDispose();

const StateProvider<bool> trackGutterCollapsedProvider(true, QStringLiteral("trackGutterCollapsed"));

} // namespace tavrin::state
