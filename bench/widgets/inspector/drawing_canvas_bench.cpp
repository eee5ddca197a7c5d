// The full-screen sketch canvas over the busy canvas (500 strokes of 200
// random points over 4000 × 4000): 1360 × 860 frames beside the bare
// QPainter anchor of the same run. The first frame (what the UI thread
// spends while the layer is drawn on the drawing threads) and that whole
// draw; a frame that changes nothing drawn; a frame while a stroke is
// drawn; a pan frame at zoom 1 and at 1.21; a zoom frame (the last layer
// scaled, the new one started); the frame after a stroke is added; and an
// eraser move over the strokes (where they lie and off them).

#include "bare_painter_anchor.h"
#include "models/board/busy_canvas.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/inspector/canvas/canvas_rules.h"
#include "widgets/inspector/canvas/stroke_cache.h"
#include "widgets/inspector/drawing_canvas_section.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using namespace tavrin;

constexpr QSize kSize(1360, 860);

struct Canvas {
    QWidget host;
    widgets::DrawingCanvasSection* section;

    explicit Canvas(const models::CanvasContent& content)
    {
        new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, &host);
        host.resize(kSize);
        widgets::DrawingCanvasSectionArgs args;
        args.canvasJson = content.encode();
        args.fullScreen = true;
        args.onChanged = [](std::optional<QString>) {};
        section = new widgets::DrawingCanvasSection(std::move(args), &host);
        section->setGeometry(QRect(QPoint(0, 0), kSize));
        section->rebuildNow();
    }
};

QImage frameImage() { return QImage(kSize, QImage::Format_ARGB32_Premultiplied); }

// The first frame of a canvas just opened: the paper, while the strokes are
// drawn on the threads.
void busyFirstFrame(benchmark::State& state)
{
    QImage image = frameImage();
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<Canvas>(bench::busyCanvas());
        state.ResumeTiming();
        c->section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        state.counters["pending"] = c->section->layerPending();
        c->section->finishLayer();
        c.reset();
        state.ResumeTiming();
    }
}

// The whole first draw of the layer, wall time until it lands and the
// process's CPU over the threads.
void busyFirstDraw(benchmark::State& state)
{
    QImage image = frameImage();
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<Canvas>(bench::busyCanvas());
        state.ResumeTiming();
        c->section->render(&image);
        c->section->finishLayer();
        c->section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
}

// A repaint that changes nothing drawn (a hover, the chip): the layer is
// copied.
void busyRepaint(benchmark::State& state)
{
    Canvas c(bench::busyCanvas());
    QImage image = frameImage();
    c.section->render(&image);
    c.section->finishLayer();
    for (auto _ : state) {
        c.section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["strokes"] = double(c.section->content().strokes.size());
}

// Each move of the pen repaints: the layer and the stroke in progress.
void busyRepaintWhileDrawing(benchmark::State& state)
{
    Canvas c(bench::busyCanvas());
    QImage image = frameImage();
    c.section->render(&image);
    c.section->finishLayer();
    c.section->gestureStart({100, 100}, 1);
    int i = 0;
    for (auto _ : state) {
        ++i;
        c.section->gestureUpdate({100.0 + (i % 300) * 3, 100.0 + (i % 20) * 4}, 1, 1);
        c.section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    c.section->gestureEnd();
}

// A frame after a pan step of (7, 5) at zoom 1, or at 1.21: the layer
// moves and the uncovered strips are drawn.
void busyFrameAfterAPan(benchmark::State& state)
{
    Canvas c(bench::busyCanvas());
    for (int i = 0; i < state.range(0); ++i)
        c.section->scrollAt({680, 430}, -1); // 1.1 each
    QImage image = frameImage();
    c.section->render(&image);
    c.section->finishLayer();
    c.section->pointerDown(Qt::RightButton);
    c.section->gestureStart({680, 430}, 1);
    int step = 0;
    for (auto _ : state) {
        ++step;
        // Back and forth, so the view stays over the strokes.
        const int k = step % 100 < 50 ? step % 100 : 100 - step % 100;
        c.section->gestureUpdate({680.0 + k * 7, 430.0 + k * 5}, 1, 1);
        c.section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    c.section->gestureEnd();
    state.counters["pending"] = c.section->layerPending();
}

// A frame after a scroll zooms in or out: the last layer scaled, and the
// new one started on the threads.
void busyZoomFrame(benchmark::State& state)
{
    Canvas c(bench::busyCanvas());
    QImage image = frameImage();
    c.section->render(&image);
    c.section->finishLayer();
    int i = 0;
    for (auto _ : state) {
        c.section->scrollAt({680, 430}, ++i % 2 ? -1 : 1);
        c.section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    c.section->finishLayer();
}

// The frame after a pen stroke of 60 points is added (its save, which
// writes the whole canvas, not counted).
void busyFrameAfterAStroke(benchmark::State& state)
{
    Canvas c(bench::busyCanvas());
    QImage image = frameImage();
    c.section->render(&image);
    c.section->finishLayer();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        c.section->gestureStart({200.0 + n % 40, 200}, 1);
        for (int k = 1; k <= 60; ++k)
            c.section->gestureUpdate({200.0 + n % 40 + k * 8, 200.0 + 40 * std::sin(k / 6.0)}, 1, 1);
        c.section->gestureEnd();
        state.ResumeTiming();
        c.section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["strokes"] = double(c.section->content().strokes.size());
    state.counters["pending"] = c.section->layerPending();
}

// The hit test of one eraser move: where the strokes lie every box holds
// the point and the segments are measured; off them the boxes refuse.
void eraserMove(benchmark::State& state)
{
    const auto& strokes = bench::busyCanvas().strokes;
    widgets::canvas::StrokeCache cache;
    for (const auto& s : strokes)
        cache.of(s);
    const QPointF at = state.range(0) ? QPointF(150, -320) : QPointF(9000, 9000);
    qsizetype left = 0;
    for (auto _ : state) {
        const auto kept = widgets::canvas::eraseAt(strokes, at, &cache);
        left = kept ? kept->size() : strokes.size();
        benchmark::DoNotOptimize(left);
    }
    state.counters["removed"] = double(strokes.size() - left);
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(busyFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(busyFirstDraw)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(busyRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(busyRepaintWhileDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(busyFrameAfterAPan)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(busyZoomFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(busyFrameAfterAStroke)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(eraserMove)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
