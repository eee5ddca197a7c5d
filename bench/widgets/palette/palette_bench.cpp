// The command palette at scale: a keystroke to its hits over the realistic
// store of 100,000 tasks (both searches) beside the bare searches of the
// same query, and a frame of the palette holding 10,000 hits beside the
// bare QPainter anchor.
#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "bench_store.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/palette/command_palette.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrin;

namespace {

const QString kQueries[] = {QStringLiteral("zephyr"), QStringLiteral("budget report")};
constexpr int kCommands = 28;

// A window with the palette open over the store's repository.
struct Host {
    explicit Host(std::shared_ptr<state::TaskRepository> repo)
    {
        window.resize(1360, 860);
        scope = new ProviderScope({state::taskRepositoryProvider.overrideWithValue(std::move(repo))}, &window);
        window.show();
        palette = new widgets::palette::CommandPalette(&window);
        fireAndLog(QStringLiteral("palette"), widgets::palette::openPalette(&window, palette));
        QCoreApplication::processEvents();
    }
    // Types the query and spins until its hits are in (or 60 s pass).
    void typeAndWait(const QString& query)
    {
        palette->onQueryChanged(QString());
        palette->onQueryChanged(query);
        QElapsedTimer t;
        t.start();
        while (palette->rowCount() <= kCommands && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    QWidget window;
    ProviderScope* scope = nullptr;
    widgets::palette::CommandPalette* palette = nullptr;
};

void BM_KeystrokeToHitsAt100k(benchmark::State& state)
{
    auto& store = bench::realisticStore(100000, DateTime::now());
    Host host(store.repo);
    const QString query = kQueries[state.range(0)];
    qsizetype found = 0;
    for (auto _ : state) {
        host.typeAndWait(query);
        found = host.palette->rowCount();
    }
    state.SetLabel(query.toStdString());
    state.counters["rows"] = double(found);
}
BENCHMARK(BM_KeystrokeToHitsAt100k)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same query through the repository alone: the task search, and with
// it the wide one, as the palette asks.
void BM_BareSearchesAt100k(benchmark::State& state)
{
    auto& store = bench::realisticStore(100000, DateTime::now());
    const QString query = kQueries[state.range(0)];
    qsizetype found = 0;
    for (auto _ : state) {
        found = bench::run(store.repo->search(query)).size();
        if (state.range(1) == 1)
            found += bench::run(store.repo->searchEverything(query)).size();
    }
    state.SetLabel(query.toStdString() + (state.range(1) == 1 ? " (both)" : " (tasks)"));
    state.counters["found"] = double(found);
}
BENCHMARK(BM_BareSearchesAt100k)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePainterAnchor(benchmark::State& state) { bench::barePainterAnchor(state); }
BENCHMARK(BM_BarePainterAnchor)->Unit(benchmark::kMillisecond);

// One frame of the panel with 10,000 hits under the commands.
void BM_PaletteFrame10kHits(benchmark::State& state)
{
    QWidget window;
    window.resize(1360, 860);
    window.show();
    auto* palette = new widgets::palette::CommandPalette(&window);
    palette->setSearch([](QString) -> Task<widgets::palette::CommandPalette::Answers> {
        QList<data::TaskBlock> hits;
        const DateTime base = DateTime::local(2026, 1, 1, 8);
        for (int i = 0; i < 10000; ++i)
            hits.append(bench::taskRow(i, base + Duration::fromMinutes(30 * i), Duration::fromMinutes(25), base));
        co_return widgets::palette::CommandPalette::Answers{hits, {}};
    });
    fireAndLog(QStringLiteral("palette"), widgets::palette::openPalette(&window, palette));
    palette->onQueryChanged(QStringLiteral("task"));
    while (palette->rowCount() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF020202);
        window.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["rows"] = double(palette->rowCount());
}
BENCHMARK(BM_PaletteFrame10kHits)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
