// Search over 5,000 tasks that carry pages, and over the realistic store of
// 100,000: the text index narrows the rows, which are read whole (or taken
// from the listened list of all tasks) and tested against the searchable
// text. The exact query matches some tasks; the typo query matches none
// exactly, so the typo pass runs too.
#include "data/app_database.h"
#include "data/indexes.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/tasks/task_records.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_imports.h"
#include "state/repository/undo_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThreadPool>

#include "bench_data.h"
#include "bench_store.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <vector>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

constexpr int kTasks = 5000;
const DateTime kBase = DateTime::local(2025, 1, 1, 8);

QString pageBlocksFor(int i)
{
    models::PageBlock heading;
    heading.id = QStringLiteral("h%1").arg(i);
    heading.kind = models::PageBlockKind::heading;
    heading.title = QStringLiteral("Section for task %1").arg(i);
    models::PageBlock table;
    table.id = QStringLiteral("t%1").arg(i);
    table.kind = models::PageBlockKind::table;
    table.cells = {{QStringLiteral("Item"), QStringLiteral("Owner")},
                   {QStringLiteral("Budget"), QStringLiteral("Finance")},
                   {QStringLiteral("Venue"), QStringLiteral("Events")}};
    models::PageBlock notes;
    notes.id = QStringLiteral("n%1").arg(i);
    notes.kind = models::PageBlockKind::text;
    notes.body = QStringLiteral("Notes about the plan, what went well and what to change next time.");
    models::PageBlock frame;
    frame.id = QStringLiteral("f%1").arg(i);
    frame.kind = models::PageBlockKind::frame;
    frame.children = {table, notes};
    return *models::encodePageBlocks({heading, frame});
}

QString checklistFor(int i)
{
    QList<models::ChecklistItem> items;
    for (int k = 0; k < 5; ++k) {
        models::ChecklistItem item;
        item.id = QStringLiteral("c%1-%2").arg(i).arg(k);
        item.text = QStringLiteral("Step %1 of the routine").arg(k);
        items.append(item);
    }
    return models::encodeChecklist(items);
}

QString pagesFor(int i)
{
    models::BlockPage page;
    page.id = QStringLiteral("p0");
    page.title = QStringLiteral("Follow-up");
    page.description = QStringLiteral("Follow-up notes for task %1").arg(i);
    page.blocksJson = pageBlocksFor(i + kTasks);
    return *models::encodeAdditionalPages({page});
}

struct Store : bench::Store {
    Store()
        : bench::Store([](sql::Executor& e) {
              for (int i = 0; i < kTasks; ++i) {
                  TaskBlock b = bench::taskRow(i, kBase + Duration::fromMinutes(30 * i), Duration::fromMinutes(25), kBase);
                  if (i % 50 == 0)
                      b.title = QStringLiteral("Quarterly budget review %1").arg(i);
                  b.description = QStringLiteral("Prepare the agenda and send it round before the meeting.");
                  b.checklistJson = checklistFor(i);
                  b.pageBlocksJson = pageBlocksFor(i);
                  b.additionalPagesJson = pagesFor(i);
                  b.tagsJson = QStringLiteral("[\"work\",\"planning\"]");
                  upsertRow(e, b.toCompanion());
              }
          })
    {
    }
};

// The floor: reading the rows the search reads, without searching them.
void BM_ReadAllBlocks(benchmark::State& state)
{
    Store store;
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.db->getAllBlocks()));
}
BENCHMARK(BM_ReadAllBlocks)->Unit(benchmark::kMillisecond);

void BM_SearchExact(benchmark::State& state)
{
    Store store;
    for (auto _ : state) {
        const auto found = run(store.repo->search(QStringLiteral("quarterly budget")));
        if (found.size() != kTasks / 50)
            state.SkipWithError("unexpected result count");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SearchExact)->Unit(benchmark::kMillisecond);

void BM_SearchTypo(benchmark::State& state)
{
    Store store;
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.repo->search(QStringLiteral("quartely budgte"))));
}
BENCHMARK(BM_SearchTypo)->Unit(benchmark::kMillisecond);

