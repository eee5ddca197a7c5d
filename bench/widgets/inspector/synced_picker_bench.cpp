// The synced block picker's rows for one keystroke, the work the picker
// hands to the pool, over the possible sources of a realistic store's tasks
// (bench_data.h): an empty query lists everything, then a word typed letter
// by letter narrows it.

#include "bench_data.h"
#include "bench_store.h"

#include "models/pages/synced_blocks.h"
#include "widgets/inspector/page_blocks/synced_editor.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;
using bench::run;

const DateTime kNow = DateTime::now();

const models::SyncedBlockIndex& indexOf(int tasks)
{
    static int held = 0;
    static models::SyncedBlockIndex index;
    if (held != tasks) {
        bench::Store& store = bench::realisticStore(tasks, kNow);
        index = models::SyncedBlocks::index(run(store.db->getAllBlocks()), kNow);
        held = tasks;
    }
    return index;
}

// Arguments: tasks, then the query: 0 none (every source listed), 1 "t",
// 2 "th", 3 "the w".
void BM_SyncedPickerKeystroke(benchmark::State& state)
{
    const models::SyncedBlockIndex& index = indexOf(int(state.range(0)));
    const QStringList typed{QString(), QStringLiteral("t"), QStringLiteral("th"), QStringLiteral("the w")};
    const QString query = typed.at(state.range(1));
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<widgets::page_blocks::SyncedChoice> choices =
            widgets::page_blocks::syncedChoices(index, QStringLiteral("asking"), query);
        rows = choices.size();
        benchmark::DoNotOptimize(choices.size());
    }
    state.counters["homes"] = double(index.size());
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SyncedPickerKeystroke)
    ->ArgsProduct({{10000, 100000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
