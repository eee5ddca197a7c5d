// One housekeeping reminder sweep over the seeded realistic store
// (bench_data.h) with the app's notification service: the read of the
// tasks and markers near now, the candidates, and the nudge's transaction.
// wall_ms is the sweep from start to end, ui_ms this thread's CPU in it,
// worker_ms the rest of the process's CPU (the database worker).
#include "bench_data.h"
#include "bench_store.h"

#include "state/workspace/desktop_notifications.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

using namespace tavrin;

namespace {

using bench::run;

const DateTime kNow = DateTime::now();

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_HousekeepingSweep(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    auto service = std::make_shared<state::DesktopNotificationService>(nullptr, std::make_shared<ManualOneShotTimers>());
    store.repo->setNotificationService(service);
    run(store.repo->sweepNotifications().then([] { return 0; })); // the first sweep records only
    double ui = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuFrom = bench::processCpuSeconds() * 1e3;
        const double uiFrom = threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        run(store.repo->sweepNotifications().then([] { return 0; }));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        ui += threadCpuMs() - uiFrom;
        cpu += bench::processCpuSeconds() * 1e3 - cpuFrom;
    }
    state.counters["ui_ms"] = ui / double(state.iterations());
    state.counters["worker_ms"] = (cpu - ui) / double(state.iterations());
    state.counters["alerts"] = double(service->alertList().size());
    store.repo->setNotificationService(nullptr);
}
BENCHMARK(BM_HousekeepingSweep)->Arg(100)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
