// The files sheet at scale: the listing of 5,000 files among 100,000 tasks
// beside a bare read of the rows that hold them, a keystroke of the sheet's
// search over those files, and the text viewer's peak memory on a 1 GB file
// beside the process idle.
#include "bench_data.h"
#include "bench_store.h"
#include "widget_benchmarks.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/tasks/task_records.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/palette/file_viewer.h"
#include "widgets/palette/files_sheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

using namespace tavrin;

namespace {

constexpr int kTasks = 100000;
constexpr int kFiles = 5000;

struct FileStore {
    QTemporaryDir files;
    std::unique_ptr<bench::Store> store;

    FileStore()
    {
        QStringList paths;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = files.filePath(QStringLiteral("file-%1.%2").arg(i).arg(i % 3 ? "txt" : "png"));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(100 + i, 'x'));
            paths.append(path);
        }
        store = std::make_unique<bench::Store>([paths](sql::Executor& e) {
            const DateTime base = DateTime::local(2022, 1, 1, 8);
            for (int i = 0; i < kTasks; ++i) {
                data::TaskBlock b = bench::taskRow(i, base + Duration::fromMinutes(40 * i), Duration::fromMinutes(30), base);
                // One task in twenty holds a file.
                if (i % (kTasks / kFiles) == 0)
                    b.attachmentsJson = models::encodeAttachments({paths[i / (kTasks / kFiles)]});
                data::upsertRow(e, b.toCompanion());
            }
        });
    }
};

// Made on first use and closed while the app still runs: a store's close
// waits on the event loop.
FileStore& fileStore()
{
    static std::unique_ptr<FileStore> store;
    if (!store) {
        store = std::make_unique<FileStore>();
        bench::beforeAppEnds().push_back([] { store.reset(); });
    }
    return *store;
}

void BM_StoredFilesAt100k(benchmark::State& state)
{
    FileStore& s = fileStore();
    qsizetype found = 0;
    for (auto _ : state)
        found = bench::run(s.store->repo->storedFiles()).size();
    state.counters["files"] = double(found);
}
BENCHMARK(BM_StoredFilesAt100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows that may hold files, read and not decoded: the floor under the
// listing.
void BM_BareReadOfFileRowsAt100k(benchmark::State& state)
{
    FileStore& s = fileStore();
    const QString sql = QStringLiteral("SELECT * FROM task_blocks WHERE (") + data::mayHoldFilesSql() +
                        QStringLiteral(") AND deleted = 0");
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = bench::run(s.store->db->run([sql](sql::Executor& e) {
            qsizetype n = 0;
            e.forEachRow(sql, {}, [&n](const sql::Row&) { ++n; });
            return n;
        }));
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareReadOfFileRowsAt100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke of the search, the list filtered and its rows made again.
void BM_FilterKeystroke5kFiles(benchmark::State& state)
{
    FileStore& s = fileStore();
    QWidget window;
    window.resize(1360, 860);
    new ProviderScope({state::taskRepositoryProvider.overrideWithValue(s.store->repo),
                       state::databaseProvider.overrideWithValue(s.store->db)},
                      &window);
    window.show();
    auto* sheet = new widgets::palette::FilesSheet(&window);
    fireAndLog(QStringLiteral("files"), widgets::palette::openPalette(&window, sheet));
    QElapsedTimer t;
    t.start();
    while (sheet->pending() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QString queries[] = {QStringLiteral("file-12"), QStringLiteral("file-1")};
    int turn = 0;
    // Each keystroke, then the turn of the event loop that follows it.
    for (auto _ : state) {
        sheet->setQuery(queries[turn++ % 2]);
        QCoreApplication::processEvents();
    }
    state.counters["files"] = double(kFiles);
    state.counters["shown"] = double(sheet->shownFiles().size());
}
BENCHMARK(BM_FilterKeystroke5kFiles)->Unit(benchmark::kMicrosecond);

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * 4;
}

// Run alone (--benchmark_filter=BM_ViewText1GB): the peak is the process's.
void BM_ViewText1GB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.log"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1 << 20, 'l'));
        f.resize(qint64(1) << 30); // the rest a hole: reads as zero bytes
    }
    const long idle = residentKb();
    qsizetype shown = 0;
    for (auto _ : state)
        shown = widgets::palette::readTextPreview(path).size();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["idle_MB"] = double(idle) / 1024;
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    state.counters["shown_chars"] = double(shown);
}
BENCHMARK(BM_ViewText1GB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return bench::runWidgetBenchmarks(argc, argv); }
