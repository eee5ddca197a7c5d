#pragma once

// The dashboard's quotes: the pool, the rotation clock and the quote of the
// moment.

#include "models/dashboard/quotes.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"
#include "platform/time/ticker.h"

#include <chrono>
#include <memory>

namespace tavrin::state {

// The built-in quote followed by the user's quotes of the settings row.
extern const Provider<QList<models::Quote>> quotePoolProvider;

inline constexpr std::chrono::seconds kQuoteClockPeriod{300};
// What drives the rotation clock; tests override it with a ManualTicker.
extern const Provider<std::shared_ptr<Ticker>> quoteTickerProvider;
// The installed clock's time: once at once, then at every tick.
extern const StreamProvider<DateTime> quoteClockProvider;
// The rotation rule over the clock (the time now until its first value),
// the pool and the stored interval (6 hours when absent).
extern const Provider<models::Quote> currentQuoteProvider;

} // namespace tavrin::state
