// The dashboard's figure tiles (statistic cards, lists and charts, the timer
// pill, openers, day briefs, the tray): one frame of every one into an image
// beside the bare QPainter anchor; and at 100,000 tasks of a realistic store,
// one write of a task running now until every tile it changes has read its
// figures again and repainted, beside the same write until the holders alone
// have published, in the same run; and ten creates of plain tasks beside the
// holders until the worker has nothing left to run for them.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "bench_store.h"
#include "widget_benchmarks.h"

#include "models/tasks/task_records.h"
#include "platform/reactive/provider_scope.h"
#include "state/read_models/day_brief_providers.h"
#include "state/read_models/insight_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/recent_activity.h"
#include "state/workspace/task_streams.h"
#include "widgets/hero/day_brief_panel.h"
#include "widgets/hero/hero_list_tiles.h"
#include "widgets/hero/hero_openers.h"
#include "widgets/hero/hero_stat_tiles.h"
#include "widgets/hero/timer_pill.h"
#include "widgets/hero/unscheduled_tray.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace tavrin;

namespace {

using models::HeroTile;

const DateTime kNow = DateTime::now();

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename P>
void spinUntil(P done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A focus sprint running now, of a habit, moved four times: done or not, it
// changes nearly every figure.
data::TaskBlock sprint(bool done)
{
    const DateTime start = kNow - Duration::fromMinutes(30);
    data::TaskBlock b = bench::taskRow(-1, start, Duration::fromHours(done ? 1 : 2), start - Duration::fromDays(1));
    b.id = QStringLiteral("bench-sprint");
    b.trackId = QStringLiteral("default");
    b.groupId = QStringLiteral("bench-session");
    b.streakGroupId = QStringLiteral("bench-habit");
    b.state = done ? QStringLiteral("completed") : QStringLiteral("active");
    b.updatedAt = DateTime::now();
    QList<models::HistoryEvent> history{{b.createdAt, models::HistoryEventType::created, QStringLiteral("Created")}};
    for (int k = 1; k <= 4; ++k)
        history.append({b.createdAt + Duration::fromHours(k), models::HistoryEventType::moved, QStringLiteral("moved")});
    if (done) {
        history.append({kNow, models::HistoryEventType::completed, QString()});
        b.completedSegmentsJson = models::encodeCompletedSegments({{start, kNow}});
    }
    b.historyJson = models::encodeHistory(history);
    return b;
}

void write(bench::Store& store, const data::TaskBlock& row)
{
    bench::run(store.db->upsertBlock(row.toCompanion()).then([] { return 0; }));
}

constexpr HeroTile kStatKinds[] = {HeroTile::focused,      HeroTile::consistency,   HeroTile::dailyStreak,
                                   HeroTile::taskStreaks,  HeroTile::level,         HeroTile::companion,
                                   HeroTile::dayLoad,      HeroTile::personalBest,  HeroTile::lastCompleted,
                                   HeroTile::sessionRing,  HeroTile::secondClock};
constexpr HeroTile kListKinds[] = {HeroTile::onThisDay, HeroTile::pushed, HeroTile::activity,
                                   HeroTile::trackBreakdown, HeroTile::trend, HeroTile::heatmap};
constexpr HeroTile kOpenerKinds[] = {HeroTile::moodboard, HeroTile::games, HeroTile::ambientVideo};

// Every tile of the kinds above, shown in one window over a store.
struct Tiles {
    QWidget host;
    ProviderScope* scope = nullptr;
    std::vector<widgets::HeroPaintedTile*> all;

    explicit Tiles(bench::Store& store)
    {
        scope = new ProviderScope({state::databaseProvider.overrideWithValue(store.db),
                                   state::taskRepositoryProvider.overrideWithValue(store.repo)},
                                  &host);
        host.resize(1360, 860);
        for (HeroTile t : kStatKinds)
            all.push_back(new widgets::HeroStatTile(t, &host));
        for (HeroTile t : kListKinds)
            all.push_back(new widgets::HeroListTile(t, &host));
        for (HeroTile t : kOpenerKinds)
            all.push_back(new widgets::HeroOpenerTile(t, &host));
        all.push_back(new widgets::TimerPill(&host));
        all.push_back(new widgets::DayBriefPanel(models::BriefSlot::now, &host));
        all.push_back(new widgets::DayBriefPanel(models::BriefSlot::ahead, &host));
        all.push_back(new widgets::UnscheduledTray(&host));
        int x = 0, y = 0;
        for (auto* t : all) {
            const QSize size = t->sizeHint().expandedTo(QSize(128, 66));
            if (x + size.width() > 1360)
                x = 0, y += 180;
            t->setGeometry(x, y, size.width(), size.height());
            x += size.width() + 8;
        }
        host.show();
    }
    // The tiles' reads of their figures; the clock cards also read every
    // second, which no write changes, so they count as none.
    std::vector<int> pulls() const
    {
        std::vector<int> out;
        for (auto* t : all) {
            const auto* card = qobject_cast<const widgets::HeroStatTile*>(t);
            const bool ticks = qobject_cast<const widgets::TimerPill*>(t) || (card && card->tile() == HeroTile::secondClock);
            out.push_back(ticks ? 0 : t->pulls());
        }
        return out;
    }
    // Until no tile has read its figures for a second and a half.
    void settle()
    {
        std::vector<int> last;
        do {
            last = pulls();
            spinFor(1500);
        } while (last != pulls());
    }
};

void figureTilesFrame(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(10000, kNow);
    Tiles tiles(store);
    tiles.settle();
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF101418);
        QPainter p(&image);
        for (auto* t : tiles.all)
            t->render(&p, t->pos(), QRegion(), QWidget::DrawChildren);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["tiles"] = double(tiles.all.size());
}

// Which of the counters a flip of the sprint moves: those that move on two
// flips in a row, each waited out.
template <typename Counts, typename Settle>
std::vector<std::size_t> changingOn(bench::Store& store, bool& done, Counts counts, Settle settle)
{
    std::vector<bool> both(counts().size(), true);
    for (int flip = 0; flip < 2; ++flip) {
        const auto was = counts();
        done = !done;
        write(store, sprint(done));
        settle();
        const auto now = counts();
        for (std::size_t i = 0; i < now.size(); ++i)
            both[i] = both[i] && now[i] > was[i];
    }
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < both.size(); ++i)
        if (both[i])
            out.push_back(i);
    return out;
}

