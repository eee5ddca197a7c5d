#pragma once

// A source of ticks at a fixed period. The app uses a Qt timer; tests put a
// ManualTicker in its place and fire it by hand.

#include "platform/reactive/stream.h"

#include <chrono>
#include <functional>
#include <map>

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

} // namespace tavrin
