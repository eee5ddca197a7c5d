// The moodboard canvas painting a pan frame of 500 cards and 500 strings
// into 1360 × 860, beside the bare QPainter anchor (1,000 rounded labelled
// rectangles at the same size, same run); and one drag update, and one
// drag frame, of a card on a board of 2,000.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"
#include "widgets/board/board_bench_data.h"

#include "platform/reactive/provider_scope.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/workspace/moodboard_state.h"
#include "theme/app_colors.h"
#include "widgets/board/moodboard_canvas.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <random>

using namespace tavrin;

namespace {

using bench::makeItems;
using bench::makeStrings;

const QSize kSize(1360, 860);

class SilentPlayer : public media::ClipPlayer {
    Q_OBJECT

public:
    void load(const QString&) override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    void setVolume(double) override {}
    void setLooping(bool) override {}
    bool playing() const override { return false; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }
};

struct Board {
    Board(int items, int strings, double width, double height)
    {
        window.resize(kSize);
        const QList<data::BoardItem> cards = makeItems(items, width, height);
        scope = new ProviderScope(
            {state::boardItemsProvider.overrideWithValue(AsyncValue<QList<data::BoardItem>>::data(cards)),
             state::boardConnectionsProvider.overrideWithValue(
                 AsyncValue<QList<data::BoardConnection>>::data(makeStrings(cards, strings))),
             theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
             state::clipPlayerFactoryProvider.overrideWithValue(
                 [] { return std::unique_ptr<media::ClipPlayer>(new SilentPlayer); })},
            &window);
        canvas = new widgets::board::MoodboardCanvas(&window);
        canvas->setGeometry(QRect(QPoint(0, 0), kSize));
        canvas->rebuildNow();
        QCoreApplication::processEvents();
        controller().fitTo(std::nullopt);
        QCoreApplication::processEvents();
        canvas->render(&image);
        // The pictures' readings (all missing) settle.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    state::MoodboardController& controller()
    {
        return scope->container().read(state::moodboardControllerProvider.notifier());
    }

    QWidget window;
    ProviderScope* scope = nullptr;
    widgets::board::MoodboardCanvas* canvas = nullptr;
    QImage image{kSize, QImage::Format_ARGB32_Premultiplied};
};

// One frame of a pan: the view moves by a pixel and the canvas paints.
void panFrame(benchmark::State& state)
{
    Board board(500, 500, 1300, 800);
    int step = 0;
    for (auto _ : state) {
        board.controller().panBy({(step++ % 2) ? -1.0 : 1.0, 0});
        QCoreApplication::processEvents();
        board.canvas->render(&board.image);
        benchmark::DoNotOptimize(board.image.constBits());
    }
}

// One pointer move of a card dragged on a board of 2,000 (the live values
// only), and the same with its frame.
void dragUpdate(benchmark::State& state, bool paint)
{
    Board board(2000, 500, 6000, 4000);
    const data::BoardItem first = board.canvas->liveItems().first();
    board.controller().fitTo(models::BoardRect{0, 0, 1360, 860});
    QCoreApplication::processEvents();
    const auto p = board.controller().state().viewport.boardToScreen({first.x + 10, first.y + 10});
    board.canvas->panStart(QPointF(p.x, p.y), Qt::NoModifier);
    int step = 0;
    for (auto _ : state) {
        const double dx = (step++ % 2) ? -1.0 : 1.0;
        board.canvas->panUpdate({dx, 0}, QPointF(p.x + dx, p.y), Qt::NoModifier);
        if (paint)
            board.canvas->render(&board.image);
        benchmark::DoNotOptimize(board.image.constBits());
    }
    state.counters["mode"] = double(int(board.canvas->dragMode()));
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(panFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dragUpdate, update, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dragUpdate, frame, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}

#include "moodboard_canvas_bench.moc"
