// One frame of the touch effects at 1360 x 860 (6 floating bubbles under 12
// effects of each kind), and one frame of the marble backdrop, beside the
// bare QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "widgets/atmosphere/live_ambient_backdrop.h"
#include "widgets/atmosphere/touch_painter.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

using widgets::AsmrTouch;
using widgets::TouchBubble;
using widgets::TouchEffect;

// The effects and bubbles are built once and handed to the painter by pointer, so between the
// frames of one run only the clock differs.
void touchFrame(benchmark::State& state)
{
    const auto kind = AsmrTouch(state.range(0));
    QList<TouchBubble> bubbles;
    // Six bubbles from x 150 to 1100, their y cycling through 300, 360 and 420.
    for (int i = 0; i < 6; ++i)
        bubbles.append({150.0 + 190 * i, 300.0 + 60 * (i % 3), 10.0 + 2 * i, 20, 0.5 * i, 100});
    QList<TouchEffect> effects;
    for (int i = 0; i < 12; ++i)
        effects.append({QPointF(100 + 100 * i, 200 + 40 * (i % 5)), -0.1 * i, 1000 + 77 * i, kind == AsmrTouch::rain && i == 0,
                        widgets::kTouchWhite, i % 2 ? 1.0 : 0.6, true});
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    double clock = 0.05;
    for (auto _ : state) {
        // Clearing is part of the timed frame; without it the pixels of earlier frames would stay
        // under the new ones.
        image.fill(Qt::transparent);
        QPainter p(&image);
        widgets::TouchPainter{clock, kind, &effects, &bubbles, 0xFFF3EDE0}.paint(p, QSizeF(1360, 860));
        // The clock runs from 0.05 in steps of 1/30 and starts over once past 1.0: step 28 gives
        // 0.983, step 29 would give 1.017, so the frames cycle through 29 values.
        clock += 1.0 / 30;
        if (clock > 1.0)
            clock = 0.05;
        benchmark::DoNotOptimize(image.constBits());
    }
    // The benchmark's argument is both the touch kind and the index of its letter, so a wider
    // range below needs a longer string here.
    state.SetLabel(std::string(1, "brfsk"[state.range(0)]));
}

void marbleFrame(benchmark::State& state)
{
    const double blur = double(state.range(0));
    widgets::LiveAmbientBackdrop marble({1.0, blur, false});
    marble.resize(1360, 860);
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    auto at = std::chrono::microseconds(0);
    for (auto _ : state) {
        // The time handed over is a running total, not a step: 33333, 66666 and so on, about 30
        // frames a second.
        at += std::chrono::microseconds(33333);
        marble.onTick(at);
        marble.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // The label spells out 18, so another blur value below needs a new text here.
    state.SetLabel(blur > 0 ? "wash (blur 18)" : "dashboard");
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
// By touch kind: bubble, rain, fire, snow, sparkle.
BENCHMARK(touchFrame)->Unit(benchmark::kMillisecond)->DenseRange(0, 4);
BENCHMARK(marbleFrame)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(18);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
