// Reads that once took every task and now take only the rows they need, over
// the seeded realistic store (bench_data.h) with habits, files and a trash
// added: each figure beside the whole-table reading it replaced (ui_ms: this
// thread's CPU, cpu_ms: the whole process's per edit). The gap finder's
// figures are per edit while the tool is on, beside those of the task list
// alone.
#include "bench_data.h"
#include "bench_store.h"

#include "models/online/online_records.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/task_block_x.h"
#include "state/read_models/day_brief_providers.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_provider.h"
#include "state/repository/task_repository_recurrence.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace tavrin;
using namespace tavrin::state;

namespace {

using bench::run;
using data::TaskBlock;

const DateTime kNow = DateTime::now();

struct Access : TaskRepository {
    using TaskRepository::_filesOf;
    using TaskRepository::_habitStreaksOf;
    using TaskRepository::_openTasksIn;
};

// The realistic store with one task in 25 in one of twelve habits, one in
// 300 with an attachment, one in 700 with a voice note and one in 50 trashed.
bench::Store& storeWith(int tasks)
{
    static int dressed = 0;
    bench::Store& store = bench::realisticStore(tasks, kNow);
    if (dressed != tasks) {
        run(store.db->transaction([](sql::Executor& e) {
            e.exec(QStringLiteral(
                "UPDATE task_blocks SET recurrence_id = 'habit-' || (rowid % 12) WHERE rowid % 25 = 0;"
                "UPDATE task_blocks SET attachments_json = '[\"/nowhere/a.pdf\"]' WHERE rowid % 300 = 0;"
                "UPDATE task_blocks SET voice_note_path = '/nowhere/v.m4a' WHERE rowid % 700 = 0;"
                "UPDATE task_blocks SET deleted = 1 WHERE rowid % 50 = 7;"));
            return 0;
        }));
        dressed = tasks;
    }
    return store;
}

// Every tenth live task, past the limit of one statement's bound values.
QStringList someIds(bench::Store& store, int count)
{
    return run(store.db->run([count](sql::Executor& e) {
        QStringList out;
        for (const auto& r : e.select(QStringLiteral("SELECT id FROM task_blocks WHERE deleted = 0 AND rowid % 10 = 3 "
                                                     "ORDER BY rowid LIMIT ?"),
                                      {qint64(count)}))
            out.append(std::get<QString>(r.at(0)));
        return out;
    }));
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// ---- the nudge ----

void BM_NudgeOpenTasks_WholeTable(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.db->run([](sql::Executor& e) {
            qint64 open = 0;
            bool today = false;
            bool active = false;
            for (const auto& b : data::q::getAllBlocks(e)) {
                const auto s = models::TaskBlockX::blockState(b);
                active = active || s == models::BlockState::active;
                if (b.unscheduled || s == models::BlockState::completed || s == models::BlockState::cancelled)
                    continue;
                ++open;
                today = today || b.start.isSameDay(kNow);
            }
            return open + (today ? 1 : 0) + (active ? 2 : 0);
        })));
}
BENCHMARK(BM_NudgeOpenTasks_WholeTable)->Apply(sizes);

void BM_NudgeOpenTasks(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.db->run([](sql::Executor& e) { return Access::_openTasksIn(e, kNow).count; })));
}
BENCHMARK(BM_NudgeOpenTasks)->Apply(sizes);

// ---- a listed selection and the rows of a large move ----

void BM_ListedSelection600_WholeTable(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    const QStringList listed = someIds(store, 600);
    const QSet<QString> ids(listed.cbegin(), listed.cend());
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.db->run([ids](sql::Executor& e) {
            QList<TaskBlock> out;
            for (auto& row : data::q::getAllBlocks(e))
                if (ids.contains(row.id))
                    out.append(std::move(row));
            return out;
        })));
}
BENCHMARK(BM_ListedSelection600_WholeTable)->Apply(sizes);

void BM_ListedSelection600(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    const data::SavedSelection selection = run(store.repo->saveSelection(QStringLiteral("Bench"), someIds(store, 600)));
    qsizetype found = 0;
    for (auto _ : state)
        found = run(store.repo->resolveSelection(selection)).size();
    state.counters["rows"] = double(found);
}
BENCHMARK(BM_ListedSelection600)->Apply(sizes);

