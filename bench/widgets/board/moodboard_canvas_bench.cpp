// The moodboard canvas painting a pan frame of 500 cards and 500 strings
// into 1360 × 860, beside the bare QPainter anchor (1,000 rounded labelled
// rectangles at the same size, same run); and one drag update, and one
// drag frame, of a card on a board of 2,000.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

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

const QSize kSize(1360, 860);

class SilentPlayer : public media::ClipPlayer {
public:
    void load(const QString&) override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    bool playing() const override { return false; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }
};

QList<data::BoardItem> makeItems(int n, double width, double height)
{
    std::mt19937 random(7);
    const char* kinds[] = {"note", "note", "comment", "link", "file", "note", "section", "image"};
    QList<data::BoardItem> items;
    for (int i = 0; i < n; ++i) {
        data::BoardItem c;
        c.id = QStringLiteral("c%1").arg(i);
        c.kind = QString::fromLatin1(kinds[i % 8]);
        c.x = double(random() % int(width - 100));
        c.y = double(random() % int(height - 60));
        c.width = c.kind == QStringLiteral("section") ? 300 : 140;
        c.height = c.kind == QStringLiteral("section") ? 200 : 80;
        c.z = i;
        if (i % 3 == 0)
            c.colorValue = 0xFF000000 | (random() & 0xFFFFFF);
        if (c.kind == QStringLiteral("link"))
            c.content = QStringLiteral("https://example.org/page/%1").arg(i);
        else if (c.kind == QStringLiteral("file"))
            c.content = QStringLiteral("/nowhere/report %1.pdf").arg(i);
        else if (c.kind == QStringLiteral("image"))
            c.content = QStringLiteral("/nowhere/picture %1.png").arg(i);
        else
            c.content = QStringLiteral("A thought worth keeping, number %1, over two lines").arg(i);
        items.append(c);
    }
    return items;
}

QList<data::BoardConnection> makeStrings(const QList<data::BoardItem>& items, int n)
{
    const char* styles[] = {"bezier", "straight", "elbow"};
    QList<data::BoardConnection> out;
    for (int i = 0; i < n; ++i) {
        data::BoardConnection c;
        c.id = QStringLiteral("s%1").arg(i);
        c.fromItemId = items[i % items.size()].id;
        c.toItemId = items[(i * 7 + 3) % items.size()].id;
        c.style = QString::fromLatin1(styles[i % 3]);
        if (i % 10 == 0)
            c.label = QStringLiteral("because");
        out.append(c);
    }
    return out;
}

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
