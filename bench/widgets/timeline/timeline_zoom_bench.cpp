// The timeline over a realistic store of 100,000 tasks in 20 lanes over
// five years, painted at 1360 × 860: a pan step and a zoom step at the
// Days, Weeks, Months and Years zooms, warm (the painted blocks kept) and
// cold (painted afresh), beside a bare QPainter anchor drawing 1,000
// rounded, labelled rectangles; the first view of a fresh window; and the
// resident memory after a sweep through every zoom and back.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "widget_benchmarks.h"

#include "models/companion/companion_settings.h"
#include "platform/time/clock.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/cospaces.h"
#include "state/read_models/day_brief_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/task_streams.h"
#include "theme/app_colors.h"
#include "widgets/timeline/task_block_view.h"
#include "widgets/timeline/timeline_canvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavrin;

constexpr int kWidth = 1360, kHeight = 860, kTasks = 100'000;
// The Days, Weeks, Months and Years presets.
constexpr double kPresetPps[] = {0.0010416666666666667, 0.00021494708994708995, 0.00005401234567901235,
                                 0.000005707762557077626};

DateTime benchNow() { return DateTime::local(2026, 5, 7, 12); }

bench::Store& store() { return bench::realisticStore(kTasks, benchNow()); }

// Until the store's worker has run every job posted so far (the view's
// queries among them) and what they delivered has been taken in, twice:
// a delivery may ask for more.
void settle(widgets::TimelineCanvas& canvas)
{
    for (int i = 0; i < 2; ++i) {
        bench::run(store().db->run([](sql::Executor&) { return 0; }));
        QCoreApplication::processEvents();
        canvas.rebuildNow();
    }
}

// A canvas on the store, its viewport at a preset around now.
struct Timeline {
    QWidget host;
    widgets::TimelineCanvas* canvas = nullptr;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};

    explicit Timeline(bool allTasksToo = false)
    {
        std::vector<Override> overrides{
            state::taskRepositoryProvider.overrideWithValue(store().repo),
            state::clockProvider.overrideWithValue(benchNow()),
            state::hasAnyBlocksProvider.overrideWithValue(true),
            state::timelineHistoryFloorProvider.overrideWithValue(std::optional<DateTime>()),
            state::inClanModeProvider.overrideWithValue(false),
            state::gapCandidatesProvider.overrideWithValue(QList<models::GapCandidate>()),
            state::companionSettingsProvider.overrideWithValue(models::CompanionSettings()),
            theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
        };
        if (!allTasksToo)
            overrides.push_back(state::activeTaskProvider.overrideWithValue(std::optional<data::TaskBlock>()));
        new ProviderScope(std::move(overrides), &host);
        canvas = new widgets::TimelineCanvas(&host);
        host.resize(kWidth, kHeight);
        canvas->resize(kWidth, kHeight);
        canvas->rebuildNow();
        QCoreApplication::processEvents();
    }
    ~Timeline() { delete canvas; } // before the scope it watches
    state::TimelineViewportNotifier& viewport()
    {
        return ProviderScope::of(&host).container().read(state::timelineViewportProvider.notifier());
    }
    void show(int level)
    {
        // The view ends two weeks ahead: the store's last tasks are in it.
        viewport().setViewportWidth(kWidth - 22);
        viewport().zoomToPps(kPresetPps[level]);
        viewport().setVisibleRange(benchNow() - Duration::fromSeconds(std::int64_t(0.8 * (kWidth - 22) / kPresetPps[level])),
                                   benchNow() + Duration::fromSeconds(std::int64_t(0.2 * (kWidth - 22) / kPresetPps[level])));
        canvas->rebuildNow();
        settle(*canvas);
    }
    void frame()
    {
        canvas->rebuildNow();
        image.fill(Qt::transparent);
        QPainter p(&image);
        canvas->paintFrame(p);
    }
};

// range(0): the zoom (0 Days … 3 Years); range(1): 1 paints the blocks
// afresh in every frame.
// One viewport step a frame at the zoom of range(0); range(1) == 1 drops the
// sprites and paint caches before each frame.
template <typename Step>
void stepFrames(benchmark::State& state, Step step)
{
    Timeline t;
    t.show(int(state.range(0)));
    const bool cold = state.range(1) == 1;
    t.frame();
    int n = 0;
    for (auto _ : state) {
        step(t.viewport(), n++);
        if (cold) {
            t.canvas->dropBlockSprites();
            widgets::dropBlockPaintCaches();
        }
        t.frame();
        benchmark::DoNotOptimize(t.image.constBits());
    }
    state.counters["blocks"] = double(t.canvas->placement().blocks.size());
}

void panStep(benchmark::State& state)
{
    // Forth and back over 400 px, in steps of 40 px.
    stepFrames(state, [](auto& viewport, int n) { viewport.panByPixels((n / 10) % 2 == 0 ? -40 : 40); });
}

void zoomStep(benchmark::State& state)
{
    // A wheel zoom about the middle, in and out again.
    stepFrames(state,
               [](auto& viewport, int n) { viewport.zoomAtPixel((kWidth - 22) / 2.0, n % 2 == 0 ? 1.1 : 1 / 1.1); });
}

// From a fresh canvas (the store open, with the list of all tasks read as
// the app does) to lanes and blocks of the first view on screen.
void firstView(benchmark::State& state)
{
    store();
    for (auto _ : state) {
        // Nothing left over from before on the store's worker.
        bench::run(store().db->run([](sql::Executor&) { return 0; }));
        // The window's first view follows the store's now.
        ScopedClock at(benchNow());
        QElapsedTimer clock;
        clock.start();
        Timeline t(true);
        while (clock.elapsed() < 30'000 && (t.canvas->bands().bands.isEmpty() || t.canvas->placement().blocks.isEmpty())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            t.canvas->rebuildNow();
        }
        t.frame();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        settle(*t.canvas);
        state.ResumeTiming();
    }
}

// The resident memory at the Days zoom, after pans and zooms through every
// zoom, and once the view is back at the Days zoom.
void sweepMemory(benchmark::State& state)
{
    for (auto _ : state) {
        Timeline t;
        t.show(0);
        t.frame();
        const double days = bench::residentMiB(), daysHeap = bench::heapMiB();
        double most = days;
        for (int level : {1, 2, 3, 2, 1, 0}) {
            t.show(level);
            for (int i = 0; i < 20; ++i) {
                t.viewport().panByPixels(i < 10 ? -60 : 60);
                t.frame();
            }
            most = std::max(most, bench::residentMiB());
        }
        settle(*t.canvas);
        t.frame();
        const double back = bench::residentMiB();
        state.counters["days_MiB"] = days;
        state.counters["most_MiB"] = most;
        state.counters["back_MiB"] = back;
        state.counters["grown_MiB"] = back - days;
        state.counters["heap_grown_MiB"] = bench::heapMiB() - daysHeap;
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(panStep)->ArgNames({"zoom", "cold"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(zoomStep)->ArgNames({"zoom", "cold"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(firstView)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(sweepMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
