/*
 * Reads the steady clock in whole milliseconds; its start is arbitrary, so only differences
 * between readings mean anything.
 */
#include "platform/time/monotonic_clock.h"

#include <chrono>

namespace tavrin {

MonotonicClock::~MonotonicClock() = default;

std::int64_t SteadyMonotonicClock::elapsedMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace tavrin
