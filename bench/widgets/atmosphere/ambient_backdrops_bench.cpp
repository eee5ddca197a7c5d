// A frame of the living image at 1360 × 860 (a photo-sized backdrop, one
// tick further each frame), and one step of the atmosphere dialog's opacity
// slider with 100,000 tasks stored: the write, the row coming back, and the
// dialog and the dashboard behind it painted again. Beside the bare
// QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/database_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "widgets/atmosphere/ambient_background_dialog.h"
#include "widgets/atmosphere/ambient_backdrops.h"
#include "widgets/hero/hero_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

QImage photo()
{
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor(20, 60, 90));
    g.setColorAt(1, QColor(200, 160, 90));
    p.fillRect(image.rect(), g);
    return image;
}

void livingImageFrame(benchmark::State& state)
{
    theme::HeroBackdrop backdrop;
    backdrop.imageDarken = 0.25;
    widgets::LivingImageBackdrop living({backdrop, 1, false});
    living.setImage(photo());
    living.resize(1360, 860);
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    auto at = std::chrono::microseconds(0);
    for (auto _ : state) {
        at += std::chrono::microseconds(33333);
        living.onTick(at);
        QPainter p(&image);
        living.paintFrame(p, QSizeF(1360, 860));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void sliderStep(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(100'000, DateTime::now());
    QWidget host;
    new ProviderScope({state::databaseProvider.overrideWithValue(store.db)}, &host);
    host.resize(1360, 860);
    auto* panel = new widgets::HeroPanel(800, &host);
    panel->setGeometry(0, 0, 1360, 430);
    host.show();
    auto* dialog = new widgets::atmosphere::AmbientBackgroundDialog(&host);
    dialog->show();
    for (int n = 0; n < 50; ++n)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ProviderContainer& c = ProviderScope::of(&host).container();
    QImage body(dialog->body()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage dashboard(panel->size(), QImage::Format_ARGB32_Premultiplied);
    double value = 0.5;
    // Where the time goes: the row's round trip through the database worker
    // and the holders, with the shown windows' own repaints; then one more
    // paint of each into an image.
    double roundTrip = 0, dialogPaint = 0, dashboardPaint = 0;
    for (auto _ : state) {
        value = value > 0.9 ? 0.3 : value + 0.01;
        QElapsedTimer waited;
        waited.start();
        dialog->body()->slide(QStringLiteral("slider:opacity"), value);
        while (std::abs(c.read(state::ambientTuningProvider).opacity - value) > 1e-9 && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        QApplication::processEvents();
        roundTrip += double(waited.nsecsElapsed()) / 1e6;
        waited.restart();
        dialog->body()->render(&body);
        dialogPaint += double(waited.nsecsElapsed()) / 1e6;
        waited.restart();
        panel->render(&dashboard);
        dashboardPaint += double(waited.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(body.constBits());
        benchmark::DoNotOptimize(dashboard.constBits());
    }
    delete dialog;
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["roundTripMs"] = roundTrip / n;
    state.counters["dialogPaintMs"] = dialogPaint / n;
    state.counters["dashboardPaintMs"] = dashboardPaint / n;
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(livingImageFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(sliderStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
