// The full-screen sketch canvas over the busy canvas (500 strokes of 200
// points): a 1360 × 860 repaint beside the bare QPainter anchor of the same
// run, the same while a stroke is being drawn, an eraser move over the
// strokes (where they lie and off them), and the frame after a pan step at
// zoom 1 and at 1.21, which draws every stroke in view anew.

#include "bare_painter_anchor.h"
#include "models/board/busy_canvas.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/inspector/canvas/canvas_rules.h"
#include "widgets/inspector/canvas/stroke_cache.h"
#include "widgets/inspector/drawing_canvas_section.h"

#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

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

// A repaint that changes nothing drawn (a hover, the chip): the layer of
// finished strokes is copied.
void busyRepaint(benchmark::State& state)
{
    Canvas c(bench::busyCanvas());
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    c.section->render(&image); // draws the layer once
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
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    c.section->render(&image);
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

// A frame after the view moved (a pan step at zoom 1, or at 1.21): every
// stroke in view is drawn anew.
void busyFrameAfterAPan(benchmark::State& state)
{
    Canvas c(bench::busyCanvas());
    for (int i = 0; i < state.range(0); ++i)
        c.section->scrollAt({680, 430}, -1); // 1.1 each
    c.section->pointerDown(Qt::RightButton);
    c.section->gestureStart({680, 430}, 1);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        ++step;
        c.section->gestureUpdate({680.0 + step * 7, 430.0 + step * 5}, 1, 1);
        c.section->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    c.section->gestureEnd();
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
BENCHMARK(busyRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(busyRepaintWhileDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(eraserMove)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
// Seconds each on this canvas: one frame is the figure.
BENCHMARK(busyFrameAfterAPan)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
