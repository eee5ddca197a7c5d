// The workspace's read models over a seeded realistic store (bench_data.h):
// one title edit until the holders over all tasks have their new values,
// with the UI thread's CPU share of it (in all, and while awake), the first
// value of the visible range's holder for a two-day window, and the synced
// index: a title edit until its holder hands out the new value (the CPU the
// store's worker and the pool spend), the holder's own work for one changed
// row (compared, or named by the list), and an edit through a synced block
// back to its source; and over a store where a quarter of the tasks hold
// fields, the property schema holder's own work for one write to a task's
// fields, and for the list read whole again.
#include "bench_data.h"
#include "bench_store.h"

#include "models/pages/synced_index_builder.h"
#include "models/tasks/property_schema.h"
#include "models/tasks/task_block_x.h"
#include "models/time/time_scale.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <utility>

#include <sys/resource.h>

using namespace tavrin;
using namespace tavrin::state;

namespace {

using bench::run;

const DateTime kNow = DateTime::now();

bench::Store& storeOf(int tasks)
{
    return bench::realisticStore(tasks, kNow);
}

// How often the UI thread went to sleep and was woken.
long threadWakeUps()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_nvcsw;
}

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

// The UI thread's CPU time while it is awake: from each wake-up of its loop
// to the next time it blocks. What the system charges for putting it to
// sleep and waking it up (about 0.05 to 0.5 ms a time on this virtual
// machine, more for longer sleeps) is left out.
class AwakeTime {
public:
    AwakeTime()
    {
        auto* d = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(d, &QAbstractEventDispatcher::awake, [this] { m_since = threadCpuSeconds(); });
        m_block = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_since >= 0)
                m_total += threadCpuSeconds() - m_since;
            m_since = -1;
        });
    }
    ~AwakeTime()
    {
        QObject::disconnect(m_awake);
        QObject::disconnect(m_block);
    }
    AwakeTime(const AwakeTime&) = delete;
    AwakeTime& operator=(const AwakeTime&) = delete;

    void begin() { m_since = threadCpuSeconds(); }
    double end()
    {
        if (m_since >= 0)
            m_total += threadCpuSeconds() - m_since;
        m_since = -1;
        return std::exchange(m_total, 0.0);
    }

private:
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_block;
    double m_since = -1;
    double m_total = 0;
};

