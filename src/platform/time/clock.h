#pragma once

#include "platform/time/date_time.h"

#include <memory>
#include <mutex>

namespace tavrin {

// The source of "now". The app reads the installed clock; tests install a
// fixed one. Installation happens on one thread (tests); reading is safe from
// any thread.
class Clock {
public:
    virtual ~Clock();
    virtual DateTime now() const = 0;

    // The installed clock (the system clock unless one was installed). The
    // reference stays valid while that clock is installed.
    static const Clock& current();
    // Installs a clock (null means the system clock) and hands back the
    // previous one.
    static std::shared_ptr<Clock> install(std::shared_ptr<Clock> clock);
};

// The wall clock, as local time.
class SystemClock final : public Clock {
public:
    DateTime now() const override;
};

// A clock that stands still until told otherwise.
class FixedClock final : public Clock {
public:
    explicit FixedClock(DateTime at) : m_at(at) {}
    DateTime now() const override;
    void set(DateTime at);
    void advance(Duration by);

private:
    mutable std::mutex m_mutex;
    DateTime m_at;
};

// Installs a clock for a scope and puts the previous one back at its end.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    // Installs a FixedClock standing at the given time.
    explicit ScopedClock(DateTime fixedAt);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

    const std::shared_ptr<Clock>& clock() const { return m_clock; }
    // The installed clock as a FixedClock; BadState when it is another kind.
    FixedClock& fixed() const;

private:
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Clock> m_previous;
};

} // namespace tavrin