void BM_SearchEverything(benchmark::State& state)
{
    Store store;
    for (auto _ : state)
        benchmark::DoNotOptimize(run(store.repo->searchEverything(QStringLiteral("quarterly budget"))));
}
BENCHMARK(BM_SearchEverything)->Unit(benchmark::kMillisecond);

// The wide search over 1,000 tasks (one in ten with a file), 200 pins, a
// year of daily notes and 300 board cards, half of them on tasks' boards,
// for two common words and for a typo of one; the list of all tasks is
// listened to, as in the app. cpu_ms is every thread's time per search.
struct NotesStore {
    bench::Store store;
    Subscription listened;

    explicit NotesStore(const DateTime& now)
        : store([now](sql::Executor& e) {
              QRandomGenerator random(11);
              bench::addLanes(e, bench::kRealisticLanes, now - Duration::fromDays(5 * 365));
              bench::RealisticRows rows(23, now);
              QStringList ids;
              for (int i = 0; i < 1000; ++i) {
                  TaskBlock b = rows.row(i, 1000);
                  if (i % 10 == 0)
                      b.attachmentsJson =
                          QStringLiteral(R"(["/home/me/files/%1-%2.pdf"])")
                              .arg(bench::benchWords().at(int(random.bounded(int(bench::benchWords().size())))))
                              .arg(i);
                  ids.append(b.id);
                  upsertRow(e, b.toCompanion());
              }
              bench::addSearchExtras(e, now, [&ids](int i) { return i % 2 == 1 ? ids.at(i * 3) : QString(); });
          })
    {
        listened = store.db->watchAllChanges().listen([](const PatchedList<TaskBlock>&) {});
    }
};

