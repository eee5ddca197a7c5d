// Three alert cards with their shadows painted into an image, warm (the
// blurred shadow sprites cached, as on every frame after the first) and
// cold (every sprite made again). Compare with BM_BarePainterAnchor of
// bench_task_views_bench run under the same load.
#include "platform/time/clock.h"
#include "theme/soft_blur.h"
#include "theme/tavrix_colors.h"
#include "widgets/notices/alert_overlay.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tavrin;
using widgets::AlertOverlay;

namespace {

// Paints three stacked alert cards per iteration, with one shared body for the warm and the cold
// benchmark. Alerts and layouts are made before the loop, so the time covers clearing the image
// and painting, plus emptying the blur cache in the cold case. The image is reused, and main sets
// up the application and the clock before any benchmark runs.
void paintThree(bool cold, benchmark::State& state)
{
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    QList<models::AppAlert> alerts;
    QList<widgets::AlertCardLayout> layouts;
    const quint32 tints[] = {0xFF4C8BF5, 0xFF34D399, 0xFFF5A623};
    for (int i = 0; i < 3; ++i) {
        models::AppAlert a{QString::number(i), QStringLiteral("In 5 minutes \u2014 Weekly planning with the team"),
                           QStringLiteral("14:00 to 14:30"), DateTime::local(2026, 5, 20, 13, 55),
                           models::AlertKind::soon, tints[i], QStringLiteral("task")};
        alerts.append(a);
        layouts.append(AlertOverlay::layoutCard(a, true));
    }
    QImage image(420, 460, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (cold)
            theme::clearBlurCache();
        image.fill(colors.background);
        QPainter p(&image);
        double y = 50;
        for (int i = 0; i < 3; ++i) {
            AlertOverlay::paintCard(p, QRectF(40, y, 320, layouts[i].height), alerts[i], layouts[i], colors, 0.4);
            // Each card starts 10 below the end of the last: with heights of 80 the tops would be
            // 50, 140 and 230.
            y += layouts[i].height + 10;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ThreeCardsWarm(benchmark::State& state) { paintThree(false, state); }
void BM_ThreeCardsCold(benchmark::State& state) { paintThree(true, state); }

} // namespace

BENCHMARK(BM_ThreeCardsWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeCardsCold)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform when constructed. A value already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Lives until main returns, so it spans all the runs.
    ScopedClock clock(DateTime::local(2026, 5, 20, 14, 0));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
