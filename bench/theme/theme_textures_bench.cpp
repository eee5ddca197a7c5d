// Block textures and the popup water effect: one paint of each of the 17
// kinds on a 600 x 60 and a 60 x 20 block, and one 480 x 320 water frame.
// The budget is a 16 ms frame for 1,000 blocks, 16 us a block.
#include "theme/block_patterns.h"
#include "widgets/theme/themed_surfaces.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

// Paints the texture of range(0) on a block of range(1) x range(2), from
// scratch or from the tile cache.
void paintBlocks(benchmark::State& state, bool cached)
{
    const auto kind = static_cast<theme::BlockTextureKind>(state.range(0));
    const QSize size(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const theme::BlockTexturePainter texture{kind, QColor(0xFF, 0xE0, 0xB0), 0.2};
    for (auto _ : state) {
        if (cached)
            texture.paintCached(painter, QSizeF(size));
        else
            benchmark::DoNotOptimize(texture.paint(painter, QSizeF(size)));
    }
    state.SetLabel((theme::toName(kind) + QStringLiteral(" %1x%2").arg(size.width()).arg(size.height()))
                       .toStdString());
}

void BM_BlockTexture(benchmark::State& state)
{
    paintBlocks(state, false);
}

void textureArgs(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < theme::kBlockTextureKindCount; ++kind) {
        b->Args({kind, 600, 60});
        b->Args({kind, 60, 20});
    }
}
BENCHMARK(BM_BlockTexture)->Apply(textureArgs)->Unit(benchmark::kMicrosecond);

// What a canvas pays per block once the tile is painted.
void BM_BlockTextureCached(benchmark::State& state)
{
    paintBlocks(state, true);
}
BENCHMARK(BM_BlockTextureCached)->Apply(textureArgs)->Unit(benchmark::kMicrosecond);

void BM_WaterFrame(benchmark::State& state)
{
    QImage image(480, 320, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    double t = 0;
    for (auto _ : state) {
        widgets::WaterPainter{t}.paint(painter, QSizeF(480, 320));
        t += 1.0 / 1400; // one 50 ms tick of the 70 s loop
    }
}
BENCHMARK(BM_WaterFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
