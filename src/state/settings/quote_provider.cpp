/*
 * Derives the quote of the moment from three watched inputs: the decoded pool, a clock that emits
 * periodically, and the shuffle interval in the settings row. A change in one of them reruns the
 * choice, so nothing here stores which quote is showing.
 */
#include "state/settings/quote_provider.h"

#include "platform/time/clock.h"
#include "state/settings/app_stats_provider.h"

namespace tavrin::state {

using data::AppStat;
using models::Quote;

const Provider<QList<Quote>> quotePoolProvider(
    [](Ref& ref) {
        return models::quotePool(models::decodeQuotes(ref.watch(appStatsColumn(&AppStat::userQuotesJson))));
    },
    QStringLiteral("quotePool"));

const Provider<std::shared_ptr<Ticker>> quoteTickerProvider(
    [](Ref&) -> std::shared_ptr<Ticker> { return std::make_shared<TimerTicker>(); }, QStringLiteral("quoteTicker"));

const StreamProvider<DateTime> quoteClockProvider(
    [](Ref& ref) {
        StreamController<DateTime> controller;
        // Added before the ticker is subscribed, so the first value does not wait out the
        // 300-second period.
        controller.add(Clock::current().now());
        auto ticks = std::make_shared<Subscription>(ref.watch(quoteTickerProvider)->every(
            kQuoteClockPeriod, [controller]() mutable { controller.add(Clock::current().now()); }));
        // The capture keeps the subscription alive after this body returns; without the cancel,
        // ticks would go on feeding a discarded stream.
        ref.onDispose([ticks] { ticks->cancel(); });
        return controller.stream();
    },
    QStringLiteral("quoteClock"));

const Provider<Quote> currentQuoteProvider(
    [](Ref& ref) {
        const DateTime now = ref.watch(quoteClockProvider).valueOr(Clock::current().now());
        const QList<Quote> pool = ref.watch(quotePoolProvider);
        // A missing row or an unset interval gives the default, while a stored 0 passes through
        // unchanged.
        const qint64 hours = ref.watch(appStatsProvider.select([](const AppStatsValue& row) {
            const AppStat* stat = appStatsRow(row);
            return stat && stat->quoteShuffleHours ? *stat->quoteShuffleHours
                                                   : qint64(models::kDefaultQuoteShuffleHours);
        }));
        // The pool always holds the built-in quote.
        return models::currentQuote(now, pool, hours).value_or(models::seedQuote());
    },
    QStringLiteral("currentQuote"));

} // namespace tavrin::state
