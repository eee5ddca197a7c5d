// The UI thread's share of the ambient sound: a cold fileFor(calm) (the
// render and the write run on workers; the counter "ui_ms" is the UI
// thread's own CPU time until the file is there), one crossfade step over
// the machine's players, and the wrap of a recorded WAV loop ("wrap_step"
// is the sample jump at the wrap over the largest jump inside the loop: at
// most 1 means no click). Read beside barePainterAnchor from the same run.
#include "audio/ambient_recordings.h"
#include "audio/focus_sounds.h"
#include "bare_painter_anchor.h"
#include "bench_support.h"
#include "platform/media/clip_player.h"
#include "state/atmosphere/ambient_sound_engine.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

using namespace tavrin;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_ColdFileForCalm(benchmark::State& state)
{
    double uiSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        audio::FocusSounds::_forgetResolved();
        state.ResumeTiming();
        const double before = threadCpuSeconds();
        std::optional<QString> file = bench::run(
            audio::FocusSounds::fileFor(QStringLiteral("calm"), QStringLiteral("audio/calm_pad.wav"),
                                        DateTime::local(2027, 3, 4, 12)));
        uiSeconds += threadCpuSeconds() - before;
        if (!file)
            state.SkipWithError("no file");
    }
    state.counters["ui_ms"] = benchmark::Counter(uiSeconds * 1000 / double(state.iterations()));
}
BENCHMARK(BM_ColdFileForCalm)->Unit(benchmark::kMillisecond)->Iterations(5);

// A crossfade of a 10 s file, step by step: each iteration is one step of
// the fade on the pair (the players the machine gives: silent ones where
// there is no audio output).
void BM_FadeStep(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("loop.mp3"));
    auto poll = std::make_shared<ManualTicker>();
    auto fade = std::make_shared<ManualTicker>();
    state::RealAmbientPlayer pair(media::makeClipPlayer, poll, fade);
    pair.play(path, 0.5);
    double uiSeconds = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        if (!pair.fading()) {
            state.PauseTiming();
            pair.play(path, 0.5);
            pair._crossfade();
            state.ResumeTiming();
        }
        const double before = threadCpuSeconds();
        fade->fire();
        uiSeconds += threadCpuSeconds() - before;
        ++steps;
    }
    state.counters["ui_ms"] = benchmark::Counter(uiSeconds * 1000 / double(std::max<std::int64_t>(1, steps)));
}
BENCHMARK(BM_FadeStep)->Unit(benchmark::kMicrosecond);

void BM_RecordedLoopWrap(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        for (const QString& key : audio::recordingAssetPaths()) {
            if (!key.endsWith(QLatin1String(".wav")))
                continue;
            const QByteArray wav = audio::recordingWav(key);
            const auto* s = reinterpret_cast<const qint16*>(wav.constData() + 44);
            const qsizetype n = (wav.size() - 44) / 2;
            int inside = 1;
            for (qsizetype i = 1; i < n; ++i)
                inside = std::max(inside, std::abs(int(s[i]) - int(s[i - 1])));
            const int wrap = std::abs(int(s[0]) - int(s[n - 1]));
            worst = std::max(worst, double(wrap) / inside);
        }
    }
    state.counters["wrap_step"] = worst;
}
BENCHMARK(BM_RecordedLoopWrap)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks<QGuiApplication>(argc, argv);
}
