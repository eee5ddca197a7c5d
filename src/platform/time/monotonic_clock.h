#pragma once

// A clock that only moves forward, for measuring spans between inputs: a
// wall clock set back by the user would otherwise stall what waits on it.
// The app reads the steady clock; tests install a manual one.

#include <cstdint>
#include <memory>

namespace tavrin {

class MonotonicClock {
public:
    virtual ~MonotonicClock();
    // Milliseconds since some fixed start; never decreases.
    virtual std::int64_t elapsedMs() const = 0;
};

class SteadyMonotonicClock final : public MonotonicClock {
public:
    std::int64_t elapsedMs() const override;
};

class ManualMonotonicClock final : public MonotonicClock {
public:
    std::int64_t elapsedMs() const override { return m_ms; }
    void advance(std::int64_t ms) { m_ms += ms; }

private:
    std::int64_t m_ms = 0;
};

} // namespace tavrin
