// The layers panel of a board of 2,000 cards opening (built and its first
// screen painted), and one frame of the framed preview over 500 cards and
// 500 strings, beside the bare QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"
#include "widgets/board/board_bench_data.h"

#include "platform/reactive/provider_scope.h"
#include "state/workspace/moodboard_state.h"
#include "theme/app_colors.h"
#include "widgets/board/board_surface.h"
#include "widgets/board/framed_preview.h"
#include "widgets/board/layers_panel.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>


using namespace tavrin;

namespace {

using bench::makeItems;
using bench::makeStrings;

void layersPanelOpening(benchmark::State& state)
{
    QWidget window;
    const QList<data::BoardItem> cards = makeItems(2000, 6000, 4000);
    // Hands the cards and colours in as ready values. The panel is never given the scope itself;
    // the window they share as parent is the only link, and it also deletes the scope.
    auto* scope = new ProviderScope(
        {state::boardItemsProvider.overrideWithValue(AsyncValue<QList<data::BoardItem>>::data(cards)),
         theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())},
        &window);
    Q_UNUSED(scope);
    QImage image(widgets::board::kLayersPanelWidth, 360, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Each iteration pays for a whole opening, with nothing kept from the panel before. The
        // delete is timed too, and keeps old panels from piling up as children of the window.
        auto* panel = new widgets::board::LayersPanel(360, &window);
        // No events are processed inside the loop, so the rows have to be built by this direct
        // call before the render.
        panel->rebuildNow();
        panel->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        delete panel;
    }
}

void previewFrame(benchmark::State& state)
{
    QWidget window;
    window.resize(1360, 860);
    auto* scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, &window);
    Q_UNUSED(scope);
    const QList<data::BoardItem> cards = makeItems(500, 1300, 800);
    // The dereference relies on there being cards to bound, 500 here.
    const models::BoardRect content = *models::contentBounds(cards);
    widgets::board::FramedPreviewParams params;
    params.content = content;
    params.label = QStringLiteral("Board");
    auto* preview = new widgets::board::FramedPreview(
        new widgets::board::BoardSurface(cards, makeStrings(cards, 500), content), params, &window);
    preview->setGeometry(0, 0, 1360, preview->preferredHeight());
    window.show();
    // Lets the work queued by showing the window run now, so that it does not land in the first
    // timed frames.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QImage image(1360, 260, QImage::Format_ARGB32_Premultiplied);
    widgets::board::PreviewViewer* viewer = preview->viewer();
    int step = 0;
    for (auto _ : state) {
        const auto t = viewer->transform();
        // The view shifts by +1 and then by -1, so each frame has a new transform while the
        // content stays in place however many iterations run. A shift in one direction would
        // slowly carry it out of view.
        viewer->setTransform({t.scale, t.translation + QPointF((step++ % 2) ? -1.0 : 1.0, 0)});
        viewer->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(layersPanelOpening)->Unit(benchmark::kMillisecond);
BENCHMARK(previewFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
