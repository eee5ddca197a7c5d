// The JSON export and import of 10,000 tasks beside sqlite3's .dump of the
// same rows and loading that dump; a daily backup of a 100 MB database with
// 1,000 attachments beside python3's zipfile. The ratios are the figures.
#include "bench_store.h"

#include "exchange/backup_service.h"
#include "exchange/export_service.h"
#include "exchange/json_import.h"
#include "models/tasks/task_records.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <sqlite3.h>

using namespace tavrin;

namespace {

// Times four operations on the same 10,000 tasks, the JSON export and import here and the dump and
// load of the sqlite3 program, and then two ways of zipping one large folder. The task rows come
// from tasks() and reach a database through fill; the folder comes from support(), which builds it
// once for both zip benchmarks. Each benchmark prepares its inputs in temporary directories, and
// the outside programs run as child processes that are waited for without a time limit.
constexpr int kTasks = 10000;

QList<data::TaskBlock> sampleTasks()
{
    QList<data::TaskBlock> out;
    const DateTime base = DateTime::local(2024, 1, 1, 8);
    for (int i = 0; i < kTasks; ++i) {
        auto b = bench::taskRow(i, base + Duration::fromHours(i), Duration::fromMinutes(45), base);
        b.description = QStringLiteral("Notes for task %1, with a line or two of text.").arg(i);
        // Every task gets the same two steps, one done and one not, so a checklist and a tag are
        // part of what each row has to carry.
        models::ChecklistItem first, second;
        first.id = QStringLiteral("c1");
        first.text = QStringLiteral("First step");
        first.done = true;
        second.id = QStringLiteral("c2");
        second.text = QStringLiteral("Second step");
        b.checklistJson = models::encodeChecklist({first, second});
        b.tagsJson = QStringLiteral("[\"work\"]");
        out.append(std::move(b));
    }
    return out;
}

const QList<data::TaskBlock>& tasks()
{
    static const QList<data::TaskBlock> all = sampleTasks();
    return all;
}

void fill(sql::Executor& e)
{
    for (const auto& b : tasks())
        data::upsertRow(e, b.toCompanion());
}

// Arguments go to the sqlite3 shell as they are. A given input file becomes its standard input,
// which it runs as SQL when no command is among the arguments; a given output file is emptied at
// each start.
int sqlite3Cli(const QStringList& args, const QString& input = {}, const QString& output = {})
{
    QProcess p;
    if (!input.isEmpty())
        p.setStandardInputFile(input);
    if (!output.isEmpty())
        p.setStandardOutputFile(output);
    p.start(QStringLiteral("sqlite3"), args);
    p.waitForFinished(-1);
    return p.exitCode();
}

void BM_ExportJson(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange::ExportService::buildJson(tasks()));
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ExportJson)->Unit(benchmark::kMillisecond);

void BM_ImportJson(benchmark::State& state)
{
    const QString text = exchange::ExportService::buildJson(tasks());
    for (auto _ : state) {
        // Each import needs an empty database, because a second one into the same store would meet
        // the rows of the first. Making that store is kept off the clock.
        state.PauseTiming();
        {
            bench::Store store([](sql::Executor&) {});
            auto undo = std::make_shared<state::UndoManager>(store.db);
            state.ResumeTiming();
            benchmark::DoNotOptimize(bench::run(exchange::JsonImport::apply(text, store.db, undo)));
            // Paused before the closing brace, so that the undo manager and the store are torn
            // down off the clock.
            state.PauseTiming();
        }
        // The clock has to run again before the next round, which begins by pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ImportJson)->Unit(benchmark::kMillisecond);

void BM_SqliteDumpRows(benchmark::State& state)
{
    bench::Store store(fill);
    const QString file = store.dir.filePath(QStringLiteral("bench.sqlite"));
    const QString dump = store.dir.filePath(QStringLiteral("dump.sql"));
    for (auto _ : state)
        sqlite3Cli({file, QStringLiteral(".dump task_blocks")}, {}, dump);
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_SqliteDumpRows)->Unit(benchmark::kMillisecond);

void BM_SqliteLoadDump(benchmark::State& state)
{
    bench::Store store(fill);
    const QString file = store.dir.filePath(QStringLiteral("bench.sqlite"));
    const QString dump = store.dir.filePath(QStringLiteral("dump.sql"));
    sqlite3Cli({file, QStringLiteral(".dump task_blocks")}, {}, dump);
    int n = 0;
    for (auto _ : state) {
        // A new file for each load, load-0.sqlite, load-1.sqlite and so on, since the dump creates
        // the table and would find it already there in a used file.
        const QString target = store.dir.filePath(QStringLiteral("load-%1.sqlite").arg(n++));
        sqlite3Cli({target}, dump);
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_SqliteLoadDump)->Unit(benchmark::kMillisecond);

// An application-support folder with a 100 MB database and 1,000 attachments.
struct SupportFolder {
    QTemporaryDir dir;
    // Uses dir in its initialiser, so it has to stay declared after it.
    QString path = dir.filePath(QStringLiteral("support"));

    SupportFolder()
    {
        QDir().mkpath(path + QStringLiteral("/attachments"));
        auto* random = QRandomGenerator::global();
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path + QStringLiteral("/tavrix.sqlite")).constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x BLOB); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?)", -1, &st, nullptr);
        // Half text-like, half random: stored rows compress, some content does not.
        QByteArray row(4000, 'a');
        // 25,000 rows of 4,000 bytes make the 100 MB. Only the first 2,000 bytes of a row are
        // drawn anew; the rest stays the letter a.
        for (int i = 0; i < 25000; ++i) {
            for (int k = 0; k < 2000; ++k)
                row[k] = char(random->bounded(256));
            // SQLITE_STATIC makes SQLite read straight from row without a copy, which holds
            // because row changes only after the step is done.
            sqlite3_bind_blob(st, 1, row.constData(), int(row.size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        // The statement has to be finalized before sqlite3_close, which refuses to close a
        // connection that still has one. Closing the last connection moves the write-ahead log
        // into the main file, so tavrix.sqlite alone then holds all rows.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // 1,000 files of 20,000 random bytes add about 20 MB that hardly compresses.
        QByteArray bytes(20000, 0);
        for (int i = 0; i < 1000; ++i) {
            for (auto& c : bytes)
                c = char(random->bounded(256));
            QFile f(path + QStringLiteral("/attachments/a%1.png").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
    }
};

SupportFolder& support()
{
    static SupportFolder folder;
    return folder;
}

void BM_DailyBackup(benchmark::State& state)
{
    // The archive lies beside the support folder and not in it, so no run packs the archive of an
    // earlier one. Calling support() here also builds the folder before the clock starts.
    const QString out = support().dir.filePath(QStringLiteral("out.zip"));
    for (auto _ : state)
        exchange::BackupService::writeBackup(support().path, out, false);
}
BENCHMARK(BM_DailyBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PythonZipfile(benchmark::State& state)
{
    const QString out = support().dir.filePath(QStringLiteral("py.zip"));
    for (auto _ : state) {
        QProcess p;
        // The names in the arguments are relative to this folder, and so are the entry names in
        // the archive.
        p.setWorkingDirectory(support().path);
        p.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-c"), out,
                                            QStringLiteral("tavrix.sqlite"), QStringLiteral("attachments")});
        p.waitForFinished(-1);
    }
}
BENCHMARK(BM_PythonZipfile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
