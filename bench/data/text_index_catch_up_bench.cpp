// A realistic store of 30,000 tasks to which another program (as the sqlite3
// tool would) added 30,000 more while the app was closed, in a file that
// keeps the text index and in one it was dropped from: the time from the
// opening to the end of the first edit (a task created), then of the first
// search, which takes the added rows into the index. Then, with the
// 30,000 added rows still noted, edits back to back with the worker left no
// quiet spell (each sent as the previous one answers): the time of each.
#include "data/app_database.h"
#include "data/indexes.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "bench_data.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace tavrin;

namespace {

using bench::run;

constexpr int kStored = 30000;
constexpr int kAdded = 30000;

// The stored file, made once per run.
const QString& storedFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("stored.sqlite"));
        {
            bench::Store store([](sql::Executor& e) { bench::RealisticRows::fill(e, kStored, 42, DateTime::now()); });
            QFile::copy(store.dir.filePath(QStringLiteral("bench.sqlite")), path);
        }
        return path;
    }();
    return file;
}

// The stored file with the rows another program added; the index dropped when asked.
void addWhileClosed(const QString& path, bool dropIndex)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QStringList columns, values;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('task_blocks')", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString c = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        columns << QLatin1Char('"') + c + QLatin1Char('"');
        values << (c == QLatin1String("id") || c == QLatin1String("root_task_id") ? QStringLiteral("'added-' || rowid")
                   : c == QLatin1String("title")                                  ? QStringLiteral("'Added ' || title")
                                                                                 : columns.back());
    }
    sqlite3_finalize(st);
    const QString sql = QStringLiteral("INSERT INTO task_blocks(%1) SELECT %2 FROM task_blocks ORDER BY rowid LIMIT %3;%4")
                            .arg(columns.join(u','), values.join(u','))
                            .arg(kAdded)
                            .arg(dropIndex ? QStringLiteral("DROP TABLE task_search; DROP TABLE task_search_pages;") : QString());
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        fprintf(stderr, "adding rows: %s\n", error);
        sqlite3_free(error);
    }
    sqlite3_close(db);
}

struct Opened {
    QTemporaryDir dir;
    std::shared_ptr<data::AppDatabase> db;
    std::shared_ptr<state::TaskRepository> repo;
    explicit Opened(bool dropIndex)
    {
        const QString path = dir.filePath(QStringLiteral("t.sqlite"));
        QFile::copy(storedFile(), path);
        addWhileClosed(path, dropIndex);
        db = std::make_shared<data::AppDatabase>([path] { return path; });
        repo = std::make_shared<state::TaskRepository>(db, std::make_shared<state::UndoManager>(db));
    }
    ~Opened() { run(db->close().then([] { return 0; })); }
};

void BM_FirstEditAndSearchAfterOpening(benchmark::State& state)
{
    const bool dropIndex = state.range(0) == 1;
    storedFile();
    double search = 0;
    for (auto _ : state) {
        Opened o(dropIndex);
        QElapsedTimer t;
        t.start();
        const DateTime start = DateTime::now().addDays(30);
        run(o.repo->createBlock(start, start + Duration::fromMinutes(30)));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        t.restart();
        run(o.repo->search(QStringLiteral("zephyr")));
        search += double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["first_search_ms"] = search / double(state.iterations());
}
BENCHMARK(BM_FirstEditAndSearchAfterOpening)
    ->ArgName("dropped_index")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Edits back to back over the noted rows: a share that ran in front of an
// edit would show in the slowest one.
void BM_EditsBackToBackWhileRowsAreNoted(benchmark::State& state)
{
    storedFile();
    Opened o(false);
    run(o.db->getAllTracks());
    int i = 0;
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const DateTime start = DateTime::now().addDays(40) + Duration::fromMinutes(30 * i++);
        run(o.repo->createBlock(start, start + Duration::fromMinutes(30)));
        slowest = std::max(slowest, double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_EditsBackToBackWhileRowsAreNoted)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
