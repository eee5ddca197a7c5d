// Canvas content text: decode and encode of a busy canvas (500 strokes of 200 points).
#include "models/board/canvas_content.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace tavrin::models;

namespace {

const CanvasContent& busyCanvas()
{
    static const CanvasContent canvas = [] {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> coord(-2000.0, 2000.0);
        CanvasContent c;
        for (int s = 0; s < 500; ++s) {
            CanvasStroke stroke;
            stroke.color = static_cast<quint32>(random());
            stroke.width = 1.0 + s % 7 * 0.6;
            for (int p = 0; p < 200; ++p)
                stroke.points.append({coord(random), coord(random)});
            c.strokes.append(std::move(stroke));
        }
        return c;
    }();
    return canvas;
}

const QString& busyText()
{
    static const QString text = *busyCanvas().encode();
    return text;
}

void BM_CanvasEncode(benchmark::State& state)
{
    const CanvasContent& canvas = busyCanvas();
    for (auto _ : state)
        benchmark::DoNotOptimize(canvas.encode());
    state.SetBytesProcessed(state.iterations() * busyText().toUtf8().size());
}

void BM_CanvasDecode(benchmark::State& state)
{
    const QString& text = busyText();
    for (auto _ : state)
        benchmark::DoNotOptimize(CanvasContent::decode(text));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

} // namespace

BENCHMARK(BM_CanvasEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasDecode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
