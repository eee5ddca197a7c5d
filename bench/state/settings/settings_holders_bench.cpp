// One settings-row write until every holder derived from the row has
// republished: the layout, the usage, the quote pool and quote, and a
// companion record at its full 200 episodes.

#include "bench_store.h"
#include "models/companion/companion_settings.h"
#include "models/dashboard/hero_layout.h"
#include "models/dashboard/quotes.h"
#include "state/repository/task_repository_provider.h"
#include "state/repository/task_repository_settings.h"
#include "state/settings/companion_settings_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "state/settings/quote_provider.h"

#include <QEventLoop>

using namespace tavrin;
using namespace tavrin::state;

namespace {

// Episodes are spaced 37 minutes apart from 09:00 on 1 January, so no two share a time: the second
// falls at 09:37, and the 200th, 7363 minutes on, at 11:43 on 6 January.
models::CompanionSettings fullCompanion()
{
    models::CompanionSettings s;
    for (int i = 0; i < models::CompanionEpisodes::kMaxEpisodes; ++i) {
        models::CompanionEpisode e;
        e.kind = models::EpisodeKind::taskCompleted;
        e.subject = QStringLiteral("Task number %1").arg(i);
        e.detail = QStringLiteral("finished on time");
        e.time = DateTime::local(2026, 1, 1, 9, 0) + Duration::fromMinutes(i * 37);
        s.episodes.append(e);
    }
    return s;
}

models::HeroLayout everyTilePlaced()
{
    models::HeroLayout layout = models::HeroLayout::defaults();
    // The cast relies on the tiles being numbered from 0 without holes. setState hands back the
    // changed layout, so each result is assigned before the next tile.
    for (int i = 0; i < models::kHeroTileCount; ++i)
        layout = layout.setState(models::HeroTile(i), models::HeroTileState::full);
    return layout.autoPlace({}, 1200);
}

// The timed body also covers encoding the row's JSON, not just the write and the wait.
void BM_SettingsRowWriteUntilHoldersRepublish(benchmark::State& state)
{
    bench::Store store([](sql::Executor&) {});
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(store.repo)});
    const models::CompanionSettings companion = fullCompanion();
    const models::HeroLayout layout = everyTilePlaced();

    int heard = 0;
    // Null except while an iteration has its loop on the stack; until then hear only counts.
    QEventLoop* waiting = nullptr;
    auto hear = [&](const auto&) {
        ++heard;
        if (waiting && heard == 4)
            waiting->quit();
    };
    auto a = container.listen(heroLayoutProvider, hear);
    auto b = container.listen(heroUsageProvider, hear);
    auto c = container.listen(quotePoolProvider, hear);
    // The quote of the moment is rebuilt in the same pass; it is heard only
    // when the rotation lands on another quote, so it is not counted.
    auto d = container.listen(currentQuoteProvider, [](const models::Quote&) {});
    auto e = container.listen(companionSettingsProvider, hear);

    int n = 0;
    for (auto _ : state) {
        // Every holder's column changes, so each one republishes.
        ++n;
        data::AppStatsCompanion row = data::appStatsInsert(QStringLiteral("singleton"));
        models::CompanionSettings next = companion;
        // Cycles through 0.01 to 0.99 and then 0, so neighbouring writes always differ.
        next.soundLevel = (n % 100) / 100.0;
        row.companionJson = std::optional<QString>(next.encode());
        // Odd writes dock the timer and even ones use the plain layout.
        row.heroLayoutJson = std::optional<QString>((n % 2 ? layout.dock(models::HeroTile::timer) : layout).encode());
        row.heroUsageJson = std::optional<QString>(
            models::HeroUsage{}.recording(models::HeroTile::quotes, DateTime::local(2026, 1, 1, 0, n % 60)).encode());
        row.userQuotesJson = std::optional<QString>(
            models::encodeQuotes({models::Quote{QStringLiteral("q"), QStringLiteral("Quote %1").arg(n), {}, {}}}));
        row.quoteShuffleHours = 1;
        // Reset before the write, since holders may republish while run is still waiting; a later
        // reset would drop those calls and leave the loop short of four.
        heard = 0;
        bench::run(store.db->upsertAppStats(row));
        QEventLoop loop;
        waiting = &loop;
        // When all four were heard during the write, nothing is left to call quit, so exec would
        // wait forever.
        if (heard < 4)
            loop.exec();
        // Cleared before the loop goes out of scope, so a late call cannot reach a destroyed loop.
        waiting = nullptr;
    }
    container.dispose();
}
// Real time is needed because waiting in the event loop uses little CPU on this thread.
BENCHMARK(BM_SettingsRowWriteUntilHoldersRepublish)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
