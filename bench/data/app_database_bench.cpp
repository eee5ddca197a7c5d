// Writing 10,000 task rows in one transaction and reading them back with
// getAllBlocks, beside the same work done with raw prepared sqlite3
// statements in the same process. The ratio is the figure to watch.
// PatchPerEditWithHeldLists: one edit of a realistic store while the list of
// all tasks is listened to and its listener keeps the lists before the last,
// as the app's holders do; the CPU column is the whole process's, every
// thread, from the call until the listener has the new list.
// PatchManyRowsWithHeldLists: one write moving many rows of 30,000 a minute
// later, the list patched, or (second argument 1) read whole for the same
// write.
#include "data/app_database.h"

#include <QApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_data.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <deque>
#include <optional>
#include <string>
#include <exception>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

QList<TaskBlock> makeBlocks(int n)
{
    QList<TaskBlock> out;
    const DateTime base = DateTime::local(2025, 1, 1, 8);
    for (int i = 0; i < n; ++i) {
        TaskBlock b;
        b.id = QStringLiteral("task-%1").arg(i);
        b.title = QStringLiteral("Task number %1").arg(i);
        b.description = QStringLiteral("Some notes for the task");
        b.colorValue = 0xFF336699;
        b.start = base + Duration::fromMinutes(i * 30);
        b.end = b.start + Duration::fromMinutes(25);
        b.originalPlannedSeconds = 1500;
        b.rootTaskId = b.id;
        b.createdAt = base;
        b.updatedAt = base;
        b.tagsJson = QStringLiteral("[\"deep-work\"]");
        out.append(b);
    }
    return out;
}

void BM_AppDatabaseWriteAndReadAll(benchmark::State& state)
{
    const auto blocks = makeBlocks(10000);
    for (auto _ : state) {
        QTemporaryDir dir;
        auto db = std::make_shared<AppDatabase>([p = dir.filePath("b.sqlite")] { return p; });
        run(db->getAllTracks());
        run(db->transaction([&blocks](sql::Executor& e) {
            for (const auto& b : blocks)
                upsertRow(e, b.toCompanion());
            return 0;
        }));
        auto all = run(db->getAllBlocks());
        benchmark::DoNotOptimize(all);
        run(db->close().then([] { return 0; }));
    }
}
BENCHMARK(BM_AppDatabaseWriteAndReadAll)->Unit(benchmark::kMillisecond);

void BM_RawSqliteWriteAndReadAll(benchmark::State& state)
{
    const auto blocks = makeBlocks(10000);
    for (auto _ : state) {
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open(dir.filePath("r.sqlite").toUtf8().constData(), &db);
        sqlite3_exec(db, TaskBlock::table().createStatement().toUtf8().constData(), nullptr, nullptr, nullptr);
        QStringList cols, marks;
        for (const auto& c : TaskBlock::table().columns) {
            cols << QLatin1Char('"') + c.sqlName + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        const QByteArray insert = QStringLiteral("INSERT INTO task_blocks (%1) VALUES (%2)")
                                      .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                      .toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, insert.constData(), -1, &st, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& b : blocks) {
            const auto values = b.toCompanion().toColumns();
            int i = 1;
            for (const auto& [name, v] : values) {
                if (auto* s = std::get_if<QString>(&v)) {
                    const QByteArray u = s->toUtf8();
                    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                } else if (auto* n = std::get_if<qint64>(&v)) {
                    sqlite3_bind_int64(st, i, *n);
                } else if (auto* d = std::get_if<double>(&v)) {
                    sqlite3_bind_double(st, i, *d);
                } else {
                    sqlite3_bind_null(st, i);
                }
                ++i;
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT * FROM task_blocks WHERE deleted = 0 ORDER BY start", -1, &st, nullptr);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_RawSqliteWriteAndReadAll)->Unit(benchmark::kMillisecond);

const DateTime kNow = DateTime::local(2026, 6, 1, 12);

// Lets queued results reach the UI thread until the condition holds.
template <typename P>
void pumpUntil(P ready)
{
    while (!ready())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The list of all tasks listened to; the last few lists are kept.
struct HeldLists {
    explicit HeldLists(AppDatabase& db)
        : sub(db.watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) {
              kept.push_back(l);
              if (kept.size() > 3)
                  kept.pop_front();
              ++lists;
          }))
    {
        pumpUntil([this] { return lists > 0; });
    }
    std::deque<PatchedList<TaskBlock>> kept;
    int lists = 0;
    Subscription sub;
};

// The third argument 0 leaves the list unlistened: what the write itself costs.
void BM_PatchPerEditWithHeldLists(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    const bool move = state.range(1) == 1;
    const bool listened = state.range(2) == 1;
    bench::Store& store = bench::realisticStore(tasks, kNow);
    std::optional<HeldLists> held;
    if (listened)
        held.emplace(*store.db);
    int round = 0;
    for (auto _ : state) {
        const int before = held ? held->lists : 0;
        const QString id = QStringLiteral("task-%1").arg(qint64(round) * 7919 % tasks);
        TaskBlocksCompanion c;
        if (move) {
            // Somewhere else in the order, a different place each time.
            const DateTime start = kNow - Duration::fromDays(qint64(round) * 37 % 1800);
            c.start = start;
            c.end = start + Duration::fromMinutes(30);
        } else {
            c.title = QStringLiteral("Edited %1").arg(round);
        }
        ++round;
        run(store.db->update(std::move(c), byId(id)));
        if (held)
            pumpUntil([&] { return held->lists > before; });
    }
    if (held && held->kept.back().rows.size() != tasks)
        state.SkipWithError("the list lost rows");
    state.SetLabel(std::string(move ? "move" : "title") + (listened ? "" : ", no list"));
    state.counters["resident_MiB"] = bench::residentMiB();
}
BENCHMARK(BM_PatchPerEditWithHeldLists)
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}, {1, 0}})
    ->Iterations(60)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PatchManyRowsWithHeldLists(benchmark::State& state)
{
    constexpr int kTasks = 30000;
    const qint64 written = state.range(0);
    const bool whole = state.range(1) == 1;
    bench::Store& store = bench::realisticStore(kTasks, kNow);
    HeldLists held(*store.db);
    int round = 0;
    for (auto _ : state) {
        const int before = held.lists;
        const qint64 step = kTasks / written;
        const qint64 from = round % step;
        ++round;
        // A ripple: the rows move a minute later, keeping their order.
        run(store.db->run([=](sql::Executor& e) {
            e.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"start\" = \"start\" + 60, \"end\" = \"end\" + 60 "
                                     "WHERE rowid % ? = ?"),
                      {step, from}, {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
            if (whole)
                e.markChanged({QStringLiteral("task_blocks")});
            return 0;
        }));
        pumpUntil([&] { return held.lists > before; });
    }
    const auto& change = held.kept.back().change;
    if (change && change->whole() != whole)
        state.SkipWithError(whole ? "the list was patched" : "the list was read whole");
    state.SetLabel(whole ? "read whole" : "patched");
}
BENCHMARK(BM_PatchManyRowsWithHeldLists)
    ->ArgsProduct({{300, 3000, 15000, 30000}, {0, 1}})
    ->Iterations(8)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
