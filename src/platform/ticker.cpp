/*
 * Turns a period and a callback into a Subscription whose end stops the ticks, either through a
 * QTimer or through a shared map of callbacks that fire() runs by hand.
 */
#include "platform/ticker.h"

#include <QTimer>

#include <memory>
#include <vector>

namespace tavrin {

Ticker::~Ticker() = default;

Subscription TimerTicker::every(std::chrono::milliseconds period, std::function<void()> onTick)
{
    auto timer = std::make_shared<QTimer>();
    timer->setInterval(period);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(onTick));
    timer->start();
    return Subscription([timer] { timer->stop(); });
}

Subscription ManualTicker::every(std::chrono::milliseconds, std::function<void()> onTick)
{
    const std::uint64_t id = m_next++;
    m_ticks->emplace(id, std::move(onTick));
    // A weak pointer lets a subscription outlive its ticker; dropping it then does nothing.
    std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> weak = m_ticks;
    return Subscription([weak, id] {
        if (auto ticks = weak.lock())
            ticks->erase(id);
    });
}

void ManualTicker::fire()
{
    // A tick may drop or start subscriptions.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, tick] : *m_ticks)
        ids.push_back(id);
    for (std::uint64_t id : ids) {
        const auto it = m_ticks->find(id);
        if (it == m_ticks->end())
            continue;
        // The copy keeps the callback alive if it drops its own subscription while running.
        const std::function<void()> tick = it->second;
        tick();
    }
}

} // namespace tavrin
