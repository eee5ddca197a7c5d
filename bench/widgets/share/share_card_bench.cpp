// The share card's costs: one card painted at pixel ratio 3 (1080 × 1920)
// and PNG-encoded, what "Save image" does before the dialog, on each ground
// kind that paints work of its own; and one luxe repaint at 360 × 640, what
// a tap on the luxe swatch costs. Beside the bare QPainter anchor of the
// same run; run it pinned to two cores (taskset -c 0,1).

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "widgets/share/card_background.h"
#include "widgets/share/luxe_background.h"
#include "widgets/share/task_flex_card.h"
#include "widgets/share/share_image.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

data::TaskBlock sharedTask()
{
    data::TaskBlock task;
    task.id = QStringLiteral("t");
    task.title = QStringLiteral("Finish the quarterly report and send it round");
    task.state = QStringLiteral("completed");
    task.rating = 4;
    task.priority = QStringLiteral("high");
    return task;
}

widgets::CardBackground groundOf(int kind)
{
    switch (kind) {
    case 0:
        return widgets::CardLuxeBackground{0, 0};
    case 1:
        return widgets::CardGlassBackground{12345};
    case 2:
        return widgets::CardPatternBackground{12345};
    default:
        return widgets::CardTransparentBackground{};
    }
}

const char* nameOf(int kind)
{
    static const char* names[] = {"luxe", "glass", "pattern", "transparent"};
    return names[kind];
}

void saveImage(benchmark::State& state)
{
    const int kind = int(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new card each time, as each sheet paints its capture afresh.
        widgets::TaskFlexCard card(sharedTask(), groundOf(kind), 0xFFF3EDE0, 0xFF2DD4C7);
        const QByteArray png = widgets::encodePng(card.capture(true));
        bytes = std::size_t(png.size());
        benchmark::DoNotOptimize(png.constData());
    }
    state.SetLabel(std::string(nameOf(kind)) + ", " + std::to_string(bytes / 1024) + " KiB");
}

void luxeRepaint(benchmark::State& state)
{
    // Arg 1: the screen's 360 × 640; 3: the saved image's pixel ratio.
    const int ratio = int(state.range(1));
    QImage image(360 * ratio, 640 * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    qint64 seed = 0;
    const int index = int(state.range(0));
    for (auto _ : state) {
        // A new seed each pass: the blur sprites of the glows differ too.
        seed += 0x9e3779b9LL;
        QPainter p(&image);
        widgets::LuxeBackgroundPainter(widgets::luxeComboAt(index), seed).paint(p, QRectF(0, 0, 360, 640));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(widgets::luxeComboAt(index).id.toStdString());
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(saveImage)->Unit(benchmark::kMillisecond)->DenseRange(0, 3);
// One design of each ornament, on the screen and at the saved image's ratio.
BENCHMARK(luxeRepaint)->Unit(benchmark::kMillisecond)->ArgsProduct({{0, 1, 2, 3, 5}, {1, 3}});

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
