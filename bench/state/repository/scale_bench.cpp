// The store at 100, 10,000 and 100,000 tasks of a seeded realistic database
// (bench_data.h): the edits (createBlock, moveBlock, a setter, undo), the
// automatic states, search, opening up to the first value of a watched
// query, the UI thread's share of an edit while watchAll is listened to, the
// resident memory of an open store, and the first edit after the list of all
// tasks was read whole. Edits report the database worker's CPU time per call
// (wall time adds two thread hops and the UI's share).
#include "bench_data.h"
#include "bench_store.h"

#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <memory>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

const DateTime kNow = DateTime::now();

bench::Store& storeOf(int tasks)
{
    return bench::realisticStore(tasks, kNow);
}

// A task of the last days, which the edits change.
QString recentId(int tasks)
{
    return QStringLiteral("task-%1").arg(tasks - tasks / 100 - 1);
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The worker thread's CPU time so far, read by a job on the worker.
double workerCpuSeconds(bench::Store& store)
{
    return run(store.db->run([](sql::Executor&) { return threadCpuSeconds(); }));
}

// Every 64 edits the worker is let go idle, as a user pauses between edits;
// the work it leaves for such moments (log checkpoints, taking texts into
// the index) is timed apart and reported per edit as idle_ms.
class Pauses {
public:
    explicit Pauses(bench::Store& store) : m_store(store) {}

    void after(benchmark::State& state)
    {
        if (++m_edits % 64 != 0)
            return;
        const double before = workerCpuSeconds(m_store);
        QThread::msleep(150);
        m_idleSeconds += workerCpuSeconds(m_store) - before;
        state.counters["idle_ms"] = m_idleSeconds * 1000 / double(m_edits);
    }

private:
    bench::Store& m_store;
    qint64 m_edits = 0;
    double m_idleSeconds = 0;
};

// Runs one edit and records the worker's CPU time it took as the iteration's.
template <typename F>
void timeOnWorker(benchmark::State& state, bench::Store& store, Pauses& pauses, F edit)
{
    const double before = workerCpuSeconds(store);
    edit();
    state.SetIterationTime(workerCpuSeconds(store) - before);
    pauses.after(state);
}

// Turns the event loop until the predicate holds.
template <typename P>
void spinUntil(P done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_CreateBlock(benchmark::State& state)
{
    auto& store = storeOf(int(state.range(0)));
    Pauses pauses(store);
    static int i = 0;
    for (auto _ : state) {
        const DateTime start = kNow + Duration::fromDays(30) + Duration::fromMinutes(20 * i++);
        timeOnWorker(state, store, pauses, [&] { run(store.repo->createBlock(start, start + Duration::fromMinutes(15))); });
    }
}

// The task an edit changes at iteration i. Same: one task of the last days,
// again and again, so its history grows by one entry a call (the figures of
// earlier runs). Fresh: a different task each time, all of them in a scrambled
// order (the stride is prime to every size), each with its own history as
// the generator made it.
QString editedId(benchmark::State& state, int i)
{
    const int tasks = int(state.range(0));
    if (state.range(1) == 0)
        return recentId(tasks);
    return QStringLiteral("task-%1").arg((qint64(i) * 7919 + tasks / 2) % tasks);
}

void labelEdit(benchmark::State& state)
{
    state.SetLabel(state.range(1) == 0 ? "same task" : "fresh task");
}

void BM_MoveBlock(benchmark::State& state)
{
    auto& store = storeOf(int(state.range(0)));
    // Back and forth: each full pass over the tasks flips the direction.
    Pauses pauses(store);
    static int i = 0;
    for (auto _ : state) {
        const int step = i++;
        const int sign = state.range(1) == 0 ? (step % 2 == 0 ? 1 : -1)
                                             : ((step / int(state.range(0))) % 2 == 0 ? 1 : -1);
        const QString id = editedId(state, step);
        timeOnWorker(state, store, pauses, [&] { run(store.repo->moveBlock(id, Duration::fromMinutes(5 * sign))); });
    }
    labelEdit(state);
}

void BM_SetTitle(benchmark::State& state)
{
    auto& store = storeOf(int(state.range(0)));
    Pauses pauses(store);
    static int i = 0;
    for (auto _ : state) {
        const int step = i++;
        const QString id = editedId(state, step);
        timeOnWorker(state, store, pauses, [&] { run(store.repo->setTitle(id, QStringLiteral("Title %1").arg(step))); });
    }
    labelEdit(state);
}

void BM_Undo(benchmark::State& state)
{
    auto& store = storeOf(int(state.range(0)));
    Pauses pauses(store);
    static int i = 0;
    for (auto _ : state) {
        const int step = i++;
        run(store.repo->setTitle(editedId(state, step), QStringLiteral("Undone %1").arg(step)));
        timeOnWorker(state, store, pauses, [&] { run(store.repo->undoManager()->undo().then([] { return 0; })); });
    }
    labelEdit(state);
}

void BM_SyncAutoStates(benchmark::State& state)
{
    auto& store = storeOf(int(state.range(0)));
    for (auto _ : state)
        run(store.repo->syncAutoStates().then([] { return 0; }));
}

// A rare word, two common words, and a typo that only the second pass finds.
void BM_Search(benchmark::State& state)
{
    auto& store = storeOf(int(state.range(0)));
    static const QString queries[] = {QStringLiteral("zephyr"), QStringLiteral("budget report"),
                                      QStringLiteral("zephir")};
    const QString query = queries[state.range(1)];
    qsizetype found = 0;
    for (auto _ : state)
        found = run(store.repo->search(query)).size();
    state.SetLabel(query.toStdString());
    state.counters["found"] = double(found);
}

// Closes the store's database and opens its file anew up to the first value
// of a watched query: the timeline's week, or every task.
void BM_OpenToFirstWatchedQuery(benchmark::State& state)
{
    auto& store = storeOf(int(state.range(0)));
    const bool all = state.range(1) == 1;
    const QString path = store.dir.filePath(QStringLiteral("bench.sqlite"));
    double memory = 0;
    for (auto _ : state) {
        run(store.db->close().then([] { return 0; }));
        store.db = std::make_shared<AppDatabase>([path] { return path; });
        store.repo = std::make_shared<state::TaskRepository>(store.db, std::make_shared<state::UndoManager>(store.db));
        bool got = false;
        const auto sub = all ? store.repo->watchAll().listen([&](const auto&) { got = true; })
                             : store.repo->watchRange(kNow.dateOnly().addDays(-3), kNow.dateOnly().addDays(4))
                                   .listen([&](const auto&) { got = true; });
        spinUntil([&] { return got; });
        memory = bench::residentMiB();
    }
    state.SetLabel(all ? "watchAll" : "watchRange");
    state.counters["resident_MiB"] = memory;
}

// watchAll listened to until the benchmark ends, counting the lists that
// reach the listener; made once the first list has come.
struct ListenedAll {
    explicit ListenedAll(bench::Store& store)
        : sub(store.repo->watchAll().listen([this](const data::SharedRows<TaskBlock>&) { ++emitted; }))
    {
        spinUntil([&] { return emitted > 0; });
    }
    int emitted = 0;
    Subscription sub;
};

// One setter while watchAll is listened to: the UI thread's CPU time from the
// call until the new list has reached the listener.
void BM_UiThreadPerEditWithWatchAll(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    auto& store = storeOf(tasks);
    const QString id = recentId(tasks);
    const ListenedAll listened(store);
    const int& emitted = listened.emitted;
    int i = 0;
    for (auto _ : state) {
        const int before = emitted;
        const double cpu = threadCpuSeconds();
        run(store.repo->setTitle(id, QStringLiteral("Watched %1").arg(i++)));
        spinUntil([&] { return emitted > before; });
        state.SetIterationTime(threadCpuSeconds() - cpu);
    }
    state.counters["resident_MiB"] = bench::residentMiB();
}

// The first setter after the list of all tasks was read whole (a write that
// names no rows), while watchAll is listened to. The iteration's time is the
// worker's CPU time for the write and the list it brings; arrive_ms is the
// wall time from the call until the listener has that list, next_ms the
// worker's CPU time of the setter after it, for comparison, and whole_ms that
// of the whole read. The second argument is the pause in ms between the
// whole read and the edit.
void BM_FirstEditAfterWholeRead(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    auto& store = storeOf(tasks);
    const QString id = recentId(tasks);
    const ListenedAll listened(store);
    const int& emitted = listened.emitted;
    const auto edit = [&](int i) {
        const int before = emitted;
        const double cpu = workerCpuSeconds(store);
        run(store.repo->setTitle(id, QStringLiteral("After whole %1").arg(i)));
        spinUntil([&] { return emitted > before; });
        return workerCpuSeconds(store) - cpu;
    };
    double arrive = 0, next = 0, whole = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int before = emitted;
        const double cpu = workerCpuSeconds(store);
        run(store.db->run([](sql::Executor& e) {
            e.markChanged({QStringLiteral("task_blocks")});
            return 0;
        }));
        spinUntil([&] { return emitted > before; });
        whole += (workerCpuSeconds(store) - cpu) * 1000;
        if (state.range(1) > 0)
            QThread::msleep(unsigned(state.range(1)));
        state.ResumeTiming();
        QElapsedTimer wall;
        wall.start();
        const double worker = edit(i++);
        arrive += double(wall.nsecsElapsed()) / 1e6;
        state.SetIterationTime(worker);
        next += edit(i++) * 1000;
    }
    state.counters["arrive_ms"] = arrive / double(state.iterations());
    state.counters["next_ms"] = next / double(state.iterations());
    state.counters["whole_ms"] = whole / double(state.iterations());
    state.SetLabel(state.range(1) > 0 ? "after a pause" : "at once");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Size by size, so that each database is generated once.
    for (const int n : {100, 10000, 100000}) {
        const auto name = [n](const char* what) { return std::string(what) + "/" + std::to_string(n); };
        const auto edit = [&](const char* what, void (*f)(benchmark::State&), int task) {
            benchmark::RegisterBenchmark(name(what).c_str(), f)
                ->Args({n, task})
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->MinTime(0.3)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        };
        edit("BM_CreateBlock", BM_CreateBlock, 0);
        // Second argument: 0 the same task each time, 1 a fresh one.
        for (int task = 0; task < 2; ++task) {
            edit("BM_MoveBlock", BM_MoveBlock, task);
            edit("BM_SetTitle", BM_SetTitle, task);
            edit("BM_Undo", BM_Undo, task);
        }
        benchmark::RegisterBenchmark(name("BM_SyncAutoStates").c_str(), BM_SyncAutoStates)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.3);
        // Repeated: the first search of a size reads its rows cold.
        for (int q = 0; q < 3; ++q)
            benchmark::RegisterBenchmark(name("BM_Search").c_str(), BM_Search)
                ->Args({n, q})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.3)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(name("BM_UiThreadPerEditWithWatchAll").c_str(), BM_UiThreadPerEditWithWatchAll)
            ->Arg(n)
            ->UseManualTime()
            ->Iterations(20)
            ->Unit(benchmark::kMillisecond);
        for (const int pause : {0, 1000})
            benchmark::RegisterBenchmark(name("BM_FirstEditAfterWholeRead").c_str(), BM_FirstEditAfterWholeRead)
                ->Args({n, pause})
                ->UseManualTime()
                ->Iterations(8)
                ->Unit(benchmark::kMillisecond);
        for (int all = 0; all < 2; ++all)
            benchmark::RegisterBenchmark(name("BM_OpenToFirstWatchedQuery").c_str(), BM_OpenToFirstWatchedQuery)
                ->Args({n, all})
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::runBeforeAppEnds();
    return 0;
}
