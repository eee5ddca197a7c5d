// The recap poster's costs: a month's poster painted at pixel ratio 3
// (1080 × 1920) and PNG-encoded, what "Save image" does before the dialog,
// on the luxe ground and the transparent one; beside the bare QPainter
// anchor of the same run. Run it pinned to two cores (taskset -c 0,1).

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "widgets/recap/recap_card.h"
#include "widgets/share/share_image.h"

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

widgets::Recap monthRecap()
{
    widgets::Recap r;
    r.period = widgets::RecapPeriod::month;
    r.firstDay = DateTime::local(2026, 2, 7);
    r.lastDay = DateTime::local(2026, 3, 8);
    r.plannedCount = 84;
    r.finishedCount = 61;
    r.finishedAllTime = 4210;
    r.focusedAllTime = Duration::fromHours(1873);
    r.consistency = 0.82;
    r.consistencyDays = 1234;
    r.topTitle = state::TaskRepository::RecapRepeat{QStringLiteral("Deep work"), Duration::fromMinutes(845)};
    for (int i = 0; i < 30; ++i)
        r.cells.append({i % 5 == 0 ? std::nullopt : std::optional<double>((i % 7) / 6.0)});
    return r;
}

void savePoster(benchmark::State& state)
{
    const widgets::Recap recap = monthRecap();
    const widgets::CardBackground ground = state.range(0) == 0 ? widgets::CardBackground(widgets::CardLuxeBackground{})
                                                               : widgets::CardTransparentBackground{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray png = widgets::encodePng(widgets::RecapCard::render(
            recap, ground, 0xFFF3EDE0, 0xFF2DD4C7, widgets::RecapTemplate::poster, true));
        bytes = std::size_t(png.size());
        benchmark::DoNotOptimize(png.constData());
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "luxe" : "transparent") + ", " + std::to_string(bytes / 1024) +
                   " KiB");
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(savePoster)->Unit(benchmark::kMillisecond)->DenseRange(0, 1);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
