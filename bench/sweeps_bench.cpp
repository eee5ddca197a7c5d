// Recurrence and the housekeeping pass on a full database: 10,000 tasks over
// 20 lanes around the current time, half of them finished in the past and
// half still to come. setRepeatEvery(1) replaces 90 instances per call (the
// previous call's upcoming ones are removed first), placing each against the
// occupancy read once; the idle syncAutoStates pass finds nothing to change,
// which is what it does nearly every 20 seconds.
#include "data/app_database.h"
#include "state/task_repository.h"
#include "state/undo_manager.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

constexpr int kLanes = 20;
constexpr int kTasks = 10000;

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<state::TaskRepository> repo;
    DateTime base = DateTime::now().dateOnly();

    Store()
    {
        db = std::make_shared<AppDatabase>([p = dir.filePath("bench.sqlite")] { return p; });
        auto undo = std::make_shared<state::UndoManager>(db);
        repo = std::make_shared<state::TaskRepository>(db, undo);
        const DateTime origin = base - Duration::fromDays(60);
        run(db->transaction([origin](sql::Executor& e) {
            for (int l = 1; l < kLanes; ++l)
                upsertRow(e, tracksInsert(QStringLiteral("lane-%1").arg(l), QStringLiteral("Lane %1").arg(l + 1), l, origin));
            // 500 blocks per lane, one every six hours, over 125 days.
            for (int i = 0; i < kTasks; ++i) {
                const int laneIndex = i % kLanes;
                TaskBlock b;
                b.id = QStringLiteral("task-%1").arg(i);
                b.title = QStringLiteral("Task number %1").arg(i);
                b.colorValue = 0xFF336699;
                b.start = origin + Duration::fromHours((i / kLanes) * 6);
                b.end = b.start + Duration::fromMinutes(50);
                b.originalPlannedSeconds = 3000;
                b.rootTaskId = b.id;
                b.createdAt = origin;
                b.updatedAt = origin;
                b.state = b.end < DateTime::now() ? QStringLiteral("completed") : QStringLiteral("upcoming");
                b.trackId = laneIndex == 0 ? QStringLiteral("default") : QStringLiteral("lane-%1").arg(laneIndex);
                upsertRow(e, b.toCompanion());
            }
            return 0;
        }));
    }
    ~Store() { run(db->close().then([] { return 0; })); }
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
