/*
 * Provides the insight figures as live streams, each a repository query paired with a test for the
 * rows that can affect it, so unrelated writes need not run it again. The running focus session
 * has its own path: changes to the tasks and a ticker both start a read, and each read adds its
 * result to one controller until the session closes. Voice note storage is a single read whose
 * failure is logged before it reaches the watcher.
 */
#include "state/read_models/insight_providers.h"

#include "platform/base/debug_log.h"
#include "models/tasks/task_block_x.h"
#include "platform/time/clock.h"
#include "state/read_models/read_model_steps.h"
#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_provider.h"

#include <exception>

namespace tavrin::state {

using data::TaskBlock;
using read_models::AboutToday;
using read_models::changeQueryProvider;
using Repo = std::shared_ptr<TaskRepository>;

namespace {

// ---- the running focus session ----

using LiveValue = std::optional<TaskRepository::LiveFocusSession>;

// Shared by the two subscriptions, the reads under way and the dispose handler. Once `closed` is
// set no read adds a value, which matters because a read cannot be called back after it has
// started.
struct LiveSession {
    Repo repo;
    StreamController<LiveValue> controller;
    Subscription changes;
    Subscription ticks;
    bool closed = false;
};

const QString kLiveWhat = QStringLiteral("could not read the running focus session");

// Reads may overlap (a change and a tick); each adds its own result when it
// is done, and nothing once the holder is gone.
Task<void> readLiveSession(std::shared_ptr<LiveSession> s)
{
    LiveValue value;
    try {
        // The coroutine owns a share of the session, so it is still there after the wait; `closed`
        // may have been set meanwhile and is therefore tested afterwards.
        value = co_await s->repo->liveFocusSession();
    } catch (...) {
        // A failed read adds nothing, so watchers keep the last value and the next change or tick
        // tries again.
        if (!s->closed)
            debugLine(kLiveWhat, std::current_exception());
        co_return;
    }
    if (!s->closed)
        s->controller.add(value);
}

// The rows each figure reads, as of now; a write of none of them leaves it
// as it was. The windows only move on, and with the day the holders start
// again.
bool isCompleted(const TaskBlock& row)
{
    return models::TaskBlockX::blockState(row) == models::BlockState::completed;
}

bool startsToday(const TaskBlock& row)
{
    const auto [start, end] = insight_figures::dayBounds(DateTime::now());
    // The end is exclusive, so a task that starts at the midnight ending today belongs to
    // tomorrow.
    return !row.unscheduled && !row.start.isBefore(start) && row.start.isBefore(end);
}

bool overlapsToday(const TaskBlock& row)
{
    const auto [start, end] = insight_figures::dayBounds(DateTime::now());
    // A task from 23:00 yesterday to 1:00 today counts, though it does not start today; one that
    // ends exactly at today's midnight does not.
    return !row.unscheduled && row.start.isBefore(end) && row.end.isAfter(start);
}

read_models::RowTest startsInActivity(int days)
{
    // The bounds are worked out for each row tested, not when the test is made, so a test held for
    // days moves along with the clock.
    return [days](const TaskBlock& row) {
        const DateTime now = DateTime::now();
        return !row.unscheduled && !row.start.isBefore(insight_figures::activityStart(days, now)) &&
               row.start.isBefore(insight_figures::activityEnd(now));
    };
}

Task<TodayLoad> todayLoadOf(Repo r)
{
    const Duration load = co_await r->scheduledLoadOn(Clock::current().now());
    // The comparison is strict: a load of exactly kOverloadedDay is not yet overloaded.
    co_return TodayLoad{load, load > kOverloadedDay};
}

template <typename T>
Task<T> loggingFailure(QString what, Task<T> task)
{
    // The error is held past the handler so that, once logged, the same exception goes on to
    // whoever awaits the task.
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
    changeQueryProvider<std::optional<TaskBlock>>(QStringLiteral("lastCompleted"), QStringLiteral("the last completed task"),
                                                  [](Repo r) { return r->lastCompleted(); }, AboutToday::no,
                                                  isCompleted);

const StreamProvider<QList<TaskRepository::TrackBreakdown>> trackBreakdownProvider =
    changeQueryProvider<QList<TaskRepository::TrackBreakdown>>(
        QStringLiteral("trackBreakdown"), QStringLiteral("the lane breakdown"), [](Repo r) { return r->trackBreakdown(); },
        AboutToday::yes, startsToday);

const StreamProvider<QList<TaskRepository::DailyActivity>> dailyActivityProvider =
    changeQueryProvider<QList<TaskRepository::DailyActivity>>(
        QStringLiteral("dailyActivity"), QStringLiteral("the daily activity"), [](Repo r) { return r->dailyActivity(); },
        AboutToday::yes, startsInActivity(28));

// The 280 days appear in both the query and the row test. They must change together: with a
// shorter test, a write to an older day still on the map would not refresh it.
const StreamProvider<QList<TaskRepository::DailyActivity>> heatmapActivityProvider =
    changeQueryProvider<QList<TaskRepository::DailyActivity>>(
        QStringLiteral("heatmapActivity"), QStringLiteral("the activity heat map"),
        [](Repo r) { return r->dailyActivity(280); }, AboutToday::yes, startsInActivity(280));

const StreamProvider<std::optional<TaskRepository::PersonalBest>> personalBestProvider =
    changeQueryProvider<std::optional<TaskRepository::PersonalBest>>(
        QStringLiteral("personalBest"), QStringLiteral("the personal best"), [](Repo r) { return r->personalBest(); },
        AboutToday::yes, startsInActivity(90));

const StreamProvider<QList<TaskBlock>> chronicallyPushedProvider = changeQueryProvider<QList<TaskBlock>>(
    QStringLiteral("chronicallyPushed"), QStringLiteral("the chronically pushed tasks"),
    [](Repo r) { return r->chronicallyPushed(); });

// Tests for overlap rather than start, so that a write to a task running over from yesterday also
// refreshes the load.
const StreamProvider<TodayLoad> todayLoadProvider = changeQueryProvider<TodayLoad>(
    QStringLiteral("todayLoad"), QStringLiteral("today's load"), todayLoadOf, AboutToday::yes, overlapsToday);

const StreamProvider<QList<TaskBlock>> onThisDayProvider =
    changeQueryProvider<QList<TaskBlock>>(QStringLiteral("onThisDay"), QStringLiteral("on this day"),
                                          [](Repo r) { return r->onThisDay(); }, AboutToday::yes, isCompleted);

const Provider<std::shared_ptr<Ticker>> liveSessionTickerProvider(
    [](Ref&) -> std::shared_ptr<Ticker> { return std::make_shared<TimerTicker>(); },
    QStringLiteral("liveSessionTicker"));

const StreamProvider<LiveValue> liveSessionProvider =
    StreamProvider<LiveValue>(
        [](Ref& ref) {
            auto s = std::make_shared<LiveSession>();
            s->repo = ref.watch(taskRepositoryProvider);
            const auto ticker = ref.watch(liveSessionTickerProvider);
            // The callbacks hold the session weakly. It owns their subscriptions, so strong
            // references could keep it alive in a cycle; the dispose handler below holds the
            // strong one.
            std::weak_ptr<LiveSession> weak = s;
            s->changes = s->repo->watchAll().listen(
                [weak](const data::SharedRows<TaskBlock>&) {
                    if (auto self = weak.lock(); self && !self->closed)
                        readLiveSession(self);
                },
                [weak](std::exception_ptr error) {
                    auto self = weak.lock();
                    if (!self || self->closed)
                        return;
                    debugLine(kLiveWhat, error);
                    // Set before the error goes out, so a read that finishes later cannot add a
                    // value after it. No more changes will come, so the ticks stop as well.
                    self->closed = true;
                    self->controller.addError(error);
                    self->ticks.cancel();
                    self->changes.cancel();
                });
            // Should listen() report an error before it returns, the session is already closed
            // here, and a ticker started now would run with nothing to feed.
            if (!s->closed) {
                s->ticks = ticker->every(kLiveSessionPeriod, [weak] {
                    if (auto self = weak.lock(); self && !self->closed)
                        readLiveSession(self);
                });
                // At once: the list of all tasks comes late at start.
                readLiveSession(s);
            }
            // Runs when the last watcher leaves or a watched provider changes. Reads still under
            // way then find `closed` set and end quietly.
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
            // The watcher still receives the error; the wrapper just adds a line to the log on the
            // way.
            return loggingFailure(QStringLiteral("could not read the voice note storage"),
                                  ref.watch(taskRepositoryProvider)->voiceStorageUsage());
        },
        QStringLiteral("voiceStorage"))
        .autoDispose();

} // namespace tavrin::state
