// Watched queries under edits. UiTimePerEditWithWatchAll: one title edit
// with watchAll listened, timed to the listener's new list; the CPU column is
// the UI thread's own time. WriteAfterScrolledRanges: a one-row write after
// many range streams were listened to once and dropped (a timeline scrolled
// through months), with the resident memory those ranges left behind.
#include "data/app_database.h"
#include "data/table_ops.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>

#include "bench_store.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

const DateTime kBase = DateTime::local(2021, 1, 1, 8);

// A task row with the text a user's rows carry: notes, a checklist, history
// and tags, so that decoding costs what it costs in use.
TaskBlock fullRow(int i)
{
    TaskBlock b = bench::taskRow(i, kBase + Duration::fromMinutes(i * 30), Duration::fromMinutes(25), kBase);
    b.description = QStringLiteral("Notes for task %1: call back, send the draft and book the room for Thursday.").arg(i);
    b.checklistJson = QStringLiteral(R"([{"id":"c1","t":"Draft","d":true},{"id":"c2","t":"Review"}])");
    b.historyJson = QStringLiteral(R"([{"a":"created","t":"2021-01-01T08:00:00.000"},{"a":"renamed","t":"2021-01-02T09:30:00.000"}])");
    b.tagsJson = QStringLiteral(R"(["deep-work","client"])");
    return b;
}

struct Filled : bench::Store {
    explicit Filled(int tasks)
        : bench::Store([tasks](sql::Executor& e) {
              for (int i = 0; i < tasks; ++i)
                  upsertRow(e, fullRow(i).toCompanion());
          })
    {
    }
};

// Lets queued results reach the UI thread until the condition holds.
void pumpUntil(const std::function<bool()>& ready)
{
    while (!ready())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

Task<qint64> rename(AppDatabase& db, int task, int round)
{
    TaskBlocksCompanion c;
    c.title = QStringLiteral("Renamed %1").arg(round);
    return db.update(std::move(c), byId(QStringLiteral("task-%1").arg(task)));
}


void BM_UiTimePerEditWithWatchAll(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    Filled store(tasks);
    int deliveries = 0;
    qsizetype seenRows = 0;
    auto sub = store.db->watchAll().listen([&](const SharedRows<TaskBlock>& rows) {
        ++deliveries;
        seenRows = rows.size();
    });
    pumpUntil([&] { return deliveries == 1; });
    int round = 0;
    for (auto _ : state) {
        const int before = deliveries;
        run(rename(*store.db, round % tasks, round));
        ++round;
        pumpUntil([&] { return deliveries > before; });
    }
    if (seenRows != tasks)
        state.SkipWithError("watchAll gave the wrong number of rows");
}
BENCHMARK(BM_UiTimePerEditWithWatchAll)->Arg(5000)->Arg(20000)->Arg(100000)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_WriteAfterScrolledRanges(benchmark::State& state)
{
    const int ranges = int(state.range(0));
    Filled store(100);
    const double before = bench::residentMiB();
    for (int r = 0; r < ranges; ++r) {
        const DateTime from = kBase + Duration::fromHours(r);
        bool got = false;
        auto sub = store.db->watchBlocksInRange(from, from + Duration::fromHours(8)).listen([&](const QList<TaskBlock>&) {
            got = true;
        });
        pumpUntil([&] { return got; });
    }
    state.counters["ranges_rss_MiB"] = bench::residentMiB() - before;
    int round = 0;
    for (auto _ : state) {
        run(rename(*store.db, round % 100, round));
        ++round;
    }
}
BENCHMARK(BM_WriteAfterScrolledRanges)->Arg(0)->Arg(50000)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
