// Recurrence and the housekeeping pass on a full database: 10,000 tasks over
// 20 lanes around the current time, half of them finished in the past and
// half still to come. setRepeatEvery(1) replaces 90 instances per call (the
// previous call's upcoming ones are removed first), placing each against the
// occupancy read once; the idle syncAutoStates pass finds nothing to change,
// which is what it does nearly every 20 seconds.
#include "data/app_database.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QCoreApplication>
#include <QCoroTask>

#include "bench_store.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

constexpr int kLanes = 20;
constexpr int kTasks = 10000;

struct Store : bench::Store {
    DateTime base = DateTime::now().dateOnly();

    Store() : bench::Store([origin = DateTime::now().dateOnly() - Duration::fromDays(60)](sql::Executor& e) {
        bench::addLanes(e, kLanes, origin);
        // 500 blocks per lane, one every six hours, over 125 days.
        for (int i = 0; i < kTasks; ++i) {
            TaskBlock b =
                bench::taskRow(i, origin + Duration::fromHours((i / kLanes) * 6), Duration::fromMinutes(50), origin);
            b.state = b.end < DateTime::now() ? QStringLiteral("completed") : QStringLiteral("upcoming");
            b.trackId = bench::laneId(i % kLanes);
            upsertRow(e, b.toCompanion());
        }
    })
    {
    }
};

// A task tomorrow repeated daily: the old family's upcoming members go, 90
// new rows are placed on the crowded lanes and written, all in one transaction.
void BM_SetRepeatEveryDay(benchmark::State& state)
{
    Store store;
    const DateTime start = store.base + Duration::fromDays(1) + Duration::fromHours(9) + Duration::fromMinutes(5);
    const TaskBlock task = run(store.repo->createBlock(start, start + Duration::fromMinutes(40)));
    for (auto _ : state)
        run(store.repo->setRepeatEvery(task.id, 1).then([] { return 0; }));
}
BENCHMARK(BM_SetRepeatEveryDay)->Unit(benchmark::kMillisecond);

// Nothing started or overdue: one filtered read, no writes.
void BM_SyncAutoStatesIdle(benchmark::State& state)
{
    Store store;
    run(store.repo->syncAutoStates().then([] { return 0; })); // settles anything due at set-up
    for (auto _ : state)
        run(store.repo->syncAutoStates().then([] { return 0; }));
}
BENCHMARK(BM_SyncAutoStatesIdle)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
