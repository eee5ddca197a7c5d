// Edits of many rows on one long lane: 30,000 realistic tasks (bench_data.h)
// one every 35 minutes through two years. A ripple from a task with 100,
// 1,000 or 15,000 later ones, a colour change of 10,000 tasks, and the undo
// of each, while the list of all tasks is listened to. The iteration's time
// is the wall time from the call until that list has published the change;
// edit_ms the wall time until the edit itself answered (its transaction
// committed), worker_cpu_ms the database worker's CPU time over the whole
// span and peak_extra_MiB the most heap in use beyond what it was at the call.
#include "bench_data.h"
#include "bench_store.h"

#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::HeapPeak;
using bench::run;

constexpr int kTasks = 30000;
const DateTime kNow = DateTime::now();

// The realistic rows, all on the default lane, one every 35 minutes for 25.
bench::Store& laneStore()
{
    static std::unique_ptr<bench::Store> store;
    if (!store) {
        store = std::make_unique<bench::Store>([](sql::Executor& e) {
            bench::RealisticRows rows(42, kNow);
            const DateTime base = kNow - Duration::fromDays(365);
            for (int i = 0; i < kTasks; ++i) {
                TaskBlock b = rows.row(i, kTasks);
                b.start = base + Duration::fromMinutes(35 * qint64(i));
                b.end = b.start + Duration::fromMinutes(25);
                b.trackId = QStringLiteral("default");
                upsertRow(e, b.toCompanion());
            }
        });
        bench::beforeAppEnds().push_back([] { store.reset(); });
    }
    return *store;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double workerCpuSeconds(bench::Store& store)
{
    return run(store.db->run([](sql::Executor&) { return threadCpuSeconds(); }));
}

template <typename P>
void spinUntil(P done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The list of all tasks, listened to for as long as it lives.
struct ListenedAll {
    explicit ListenedAll(bench::Store& store)
        : sub(store.repo->watchAll().listen([this](const data::SharedRows<TaskBlock>&) { ++emitted; }))
    {
        spinUntil([&] { return emitted > 0; });
    }
    int emitted = 0;
    Subscription sub;
};

struct Figures {
    double editMs = 0; // until the edit itself has answered
    double cpuMs = 0;
    double peakMiB = 0;
};

// Runs edit and waits until the listened list has the change; records the
// wall time as the iteration's.
template <typename Edit>
void timed(benchmark::State& state, bench::Store& store, ListenedAll& listened, Figures& figures, Edit edit)
{
    const int before = listened.emitted;
    const double cpu = workerCpuSeconds(store);
    QElapsedTimer wall;
    HeapPeak peak;
    wall.start();
    edit();
    figures.editMs += double(wall.nsecsElapsed()) / 1e6;
    spinUntil([&] { return listened.emitted > before; });
    state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
    figures.peakMiB = std::max(figures.peakMiB, peak.extra());
    figures.cpuMs += (workerCpuSeconds(store) - cpu) * 1000;
}

// Untimed: runs edit and waits for the list.
template <typename Edit>
void untimed(ListenedAll& listened, Edit edit)
{
    const int before = listened.emitted;
    edit();
    spinUntil([&] { return listened.emitted > before; });
}

void report(benchmark::State& state, const Figures& figures)
{
    state.counters["worker_cpu_ms"] = figures.cpuMs / double(state.iterations());
    state.counters["edit_ms"] = figures.editMs / double(state.iterations());
    state.counters["peak_extra_MiB"] = figures.peakMiB;
}

// Arguments: the number of later tasks, and 1 to time the undo instead.
void BM_RippleOnOneLane(benchmark::State& state)
{
    auto& store = laneStore();
    ListenedAll listened(store);
    const QString anchor = QStringLiteral("task-%1").arg(kTasks - state.range(0) - 1);
    const bool undo = state.range(1) == 1;
    const auto ripple = [&] {
        if (!run(store.repo->rippleMove(anchor, Duration::fromMinutes(5))))
            state.SkipWithError("the ripple was refused");
    };
    const auto back = [&] { run(store.repo->undoManager()->undo().then([] { return 0; })); };
    Figures figures;
    for (auto _ : state) {
        if (undo) {
            untimed(listened, ripple);
            timed(state, store, listened, figures, back);
        } else {
            timed(state, store, listened, figures, ripple);
            untimed(listened, back);
        }
    }
    state.SetLabel(undo ? "undo" : "ripple");
    report(state, figures);
}
BENCHMARK(BM_RippleOnOneLane)
    ->ArgsProduct({{100, 1000, 15000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A read issued just after a ripple of 15,000 tasks, as another MCP call
// would be: the iteration's time is the read's wait until it answered;
// ripple_ms the ripple's own until it answered.
void BM_ReadBehindRipple(benchmark::State& state)
{
    auto& store = laneStore();
    ListenedAll listened(store);
    const QString anchor = QStringLiteral("task-%1").arg(kTasks - 15000 - 1);
    double rippleMs = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        auto ripple = store.repo->rippleMove(anchor, Duration::fromMinutes(5));
        auto read = store.db->getBlock(QStringLiteral("task-7"));
        if (!run(std::move(read)))
            state.SkipWithError("the task was not found");
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        run(std::move(ripple));
        rippleMs += double(wall.nsecsElapsed()) / 1e6;
        untimed(listened, [&] { run(store.repo->undoManager()->undo().then([] { return 0; })); });
    }
    state.counters["ripple_ms"] = rippleMs / double(state.iterations());
}
BENCHMARK(BM_ReadBehindRipple)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Every third task of the lane, 10,000 in all, gets a new colour.
void BM_RecolorMany(benchmark::State& state)
{
    auto& store = laneStore();
    ListenedAll listened(store);
    QStringList ids;
    for (int i = 0; i < kTasks; i += 3)
        ids.append(QStringLiteral("task-%1").arg(i));
    const bool undo = state.range(0) == 1;
    quint32 color = 0xFF102030;
    const auto recolor = [&] { run(store.repo->setColorMany(ids, ++color).then([] { return 0; })); };
    const auto back = [&] { run(store.repo->undoManager()->undo().then([] { return 0; })); };
    Figures figures;
    for (auto _ : state) {
        if (undo) {
            untimed(listened, recolor);
            timed(state, store, listened, figures, back);
        } else {
            timed(state, store, listened, figures, recolor);
            untimed(listened, back);
        }
    }
    state.SetLabel(undo ? "undo" : "recolor 10000");
    report(state, figures);
}
BENCHMARK(BM_RecolorMany)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
