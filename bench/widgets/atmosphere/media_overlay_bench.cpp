// One 1360 x 860 frame of the media overlay per display look, drawn from a
// 1280 x 720 video frame, beside the bare QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "widgets/atmosphere/media_looks.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

using state::MediaDisplayMode;

// A fixed pattern whose channels change from pixel to pixel, so no area is flat. The pixel at x =
// 100, y = 50 gets (100, 50, 82), as 850 % 256 is 82. Writing QRgb straight into a line relies on
// the 32-bit format.
QImage videoFrame()
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[x] = qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256);
    }
    return frame;
}

void overlayFrame(benchmark::State& state)
{
    const auto mode = MediaDisplayMode(state.range(0));
    const QImage frame = videoFrame();
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    widgets::MediaLook look;
    look.mode = mode;
    // Only the audio-only mode hides the picture; the others draw the video frame.
    look.pictureHidden = mode == MediaDisplayMode::audioOnly;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        widgets::paintMediaOverlay(p, QSizeF(1360, 860), frame, look);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Indexed by the same number that is cast to the mode, so the names must follow the enum's
    // order and cover the whole range.
    static const char* const names[] = {"normal", "imax", "blur", "pixelated", "crt", "blackAndWhite", "sepia", "audioOnly"};
    state.SetLabel(names[state.range(0)]);
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
// Both ends are included: eight runs for the eight names.
BENCHMARK(overlayFrame)->Unit(benchmark::kMillisecond)->DenseRange(0, 7);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
