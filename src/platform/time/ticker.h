#pragma once

// A source of ticks at a fixed period. The app uses a Qt timer; tests put a
// ManualTicker in its place and fire it by hand.

#include "platform/reactive/stream.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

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

class FrameClock;

// A frame ticker at a fixed, low rate for animated scenes, on the event
// loop's timers (so the display's refresh does not change its pace). Each
// tick gets the time since the last start.
//
// Every ticker of a thread ticks on one shared grid of instants, tick n of
// a rate at n × (1,000,000 / fps) µs from a common epoch: the layers of one
// screen (a scene, the touches over it, its faint copy at a third of the
// rate) tick in the same pass of the event loop, so their repaints merge
// into one. The first tick comes at least one period after a start; a tick
// that comes late skips the instants it missed rather than catching up.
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
    bool isRunning() const { return m_running; }
    std::chrono::microseconds period() const { return m_period; }

private:
    friend class FrameClock;

    OnTick m_onTick;
    int m_framesPerSecond;
    std::chrono::microseconds m_period;
    bool m_running = false;
    // Which start this is, counted over the thread: a tick due in an
    // earlier run (or to a ticker since deleted) is dropped.
    std::uint64_t m_run = 0;
    // The grid instant of the next tick.
    std::int64_t m_dueUs = 0;
    QElapsedTimer m_stopwatch;
};

} // namespace tavrin
