#include "platform/time/ticker.h"

#include <QTimer>

#include <algorithm>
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
        const std::function<void()> tick = it->second;
        tick();
    }
}

CappedTicker::CappedTicker(OnTick onTick, int framesPerSecond)
    : m_onTick(std::move(onTick)), m_period(1'000'000 / std::max(framesPerSecond, 1))
{
}

CappedTicker::~CappedTicker() { stop(); }

void CappedTicker::start()
{
    if (m_timer)
        return;
    m_ticks = 0;
    m_stopwatch.start();
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        const auto elapsed = std::chrono::microseconds(m_stopwatch.nsecsElapsed() / 1000);
        schedule();
        m_onTick(elapsed); // may stop (and so delete the timer)
    });
    schedule();
}

void CappedTicker::stop()
{
    if (m_timer) {
        // A tick may stop its own ticker: the timer goes once its signal is done.
        m_timer->stop();
        m_timer->disconnect();
        m_timer.release()->deleteLater();
    }
    m_stopwatch.invalidate();
}

void CappedTicker::schedule()
{
    ++m_ticks;
    const std::int64_t due = m_ticks * m_period.count();
    const std::int64_t now = m_stopwatch.nsecsElapsed() / 1000;
    // Whole milliseconds, rounded up so that no tick comes early.
    const std::int64_t waitMs = std::max<std::int64_t>(0, (due - now + 999) / 1000);
    m_timer->start(static_cast<int>(waitMs));
}

} // namespace tavrin
