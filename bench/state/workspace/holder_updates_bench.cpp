// What one edit costs each holder derived from the list of all tasks, over
// the seeded realistic store (bench_data.h): a task running now made longer
// and shorter in turn (edit 0), or a task made and deleted in turn (edit 1);
// the CPU of every thread of the process is summed from the write until the
// holder has its new value and the pool is idle (cpu_ms), with the UI
// thread's share (ui_ms). "list" listens to the
// list alone: what the store and the list cost whoever listens; a holder's
// own cost is its figure less that one. "home" holds them all at once.
// Then the month view's pool work for one list of the store: the counts of
// every day, as it was worked out on each change, beside those of the month
// it shows. Last, what the links of a task cost asked of the store after
// every edit. And what a move or a rename costs, sustained, of a task whose
// history has gathered 0, 1,000 or 10,000 events, with the home screen's
// holders listening.
#include "bench_data.h"
#include "bench_store.h"

#include "models/tasks/task_records.h"
#include "models/time/gaps.h"
#include "state/read_models/day_brief_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/recent_activity.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/month_view.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace tavrin;
using namespace tavrin::state;

namespace {

using bench::run;
using data::TaskBlock;

const DateTime kNow = DateTime::now();

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename P>
void spinUntil(P done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Until the pool is idle and what it posted is handled; the timer wakes the
// loop for a job that posts nothing.
void waitForIdlePool()
{
    QCoreApplication::processEvents();
    QTimer tick;
    tick.start(1);
    while (QThreadPool::globalInstance()->activeThreadCount() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

enum Holder : int { list, ids, tags, fields, schema, synced, active, briefs, gaps, personal, links, home };

// Listens to the holder (every one for home) and sets up what it needs.
std::vector<Subscription> hold(ProviderContainer& c, int holder, const TaskBlock& subject)
{
    std::vector<Subscription> subs;
    const auto wants = [holder](int h) { return holder == h || holder == home; };
    if (wants(ids))
        subs.push_back(c.listen(existingBlockIdsProvider, [](const auto&) {}));
    if (wants(tags))
        subs.push_back(c.listen(tagsInUseProvider, [](const AsyncValue<UseCounts>&) {}));
    if (wants(fields))
        subs.push_back(c.listen(propertyNamesInUseProvider, [](const AsyncValue<UseCounts>&) {}));
    if (wants(schema))
        subs.push_back(c.listen(propertySchemaProvider, [](const models::PropertySchema&) {}));
    if (wants(synced))
        subs.push_back(c.listen(syncedIndexProvider, [](const models::SyncedBlockIndex&) {}));
    if (wants(active))
        subs.push_back(c.listen(activeTaskProvider, [](const std::optional<TaskBlock>&) {}));
    if (wants(briefs)) {
        subs.push_back(c.listen(dayBriefsProvider(models::BriefSlot::now), [](const QList<models::DayBrief>&) {}));
        subs.push_back(c.listen(dayBriefsProvider(models::BriefSlot::ahead), [](const QList<models::DayBrief>&) {}));
    }
    if (wants(gaps)) {
        c.read(selectionProvider.notifier()).selectOnly(subject.id);
        c.read(timelineToolProvider.notifier()).set(TimelineTool::gapFinder);
        c.read(timelineViewportProvider.notifier()).setVisibleRange(kNow - Duration::fromHours(2), kNow + Duration::fromHours(6));
        subs.push_back(c.listen(gapCandidatesProvider, [](const QList<models::GapCandidate>&) {}));
    }
    if (wants(personal))
        subs.push_back(c.listen(personalBlocksProvider, [](const AsyncValue<TaskRows>&) {}));
    // The links section of the edited task.
    if (wants(links)) {
        subs.push_back(c.listen(backlinksProvider(subject.id), [](const AsyncValue<TaskList>&) {}));
        subs.push_back(c.listen(outboundLinksProvider(subject.id), [](const AsyncValue<TaskList>&) {}));
    }
    return subs;
}

// One edit first, then one per iteration: the CPU of every thread, and of
// the UI thread, per edit.
void timeEdits(benchmark::State& state, const std::function<void()>& edit)
{
    edit();
    double ui = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double ui0 = threadCpuSeconds();
        const double cpu0 = bench::processCpuSeconds();
        edit();
        ui += threadCpuSeconds() - ui0;
        cpu += bench::processCpuSeconds() - cpu0;
    }
    state.counters["ui_ms"] = ui * 1e3 / double(state.iterations());
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
}

void BM_HolderUpdatePerEdit(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(1)), kNow);
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    int delivered = 0;
    auto sub = container.listen(allBlocksProvider, [&](const AsyncValue<TaskRows>&) { ++delivered; });
    spinUntil([&] { return container.read(allBlocksProvider).hasValue(); });
    NewBlock lane;
    lane.trackId = QStringLiteral("lane-19");
    const TaskBlock subject =
        run(store.repo->createBlock(kNow - Duration::fromMinutes(10), kNow + Duration::fromMinutes(50), lane));
    std::vector<Subscription> subs = hold(container, int(state.range(0)), subject);
    spinUntil([&] { return delivered > 1; });
    waitForIdlePool();
    // The first write after a whole read copies the list; later ones patch it.
    int step = 0;
    std::optional<QString> made;
    const bool resize = state.range(2) == 0;
    const auto edit = [&] {
        const int before = delivered;
        ++step;
        if (resize)
            run(store.repo->resizeBlock(subject.id, subject.start, subject.end + Duration::fromMinutes(step % 2 ? 30 : 0)));
        else if (!made)
            made = run(store.repo->createBlock(kNow + Duration::fromMinutes(5), kNow + Duration::fromMinutes(35), lane)).id;
        else
            run(store.repo->deleteBlock(*std::exchange(made, std::nullopt)).then([] { return 0; }));
        spinUntil([&] { return delivered > before; });
        waitForIdlePool();
    };
    timeEdits(state, edit);
    subs.clear();
    sub.cancel();
    container.dispose();
    run(store.repo->deleteBlock(subject.id).then([] { return 0; }));
    if (made)
        run(store.repo->deleteBlock(*made).then([] { return 0; }));
}

void holders(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"holder", "tasks", "edit"});
    // By size first: the store is seeded once per size.
    for (int n : {100, 10000, 100000})
        for (int h : {list, ids, tags, fields, schema, synced, active, briefs, gaps, personal, links, home})
            for (int e : {0, 1})
                b->Args({h, n, e});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
}
BENCHMARK(BM_HolderUpdatePerEdit)->Apply(holders);

