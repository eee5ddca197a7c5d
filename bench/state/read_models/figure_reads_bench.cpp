// Each of the dashboard's figure reads alone, over a copy of a store file
// (figures_store.py builds the one of 100,000 tasks): the time from asking
// to the answer on the UI thread, one read at a time and then all at once,
// as the dashboard asks at start. Without a file, over the seeded realistic
// store of bench_data.h.
//
//   TAVRIN_FIGURE_STORE=/path/s100k.sqlite bench_figure_reads_bench

#include "bench_data.h"
#include "bench_store.h"

#include "state/repository/task_repository.h"
#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_recurrence.h"
#include "state/repository/undo_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::state;

namespace {

using Repo = std::shared_ptr<TaskRepository>;

// Works on a copy in a temporary folder, so the file named by the caller is not the one opened.
// Members are destroyed in reverse order, so repo and db go before dir, and the folder is still
// there while the database closes.
struct FileStore {
    QTemporaryDir dir;
    std::shared_ptr<data::AppDatabase> db;
    Repo repo;

    explicit FileStore(const QString& from)
    {
        const QString path = dir.filePath(QStringLiteral("tavrix.sqlite"));
        QFile::copy(from, path);
        db = std::make_shared<data::AppDatabase>([path] { return path; });
        repo = std::make_shared<TaskRepository>(db, std::make_shared<UndoManager>(db));
        // An empty job, waited for here, so that whatever the database must finish before its
        // first answer falls outside the timed loops.
        bench::run(db->run([](sql::Executor&) { return 0; }));
    }
    // Waits for the close to finish before the members are destroyed. The wait needs the
    // application to be alive still.
    ~FileStore() { bench::run(db->close().then([] { return 0; })); }
};

std::unique_ptr<FileStore> file;  // closed before the application goes

Repo storeRepo()
{
    const QByteArray from = qgetenv("TAVRIN_FIGURE_STORE");
    // An unset variable and an empty one are treated alike: both lead to the seeded store.
    if (from.isEmpty())
        return bench::realisticStore(100000, DateTime::now()).repo;
    // Copied and opened at the first call only; later calls, from either benchmark, get the same
    // repository.
    if (!file)
        file = std::make_unique<FileStore>(QString::fromLocal8Bit(from));
    return file->repo;
}

// One read beside the worker, as the dashboard's holders run them.
template <typename T>
Task<int> readOnce(Repo repo, std::function<Task<T>(Repo)> read)
{
    // Repo and read are taken by value, so the coroutine's frame keeps both alive while the read
    // is suspended. The snapshot is ended only once the read has answered.
    const Repo reading = repo->readingSnapshot();
    co_await read(reading);
    reading->endReading();
    co_return 0;
}

// The reads answer with different types. Wrapping each as a Task<int> lets them stand in one list
// and be run by the same loop.
struct Figure {
    const char* name;
    std::function<Task<int>(Repo)> read;
};

// T has to be named at the call, because it cannot be deduced from a lambda passed as a
// std::function.
template <typename T>
Figure figure(const char* name, std::function<Task<T>(Repo)> read)
{
    return {name, [read](Repo r) { return readOnce<T>(r, read); }};
}

const std::vector<Figure>& figures()
{
    // A figure's position is the argument of BM_FigureReadAlone. The twelve entries match
    // DenseRange(0, 11), whose ends are both included; an entry added here needs that range
    // widened.
    static const std::vector<Figure> all{
        figure<FocusTotals>("focus totals, one read", [](Repo r) { return readFocusTotals(r); }),
        figure<Duration>("focused total", [](Repo r) { return r->totalFocusedDuration(); }),
        figure<Duration>("focused today", [](Repo r) { return r->focusedTodayDuration(); }),
        figure<int>("repeat completions", [](Repo r) { return r->repeatCompletionCount(); }),
        figure<std::optional<data::TaskBlock>>("last completed", [](Repo r) { return r->lastCompleted(); }),
        figure<std::optional<double>>("consistency", [](Repo r) { return r->consistencyRatio(); }),
        figure<int>("combined streak", [](Repo r) { return r->combinedTaskStreak(); }),
        figure<std::optional<TaskRepository::BestStreak>>("best streak", [](Repo r) { return r->bestStreak(); }),
        figure<std::optional<TaskRepository::PersonalBest>>("personal best", [](Repo r) { return r->personalBest(); }),
        figure<Duration>("today's load", [](Repo r) { return r->scheduledLoadOn(DateTime::now()); }),
        figure<QList<data::TaskBlock>>("on this day", [](Repo r) { return r->onThisDay(); }),
        figure<QList<TaskRepository::DailyActivity>>("activity 280 days", [](Repo r) { return r->dailyActivity(280); }),
    };
    return all;
}

void BM_FigureReadAlone(benchmark::State& state)
{
    const Figure& f = figures().at(std::size_t(state.range(0)));
    state.SetLabel(f.name);
    const Repo repo = storeRepo();
    for (auto _ : state)
        bench::run(f.read(repo));
}
BENCHMARK(BM_FigureReadAlone)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Every read asked at once: until the last answers.
void BM_FigureReadsAllAtOnce(benchmark::State& state)
{
    const Repo repo = storeRepo();
    for (auto _ : state) {
        // Falls from 12 to 0, one for each answer. The callbacks hold it by reference, so the
        // iteration must not end before it reaches 0.
        int left = int(figures().size());
        for (const Figure& f : figures())
            f.read(repo).then([&left](int) {
                --left;
                return 0;
            });
        // The answers are delivered through this thread's event loop, so it has to be turned for
        // left to fall.
        while (left > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
BENCHMARK(BM_FigureReadsAllAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed by hand while app still exists; left to static destruction, it would close after main
    // had returned and app was gone.
    file.reset();
    return 0;
}