// The whole edit: read, test the lanes, write 600 rows with their history.
void BM_MoveMany600(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    const QStringList ids = someIds(store, 600);
    int step = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.repo->moveMany(ids, Duration::fromDays(++step % 2 ? 400 : -400))));
}
BENCHMARK(BM_MoveMany600)->Apply(sizes)->Iterations(6);

// ---- streaks ----

void BM_HabitStreaks_WholeTable(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.db->run([](sql::Executor& e) {
            return Access::_habitStreaksOf(data::q::getAllBlocks(e), data::q::getAllTracks(e), false, kNow);
        })));
}
BENCHMARK(BM_HabitStreaks_WholeTable)->Apply(sizes);

void BM_HabitStreaks(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    int sum = 0;
    for (auto _ : state)
        sum = run(store.repo->combinedTaskStreak());
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HabitStreaks)->Apply(sizes);

// ---- stored files ----

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// As before: every row read on the worker, its files found on this thread.
void BM_StoredFiles_WholeTable(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    double ui = 0;
    for (auto _ : state) {
        const auto rows = run(store.db->getAllBlocks());
        const double from = threadCpuMs();
        QList<models::StoredFile> files;
        for (const auto& row : rows)
            files += Access::_filesOf(row);
        ui += threadCpuMs() - from;
        benchmark::DoNotOptimize(files);
    }
    state.counters["ui_ms"] = ui / double(state.iterations());
}
BENCHMARK(BM_StoredFiles_WholeTable)->Apply(sizes);

void BM_StoredFiles(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    double ui = 0;
    qsizetype files = 0;
    for (auto _ : state) {
        const double from = threadCpuMs();
        files = run(store.repo->storedFiles()).size();
        ui += threadCpuMs() - from;
    }
    state.counters["ui_ms"] = ui / double(state.iterations());
    state.counters["files"] = double(files);
}
BENCHMARK(BM_StoredFiles)->Apply(sizes);

// ---- insights ----

// As before: every row read on the worker, the figure worked out here.
void BM_LastCompleted_WholeTable(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    double ui = 0;
    for (auto _ : state) {
        const double from = threadCpuMs();
        const auto rows = run(store.db->getAllBlocks());
        std::optional<TaskBlock> latest;
        DateTime latestAt;
        for (const auto& row : rows) {
            if (models::TaskBlockX::blockState(row) != models::BlockState::completed)
                continue;
            const DateTime at = models::TaskBlockX::completedAt(row).value_or(row.updatedAt);
            if (!latest || at.isAfter(latestAt)) {
                latest = row;
                latestAt = at;
            }
        }
        benchmark::DoNotOptimize(latest);
        ui += threadCpuMs() - from;
    }
    state.counters["ui_ms"] = ui / double(state.iterations());
}
BENCHMARK(BM_LastCompleted_WholeTable)->Apply(sizes);

// Each call of the repository's read, with this thread's CPU beside it.
template <typename Read>
void timedReads(benchmark::State& state, Read read)
{
    auto& store = storeWith(int(state.range(0)));
    double ui = 0;
    for (auto _ : state) {
        const double from = threadCpuMs();
        benchmark::DoNotOptimize(run(read(*store.repo)));
        ui += threadCpuMs() - from;
    }
    state.counters["ui_ms"] = ui / double(state.iterations());
}

void BM_LastCompleted(benchmark::State& state)
{
    timedReads(state, [](TaskRepository& r) { return r.lastCompleted(); });
}
BENCHMARK(BM_LastCompleted)->Apply(sizes);

void BM_CompletionsByHour(benchmark::State& state)
{
    timedReads(state, [](TaskRepository& r) { return r.completionsByHour(); });
}
BENCHMARK(BM_CompletionsByHour)->Apply(sizes);

// ---- the gap finder ----

