// The settings panel's cost beside what it watches and paints.
// ImportedSourcesOnWrite: one title edit at 100, 10,000 and 100,000 tasks
// (2 % of them from five calendars), nothing listening (second argument 0),
// or the imported-sources stream listened to as the open panel does (1),
// timed until the stream has given its new list. The figure is the
// difference between the two rows of one size.
// PanelFrame: one frame of the panel at 1360 × 760 over the 100,000-task
// store, beside BM_BarePainterAnchor of the same run.
#include "data/app_database.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/settings/settings_panel.h"

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "bench_support.h"
#include "widget_benchmarks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

const DateTime kNow = DateTime::local(2026, 5, 20, 14, 0);

bench::Store& importedStore(int tasks)
{
    static int marked = 0;
    auto& store = bench::realisticStore(tasks, kNow);
    if (marked != tasks) {
        bench::run(store.db->run([](sql::Executor& e) {
            e.exec(QStringLiteral("UPDATE task_blocks SET external_source = 'calendar-' || ((rowid / 50) % 5) || '.ics' "
                                  "WHERE rowid % 50 = 0"));
            return 0;
        }));
        marked = tasks;
    }
    return store;
}

void spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void BM_ImportedSourcesOnWrite(benchmark::State& state)
{
    auto& store = importedStore(int(state.range(0)));
    const bool watched = state.range(1) == 1;
    int lists = 0;
    qsizetype sources = 0;
    Subscription sub;
    if (watched) {
        sub = store.db->watchImportedSources().listen([&](const QList<QString>& list) {
            ++lists;
            sources = list.size();
        });
        spinUntil([&] { return lists > 0; });
    }
    const QList<data::TaskBlock> some = bench::run(store.db->getBlocksFromSource(QStringLiteral("calendar-1.ics")));
    if (some.isEmpty()) {
        state.SkipWithError("no imported task to edit");
        return;
    }
    const QString id = some.first().id;
    int step = 0;
    for (auto _ : state) {
        const int before = lists;
        bench::run(store.repo->setTitle(id, QStringLiteral("Edited %1").arg(++step)));
        if (watched)
            spinUntil([&] { return lists > before; });
    }
    state.SetLabel(watched ? "sources watched" : "unwatched");
    state.counters["sources"] = double(sources);
}
BENCHMARK(BM_ImportedSourcesOnWrite)
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The watched query's own run on the worker, as the re-run after a write does it.
void BM_ImportedSourcesQuery(benchmark::State& state)
{
    auto& store = importedStore(int(state.range(0)));
    qsizetype sources = 0;
    for (auto _ : state)
        sources = bench::run(store.db->run([](sql::Executor& e) {
                      return e.select(QStringLiteral("SELECT DISTINCT \"external_source\" FROM \"task_blocks\" "
                                                     "WHERE +\"deleted\" = 0 AND \"external_source\" IS NOT NULL"))
                          .size();
                  }));
    state.counters["sources"] = double(sources);
}
BENCHMARK(BM_ImportedSourcesQuery)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePainterAnchor(benchmark::State& state) { bench::barePainterAnchor(state); }
BENCHMARK(BM_BarePainterAnchor)->Unit(benchmark::kMillisecond);

void BM_PanelFrame(benchmark::State& state)
{
    auto& store = importedStore(100000);
    QWidget window;
    window.resize(1360, 760);
    new ProviderScope({state::databaseProvider.overrideWithValue(store.db),
                       state::taskRepositoryProvider.overrideWithValue(store.repo)},
                      &window);
    auto* panel = new widgets::settings::SettingsPanel(&window);
    panel->setGeometry(window.rect());
    window.show();
    // Its first values in: the settings row, the sources and the backups.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF020202);
        window.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PanelFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
