// One frame of each game board at 1360 × 600, ticked and painted into an
// image: Redare Dev with 26 bubbles and 20 bursts, Zedoz Oraz with 40
// pieces and a few bursts. Read beside the bare QPainter anchor of the
// same run. The frames run on warm sprite caches, the bubbles' hues and
// wobbles moving on as in play; popFirstFrame is the frame that draws every
// picture anew.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "models/games/dodge_game.h"
#include "models/games/pop_board.h"
#include "widgets/games/game_painting.h"
#include "widgets/games/game_sprites.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::models::games;
using namespace tavrin::widgets::games;

namespace {

constexpr int kWidth = 1360, kHeight = 600;

void popFrame(benchmark::State& state)
{
    PopBoard board(42);
    board.layout({kWidth, kHeight});
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    auto fill = [&] {
        while (board.bubbles().size() < PopBoard::kMaxBubbles)
            board.spawn(kHeight * 0.5);
        for (Bubble& b : board.bubblesForTest())
            if (b.y < 0)
                b.y = kHeight * 0.8;
        while (board.bursts().size() < 20) {
            const Bubble b = board.bubbles()[board.bursts().size() % board.bubbles().size()];
            board.burst(b, int(board.bursts().size()) % 14);
        }
        for (Burst& b : board.burstsForTest())
            if (b.age > 0.8)
                b.age = 0.05;
    };
    for (auto _ : state) {
        fill();
        board.tick(t += 1.0 / 60);
        QPainter p(&image);
        PopPainter(board).paint(p, QRectF(0, 0, kWidth, kHeight));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A board seen for the first time: every bubble, droplet and the backdrop
// drawn into fresh pictures.
void popFirstFrame(benchmark::State& state)
{
    PopBoard board(42);
    board.layout({kWidth, kHeight});
    while (board.bubbles().size() < PopBoard::kMaxBubbles)
        board.spawn(kHeight * 0.5);
    for (Bubble& b : board.bubblesForTest())
        b.y = kHeight * 0.8;
    for (qsizetype i = 0; i < 20; ++i)
        board.burst(board.bubbles()[i % board.bubbles().size()], int(i) % 14);
    QImage image(kWidth, kHeight + 1, QImage::Format_ARGB32_Premultiplied);
    int height = kHeight;
    for (auto _ : state) {
        SpriteCache::local().clear();
        height = height == kHeight ? kHeight + 1 : kHeight; // a new size redraws the backdrop
        QPainter p(&image);
        PopPainter(board).paint(p, QRectF(0, 0, kWidth, height));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The backdrop and glow blobs alone, the share of the frame that does not
// grow with the bubbles.
void popBackdrop(benchmark::State& state)
{
    PopBoard board(42);
    board.layout({kWidth, kHeight});
    board.bubblesForTest().clear();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        PopPainter(board).paint(p, QRectF(0, 0, kWidth, kHeight));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void dodgeFrame(benchmark::State& state)
{
    DodgeGameEngine engine(42);
    engine.lane = 0;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    auto fill = [&] {
        while (engine.pieces.size() < 40)
            engine.pieces.append(
                FallingPiece{engine.nextId(), 1 + int(engine.pieces.size()) % 4, int(engine.pieces.size()) % 8,
                             double((engine.pieces.size() * 15) % 630), (engine.pieces.size() % 3) / 2.0});
        while (engine.bursts.size() < 4)
            engine.bursts.append(PieceBurst{int(engine.bursts.size()), 1, 530, false, 1});
    };
    for (auto _ : state) {
        fill();
        image.fill(Qt::transparent);
        engine.tick(1.0 / 60);
        QPainter p(&image);
        LaneBoardPainter(engine).paint(p, QRectF(0, 0, kWidth, kHeight));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(popFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(popFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(popBackdrop)->Unit(benchmark::kMillisecond);
BENCHMARK(dodgeFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