// Sleeps between events, so that waiting for the worker and the pool costs
// this thread no CPU.
template <typename P>
void spinUntil(P done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// What the UI thread did at each change before: find the selected task and
// the longest span by walking every task.
void BM_GapFinderWalks_WholeTable(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    const auto rows = run(store.db->getAllBlocks());
    const QString id = rows[rows.size() * 9 / 10].id;
    for (auto _ : state) {
        std::optional<TaskBlock> subject;
        for (const TaskBlock& t : rows)
            if (t.id == id) {
                subject = t;
                break;
            }
        Duration longest;
        for (const TaskBlock& t : rows)
            if (!t.unscheduled && !t.deleted && t.end - t.start > longest)
                longest = t.end - t.start;
        benchmark::DoNotOptimize(subject);
        benchmark::DoNotOptimize(longest);
    }
}
BENCHMARK(BM_GapFinderWalks_WholeTable)->Apply(sizes);

// With the tool on and one task selected, a task in view is lengthened and
// shortened in turn (each changes the free slots); the UI thread's CPU until
// the candidates follow.
void BM_GapFinderUiPerEdit(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    auto sub = container.listen(allBlocksProvider, [](const AsyncValue<TaskRows>&) {});
    spinUntil([&] { return container.read(allBlocksProvider).hasValue(); });
    // Two tasks of their own on a day past the seeded ones.
    const DateTime day = kNow.dateOnly().addDays(30);
    NewBlock lane;
    lane.trackId = QStringLiteral("lane-19");
    const TaskBlock subject = run(store.repo->createBlock(day + Duration::fromHours(7), day + Duration::fromHours(8), lane));
    const TaskBlock other = run(store.repo->createBlock(day + Duration::fromHours(9), day + Duration::fromHours(10), lane));
    container.read(selectionProvider.notifier()).selectOnly(subject.id);
    container.read(timelineToolProvider.notifier()).set(TimelineTool::gapFinder);
    container.read(timelineViewportProvider.notifier()).setVisibleRange(day + Duration::fromHours(8), day + Duration::fromHours(12));
    int published = 0;
    auto gaps = container.listen(gapCandidatesProvider, [&](const QList<models::GapCandidate>&) { ++published; });
    spinUntil([&] { return !container.read(gapCandidatesProvider).isEmpty(); });
    double ui = 0;
    int step = 0;
    const double cpuFrom = bench::processCpuSeconds();
    for (auto _ : state) {
        const int before = published;
        const double from = threadCpuMs();
        run(store.repo->resizeBlock(other.id, other.start, other.end + Duration::fromMinutes(++step % 2 ? 30 : 0)));
        spinUntil([&] { return published > before; });
        ui += threadCpuMs() - from;
    }
    state.counters["ui_ms"] = ui / double(state.iterations());
    state.counters["cpu_ms"] = (bench::processCpuSeconds() - cpuFrom) * 1e3 / double(state.iterations());
    gaps.cancel();
    sub.cancel();
    container.dispose();
    run(store.repo->deleteBlock(subject.id).then([] { return 0; }));
    run(store.repo->deleteBlock(other.id).then([] { return 0; }));
}
BENCHMARK(BM_GapFinderUiPerEdit)->Apply(sizes)->Iterations(20);

// The same edits with only the task list listened: what every edit costs the
// UI thread whatever else listens.
void BM_TaskListUiPerEdit(benchmark::State& state)
{
    auto& store = storeWith(int(state.range(0)));
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    int delivered = 0;
    auto sub = container.listen(allBlocksProvider, [&](const AsyncValue<TaskRows>&) { ++delivered; });
    spinUntil([&] { return container.read(allBlocksProvider).hasValue(); });
    const DateTime day = kNow.dateOnly().addDays(31);
    NewBlock lane;
    lane.trackId = QStringLiteral("lane-19");
    const TaskBlock other = run(store.repo->createBlock(day + Duration::fromHours(9), day + Duration::fromHours(10), lane));
    spinUntil([&] { return delivered > 1; });
    double ui = 0;
    int step = 0;
    const double cpuFrom = bench::processCpuSeconds();
    for (auto _ : state) {
        const int before = delivered;
        const double from = threadCpuMs();
        run(store.repo->resizeBlock(other.id, other.start, other.end + Duration::fromMinutes(++step % 2 ? 30 : 0)));
        spinUntil([&] { return delivered > before; });
        ui += threadCpuMs() - from;
    }
    state.counters["ui_ms"] = ui / double(state.iterations());
    state.counters["cpu_ms"] = (bench::processCpuSeconds() - cpuFrom) * 1e3 / double(state.iterations());
    sub.cancel();
    container.dispose();
    run(store.repo->deleteBlock(other.id).then([] { return 0; }));
}
BENCHMARK(BM_TaskListUiPerEdit)->Apply(sizes)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
