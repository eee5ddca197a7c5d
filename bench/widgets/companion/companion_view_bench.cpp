// Twenty companion views ticking at once, each a frame further per
// iteration and painted into an image: the time of one view's paint (the
// per_view_ms counter). Over the sheet the build draws, beside the bare
// QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "platform/files/app_assets.h"
#include "widgets/companion/companion_art.h"
#include "widgets/companion/companion_assets.h"
#include "widgets/companion/companion_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::widgets::companion;

namespace {

// The benchmark library may call this more than once while it settles on an iteration count, so
// each call sets up its own art folder and undoes the global settings at its end.
void twentyCompanionViews(benchmark::State& state)
{
    QTemporaryDir dir;
    // The folder is removed when dir goes out of scope. The host is declared later, so it and its
    // views are destroyed first.
    if (!writeCompanionArt(QDir(dir.path()))) {
        state.SkipWithError("the companion art could not be written");
        return;
    }
    files::setAppAssetFolder(dir.path());
    // The assets are one shared instance, so this has to come after the folder is set and before
    // the first view is made.
    CompanionAssets::instance().forget();

    QWidget host;
    host.resize(1200, 300);
    const char* names[] = {"idle", "walk", "dance", "vibing", "cheer"};
    std::vector<CompanionView*> views;
    for (int i = 0; i < 20; ++i) {
        auto* view = new CompanionView(QString::fromUtf8(names[i % 5]), 72, &host);
        view->move((i % 10) * 110, (i / 10) * 120);
        view->setCoat(i % 2 ? 0xFFC9D8C0 : 0xFFF6ECD4);
        view->setMirrored(i % 3 == 0);
        views.push_back(view);
    }
    host.show();
    QElapsedTimer waiting;
    waiting.start();
    // Loading is waited for with the event loop running, for at most 20 seconds. Only the last
    // view is watched, and the check after the loop tells a finished load from a timeout.
    while (!views.back()->life() && waiting.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (!views.back()->life()) {
        state.SkipWithError("the companion assets did not load");
        return;
    }
    // The views' own tickers stay out of the figure: the loop moves them.
    for (CompanionView* view : views)
        view->hide();

    QImage image(72, 72, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    views.front()->render(&image);
    // Guards against timing empty paints: a see-through pixel in the middle column, low in the
    // 72-pixel picture, ends the run with an error.
    if (qAlpha(image.pixel(36, 60)) == 0) {
        state.SkipWithError("a companion view painted nothing");
        return;
    }
    std::int64_t at = 0;
    QElapsedTimer clock;
    qint64 painting = 0;
    std::int64_t paints = 0;
    for (auto _ : state) {
        // A running total in microseconds, the same for all twenty views of an iteration.
        at += 33333;
        clock.start();
        for (CompanionView* view : views) {
            view->advance(Duration::fromMicroseconds(at));
            // All views share one image, so it is cleared before each of them; the clearing counts
            // in the figure.
            image.fill(0);
            view->render(&image);
            benchmark::DoNotOptimize(image.constBits());
        }
        painting += clock.nsecsElapsed();
        paints += qint64(views.size());
    }
    // Nanoseconds over paints, then to milliseconds: 10 iterations make 200 paints, and 40 ms
    // spent on them gives 0.2.
    state.counters["per_view_ms"] = paints ? double(painting) / double(paints) / 1e6 : 0;
    CompanionAssets::instance().forget();
    files::setAppAssetFolder(QString());
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(twentyCompanionViews)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
