#pragma once

// A source of ticks at a fixed period. The app uses a Qt timer; tests put a
// ManualTicker in its place and fire it by hand.

#include "platform/reactive/stream.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace tavrin {

class Ticker {
public:
    virtual ~Ticker();
    // Calls onTick once per period until the subscription is dropped.
    virtual Subscription every(std::chrono::milliseconds period, std::function<void()> onTick) = 0;
};

class TimerTicker final : public Ticker {
public:
    Subscription every(std::chrono::milliseconds period, std::function<void()> onTick) override;
};

// Ticks only when fired; the period is ignored.
class ManualTicker final : public Ticker {
public:
    Subscription every(std::chrono::milliseconds period, std::function<void()> onTick) override;
    // One tick to every running subscription.
    void fire();
    std::size_t running() const { return m_ticks->size(); }

private:
    std::shared_ptr<std::map<std::uint64_t, std::function<void()>>> m_ticks =
        std::make_shared<std::map<std::uint64_t, std::function<void()>>>();
    std::uint64_t m_next = 0;
};

// A frame ticker at a fixed, low rate for animated scenes, on the event
// loop's timers (so the display's refresh does not change its pace). Each
// tick gets the time since the last start. Qt timers count whole
// milliseconds, so tick n is set for n × (1,000,000 / fps) µs after the
// start: the rate holds on average instead of drifting with the rounding.
class CappedTicker {
public:
    using OnTick = std::function<void(std::chrono::microseconds sinceStart)>;

    CappedTicker(OnTick onTick, int framesPerSecond);
    ~CappedTicker();
    CappedTicker(const CappedTicker&) = delete;
    CappedTicker& operator=(const CappedTicker&) = delete;

    // Nothing while already running.
    void start();
    void stop();
    bool isRunning() const { return m_timer != nullptr; }
    std::chrono::microseconds period() const { return m_period; }

private:
    void schedule();

    OnTick m_onTick;
    std::chrono::microseconds m_period;
    std::unique_ptr<QTimer> m_timer;
    QElapsedTimer m_stopwatch;
    std::int64_t m_ticks = 0;
};

} // namespace tavrin