// Until the pool threads are idle and what they posted is handled. A job
// that ends posts its result here, which wakes the wait; the timer covers
// one that posts nothing (freeing a replaced value) or ends just after its
// result came. The UI thread sleeps meanwhile: polling every 200 us added
// about 10 ms of its CPU time to each second of waiting, and every wake-up
// from a long sleep costs ~0.05-0.5 ms on this (virtual) machine.
void waitForIdlePool()
{
    QCoreApplication::processEvents();
    QTimer tick;
    tick.start(200);
    while (QThreadPool::globalInstance()->activeThreadCount() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

// setTitle until every holder over all tasks is done with the change. The
// task renamed holds a source of synced blocks, so the synced index changes.
// The tag, property-name and schema holders keep equal values (a title
// changes none of them) and so wake nobody; the edit waits for their work
// instead: the pool threads they run on to be idle, and a statement queued
// behind anything the store still had to do.
void BM_TitleEditUntilHoldersRepublish(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = storeOf(tasks);
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});

    int blocks = 0;
    int synced = 0;
    std::vector<Subscription> subs;
    subs.push_back(container.listen(allBlocksProvider, [&](const AsyncValue<TaskRows>&) { ++blocks; }));
    subs.push_back(container.listen(syncedIndexProvider, [&](const models::SyncedBlockIndex&) { ++synced; }));
    subs.push_back(container.listen(tagsInUseProvider, [](const AsyncValue<UseCounts>&) {}));
    subs.push_back(container.listen(propertyNamesInUseProvider, [](const AsyncValue<UseCounts>&) {}));
    subs.push_back(container.listen(propertySchemaProvider, [](const models::PropertySchema&) {}));
    spinUntil([&] { return container.read(allBlocksProvider).hasValue() && synced > 0; });

    QString id;
    {
        const models::SyncedBlockIndex index = container.read(syncedIndexProvider);
        const auto& homes = index.homes();
        id = homes.isEmpty() ? QStringLiteral("task-%1").arg(tasks - tasks / 100 - 1)
                             : homes.at(homes.size() - homes.size() / 100 - 1).taskId;
    }
    double uiCpu = 0;
    double uiAwake = 0;
    AwakeTime awake;
    long wakeUps = 0;
    int n = 0;
    static int renames = 0;  // a fresh title on every run, so the index changes each time
    // The first write after the list was read whole copies it (its listeners
    // hold it); later ones patch the list let go of before in place.
    const int firstSynced = synced;
    run(store.repo->setTitle(id, QStringLiteral("Renamed %1").arg(++renames)));
    spinUntil([&] { return synced > firstSynced; });
    waitForIdlePool();
    for (auto _ : state) {
        const int blocksBefore = blocks;
        const int syncedBefore = synced;
        const double cpu0 = threadCpuSeconds();
        const long woken0 = threadWakeUps();
        awake.begin();
        ++n;
        run(store.repo->setTitle(id, QStringLiteral("Renamed %1").arg(++renames)));
        spinUntil([&] { return blocks > blocksBefore; });
        // Queued behind the tag and property-name queries started by that value.
        bool queriesDone = false;
        QTimer::singleShot(0, [&] {
            [](std::shared_ptr<data::AppDatabase> db, bool* done) -> Task<void> {
                co_await db->run([](sql::Executor&) {});
                *done = true;
            }(store.db, &queriesDone);
        });
        spinUntil([&] { return queriesDone && synced > syncedBefore; });
        waitForIdlePool();
        uiCpu += threadCpuSeconds() - cpu0;
        uiAwake += awake.end();
        wakeUps += threadWakeUps() - woken0;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(uiCpu * 1000 / double(n));
    state.counters["ui_awake_ms"] = benchmark::Counter(uiAwake * 1000 / double(n));
    state.counters["ui_wake_ups"] = benchmark::Counter(double(wakeUps) / double(n));
    subs.clear();
    container.dispose();
}
BENCHMARK(BM_TitleEditUntilHoldersRepublish)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A fresh two-day window each time, further back in history, until its
// holder has its first value.
void BM_VisibleBlocksFirstValue(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = storeOf(tasks);
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    int back = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        const TimelineViewport view{kNow - Duration::fromDays(7 * ++back), 1200.0 / 172800, 1200, false};
        const BlockRangeKey key = blockRangeKeyFor(view);
        auto sub = container.listen(visibleBlocksProvider(key), [](const AsyncValue<TaskList>&) {});
        spinUntil([&] { return container.read(visibleBlocksProvider(key)).hasValue(); });
        rows += container.read(visibleBlocksProvider(key)).value().size();
    }
    state.counters["rows"] = benchmark::Counter(double(rows) / double(back));
    container.dispose();
}
BENCHMARK(BM_VisibleBlocksFirstValue)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The property schema of every task, as the pool thread works it out.
void BM_PropertySchemaOfAllTasks(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = storeOf(tasks);
    const TaskList all = run(store.db->getAllBlocks());
    for (auto _ : state)
        benchmark::DoNotOptimize(propertySchemaOf(all));
}
BENCHMARK(BM_PropertySchemaOfAllTasks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The realistic rows, a quarter of them with fields as a user adds them: a
// status and a client (choices), an effort (a number), a due date, now and
// then a link or a note, and on one task in 200 a budget code.
QString fieldsFor(QRandomGenerator& random, const data::TaskBlock& task)
{
    static const QStringList statuses{"open", "doing", "done", "blocked", "waiting"};
    const auto pick = [&random](int n) { return int(random.bounded(n)); };
    QList<models::TaskProperty> fields;
    if (pick(4) < 3)
        fields.append({QStringLiteral("status"), statuses.at(pick(5))});
    if (pick(2) == 0)
        fields.append({QStringLiteral("client"), QStringLiteral("Client %1").arg(pick(10))});
    if (pick(3) == 0)
        fields.append({QStringLiteral("effort"), QString::number(1 + pick(13))});
    if (pick(4) == 0)
        fields.append({QStringLiteral("due"), task.end.addDays(pick(14)).dateOnly().toIso8601()});
    if (pick(10) == 0)
        fields.append({QStringLiteral("link"), QStringLiteral("https://tracker.example/T-%1").arg(pick(100000))});
    if (pick(5) == 0)
        fields.append({QStringLiteral("notes"), task.title});
    if (pick(200) == 0)
        fields.append({QStringLiteral("budget code"), QStringLiteral("BC-%1").arg(pick(20))});
    return models::TaskProperty::encode(fields);
}

// One store of those rows per size, made on first use, as realisticStore.
bench::Store& fieldsStoreOf(int tasks)
{
    static int held = 0;
    static std::unique_ptr<bench::Store> store;
    static const bool closesInTime = [] {
        bench::beforeAppEnds().push_back([] { store.reset(); });
        return true;
    }();
    (void)closesInTime;
    if (held != tasks || !store) {
        store.reset();
        store = std::make_unique<bench::Store>([tasks](sql::Executor& e) {
            bench::addLanes(e, bench::kRealisticLanes, kNow - Duration::fromDays(5 * 365));
            bench::RealisticRows rows(42, kNow);
            QRandomGenerator random(43);
            for (int i = 0; i < tasks; ++i) {
                data::TaskBlock b = rows.row(i, tasks);
                if (random.bounded(4) == 0)
                    b.propertiesJson = fieldsFor(random, b);
                data::upsertRow(e, b.toCompanion());
            }
        });
        held = tasks;
    }
    return *store;
}

// The row to write: a task with fields near the end of the order, or the
// first task holding the rarest name two tasks hold (with that name), so
// that the next holder must be looked for.
std::pair<qsizetype, QString> fieldsRowToWrite(const QList<data::TaskBlock>& all, bool firstOfRarest)
{
    if (!firstOfRarest) {
        for (qsizetype i = all.size() - all.size() / 100 - 1; i >= 0; --i)
            if (listInUse(all[i].propertiesJson))
                return {i, QStringLiteral("status")};
        return {-1, {}};
    }
    QHash<QString, std::pair<int, qsizetype>> holders;  // count, first
    for (qsizetype i = 0; i < all.size(); ++i)
        for (const models::TaskProperty& p : models::TaskProperty::decode(all[i].propertiesJson)) {
            auto& h = holders[p.name];
            if (h.first++ == 0)
                h.second = i;
        }
    std::pair<qsizetype, QString> out{-1, {}};
    int fewest = 0;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        if (it->first >= 2 && (out.first < 0 || it->first < fewest)) {
            fewest = it->first;
            out = {it->second, it.key()};
        }
    return out;
}

// The schema holder's own work for one write to a task's fields: two lists
// that differ in that row, read again (as the patched list of all tasks
// gives them), in turn, the holder told which row it is. The write changes
// the task's status, or drops the rarest name from its first holder.
void schemaBuilderOneRow(benchmark::State& state, bool firstOfRarest)
{
    const int tasks = int(state.range(0));
    bench::Store& store = fieldsStoreOf(tasks);
    const QList<data::TaskBlock> a = run(store.db->getAllBlocks());
    const auto picked = fieldsRowToWrite(a, firstOfRarest);
    const qsizetype changed = picked.first;
    const QString name = picked.second;
    if (changed < 0) {
        state.SkipWithError("no task to write");
        return;
    }
    QList<data::TaskBlock> b = a;
    b[changed] = run(store.db->getBlock(a[changed].id)).value();
    QList<models::TaskProperty> fields = models::TaskProperty::decode(b[changed].propertiesJson);
    if (firstOfRarest)
        fields.removeIf([&name](const models::TaskProperty& p) { return p.name == name; });
    else
        fields.append({name, QStringLiteral("reopened")});
    b[changed].propertiesJson = models::TaskProperty::encode(fields);
    const std::vector<qsizetype> place{changed};
    const data::RowsAt<data::TaskBlock> leftA(QList<data::TaskBlock>{a[changed]});
    const data::RowsAt<data::TaskBlock> leftB(QList<data::TaskBlock>{b[changed]});
    const data::SharedRows<data::TaskBlock> sharedA(a), sharedB(b);
    models::PropertySchemaBuilder builder;
    builder.update(sharedA);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        builder.update(odd ? sharedB : sharedA, {place, odd ? &leftA : &leftB, place});
        benchmark::DoNotOptimize(builder.schema().names.size());
    }
    qsizetype holding = 0;
    for (const data::TaskBlock& t : a)
        holding += listInUse(t.propertiesJson) ? 1 : 0;
    state.counters["names"] = double(builder.schema().names.size());
    state.counters["tasks_with_fields"] = double(holding);
}
void BM_PropertySchemaBuilderFieldEdited(benchmark::State& state)
{
    schemaBuilderOneRow(state, false);
}
BENCHMARK(BM_PropertySchemaBuilderFieldEdited)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
void BM_PropertySchemaBuilderFirstHolderEdited(benchmark::State& state)
{
    schemaBuilderOneRow(state, true);
}
BENCHMARK(BM_PropertySchemaBuilderFirstHolderEdited)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same holder given the list read whole again (every row new, nothing
// in it changed): what a write of rows the store does not name costs.
void BM_PropertySchemaBuilderWholeListReadAgain(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = fieldsStoreOf(tasks);
    const data::SharedRows<data::TaskBlock> a(run(store.db->getAllBlocks()));
    const data::SharedRows<data::TaskBlock> b(run(store.db->getAllBlocks()));
    models::PropertySchemaBuilder builder;
    builder.update(a);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        builder.update(odd ? b : a);
        benchmark::DoNotOptimize(builder.schema().names.size());
    }
}
BENCHMARK(BM_PropertySchemaBuilderWholeListReadAgain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A task near the end of the store's order, and one of its blocks that may
// feed a synced block, with an id the text index can look for.
std::pair<QString, models::PageBlock> sourceNearTheEnd(bench::Store& store)
{
    const QList<data::TaskBlock> all = run(store.db->getAllBlocks());
    for (qsizetype i = all.size() - all.size() / 100 - 1; i >= 0; --i) {
        const models::SyncedBlockIndex own = models::SyncedBlocks::index(QList<data::TaskBlock>{all[i]}, kNow);
        for (const models::PageBlockHome& home : own.homes())
            if (home.block.id.size() >= 3)
                return {all[i].id, home.block};
    }
    return {};
}

// setTitle on a task holding a source, until the synced index has changed.
void BM_SyncedIndexAfterTitleEdit(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = storeOf(tasks);
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    int published = 0;
    auto sub = container.listen(syncedIndexProvider, [&](const models::SyncedBlockIndex&) { ++published; });
    spinUntil([&] { return published > 0 && !container.read(syncedIndexProvider).isEmpty(); });
    waitForIdlePool();

    const QString id = sourceNearTheEnd(store).first;
    static int renames = 0;
    // As above: the first write copies the list whole.
    const int firstPublished = published;
    run(store.repo->setTitle(id, QStringLiteral("Renamed %1").arg(++renames)));
    spinUntil([&] { return published > firstPublished; });
    waitForIdlePool();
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
    bench::Store& store = storeOf(tasks);
    auto [taskId, block] = sourceNearTheEnd(store);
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
// row read again (as the patched list of all tasks gives them), in turn;
// compared row by row, or told which row it is, as the list stream does.
void syncedIndexBuilderOneRow(benchmark::State& state, bool named)
{
    const int tasks = int(state.range(0));
    bench::Store& store = storeOf(tasks);
    const QList<data::TaskBlock> a = run(store.db->getAllBlocks());
    QList<data::TaskBlock> b = a;
    const qsizetype changed = a.size() - a.size() / 100 - 1;
    b[changed] = run(store.db->getBlock(a[changed].id)).value();
    b[changed].title += QStringLiteral(" again");
    const std::vector<qsizetype> place{changed};
    const data::SharedRows<data::TaskBlock> sharedA(a), sharedB(b);
    models::SyncedIndexBuilder builder;
    builder.update(sharedA, kNow);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        const data::SharedRows<data::TaskBlock>& next = odd ? sharedB : sharedA;
        benchmark::DoNotOptimize(named ? builder.update(next, kNow, {place, place}) : builder.update(next, kNow));
    }
    state.counters["homes"] = double(builder.index().size());
}
void BM_SyncedIndexBuilderOneRowChanged(benchmark::State& state)
{
    syncedIndexBuilderOneRow(state, false);
}
BENCHMARK(BM_SyncedIndexBuilderOneRowChanged)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
void BM_SyncedIndexBuilderOneRowNamed(benchmark::State& state)
{
    syncedIndexBuilderOneRow(state, true);
}
BENCHMARK(BM_SyncedIndexBuilderOneRowNamed)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same for a list read whole again (a write of many rows, or of rows
// the store does not name): every row is new, nothing in it changed.
void BM_SyncedIndexBuilderWholeListReadAgain(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    bench::Store& store = storeOf(tasks);
    const data::SharedRows<data::TaskBlock> a(run(store.db->getAllBlocks()));
    const data::SharedRows<data::TaskBlock> b(run(store.db->getAllBlocks()));
    models::SyncedIndexBuilder builder;
    builder.update(a, kNow);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        benchmark::DoNotOptimize(builder.update(odd ? b : a, kNow));
    }
}
BENCHMARK(BM_SyncedIndexBuilderWholeListReadAgain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
