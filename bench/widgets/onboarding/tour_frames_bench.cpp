// One frame of a tour demo at 360 x 132 (goal: under 1 ms) per scene, at a
// faded phase (drawn through a layer) and a full one, and one spotlight
// frame at 1360 x 860 around a timeline-sized hole, beside the bare
// QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "theme/tavrix_colors.h"
#include "widgets/onboarding/pro_tour.h"
#include "widgets/onboarding/tour_demo.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

void demoFrame(benchmark::State& state)
{
    const auto demo = widgets::TourDemo(state.range(0));
    const double phase = state.range(1) / 100.0;
    const widgets::DemoPainter painter = widgets::DemoPainter::from(demo, phase, theme::TavrixColors::dark());
    QImage image(360, 132, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        painter.paint(p, QSizeF(360, 132));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(widgets::toText(demo).toStdString());
}

void spotlightFrame(benchmark::State& state)
{
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    // Moving a pixel each frame, as the hole does while it tweens.
    int shift = 0;
    for (auto _ : state) {
        image.fill(0xFF202020);
        QPainter p(&image);
        widgets::SpotlightPainter{QRectF(0 + shift % 2, 292, 1360, 556), 0xFFF3EDE0}.paint(p, QSizeF(1360, 860));
        p.end();
        ++shift;
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(demoFrame)
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {3, 50}});
BENCHMARK(spotlightFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