// A move (edit 0) or a rename (edit 1) of a task whose history holds
// `events` events, one after another for three seconds, each until the
// holders (and the dashboard's recent tasks) have the new list; every edit
// appends one event more.
void BM_EditOfLongHistory(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(10000, kNow);
    NewBlock lane;
    lane.trackId = QStringLiteral("lane-19");
    const TaskBlock subject =
        run(store.repo->createBlock(kNow + Duration::fromHours(1), kNow + Duration::fromHours(2), lane));
    QList<models::HistoryEvent> events;
    for (int i = 0; i < int(state.range(0)); ++i)
        events.append({kNow - Duration::fromMinutes(i), models::HistoryEventType::moved,
                       QStringLiteral("Moved from 09:%1 to 10:%1").arg(i % 60, 2, 10, QLatin1Char('0'))});
    const QString history = models::encodeHistory(events);
    run(store.db->transaction([id = subject.id, history](sql::Executor& e) {
        e.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"history_json\" = ? WHERE \"id\" = ?"), {history, id},
                  {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
        return 0;
    }));
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    int delivered = 0;
    auto sub = container.listen(allBlocksProvider, [&](const AsyncValue<TaskRows>&) { ++delivered; });
    spinUntil([&] { return container.read(allBlocksProvider).hasValue(); });
    std::vector<Subscription> subs = hold(container, home, subject);
    // The dashboard's recent tasks: the edited task is among them.
    subs.push_back(container.listen(recentActivityProvider, [](const AsyncValue<QList<RecentTask>>&) {}));
    waitForIdlePool();
    int step = 0;
    const bool move = state.range(1) == 0;
    const auto edit = [&] {
        const int before = delivered;
        ++step;
        if (move)
            run(store.repo->moveBlock(subject.id, Duration::fromMinutes(step % 2 ? 30 : -30)));
        else
            run(store.repo->setTitle(subject.id, QStringLiteral("Renamed %1").arg(step)));
        spinUntil([&] { return delivered > before; });
        waitForIdlePool();
    };
    timeEdits(state, edit);
    state.counters["history_kb"] =
        double(run(store.db->getBlock(subject.id)).value_or(TaskBlock{}).historyJson.toUtf8().size()) / 1024.0;
    subs.clear();
    sub.cancel();
    container.dispose();
    run(store.repo->deleteBlock(subject.id).then([] { return 0; }));
}
BENCHMARK(BM_EditOfLongHistory)
    ->ArgNames({"events", "edit"})
    ->ArgsProduct({{0, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// What a task's links cost when asked of the store after every edit, as
// their holders once did: both of the edited task's lists, read afresh.
void BM_LinkQueriesPerEdit(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    const TaskBlock subject = run(store.repo->createBlock(kNow - Duration::fromMinutes(10), kNow + Duration::fromMinutes(50)));
    int step = 0;
    double cpu = 0;
    for (auto _ : state) {
        run(store.repo->resizeBlock(subject.id, subject.start, subject.end + Duration::fromMinutes(++step % 2 ? 30 : 0)));
        const double cpu0 = bench::processCpuSeconds();
        benchmark::DoNotOptimize(run(store.repo->backlinksTo(subject.id)).size());
        benchmark::DoNotOptimize(run(store.repo->outboundLinksOf(subject.id)).size());
        cpu += bench::processCpuSeconds() - cpu0;
    }
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
    run(store.repo->deleteBlock(subject.id).then([] { return 0; }));
}
BENCHMARK(BM_LinkQueriesPerEdit)->ArgName("tasks")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MonthCountsPerList(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    auto sub = container.listen(allBlocksProvider, [](const AsyncValue<TaskRows>&) {});
    spinUntil([&] { return container.read(allBlocksProvider).hasValue(); });
    const TaskRows rows = container.read(allBlocksProvider).value();
    const DateTime month = DateTime::local(kNow.year(), kNow.month(), 1);
    for (auto _ : state) {
        if (state.range(1) == 0)
            benchmark::DoNotOptimize(models::buildDayDensities(rows));
        else
            benchmark::DoNotOptimize(widgets::views::monthDensities(rows, month));
    }
    sub.cancel();
    container.dispose();
}
BENCHMARK(BM_MonthCountsPerList)
    ->ArgNames({"tasks", "month_only"})
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
