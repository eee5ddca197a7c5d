// Field setters of the task store on a database of 2,000 tasks, one of them
// split into 50 parts: a setter of all parts reads the parts and writes each
// in one transaction; complete adds the points award to its transaction.
#include "data/app_database.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QCoreApplication>

#include "bench_store.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

constexpr int kTasks = 2000;
constexpr int kParts = 50;
const DateTime kBase = DateTime::local(2025, 1, 1, 8);
const QString kSplit = QStringLiteral("task-0");
const QString kSingle = QStringLiteral("task-1999");

struct Store : bench::Store {
    Store()
        : bench::Store([](sql::Executor& e) {
              for (int i = 0; i < kTasks; ++i) {
                  TaskBlock b = bench::taskRow(i, kBase + Duration::fromMinutes(30 * i), Duration::fromMinutes(25), kBase);
                  if (i < kParts)
                      b.rootTaskId = kSplit;
                  upsertRow(e, b.toCompanion());
              }
          })
    {
    }

    // Every setter appends to the history; without a reset the rows would
    // carry thousands of entries, far beyond a real task's.
    void trimEvery(benchmark::State& state, int& round)
    {
        if (++round % 20 != 0)
            return;
        state.PauseTiming();
        run(db->customWrite(QStringLiteral("UPDATE task_blocks SET history_json = '[]', completed_segments_json = '[]'"),
                            {}, {QStringLiteral("task_blocks")}));
        state.ResumeTiming();
    }
};

void BM_SetTitleOf50Parts(benchmark::State& state)
{
    Store store;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(store.repo->setTitle(kSplit, QStringLiteral("Title %1").arg(i))));
        store.trimEvery(state, i);
    }
}
BENCHMARK(BM_SetTitleOf50Parts)->Unit(benchmark::kMillisecond);

void BM_SetTitleOfOneRow(benchmark::State& state)
{
    Store store;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(store.repo->setTitle(kSingle, QStringLiteral("Title %1").arg(i))));
        store.trimEvery(state, i);
    }
}
BENCHMARK(BM_SetTitleOfOneRow)->Unit(benchmark::kMillisecond);

// The tag list is read and written in the same transaction; each round adds
// a tag and takes it away again, so that every write changes the rows.
void BM_AddAndRemoveTagOf50Parts(benchmark::State& state)
{
    Store store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(store.repo->addTag(kSplit, QStringLiteral("focus"))));
        benchmark::DoNotOptimize(run(store.repo->removeTag(kSplit, QStringLiteral("focus"))));
    }
}
BENCHMARK(BM_AddAndRemoveTagOf50Parts)->Unit(benchmark::kMillisecond);

// Each round completes (with the award and the companion episode) and reopens.
void BM_CompleteAndReopen(benchmark::State& state)
{
    Store store;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(store.repo->complete(kSingle)));
        benchmark::DoNotOptimize(run(store.repo->reopen(kSingle)));
        store.trimEvery(state, i);
    }
}
BENCHMARK(BM_CompleteAndReopen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
