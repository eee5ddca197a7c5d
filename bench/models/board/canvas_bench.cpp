// Canvas content text: decode and encode of a busy canvas (500 strokes of 200
// points, about 5 MB of text), beside the same through a JSON tree (the
// parse and fromJson, toJson and the writer), which they replaced.
#include "models/board/busy_canvas.h"
#include "platform/text/json.h"

#include <benchmark/benchmark.h>

using namespace tavrin::models;
using tavrin::bench::busyCanvas;

namespace {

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

void BM_CanvasEncodeThroughATree(benchmark::State& state)
{
    const CanvasContent& canvas = busyCanvas();
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrin::json::writeQ(canvas.toJson()));
    state.SetBytesProcessed(state.iterations() * busyText().toUtf8().size());
}

void BM_CanvasDecodeThroughATree(benchmark::State& state)
{
    const QString& text = busyText();
    for (auto _ : state)
        benchmark::DoNotOptimize(CanvasContent::fromJson(tavrin::json::parse(text)));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

} // namespace

BENCHMARK(BM_CanvasEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasEncodeThroughATree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasDecodeThroughATree)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
