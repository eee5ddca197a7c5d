/*
 * Turns due reminders and one-off notices into alerts, which go to a list in memory and, if there
 * is one, to a desktop toast. sweep() picks candidates and _raise() drops those whose key was seen
 * before; announce() and showTest() come in through _show(). All of them end in _showAlert(), as
 * does a snooze when its timer fires. The list is replaced whole by _publish(), which also sends
 * it to the stream.
 */
#include "state/workspace/desktop_notifications.h"

#include "state/companion/companion_sfx.h"

#include "platform/time/clock.h"

#include <utility>

namespace tavrin::state {

using models::AlertKind;
using models::AppAlert;

DesktopNotificationService::DesktopNotificationService(std::shared_ptr<desktop::DesktopToast> toast,
                                                       std::shared_ptr<OneShotTimers> timers,
                                                       std::shared_ptr<UuidSource> ids)
    : m_toast(std::move(toast)),
      m_timers(timers ? std::move(timers) : std::make_shared<QtOneShotTimers>()),
      m_ids(ids ? std::move(ids) : UuidSource::system())
{
    m_alerts.add(m_list);
}

void DesktopNotificationService::init()
{
    if (m_toast)
        fireAndLog(QStringLiteral("setting up desktop toasts"), m_toast->init());
}

Task<void> DesktopNotificationService::sweep(QList<data::TaskBlock> tasks, bool allowed, QHash<QString, QString>,
                                             QList<data::Marker> markers, DateTime now,
                                             QList<models::DueOccasion> occasions)
{
    // Cleared before the wait, so a sweep that starts during it already counts as a later one.
    const bool first = std::exchange(m_firstSweep, false);
    co_await _raise(models::Reminders::candidates(tasks, markers, occasions, now), allowed, first);
}

Task<void> DesktopNotificationService::_raise(QList<models::ReminderCandidate> candidates, bool allowed,
                                              bool firstSweep)
{
    const auto keep = shared_from_this();
    for (const models::ReminderCandidate& c : candidates) {
        if (m_raised.contains(c.key))
            continue;
        // Recorded even when nothing is shown: what fell due at start-up or
        // while notices were off never comes later in this run.
        m_raised.insert(c.key);
        if (firstSweep || !allowed)
            continue;
        // The alert gets an id of its own; c.key only tells repeats apart in m_raised.
        _showAlert(AppAlert{m_ids->v4(), c.title, c.body, Clock::current().now(), c.kind, c.color, c.blockId});
    }
    // Nothing above is awaited, so this line is what makes the function a coroutine.
    co_return;
}

Task<void> DesktopNotificationService::announce(QString title, bool allowed, QString body)
{
    if (!allowed)
        co_return;
    // The service must be owned by a shared pointer: this one keeps it alive while init() is
    // awaited, so _show() can still use its members.
    const auto keep = shared_from_this();
    if (m_toast)
        co_await m_toast->init();
    _show(title, body);
}

Task<void> DesktopNotificationService::showTest()
{
    const auto keep = shared_from_this();
    if (m_toast)
        co_await m_toast->init();
    _show(QStringLiteral("Tavrin notifications are on"), QStringLiteral("This is what a reminder will look like."));
}

void DesktopNotificationService::_show(const QString& title, const QString& body)
{
    _showAlert(AppAlert{m_ids->v4(), title, body, Clock::current().now(), AlertKind::general, std::nullopt,
                        std::nullopt});
}

void DesktopNotificationService::_showAlert(const AppAlert& alert)
{
    QList<AppAlert> next = m_list;
    next.append(alert);
    _publish(std::move(next));
    if (m_toast) {
        // A weak pointer lets the toast hold the snooze action without keeping the service alive.
        std::weak_ptr<DesktopNotificationService> weak = weak_from_this();
        fireAndLog(QStringLiteral("showing a desktop toast"), m_toast->show(alert.title, alert.body, [weak, alert] {
            if (auto self = weak.lock())
                self->snooze(alert);
        }));
    }
    fireAndLog(QStringLiteral("the companion's alert blip"), CompanionSfx::instance().notify());
}

void DesktopNotificationService::_publish(QList<AppAlert> list)
{
    m_list = std::move(list);
    m_alerts.add(m_list);
}

// Publishes the list even when no alert has the key. A snooze already pending for it stays
// pending.
void DesktopNotificationService::dismissAlert(const QString& key)
{
    QList<AppAlert> next;
    next.reserve(m_list.size());
    for (const AppAlert& a : m_list)
        if (a.key != key)
            next.append(a);
    _publish(std::move(next));
}

void DesktopNotificationService::snooze(const AppAlert& alert, Duration delay)
{
    dismissAlert(alert.key);
    // emplace() below leaves an existing entry as it is, so an older snooze under this key has to
    // go first.
    m_snoozes.erase(alert.key);
    std::weak_ptr<DesktopNotificationService> weak = weak_from_this();
    const QString key = alert.key;
    m_snoozes.emplace(key, m_timers->after(delay, [weak, alert, key] {
        auto self = weak.lock();
        if (!self)
            return;
        // Dropping the entry cancels nothing: the timer has fired.
        auto node = self->m_snoozes.extract(key);
        // The repeat is a new alert with its own key and time. It goes straight to _showAlert(),
        // so neither m_raised nor the first-sweep rule applies to it.
        AppAlert again = alert;
        again.key = self->m_ids->v4();
        again.raisedAt = Clock::current().now();
        self->_showAlert(again);
    }));
}

} // namespace tavrin::state
