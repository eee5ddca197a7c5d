/*
 * Runs callbacks once after a delay, from Qt's event loop or by hand. Each Subscription carries
 * its own cancelling step. The Qt timer is owned through that step, while the manual entries sit
 * in a map shared with it.
 */
#include "platform/time/one_shot_timers.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace tavrin {

OneShotTimers::~OneShotTimers() = default;

Subscription QtOneShotTimers::after(Duration delay, std::function<void()> onFire)
{
    // Deleted later: the callback may drop the subscription, and with it the
    // timer, while the timer is still emitting.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* t) { t->deleteLater(); });
    timer->setSingleShot(true);
    // A negative delay becomes 0 and fires on a coming event loop pass; part milliseconds are cut,
    // so 1,999 µs waits 1 ms.
    const qint64 ms = std::clamp<qint64>(delay.inMilliseconds(), 0, std::numeric_limits<int>::max());
    timer->setInterval(int(ms));
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [onFire = std::move(onFire)] {
        const auto f = onFire;
        f();
    });
    timer->start();
    return Subscription([timer] { timer->stop(); });
}

Subscription ManualOneShotTimers::after(Duration delay, std::function<void()> onFire)
{
    const std::uint64_t id = m_next++;
    m_entries->emplace(id, Entry{delay, std::move(onFire)});
    // Weak, so a subscription that outlives this object cancels nothing.
    std::weak_ptr<std::map<std::uint64_t, Entry>> weak = m_entries;
    return Subscription([weak, id] {
        if (auto entries = weak.lock())
            entries->erase(id);
    });
}

QList<ManualOneShotTimers::Pending> ManualOneShotTimers::pending() const
{
    QList<Pending> out;
    for (const auto& [id, entry] : *m_entries)
        out.append({id, entry.delay});
    return out;
}

bool ManualOneShotTimers::fire(Duration delay)
{
    for (auto it = m_entries->begin(); it != m_entries->end(); ++it) {
        if (it->second.delay != delay)
            continue;
        // Taken out and erased before the call, since the callback may add timers or drop its own
        // subscription.
        const std::function<void()> f = std::move(it->second.onFire);
        m_entries->erase(it);
        f();
        return true;
    }
    return false;
}

} // namespace tavrin
