/*
 * Delivers repeated ticks in three ways: a QTimer per subscription, a map of callbacks fired by
 * hand, and a per-thread clock shared by the capped tickers. A capped ticker's start() sets its
 * first due instant and joins the clock's list. The clock sleeps until the earliest due instant,
 * ticks those that are due and arms itself again. Stopping leaves the list, so start and stop
 * belong on one thread.
 */
#include "platform/time/ticker.h"

#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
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
        // Dropped by an earlier tick of this round; subscriptions started meanwhile are not in ids
        // and wait for the next fire().
        if (it == m_ticks->end())
            continue;
        // A copy, because the tick may drop its own subscription and so erase the map entry.
        const std::function<void()> tick = it->second;
        tick();
    }
}

// One per thread: the timer that ticks every running CappedTicker of the
// thread at its grid instants.
class FrameClock {
public:
    static FrameClock& current()
    {
        thread_local FrameClock clock;
        return clock;
    }

    std::int64_t nowUs() const { return m_epoch.nsecsElapsed() / 1000; }

    void add(CappedTicker* ticker)
    {
        ticker->m_run = ++m_runs;
        m_running.push_back(ticker);
        arm();
    }

    void remove(CappedTicker* ticker)
    {
        // The timer is not rearmed for those left: if it wakes with nothing due, fire() just arms
        // it again.
        m_running.erase(std::remove(m_running.begin(), m_running.end(), ticker), m_running.end());
        if (m_running.empty() && m_timer)
            m_timer->stop();
    }

    // The first grid instant of the ticker's rate at or after the moment.
    static void dueFrom(CappedTicker& ticker, std::int64_t atUs)
    {
        const std::int64_t fps = ticker.m_framesPerSecond;
        // The division gives the last instant at or before the moment, and the loop steps past it
        // if needed. At 30 fps, 50,000 µs gives n = 1 (33,333), then n = 2, so 66,666 is due.
        std::int64_t n = atUs * fps / 1'000'000;
        while (instant(n, fps) < atUs)
            ++n;
        ticker.m_dueUs = instant(n, fps);
    }

private:
    FrameClock() { m_epoch.start(); }

    // Multiplying first keeps rounding from piling up and lets rates meet: tick 3 at 30 fps and
    // tick 1 at 10 fps are both 100,000 µs.
    static std::int64_t instant(std::int64_t n, std::int64_t fps) { return n * 1'000'000 / fps; }

    void arm()
    {
        if (m_running.empty())
            return;
        if (!m_timer) {
            m_timer = std::make_unique<QTimer>();
            m_timer->setSingleShot(true);
            m_timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { fire(); });
        }
        std::int64_t next = m_running.front()->m_dueUs;
        for (const CappedTicker* ticker : m_running)
            next = std::min(next, ticker->m_dueUs);
        // Whole milliseconds, rounded up so that no tick comes early.
        const std::int64_t waitMs = std::max<std::int64_t>(0, (next - nowUs() + 999) / 1000);
        m_timer->start(static_cast<int>(waitMs));
    }

    void fire()
    {
        const std::int64_t now = nowUs();
        // A tick may stop, start or delete tickers, its own or others': each
        // due one is called only while it still runs the start it was due in.
        std::vector<std::pair<CappedTicker*, std::uint64_t>> due;
        for (CappedTicker* ticker : m_running)
            if (ticker->m_dueUs <= now)
                due.emplace_back(ticker, ticker->m_run);
        for (const auto& [ticker, run] : due) {
            // Looked up by address before anything is read through the pointer, as a deleted
            // ticker has already left the list.
            const bool still = std::find(m_running.begin(), m_running.end(), ticker) != m_running.end();
            if (!still || ticker->m_run != run)
                continue;
            // Set before the tick, so a restart inside it can choose its own instant. At 30 fps, a
            // pass at 150,000 µs makes 166,666 due next, skipping 100,000 and 133,333.
            dueFrom(*ticker, now + 1);
            ticker->m_onTick(std::chrono::microseconds(ticker->m_stopwatch.nsecsElapsed() / 1000));
        }
        arm();
    }

    QElapsedTimer m_epoch;
    std::uint64_t m_runs = 0;
    std::vector<CappedTicker*> m_running;
    std::unique_ptr<QTimer> m_timer;
};

// At least 1 fps, so the divisions by the rate never meet zero. The period is computed from the
// clamped member, which must stay declared before it.
CappedTicker::CappedTicker(OnTick onTick, int framesPerSecond)
    : m_onTick(std::move(onTick)), m_framesPerSecond(std::max(framesPerSecond, 1)),
      m_period(1'000'000 / m_framesPerSecond)
{
}

CappedTicker::~CappedTicker() { stop(); }

void CappedTicker::start()
{
    if (m_running)
        return;
    m_running = true;
    m_stopwatch.start();
    FrameClock& clock = FrameClock::current();
    // Must come before add(), which arms the timer from the due instant. Started at 40,000 µs with
    // 30 fps, the first tick is due at 100,000, the first grid instant after 73,333.
    FrameClock::dueFrom(*this, clock.nowUs() + m_period.count());
    clock.add(this);
}

void CappedTicker::stop()
{
    if (m_running) {
        m_running = false;
        FrameClock::current().remove(this);
    }
    m_stopwatch.invalidate();
}

} // namespace tavrin
