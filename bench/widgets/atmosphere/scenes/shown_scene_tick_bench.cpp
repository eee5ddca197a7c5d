// A second of ticks of a scene shown whole in a window of 1360 × 860, as
// the app runs it: each tick's frame, the comparison with what the screen
// shows and the repaint of what changed, by kind index.

#include "widget_benchmarks.h"

#include "widgets/atmosphere/scenes/live_theme_scene.h"
#include "widgets/atmosphere/window_watch.h"
#include <random>

#include <QApplication>
#include <QPaintEvent>
#include <QElapsedTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tavrin;

namespace {

using models::LiveSceneKind;

// Adds up the area of the paints a widget takes.
class PaintedArea : public QObject {
    Q_OBJECT

public:
    double area = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                area += double(r.width()) * r.height();
        return false;
    }
};

void shownSceneSecond(benchmark::State& state)
{
    const LiveSceneKind kind = models::LiveSceneKindX::all().at(static_cast<int>(state.range(0)));
    QWidget window;
    window.resize(1360, 860);
    auto* scene = new widgets::LiveThemeScene({kind, 1.0, 0, true, true, false}, &window);
    scene->setGeometry(window.rect());
    window.show();
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < 200;) {
        if (!t.isValid())
            t.start();
        QCoreApplication::processEvents();
    }
    auto at = std::chrono::microseconds(10'000'000);
    for (int i = 0; i < 30; ++i) {
        at += std::chrono::microseconds(33333);
        scene->onTick(at);
        QCoreApplication::sendPostedEvents();
    }
    PaintedArea painted;
    scene->installEventFilter(&painted);
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            at += std::chrono::microseconds(33333);
            scene->onTick(at);
            QCoreApplication::sendPostedEvents();
        }
    }
    // Whole frames' worth of repaints a second.
    state.counters["repainted"] = painted.area / (1360.0 * 860.0) / double(state.iterations());
    state.SetLabel(models::toName(kind).toStdString());
}

// The comparison of two frames by cells: arg 0 all cells changed by a
// level (read whole), 1 by three levels (left at once), 2 the same.
void compareCells(benchmark::State& state)
{
    QImage a(1360, 860, QImage::Format_ARGB32_Premultiplied), b(a.size(), a.format());
    std::mt19937 random(7);
    for (int y = 0; y < a.height(); ++y) {
        auto* pa = reinterpret_cast<QRgb*>(a.scanLine(y));
        auto* pb = reinterpret_cast<QRgb*>(b.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int v = 40 + int(random() % 100);
            const int d = state.range(0) == 0 ? int(random() % 2) : state.range(0) == 1 ? 3 : 0;
            pa[x] = qRgb(v, v, v);
            pb[x] = qRgb(v + d, v, v + d);
        }
    }
    const int columns = (1360 + 15) / 16, rows = (860 + 15) / 16;
    std::vector<char> marks;
    for (auto _ : state) {
        marks.assign(size_t(columns) * rows, 1);
        benchmark::DoNotOptimize(widgets::markChangedCells(a, b, 1, 16, marks));
    }
}
BENCHMARK(compareCells)->Unit(benchmark::kMicrosecond)->DenseRange(0, 2);

} // namespace

BENCHMARK(shownSceneSecond)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->DenseRange(0, 22);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}

#include "shown_scene_tick_bench.moc"
