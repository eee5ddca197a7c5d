// Frames a CappedTicker delivers in 3 s at 30 frames per second (ideal 90),
// and how late the last one came after its slot.

#include "platform/time/ticker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using tavrin::CappedTicker;
using std::chrono::microseconds;

void BM_CappedTickerThreeSeconds(benchmark::State& state)
{
    double ticks = 0;
    double lateUs = 0;
    for (auto _ : state) {
        int count = 0;
        microseconds last{0};
        CappedTicker ticker(
            [&](microseconds since) {
                ++count;
                last = since;
            },
            30);
        QEventLoop loop;
        // A coarse timer may be 5% off, 150 ms here, which is worth four ticks.
        QTimer::singleShot(3000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        ticker.start();
        loop.exec();
        ticker.stop();
        ticks = count;
        // Tick n is due at n * 33,333 µs: 90 ticks with the last at 3,000,470 give 500. A skipped
        // tick adds a whole slot, since count falls behind.
        lateUs = double((last - microseconds(33'333) * count).count());
    }
    state.counters["ticks"] = ticks;
    state.counters["last_late_us"] = lateUs;
}
// The count is fixed because the runner otherwise goes by CPU time, which a waiting loop hardly
// uses.
BENCHMARK(BM_CappedTickerThreeSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The event loop and timers need an application object first.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
