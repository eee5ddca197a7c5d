// The task store's edit path on a full database: 10,000 tasks over 20 lanes.
// createBlock places the block (lane reads and the fallback scan) and writes
// it in one transaction; moveMany tests and writes a selection of 50 blocks;
// a ripple moves a lane's later blocks, up to 15,000 of them.
#include "data/app_database.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>

#include "bench_store.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <optional>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

constexpr int kLanes = 20;
constexpr int kTasks = 10000;
const DateTime kBase = DateTime::local(2025, 1, 1, 8);

// 500 blocks of 25 minutes per lane, one every 30 minutes.
struct Store : bench::Store {
    Store()
        : bench::Store([](sql::Executor& e) {
              bench::addLanes(e, kLanes, kBase);
              for (int i = 0; i < kTasks; ++i) {
                  TaskBlock b = bench::taskRow(i, kBase + Duration::fromMinutes((i / kLanes) * 30),
                                               Duration::fromMinutes(25), kBase);
                  b.trackId = bench::laneId(i % kLanes);
                  upsertRow(e, b.toCompanion());
              }
          })
    {
    }
};

// A ripple: the first task of a lane of n, one every 35 minutes, and every
// later one move 5 minutes, forward and back in turn.
void BM_RippleMove(benchmark::State& state)
{
    const int n = int(state.range(0));
    bench::Store store([n](sql::Executor& e) {
        for (int i = 0; i < n; ++i)
            upsertRow(e, bench::taskRow(i, kBase + Duration::fromMinutes(35 * i), Duration::fromMinutes(25), kBase)
                             .toCompanion());
    });
    int sign = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(store.repo->rippleMove(QStringLiteral("task-0"), Duration::fromMinutes(5 * sign))));
        sign = -sign;
    }
}
BENCHMARK(BM_RippleMove)->Arg(100)->Arg(1000)->Arg(15000)->Iterations(4)->Unit(benchmark::kMillisecond);

// The floor under every edit: one row written in its own transaction.
void BM_BareUpsertBaseline(benchmark::State& state)
{
    Store store;
    TaskBlock b;
    b.id = QStringLiteral("baseline");
    b.colorValue = 0xFF336699;
    b.start = kBase - Duration::fromDays(1);
    b.end = b.start + Duration::fromMinutes(25);
    b.rootTaskId = b.id;
    b.createdAt = kBase;
    b.updatedAt = kBase;
    for (auto _ : state) {
        b.originalPlannedSeconds += 1;
        run(store.db->transaction([b](sql::Executor& e) { return upsertRow(e, b.toCompanion()); }));
    }
}
BENCHMARK(BM_BareUpsertBaseline)->Unit(benchmark::kMillisecond);

// A free slot after the packed days: placement answers at the first lane.
void BM_CreateBlockFreeSlot(benchmark::State& state)
{
    Store store;
    const DateTime later = kBase + Duration::fromDays(30);
    int i = 0;
    for (auto _ : state) {
        const DateTime start = later + Duration::fromMinutes(30 * i++);
        benchmark::DoNotOptimize(run(store.repo->createBlock(start, start + Duration::fromMinutes(25))));
    }
}
BENCHMARK(BM_CreateBlockFreeSlot)->Unit(benchmark::kMillisecond);

// Every lane is taken at the asked time: the fallback scans each lane's later
// blocks for the earliest fit.
void BM_CreateBlockAllLanesBusy(benchmark::State& state)
{
    Store store;
    const DateTime busy = kBase + Duration::fromHours(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.repo->createBlock(busy, busy + Duration::fromMinutes(30))));
}
BENCHMARK(BM_CreateBlockAllLanesBusy)->Unit(benchmark::kMillisecond);

// Placement alone, without a write: the lane reads and the scan.
void BM_PlaceRangeAllLanesBusy(benchmark::State& state)
{
    Store store;
    const DateTime busy = kBase + Duration::fromHours(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.repo->placeRange(busy, busy + Duration::fromMinutes(30), QStringLiteral("default"))));
}
BENCHMARK(BM_PlaceRangeAllLanesBusy)->Unit(benchmark::kMillisecond);

void BM_ResolveTrack(benchmark::State& state)
{
    Store store;
    const DateTime busy = kBase + Duration::fromHours(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.repo->resolveTrackForRange(busy, busy + Duration::fromMinutes(30), QStringLiteral("default"))));
}
BENCHMARK(BM_ResolveTrack)->Unit(benchmark::kMillisecond);

// 50 neighbours on one lane, one minute later and back.
void BM_MoveMany50(benchmark::State& state)
{
    Store store;
    QStringList ids;
    for (int k = 0; k < 50; ++k)
        ids.append(QStringLiteral("task-%1").arg(100 * kLanes + k * kLanes));
    int sign = 1;
    for (auto _ : state) {
        if (!run(store.repo->moveMany(ids, Duration::fromMinutes(sign))))
            state.SkipWithError("the move was refused");
        sign = -sign;
    }
}
BENCHMARK(BM_MoveMany50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
