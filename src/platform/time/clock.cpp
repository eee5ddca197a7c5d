/*
 * Keeps one process-wide current clock behind DateTime::now(), which reads it through an atomic
 * pointer without taking the mutex. Clock::install changes the owner and that pointer together
 * under the mutex and returns the old owner. ScopedClock builds on this to put the old clock back,
 * so nested scopes must end in reverse order.
 */
#include "platform/time/clock.h"

#include "platform/base/errors.h"

#include <atomic>
#include <chrono>

namespace tavrin {
namespace {

// Never destroyed, so that a worker reading the clock during exit finds it.
struct Installed {
    std::mutex mutex;
    // Must stay declared before current, whose initializer reads it.
    std::shared_ptr<Clock> owner = std::make_shared<SystemClock>();
    std::atomic<const Clock*> current{owner.get()};
};

Installed& installed()
{
    static auto* holder = new Installed;
    return *holder;
}

} // namespace

Clock::~Clock() = default;

const Clock& Clock::current()
{
    return *installed().current.load(std::memory_order_acquire);
}

std::shared_ptr<Clock> Clock::install(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<SystemClock>();
    Installed& state = installed();
    std::lock_guard lock(state.mutex);
    state.current.store(clock.get(), std::memory_order_release);
    // After the swap, clock holds the previous owner, so the caller decides how long that one
    // lives.
    std::swap(state.owner, clock);
    return clock;
}

DateTime SystemClock::now() const
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return DateTime::fromMicrosecondsSinceEpoch(us);
}

DateTime FixedClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_at;
}

void FixedClock::set(DateTime at)
{
    std::lock_guard lock(m_mutex);
    m_at = at;
}

void FixedClock::advance(Duration by)
{
    std::lock_guard lock(m_mutex);
    // When add throws for a result out of range, m_at keeps its old value.
    m_at = m_at.add(by);
}

// m_clock has to be declared before m_previous, because installing reads it.
ScopedClock::ScopedClock(std::shared_ptr<Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>()), m_previous(Clock::install(m_clock))
{
}

ScopedClock::ScopedClock(DateTime fixedAt) : ScopedClock(std::make_shared<FixedClock>(fixedAt)) {}

ScopedClock::~ScopedClock()
{
    Clock::install(std::move(m_previous));
}

FixedClock& ScopedClock::fixed() const
{
    auto* fixedClock = dynamic_cast<FixedClock*>(m_clock.get());
    if (!fixedClock)
        throw BadState(QStringLiteral("The scoped clock is not a fixed clock"));
    return *fixedClock;
}

DateTime DateTime::now()
{
    return Clock::current().now();
}

} // namespace tavrin
