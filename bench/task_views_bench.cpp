// The task views painting 1,000 tasks into a 1360 × 860 image, beside a bare
// painter anchor (1,000 antialiased rounded labelled rectangles into the same
// image), and the table's re-sort of 10,000 rows by each kind of column.
#include "models/task_table_sort.h"
#include "platform/clock.h"
#include "platform/reactive/provider_scope.h"
#include "platform/ticker.h"
#include "state/task_streams.h"
#include "state/timeline_viewport.h"
#include "state/workspace_state.h"
#include "widgets/views/board_view.h"
#include "widgets/views/gallery_view.h"
#include "widgets/views/month_view.h"
#include "widgets/views/task_table_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace tavrin;

namespace {

// The window, the views and the images all take this size, so a view rendered at the origin fills
// its image exactly.
const QSize kSize(1360, 860);

// The fixed seed gives every run and every view the same rows. The rows depend on the order of the
// draws, so one more random() call anywhere in the loop changes all values after it, and timings
// no longer compare with earlier ones.
state::TaskRows makeTasks(int n)
{
    std::mt19937 random(11);
    const DateTime base = DateTime::local(2026, 5, 1, 8, 0);
    const char* priorities[] = {"none", "low", "medium", "high", "anyhow"};
    const char* states[] = {"upcoming", "completed", "missed", "active"};
    state::TaskRows rows;
    for (int i = 0; i < n; ++i) {
        data::TaskBlock b;
        b.id = QStringLiteral("t%1").arg(i);
        b.rootTaskId = b.id;
        b.title = QStringLiteral("Task number %1 with a longer title").arg(random() % 100000);
        b.colorValue = 0xFF000000u | (random() & 0xFFFFFF);
        // Starts fall on any minute of 30 days, 0 to 43,199 after 1 May 08:00. The latest is 31
        // May 07:59, so every task starts in the month that Host makes visible.
        b.start = base + Duration::fromMinutes(qint64(random() % (30 * 24 * 60)));
        b.end = b.start + Duration::fromMinutes(45);
        b.originalPlannedSeconds = 2700;
        b.createdAt = base - Duration::fromMinutes(i);
        b.updatedAt = b.createdAt;
        b.priority = QString::fromLatin1(priorities[random() % 5]);
        b.state = QString::fromLatin1(states[random() % 4]);
        // About a third of the rows get a due time, 0 to 47 hours after their start. The others
        // keep the default, so the sort by due meets both kinds.
        if (random() % 3 == 0)
            b.dueAt = b.start + Duration::fromHours(qint64(random() % 48));
        b.tagsJson = QStringLiteral(R"(["work","deep"])");
        b.checklistJson = QStringLiteral(R"([{"id":"a","text":"First","done":true},{"id":"b","text":"Second"}])");
        // The cost is a number written as a JSON string, from 0 to 499. With 10,000 rows many
        // costs are equal, so the sort by this property has to deal with ties.
        b.propertiesJson = QStringLiteral(R"([{"name":"cost","value":"%1"}])").arg(random() % 500);
        rows.append(b);
    }
    return rows;
}

// A window whose provider scope hands the views ready values in place of the real providers, so no
// database is opened. The ticker is declared before the window and so outlives it and the widgets
// inside it.
struct Host {
    explicit Host(state::TaskRows tasks)
    {
        // The schema and the use count describe the one property that makeTasks writes into each
        // row. The count of 1000 matches the number of tasks paintView asks for, so change both
        // together.
        models::PropertySchema schema;
        schema.names = {QStringLiteral("cost")};
        schema.kinds.insert(QStringLiteral("cost"), models::PropertyKind::number);
        window.resize(kSize);
        scope = new ProviderScope(
            {state::personalBlocksProvider.overrideWithValue(AsyncValue<state::TaskRows>::data(std::move(tasks))),
             state::propertyNamesInUseProvider.overrideWithValue(
                 AsyncValue<state::UseCounts>::data({{1000, QStringLiteral("cost")}})),
             state::propertySchemaProvider.overrideWithValue(schema),
             state::hasAnyBlocksProvider.overrideWithValue(AsyncValue<bool>::data(true)),
             state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))},
            &window);
        scope->container().read(widgets::views::visibleMonthProvider.notifier()).set(DateTime::local(2026, 5, 1));
    }
    // Nothing in Host or paintView advances this ticker, so it brings no ticks between the frames.
    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget window;
    ProviderScope* scope = nullptr;
};

// V needs a constructor taking the parent widget, and a rebuildNow method. The window is never
// shown; the geometry is set and the content rebuilt before the loop, so that the timed part is
// the render alone. The window deletes the view as its child.
template <typename V>
void paintView(benchmark::State& state)
{
    Host host(makeTasks(1000));
    auto* view = new V(&host.window);
    view->setGeometry(QRect(QPoint(0, 0), kSize));
    view->rebuildNow();
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_BarePainterAnchor(benchmark::State& state)
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    QFont font;
    font.setPixelSize(12);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        for (int i = 0; i < 1000; ++i) {
            // A grid of 40 columns and 25 rows at a pitch of 34 pixels. The last one, i = 999,
            // sits in column 39 and row 24 and ends at 1356 × 844, so nothing is clipped by the
            // image.
            const QRectF r((i % 40) * 34, (i / 40) * 34, 30, 28);
            p.setPen(QPen(QColor(0xFF2DD4C7), 1));
            // The product is unsigned and wraps, which spreads neighbouring indices over distant
            // colours; the mask keeps 24 bits under an opaque alpha. For i = 1 the colour is
            // 0xFF3779B1.
            p.setBrush(QColor::fromRgba(0xFF000000u | (i * 2654435761u & 0xFFFFFF)));
            p.drawRoundedRect(r, 6, 6);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, QString::number(i));
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_BoardPaint(benchmark::State& state) { paintView<widgets::views::BoardView>(state); }
void BM_GalleryPaint(benchmark::State& state) { paintView<widgets::views::GalleryView>(state); }
void BM_MonthPaint(benchmark::State& state) { paintView<widgets::views::MonthView>(state); }
void BM_TablePaint(benchmark::State& state) { paintView<widgets::views::TaskTableView>(state); }

void BM_TableResort(benchmark::State& state, const char* column)
{
    const state::TaskRows rows = makeTasks(10000);
    for (auto _ : state) {
        // Each round sorts a fresh copy, because a second sort of the same list would start from
        // sorted rows. The list is implicitly shared, so its deep copy happens at the first write
        // and counts in the measured time.
        QList<data::TaskBlock> copy = rows;
        models::sortTaskRows(copy, QString::fromLatin1(column), true);
        benchmark::DoNotOptimize(copy.constData());
    }
}

} // namespace

BENCHMARK(BM_BarePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablePaint)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TableResort, start, "start")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TableResort, title, "title")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TableResort, priority, "priority")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TableResort, due, "due")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TableResort, property, "prop:cost")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt reads the platform when the application object is built, so this must come first. A value
    // already set is kept, which lets a run use a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Lives until main returns and so covers every benchmark. The time lies inside the month of
    // the tasks, with starts on both sides of it.
    ScopedClock clock(DateTime::local(2026, 5, 20, 10, 0));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
