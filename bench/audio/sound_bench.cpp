// How much faster than realtime the sound renderers run: the counter
// "x_realtime" is audio seconds rendered per CPU second.
#include "audio/calm_song.h"
#include "audio/music_composer.h"
#include "audio/soft_voice.h"

#include <benchmark/benchmark.h>

using namespace tavrin::audio;

namespace {

void report(benchmark::State& state, double audioSeconds)
{
    state.counters["x_realtime"] =
        benchmark::Counter(audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderCalm(benchmark::State& state)
{
    const CalmBeat beat = composeCalm(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderCalm(beat));
    report(state, beat.seconds);
}
BENCHMARK(BM_RenderCalm)->Unit(benchmark::kMillisecond);

void BM_RenderMeditation(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(renderMeditation(0));
    report(state, 2028600.0 / 22050);
}
BENCHMARK(BM_RenderMeditation)->Unit(benchmark::kMillisecond);

// A composed track of about 180 s (43 chords, 346 notes).
void BM_RenderSoft(benchmark::State& state)
{
    const ComposedTrack track = composeTrack(12345, 180);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderSoft(track.song));
    report(state, track.seconds);
}
BENCHMARK(BM_RenderSoft)->Unit(benchmark::kMillisecond);

void BM_ComposeTrack(benchmark::State& state)
{
    int seed = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(composeTrack(++seed, 180));
}
BENCHMARK(BM_ComposeTrack)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
