// One frame of the koi pond at 1360 × 860 into an image, alone and under
// each particle layer, a whole frame of every other kind, one frame of
// the backdrop wash's blurred scene at 1920 × 1080, and one frame of every
// kind as the dashboard's view paints it, beside the bare QPainter anchor
// of the same run.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "widgets/atmosphere/scenes/live_scene_painter.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

using namespace tavrin;

namespace {

using models::LiveSceneKind;
using widgets::LiveScenePainter;

LiveSceneKind kindAt(const benchmark::State& state)
{
    return models::LiveSceneKindX::all().at(static_cast<int>(state.range(0)));
}

// One background, and a particle layer over it when one is named.
void sceneFrame(benchmark::State& state, LiveSceneKind background, std::optional<LiveSceneKind> particles)
{
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    double t = 12.4;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        LiveScenePainter{background, true, false, {}}.paint(p, QSizeF(1360, 860), t);
        if (particles)
            LiveScenePainter{*particles, false, true, {}}.paint(p, QSizeF(1360, 860), t);
        t += 1.0 / 30;
        benchmark::DoNotOptimize(image.constBits());
    }
}

void koiPondFrame(benchmark::State& state) { sceneFrame(state, LiveSceneKind::koiPond, std::nullopt); }

void koiUnderParticles(benchmark::State& state)
{
    sceneFrame(state, LiveSceneKind::koiPond, kindAt(state));
    state.SetLabel(models::toName(kindAt(state)).toStdString());
}

// One whole frame of a kind (background and particles), by kind index.
void sceneKindFrame(benchmark::State& state)
{
    sceneFrame(state, kindAt(state), kindAt(state));
    state.SetLabel(models::toName(kindAt(state)).toStdString());
}

void washFrame(benchmark::State& state)
{
    widgets::LiveThemeScene scene({LiveSceneKind::koiPond, 0.6, 18, true, false, false});
    scene.resize(1920, 1080);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    auto at = std::chrono::microseconds(0);
    for (auto _ : state) {
        at += std::chrono::microseconds(33333);
        scene.onTick(at);
        image.fill(Qt::transparent);
        scene.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// One frame of a kind as the dashboard's scene shows it (1340 × 360, with
// what the view keeps between frames), by kind index.
void sceneViewFrame(benchmark::State& state)
{
    widgets::LiveThemeScene scene({kindAt(state), 1.0, 0, true, true, false});
    scene.resize(1340, 360);
    QImage image(1340, 360, QImage::Format_ARGB32_Premultiplied);
    auto at = std::chrono::microseconds(0);
    for (auto _ : state) {
        at += std::chrono::microseconds(33333);
        scene.onTick(at);
        scene.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(models::toName(kindAt(state)).toStdString());
}

// The share of a frame (1340 × 360) that differs from the frame before, in
// cells of 16 pixels, over a second of ticks: what the view repaints.
void sceneChangedShare(benchmark::State& state)
{
    widgets::LiveThemeScene scene({kindAt(state), 1.0, 0, true, true, false});
    scene.resize(1340, 360);
    QImage before(1340, 360, QImage::Format_ARGB32_Premultiplied), after = before;
    auto at = std::chrono::microseconds(0);
    double changed = 0, cells = 0;
    for (auto _ : state) {
        scene.render(&before);
        for (int frame = 0; frame < 30; ++frame) {
            at += std::chrono::microseconds(33333);
            scene.onTick(at);
            scene.render(&after);
            for (int cy = 0; cy < 360; cy += 16)
                for (int cx = 0; cx < 1340; cx += 16) {
                    const int w = std::min(16, 1340 - cx) * 4;
                    bool differs = false;
                    for (int y = cy; y < std::min(360, cy + 16) && !differs; ++y)
                        differs = std::memcmp(before.constScanLine(y) + cx * 4, after.constScanLine(y) + cx * 4,
                                              size_t(w)) != 0;
                    changed += differs ? 1 : 0;
                    cells += 1;
                }
            std::swap(before, after);
        }
    }
    state.counters["changed"] = cells > 0 ? changed / cells : 0;
    state.SetLabel(models::toName(kindAt(state)).toStdString());
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(koiPondFrame)->Unit(benchmark::kMillisecond);
// The particle layers of the rain and drift family, by kind index.
BENCHMARK(koiUnderParticles)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Arg(9)
    ->Arg(16)
    ->Arg(17)
    ->Arg(18)
    ->Arg(19)
    ->Arg(20)
    ->Arg(22);
// The 22 kinds other than the koi pond, each a whole frame.
BENCHMARK(sceneKindFrame)->Unit(benchmark::kMillisecond)->DenseRange(0, 21);
BENCHMARK(washFrame)->Unit(benchmark::kMillisecond);
// CPU of the whole process: the raster engine's pool threads count too.
BENCHMARK(sceneViewFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->DenseRange(0, 22);
BENCHMARK(sceneChangedShare)->Unit(benchmark::kMillisecond)->Iterations(1)->DenseRange(0, 22);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