void BM_SearchEverythingBesideNotes(benchmark::State& state)
{
    static std::unique_ptr<NotesStore> held;
    if (!held) {
        held = std::make_unique<NotesStore>(DateTime::now());
        bench::beforeAppEnds().push_back([] { held.reset(); });
    }
    bench::Store& store = held->store;
    static const QString queries[] = {QStringLiteral("budget review"), QStringLiteral("reveiw")};
    const QString query = queries[state.range(0)];
    qsizetype found = 0;
    run(store.repo->searchEverything(query));
    const double cpuBefore = bench::processCpuSeconds();
    for (auto _ : state)
        found = run(store.repo->searchEverything(query).then([](const auto& h) { return h.size(); }));
    state.counters["cpu_ms"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / double(state.iterations());
    state.counters["found"] = double(found);
    state.SetLabel(query.toStdString());
}
BENCHMARK(BM_SearchEverythingBesideNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list of all tasks listened to, as the app always does, from its first
// arrival on: the search then takes its rows from it. Nothing when off.
class ListenedAll {
public:
    ListenedAll(bench::Store& store, bool on)
    {
        if (!on)
            return;
        auto got = std::make_shared<bool>(false);
        m_sub = store.db->watchAllChanges().listen([got](const PatchedList<TaskBlock>&) { *got = true; });
        while (!*got)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The spare copy of the list made after its whole read is done, as
        // it is long before a user searches.
        QThreadPool::globalInstance()->waitForDone();
    }
    static const char* label(bool on) { return on ? " (all tasks listened)" : ""; }

private:
    Subscription m_sub;
};

// The realistic store of 100,000 tasks: a rare word, two common words (some
// thousands of hits), a typo only the second pass finds, and the wide search;
// each without and with the list of all tasks listened.
void BM_SearchAt100k(benchmark::State& state)
{
    static const DateTime now = DateTime::now();
    auto& store = bench::realisticStore(100000, now);
    static const QString queries[] = {QStringLiteral("zephyr"), QStringLiteral("budget report"),
                                      QStringLiteral("zephir")};
    const QString query = queries[state.range(0)];
    const ListenedAll listened(store, state.range(2) == 1);
    qsizetype found = 0;
    const double cpuBefore = bench::processCpuSeconds();
    for (auto _ : state)
        found = run(state.range(1) == 1 ? store.repo->searchEverything(query).then([](const auto& h) { return h.size(); })
                                        : store.repo->search(query).then([](const auto& b) { return b.size(); }));
    // Every thread's CPU time per search: steadier than wall time on a busy machine.
    state.counters["cpu_ms"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / double(state.iterations());
    state.SetLabel(query.toStdString() + (state.range(1) == 1 ? " (everything)" : "") +
                   ListenedAll::label(state.range(2) == 1));
    state.counters["found"] = double(found);
}
BENCHMARK(BM_SearchAt100k)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the many-hit search: reading its result's rows whole (the
// list it returns), by rowid, without looking for or testing anything.
void BM_ReadManyHitRowsAt100k(benchmark::State& state)
{
    static const DateTime now = DateTime::now();
    auto& store = bench::realisticStore(100000, now);
    const auto hits = run(store.repo->search(QStringLiteral("budget report")));
    QStringList ids;
    for (const TaskBlock& b : hits)
        ids << b.id;
    const QString list = QStringLiteral("[\"") + ids.join(QStringLiteral("\",\"")) + QStringLiteral("\"]");
    qsizetype found = 0;
    for (auto _ : state)
        found = run(store.db->select<TaskBlock>(
                        sql::raw(QStringLiteral("\"id\" IN (SELECT \"value\" FROM json_each(?))"), {list})))
                    .size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_ReadManyHitRowsAt100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The text-index lookups alone of a search at 100,000 tasks: the rowids of
// every word in every index, read in shares (side by side on the read
// connections), as the exact pass and the typo pass take them.
void BM_TextIndexLookupsAt100k(benchmark::State& state)
{
    static const DateTime now = DateTime::now();
    auto& store = bench::realisticStore(100000, now);
    static const QList<QList<TextLookup>> queries = {
        {{{QStringLiteral("zephyr")}, {}}},
        {{{QStringLiteral("budget")}, {}}, {{QStringLiteral("report")}, {}}},
        {{{QStringLiteral("zep"), QStringLiteral("hir")}, {}}},
    };
    const QList<TextLookup> groups = queries.at(state.range(0));
    qsizetype found = 0;
    const double cpuBefore = bench::processCpuSeconds();
    for (auto _ : state)
        found = run(store.db->run([groups](sql::Executor& e) {
            const QList<sql::Statement> lookups = rowidsInTextIndexLookups(e, groups);
            std::vector<qsizetype> rows(lookups.size());
            e.forEachRowInShares(lookups, [&](int share, const sql::Row&) { ++rows[share]; });
            return std::accumulate(rows.cbegin(), rows.cend(), qsizetype(0));
        }));
    QStringList label;
    for (const TextLookup& g : groups)
        label << g.words.join(u'|');
    state.SetLabel(label.join(u' ').toStdString());
    state.counters["rows"] = double(found);
    state.counters["cpu_ms"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_TextIndexLookupsAt100k)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The many-hit search split in two: the search until its list arrives, and
// the caller letting go of the list (6,396 rows: whole ones it alone holds,
// or rows it shares with the listened list of all tasks), which the
// search's wall time above also holds.
void BM_SearchThenFreeManyHitsAt100k(benchmark::State& state)
{
    static const DateTime now = DateTime::now();
    auto& store = bench::realisticStore(100000, now);
    const ListenedAll listened(store, state.range(0) == 1);
    double search = 0;
    double free = 0;
    const double cpuBefore = bench::processCpuSeconds();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<TaskBlock> found = run(store.repo->search(QStringLiteral("budget report")));
        const qint64 arrived = timer.nsecsElapsed();
        found = {};
        search += double(arrived);
        free += double(timer.nsecsElapsed() - arrived);
    }
    state.counters["search_ms"] = search / 1e6 / double(state.iterations());
    state.counters["free_ms"] = free / 1e6 / double(state.iterations());
    state.counters["cpu_ms"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / double(state.iterations());
    state.SetLabel(std::string("budget report") + ListenedAll::label(state.range(0) == 1));
}
BENCHMARK(BM_SearchThenFreeManyHitsAt100k)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
