// The synced-block index over a seeded realistic store (bench_data.h): one
// title edit of a task holding sources until the index holder hands out its
// new value (the CPU the other threads spend on it: the store's worker and
// the pool), and an edit through a synced block back to its source.
#include "bench_data.h"
#include "bench_store.h"

#include "models/block_page.h"
#include "models/synced_blocks.h"
#include "models/synced_index_builder.h"
#include "models/task_block_x.h"
#include "state/task_repository_provider.h"
#include "state/task_streams.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace tavrin;
using namespace tavrin::state;

namespace {

using bench::run;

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
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void waitForIdlePool()
{
    while (QThreadPool::globalInstance()->activeThreadCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
}

// A task near the end of the store's order, and one of its blocks that may
// feed a synced block, with an id the text index can look for.
std::pair<QString, models::PageBlock> sourceNearTheEnd(bench::Store& store, int tasks)
{
    const QList<data::TaskBlock> all = run(store.db->getAllBlocks());
    for (qsizetype i = all.size() - all.size() / 100 - 1; i >= 0; --i)
        for (const models::PageBlockHome& home : models::SyncedBlocks::index({all[i]}, kNow).homes())
            if (home.block.id.size() >= 3)
                return {all[i].id, home.block};
    (void)tasks;
    return {};
}

// setTitle on a task holding a source, until the synced index has changed.
void BM_SyncedIndexAfterTitleEdit(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = bench::realisticStore(tasks, kNow);
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    int published = 0;
    auto sub = container.listen(syncedIndexProvider, [&](const models::SyncedBlockIndex&) { ++published; });
    spinUntil([&] { return published > 0 && !container.read(syncedIndexProvider).isEmpty(); });
    waitForIdlePool();

    const QString id = sourceNearTheEnd(store, tasks).first;
    static int renames = 0;
    double others = 0;
    int n = 0;
    for (auto _ : state) {
        const int before = published;
        const double process0 = bench::processCpuSeconds();
        const double ui0 = threadCpuSeconds();
        run(store.repo->setTitle(id, QStringLiteral("Renamed %1").arg(++renames)));
        spinUntil([&] { return published > before; });
        waitForIdlePool();
        others += (bench::processCpuSeconds() - process0) - (threadCpuSeconds() - ui0);
        ++n;
    }
    state.counters["other_threads_cpu_ms"] = benchmark::Counter(others * 1000 / double(n));
    state.counters["homes"] = double(container.read(syncedIndexProvider).size());
    sub = {};
    container.dispose();
}
BENCHMARK(BM_SyncedIndexAfterTitleEdit)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An edit made through a synced block, written back to its source's page.
void BM_UpdatePageBlockAnywhere(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = bench::realisticStore(tasks, kNow);
    auto [taskId, block] = sourceNearTheEnd(store, tasks);
    int edits = 0;
    for (auto _ : state) {
        block.title = QStringLiteral("Edited %1").arg(++edits);
        run(store.repo->updatePageBlockAnywhere(block).then([] { return 0; }));
    }
    const auto task = run(store.db->getBlock(taskId));
    bool written = false;
    for (const models::PageBlock& b : models::TaskBlockX::pageBlocksFor(*task, 1))
        written = written || b.title == block.title;
    if (!written)
        state.SkipWithError("the edit did not reach its source");
}
BENCHMARK(BM_UpdatePageBlockAnywhere)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The holder's own work for one changed row: two lists that differ in one
// row read again (as the patched list of all tasks gives them), in turn.
void BM_SyncedIndexBuilderOneRowChanged(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = bench::realisticStore(tasks, kNow);
    const QList<data::TaskBlock> a = run(store.db->getAllBlocks());
    QList<data::TaskBlock> b = a;
    const qsizetype changed = a.size() - a.size() / 100 - 1;
    b[changed] = run(store.db->getBlock(a[changed].id)).value();
    b[changed].title += QStringLiteral(" again");
    models::SyncedIndexBuilder builder;
    builder.update(a, kNow);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        benchmark::DoNotOptimize(builder.update(odd ? b : a, kNow));
    }
    state.counters["homes"] = double(builder.index().size());
}
BENCHMARK(BM_SyncedIndexBuilderOneRowChanged)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
