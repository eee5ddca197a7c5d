/*
 * Supplies the insight views with figures the repository computes, each as a stream that is
 * queried again when the data changes. Those that depend on the calendar also watch the local day,
 * so they start afresh after midnight without any edit. The running focus session has its own
 * machinery, which joins repository changes and a periodic tick into one stream and needs a
 * careful shutdown. Voice note storage is a single read and not a stream.
 */
#include "state/insight_providers.h"

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "state/read_model_steps.h"
#include "state/task_repository_provider.h"

#include <exception>

namespace tavrin::state {

using data::TaskBlock;
using read_models::queryOnEveryChange;
using read_models::watchLocalDay;
using Repo = std::shared_ptr<TaskRepository>;

namespace {

// ---- the running focus session ----

using LiveValue = std::optional<TaskRepository::LiveFocusSession>;

// Shared by the change listener, the ticker and any reads under way. The callbacks hold it weakly,
// because it owns their subscriptions and a strong pointer would close a cycle. Reads hold it
// strongly, so it outlives their suspension.
struct LiveSession {
    Repo repo;
    StreamController<LiveValue> controller;
    Subscription changes;
    Subscription ticks;
    // Set on disposal or on a stream error; from then on no read adds a value.
    bool closed = false;
};

const QString kLiveWhat = QStringLiteral("could not read the running focus session");

// Reads may overlap (a change and a tick); each adds its own result when it
// is done, and nothing once the holder is gone.
Task<void> readLiveSession(std::shared_ptr<LiveSession> s)
{
    LiveValue value;
    try {
        value = co_await s->repo->liveFocusSession();
    } catch (...) {
        // A failed read is logged and adds nothing, so listeners keep the value they had and the
        // next change or tick tries again.
        if (!s->closed)
            debugLine(kLiveWhat, std::current_exception());
        co_return;
    }
    // Tested again after the await, as the provider may have been disposed of while the read was
    // running.
    if (!s->closed)
        s->controller.add(value);
}

// Logs a failure and passes the same exception on, so the awaiting provider still ends in an
// error. The text and the task are taken by value because the coroutine frame must own them while
// it is suspended.
template <typename T>
Task<T> loggingFailure(QString what, Task<T> task)
{
    std::exception_ptr error;
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    debugLine(what, error);
    std::rethrow_exception(error);
}

} // namespace

const StreamProvider<std::optional<TaskBlock>> lastCompletedProvider =
    StreamProvider<std::optional<TaskBlock>>(
        [](Ref& ref) {
            // The local day is not watched here, so this query runs again on data changes only.
            return queryOnEveryChange<std::optional<TaskBlock>>(ref, QStringLiteral("the last completed task"),
                                                                [](Repo r) { return r->lastCompleted(); });
        },
        QStringLiteral("lastCompleted"))
        .autoDispose();

const StreamProvider<QList<TaskRepository::TrackBreakdown>> trackBreakdownProvider =
    StreamProvider<QList<TaskRepository::TrackBreakdown>>(
        [](Ref& ref) {
            // The returned day is not used; watching it is the point. It rebuilds the provider
            // when the date changes, which no change in the data would announce.
            watchLocalDay(ref);
            return queryOnEveryChange<QList<TaskRepository::TrackBreakdown>>(
                ref, QStringLiteral("the lane breakdown"), [](Repo r) { return r->trackBreakdown(); });
        },
        QStringLiteral("trackBreakdown"))
        .autoDispose();

const StreamProvider<QList<TaskRepository::DailyActivity>> dailyActivityProvider =
    StreamProvider<QList<TaskRepository::DailyActivity>>(
        [](Ref& ref) {
            watchLocalDay(ref);
            return queryOnEveryChange<QList<TaskRepository::DailyActivity>>(
                ref, QStringLiteral("the daily activity"), [](Repo r) { return r->dailyActivity(); });
        },
        QStringLiteral("dailyActivity"))
        .autoDispose();

const StreamProvider<QList<TaskRepository::DailyActivity>> heatmapActivityProvider =
    StreamProvider<QList<TaskRepository::DailyActivity>>(
        [](Ref& ref) {
            watchLocalDay(ref);
            // The same query as the daily activity above, with 280 passed in place of the default
            // argument.
            return queryOnEveryChange<QList<TaskRepository::DailyActivity>>(
                ref, QStringLiteral("the activity heat map"), [](Repo r) { return r->dailyActivity(280); });
        },
        QStringLiteral("heatmapActivity"))
        .autoDispose();

const StreamProvider<std::optional<TaskRepository::PersonalBest>> personalBestProvider =
    StreamProvider<std::optional<TaskRepository::PersonalBest>>(
        [](Ref& ref) {
            watchLocalDay(ref);
            return queryOnEveryChange<std::optional<TaskRepository::PersonalBest>>(
                ref, QStringLiteral("the personal best"), [](Repo r) { return r->personalBest(); });
        },
        QStringLiteral("personalBest"))
        .autoDispose();

const StreamProvider<QList<TaskBlock>> chronicallyPushedProvider =
    StreamProvider<QList<TaskBlock>>(
        [](Ref& ref) {
            return queryOnEveryChange<QList<TaskBlock>>(ref, QStringLiteral("the chronically pushed tasks"),
                                                        [](Repo r) { return r->chronicallyPushed(); });
        },
        QStringLiteral("chronicallyPushed"))
        .autoDispose();

const StreamProvider<TodayLoad> todayLoadProvider =
    StreamProvider<TodayLoad>(
        [](Ref& ref) {
            watchLocalDay(ref);
            return queryOnEveryChange<TodayLoad>(ref, QStringLiteral("today's load"), [](Repo r) -> Task<TodayLoad> {
                // The clock is read inside the query, so each run asks about the day it runs on
                // and not the day the provider was built.
                const Duration load = co_await r->scheduledLoadOn(Clock::current().now());
                // The comparison is strict: a load of exactly kOverloadedDay does not count as
                // overloaded.
                co_return TodayLoad{load, load > kOverloadedDay};
            });
        },
        QStringLiteral("todayLoad"))
        .autoDispose();

const StreamProvider<QList<TaskBlock>> onThisDayProvider =
    StreamProvider<QList<TaskBlock>>(
        [](Ref& ref) {
            watchLocalDay(ref);
            return queryOnEveryChange<QList<TaskBlock>>(ref, QStringLiteral("on this day"),
                                                        [](Repo r) { return r->onThisDay(); });
        },
        QStringLiteral("onThisDay"))
        .autoDispose();

// A provider apart from the minute ticker, so the two can be replaced independently.
const Provider<std::shared_ptr<Ticker>> liveSessionTickerProvider(
    [](Ref&) -> std::shared_ptr<Ticker> { return std::make_shared<TimerTicker>(); },
    QStringLiteral("liveSessionTicker"));

const StreamProvider<LiveValue> liveSessionProvider =
    StreamProvider<LiveValue>(
        [](Ref& ref) {
            auto s = std::make_shared<LiveSession>();
            s->repo = ref.watch(taskRepositoryProvider);
            const auto ticker = ref.watch(liveSessionTickerProvider);
            std::weak_ptr<LiveSession> weak = s;
            // Each change starts a read of the session, and the list that arrives is ignored; it
            // serves only as a signal.
            s->changes = s->repo->watchAll().listen(
                [weak](const QList<TaskBlock>&) {
                    if (auto self = weak.lock(); self && !self->closed)
                        readLiveSession(self);
                },
                [weak](std::exception_ptr error) {
                    auto self = weak.lock();
                    if (!self || self->closed)
                        return;
                    debugLine(kLiveWhat, error);
                    // Closed before the error is added, so a read still under way cannot put a
                    // value after it. Both sources are then cancelled, which makes the error the
                    // stream's last event until the provider is rebuilt.
                    self->closed = true;
                    self->controller.addError(error);
                    self->ticks.cancel();
                    self->changes.cancel();
                });
            // The listener may report an error before listen returns, when there is no tick
            // subscription yet to cancel. Starting the ticker then would leave it running for a
            // closed session.
            if (!s->closed)
                s->ticks = ticker->every(kLiveSessionPeriod, [weak] {
                    if (auto self = weak.lock(); self && !self->closed)
                        readLiveSession(self);
                });
            // This strong pointer keeps the session alive for as long as the provider; the weak
            // callbacks alone would let it go when the builder returns.
            ref.onDispose([s] {
                s->ticks.cancel();
                s->changes.cancel();
                s->closed = true;
            });
            return s->controller.stream();
        },
        QStringLiteral("liveSession"))
        .autoDispose();

const FutureProvider<TaskRepository::StorageUsage> voiceStorageProvider =
    FutureProvider<TaskRepository::StorageUsage>(
        [](Ref& ref) {
            // Task changes do not repeat this read. It runs once per build, so a new figure needs
            // a new repository or a rebuild, such as after automatic disposal.
            return loggingFailure(QStringLiteral("could not read the voice note storage"),
                                  ref.watch(taskRepositoryProvider)->voiceStorageUsage());
        },
        QStringLiteral("voiceStorage"))
        .autoDispose();

} // namespace tavrin::state
