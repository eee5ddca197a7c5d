// The dashboard's read models over a seeded realistic store (bench_data.h):
// one write of a task running now until every dashboard holder whose figure
// it changes has published again, and the gap finder's candidates for one
// pan step of the timeline.
#include "bench_data.h"
#include "bench_store.h"

#include "models/tasks/task_records.h"
#include "state/read_models/day_brief_providers.h"
#include "state/read_models/insight_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::state;

namespace {

using bench::run;

// Read once, so the store's rows, the sprint's times and the timeline's window all refer to the
// same moment.
const DateTime kNow = DateTime::now();

// The pointer is borrowed: the store stays with bench_data.h, and callers must not delete it.
bench::Store* storeWith(int tasks)
{
    return &bench::realisticStore(tasks, kNow);
}

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// There is no time limit, so done must be something that events handled on this thread will make
// true.
template <typename P>
void spinUntil(P done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Until no count has moved for half a second.
void settle(const std::vector<int>& counts)
{
    // counts must be the live vector the listeners write to, as it changes while spinFor turns the
    // loop. If a count goes from 3 to 4 in the first half second, a second one is waited out, and
    // the loop ends if it is still 4.
    std::vector<int> last;
    do {
        last = counts;
        spinFor(500);
    } while (last != counts);
}

// A focus sprint running now, one of a habit, moved four times: done or not,
// it changes nearly every figure of the dashboard.
data::TaskBlock sprint(bool done)
{
    const DateTime start = kNow - Duration::fromMinutes(30);
    // Both forms start 30 minutes before kNow, but the duration given is one hour when done and
    // two while running, so a flip changes the times as well as the state.
    data::TaskBlock b = bench::taskRow(-1, start, Duration::fromHours(done ? 1 : 2), start - Duration::fromDays(1));
    // The fixed id makes each write replace the same row, so flipping the sprint never adds tasks
    // to the store.
    b.id = QStringLiteral("bench-sprint");
    b.trackId = QStringLiteral("default");
    b.groupId = QStringLiteral("bench-session");
    b.streakGroupId = QStringLiteral("bench-habit");
    b.state = done ? QStringLiteral("completed") : QStringLiteral("active");
    QList<models::HistoryEvent> history{{b.createdAt, models::HistoryEventType::created, QStringLiteral("Created")}};
    for (int k = 1; k <= 4; ++k)
        history.append({b.createdAt + Duration::fromHours(k), models::HistoryEventType::moved, QStringLiteral("moved")});
    // Only the finished form has a completion event and a worked segment, which runs from start to
    // kNow: 30 minutes.
    if (done) {
        history.append({kNow, models::HistoryEventType::completed, QString()});
        b.completedSegmentsJson = models::encodeCompletedSegments({{start, kNow}});
    }
    b.historyJson = models::encodeHistory(history);
    return b;
}

// Goes straight to the database, not through one of the repository's edits, and returns when the
// write has answered. The holders publish later, as the event loop turns.
void write(bench::Store& store, const data::TaskBlock& row)
{
    run(store.db->upsertBlock(row.toCompanion()).then([] { return 0; }));
}

// Hides the provider's value type, so that holders of different types fit in one vector. The int
// passed to listen must outlive the subscription, which keeps its address.
struct Watched {
    QString name;
    std::function<Subscription(ProviderContainer&, int*)> listen;
};

template <typename P>
Watched watched(const char* name, const P& provider)
{
    // The value is ignored and only the publication counted, so publishing an equal value again
    // would count too.
    return {QString::fromLatin1(name), [provider](ProviderContainer& c, int* count) {
                return c.listen(provider, [count](const auto&) { ++*count; });
            }};
}

void BM_WriteUntilDashboardHoldersRepublish(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    auto store = storeWith(tasks);
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store->repo)});
    const std::vector<Watched> all{
        watched("lastCompleted", lastCompletedProvider),
        watched("trackBreakdown", trackBreakdownProvider),
        watched("dailyActivity", dailyActivityProvider),
        watched("heatmapActivity", heatmapActivityProvider),
        watched("personalBest", personalBestProvider),
        watched("chronicallyPushed", chronicallyPushedProvider),
        watched("todayLoad", todayLoadProvider),
        watched("onThisDay", onThisDayProvider),
        watched("liveSession", liveSessionProvider),
        watched("levelProgress", levelProgressProvider),
        watched("bestStreak", bestStreakProvider),
        watched("combinedTaskStreak", combinedTaskStreakProvider),
        watched("consistency", consistencyProvider),
        watched("focusStats", focusStatsProvider),
        watched("dayBriefsNow", dayBriefsProvider(models::BriefSlot::now)),
        watched("dayBriefsAhead", dayBriefsProvider(models::BriefSlot::ahead)),
    };
    // Sized before anything listens, since each listener keeps the address of its element; growing
    // the vector later would leave those addresses dangling.
    std::vector<int> counts(all.size(), 0);
    std::vector<Subscription> subs;
    for (std::size_t i = 0; i < all.size(); ++i)
        subs.push_back(all[i].listen(container, &counts[i]));
    bool done = false;
    // The running form is written first, so that the row exists and every later write is a flip of
    // it. Then each holder must have published at least once and all be quiet before flips are
    // compared.
    write(*store, sprint(done));
    spinUntil([&] { return std::all_of(counts.begin(), counts.end(), [](int c) { return c > 0; }); });
    settle(counts);

    // Which holders a flip of the sprint changes: those that publish on two
    // flips in a row, each waited out until nothing moves.
    std::vector<std::size_t> changing;
    // A holder stays in only if its count rises on both flips. One that goes from 5 to 6 on the
    // first and stays at 6 on the second is dropped, so a single publication that happened to fall
    // in one flip does not count.
    std::vector<bool> both(all.size(), true);
    for (int flip = 0; flip < 2; ++flip) {
        const std::vector<int> was = counts;
        done = !done;
        write(*store, sprint(done));
        settle(counts);
        for (std::size_t i = 0; i < all.size(); ++i)
            both[i] = both[i] && counts[i] > was[i];
    }
    for (std::size_t i = 0; i < all.size(); ++i)
        if (both[i])
            changing.push_back(i);

    std::vector<int> before;
    for (auto _ : state) {
        // Copied before the write, so that a publication arriving while the write is waited for is
        // already seen as a change.
        before = counts;
        done = !done;
        write(*store, sprint(done));
        spinUntil([&] {
            // Only the holders found above are waited for; one that a flip leaves alone would keep
            // the loop turning for ever.
            for (std::size_t i : changing)
                if (counts[i] == before[i])
                    return false;
            return true;
        });
    }
    state.counters["holders"] = double(all.size());
    state.counters["republished"] = double(changing.size());
    // The subscriptions end before their container is disposed of, and counts, declared earlier,
    // outlives both.
    subs.clear();
    container.dispose();
}
BENCHMARK(BM_WriteUntilDashboardHoldersRepublish)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Gap finder on, one task selected; each step pans by 20 px and reads the
// candidates of the new window.
void BM_GapCandidatesPerPanStep(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    auto store = storeWith(tasks);
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store->repo)});
    // The empty listener holds a subscription to the list of all tasks throughout the benchmark;
    // the first value is waited for below.
    auto sub = container.listen(allBlocksProvider, [](const AsyncValue<TaskRows>&) {});
    spinUntil([&] { return container.read(allBlocksProvider).hasValue(); });
    // Kept for the whole function, because subject points into it.
    const TaskRows rows = container.read(allBlocksProvider).value();
    const data::TaskBlock* subject = nullptr;
    for (const data::TaskBlock& t : rows)
        if (!subject && t.start > kNow - Duration::fromDays(1))
            subject = &t;
    container.read(selectionProvider.notifier()).selectOnly(subject->id);
    container.read(timelineToolProvider.notifier()).set(TimelineTool::gapFinder);
    auto& viewport = container.read(timelineViewportProvider.notifier());
    // Two days from the start of today, set before the candidates are listened to.
    viewport.setVisibleRange(kNow.dateOnly(), kNow.dateOnly() + Duration::fromDays(2));
    qint64 candidates = 0;
    auto gaps = container.listen(gapCandidatesProvider, [&](const QList<models::GapCandidate>& c) { candidates += c.size(); });
    spinFor(500);  // the rows are indexed on the pool
    int step = 0;
    for (auto _ : state) {
        // Odd steps pan by -20 and even ones by 20, so the window swings between two places and
        // does not drift away from the selected task however many iterations run.
        viewport.panByPixels(++step % 2 ? -20 : 20);
        // Reading here asks for the new window's candidates within the timed step, and
        // DoNotOptimize keeps the result from being discarded as unused.
        benchmark::DoNotOptimize(container.read(gapCandidatesProvider));
    }
    state.counters["rows"] = double(rows.size());
    // The sizes published are summed by the listener and divided by the steps; max keeps the
    // divisor from being zero if the loop never ran.
    state.counters["candidates"] = double(candidates) / double(std::max(1, step));
    // The listener on gaps writes to candidates, a local, so it is cancelled before the function
    // ends and before the container goes.
    gaps.cancel();
    sub.cancel();
    container.dispose();
}
BENCHMARK(BM_GapCandidatesPerPanStep)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
