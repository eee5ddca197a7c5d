// The recap's figures at 100, 10,000 and 100,000 tasks of the seeded
// realistic store (bench_data.h): buildRecap for a month, with the UI
// thread's CPU time per call as ui_ms, beside a bare read of that month's
// rows (every column decoded, nothing worked out) and the best streak it
// awaits first.
#include "bench_data.h"
#include "bench_store.h"

#include "data/table_ops.h"
#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_recurrence.h"

#include <benchmark/benchmark.h>

#include <ctime>

using namespace tavrin;

namespace {

using bench::run;
using Period = state::TaskRepository::RecapPeriod;

const DateTime kNow = DateTime::now();

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_BuildRecapMonth(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    double ui = 0;
    int finished = 0;
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        const auto recap = run(store.repo->buildRecap(Period::month));
        ui += threadCpuSeconds() - before;
        finished = recap.finishedCount;
        benchmark::DoNotOptimize(recap.cells.size());
    }
    state.counters["ui_ms"] = benchmark::Counter(ui * 1000, benchmark::Counter::kAvgIterations);
    state.counters["finished"] = finished;
}

// What buildRecap awaits first: the longest current streak.
void BM_BestStreak(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.repo->bestStreak()));
}

void BM_BareMonthRead(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    const DateTime today = kNow.toLocal().dateOnly();
    const DateTime first = today.addDays(-29).dateOnly();
    const DateTime end = today.addDays(1).dateOnly();
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<data::TaskBlock> month = run(store.db->run([first, end](sql::Executor& e) {
            return data::selectRows<data::TaskBlock>(
                e, sql::raw(QStringLiteral("\"start\" >= ? AND \"start\" < ? AND \"deleted\" = 0"),
                            {first.secondsSinceEpoch(), end.secondsSinceEpoch()}));
        }));
        rows = month.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_BareMonthRead)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BestStreak)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildRecapMonth)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
