// Field setters of the task store on a database of 2,000 tasks, one of them
// split into 50 parts: a setter of all parts reads the parts and writes each
// in one transaction; complete adds the points award to its transaction.
#include "data/app_database.h"
#include "state/task_repository.h"
#include "state/undo_manager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench_support.h"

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

TaskBlock taskRow(int i, const QString& root)
{
    TaskBlock b;
    b.id = QStringLiteral("task-%1").arg(i);
    b.title = QStringLiteral("Task number %1").arg(i);
    b.colorValue = 0xFF336699;
    b.start = kBase + Duration::fromMinutes(30 * i);
    b.end = b.start + Duration::fromMinutes(25);
    b.originalPlannedSeconds = 1500;
    b.rootTaskId = root;
    b.createdAt = kBase;
    b.updatedAt = kBase;
    return b;
}

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<state::TaskRepository> repo;

    Store()
    {
        db = std::make_shared<AppDatabase>([p = dir.filePath("bench.sqlite")] { return p; });
        auto undo = std::make_shared<state::UndoManager>(db);
        repo = std::make_shared<state::TaskRepository>(db, undo);
        run(db->transaction([](sql::Executor& e) {
            for (int i = 0; i < kTasks; ++i) {
                const QString root = i < kParts ? kSplit : QStringLiteral("task-%1").arg(i);
                upsertRow(e, taskRow(i, root).toCompanion());
            }
            return 0;
        }));
    }
    ~Store() { run(db->close().then([] { return 0; })); }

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