void writeUntilTilesRepaint(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    Tiles tiles(store);
    bool done = false;
    write(store, sprint(done));
    tiles.settle();
    const auto changing = changingOn(store, done, [&] { return tiles.pulls(); }, [&] { tiles.settle(); });
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const std::vector<int> before = tiles.pulls();
        done = !done;
        write(store, sprint(done));
        spinUntil([&] {
            const std::vector<int> now = tiles.pulls();
            return std::all_of(changing.begin(), changing.end(), [&](std::size_t i) { return now[i] > before[i]; });
        });
        QPainter p(&image);
        for (std::size_t i : changing)
            tiles.all[i]->render(&p, tiles.all[i]->pos(), QRegion(), QWidget::DrawChildren);
    }
    state.counters["tiles"] = double(tiles.all.size());
    state.counters["repainted"] = double(changing.size());
}

struct Watched {
    std::function<Subscription(ProviderContainer&, int*)> listen;
};

template <typename P>
Watched watched(const P& provider)
{
    return {[provider](ProviderContainer& c, int* count) { return c.listen(provider, [count](const auto&) { ++*count; }); }};
}

// The holders the tiles above watch, with nothing drawn, each counting what
// it publishes.
struct Holders {
    ProviderContainer container;
    std::vector<int> counts;
    std::vector<Subscription> subs;

    explicit Holders(bench::Store& store)
        : container({state::databaseProvider.overrideWithValue(store.db),
                     state::taskRepositoryProvider.overrideWithValue(store.repo)})
    {
        using namespace tavrin::state;
        const std::vector<Watched> all{
            watched(focusStatsProvider),        watched(consistencyProvider),         watched(combinedTaskStreakProvider),
            watched(bestStreakProvider),        watched(levelProgressProvider),       watched(todayLoadProvider),
            watched(personalBestProvider),      watched(lastCompletedProvider),       watched(liveSessionProvider),
            watched(onThisDayProvider),         watched(chronicallyPushedProvider),   watched(recentActivityProvider),
            watched(trackBreakdownProvider),    watched(dailyActivityProvider),       watched(heatmapActivityProvider),
            watched(dayBriefsProvider(models::BriefSlot::now)), watched(dayBriefsProvider(models::BriefSlot::ahead)),
            watched(unscheduledProvider),
        };
        counts.assign(all.size(), 0);
        for (std::size_t i = 0; i < all.size(); ++i)
            subs.push_back(all[i].listen(container, &counts[i]));
        spinUntil([&] { return std::all_of(counts.begin(), counts.end(), [](int n) { return n > 0; }); });
    }
    ~Holders()
    {
        subs.clear();
        container.dispose();
    }
    void settle()
    {
        std::vector<int> last;
        do {
            last = counts;
            spinFor(1500);
        } while (last != counts);
    }
};

void writeUntilHoldersPublish(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    Holders holders(store);
    bool done = false;
    write(store, sprint(done));
    holders.settle();
    const auto changing = changingOn(store, done, [&] { return holders.counts; }, [&] { holders.settle(); });
    for (auto _ : state) {
        const std::vector<int> before = holders.counts;
        done = !done;
        write(store, sprint(done));
        spinUntil([&] {
            return std::all_of(changing.begin(), changing.end(), [&](std::size_t i) { return holders.counts[i] > before[i]; });
        });
    }
    state.counters["holders"] = double(holders.counts.size());
    state.counters["republished"] = double(changing.size());
}

// Ten creates of plain tasks next month (no worked time, no habit), one after
// the other as an outside client makes them, beside the same holders: from
// the first write until the worker last had a job, once it has had none for
// half a second.
void plainWritesBesideHolders(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(int(state.range(0)), kNow);
    Holders holders(store);
    holders.settle();
    auto& connection = store.db->connection();
    int next = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int k = 0; k < 10; ++k, ++next) {
            const DateTime start = kNow + Duration::fromDays(30) + Duration::fromHours(next);
            data::TaskBlock b = bench::taskRow(-1, start, Duration::fromMinutes(45), kNow);
            b.id = QStringLiteral("bench-plain-%1").arg(next);
            write(store, b);
        }
        qint64 lastBusy = clock.elapsed();
        spinUntil([&] {
            if (connection.unfinishedJobs() > 0 || !connection.workerQuiet())
                lastBusy = clock.elapsed();
            return clock.elapsed() - lastBusy >= 500;
        });
        state.SetIterationTime(double(lastBusy) / 1000);
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(figureTilesFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(writeUntilHoldersPublish)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(writeUntilTilesRepaint)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(plainWritesBesideHolders)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
