// The task views painting 1,000 tasks into a 1360 × 860 image, beside a bare
// painter anchor (1,000 antialiased rounded labelled rectangles into the same
// image), and the table's re-sort of 10,000 rows by each kind of column.
// Then, at 100, 10,000 and 100,000 tasks, one change of the task list: the
// work each view does on the pool, and the view's UI-thread CPU time from
// the new list until its result is shown (manual time), with the wall time
// until then as a counter.
#include "models/tasks/board_columns.h"
#include "models/tasks/task_table_sort.h"
#include "models/time/day_planning.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "platform/time/ticker.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/board_view.h"
#include "widgets/views/gallery_view.h"
#include "widgets/views/month_view.h"
#include "widgets/views/task_table_view.h"

#include <algorithm>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <random>

#include <ctime>

using namespace tavrin;

namespace {

// The views, their windows and the images share this one size, so a painted view fills its image
// exactly and the anchor's figures compare with the views' pixel for pixel.
const QSize kSize(1360, 860);

// Builds n rows that are the same on each run. The draws come from one generator in statement
// order, so an added or moved random() call changes each value drawn after it. Ids are given
// before the sort, so "t0" is seldom the first row of the result.
state::TaskRows makeTasks(int n)
{
    // The fixed seed keeps the figures of two runs comparable.
    std::mt19937 random(11);
    const DateTime base = DateTime::local(2026, 5, 1, 8, 0);
    const char* priorities[] = {"none", "low", "medium", "high", "anyhow"};
    const char* states[] = {"upcoming", "completed", "missed", "active"};
    QList<data::TaskBlock> rows;
    for (int i = 0; i < n; ++i) {
        data::TaskBlock b;
        b.id = QStringLiteral("t%1").arg(i);
        b.rootTaskId = b.id;
        b.title = QStringLiteral("Task number %1 with a longer title").arg(random() % 100000);
        // The low 24 bits are drawn; the top byte is forced to 0xFF, so each colour is opaque.
        b.colorValue = 0xFF000000u | (random() & 0xFFFFFF);
        // 30 * 24 * 60 is 43,200 minutes, so the starts spread over the thirty days from 1 May
        // 08:00, nearly all of them in the month that Host makes visible.
        b.start = base + Duration::fromMinutes(qint64(random() % (30 * 24 * 60)));
        b.end = b.start + Duration::fromMinutes(45);
        // 45 minutes × 60 = 2,700 seconds, the same length as start to end above.
        b.originalPlannedSeconds = 2700;
        // Each row is created a minute before the one made ahead of it, so no two tie: newest
        // first runs t0, t1, t2. The final sort by start scatters that order, which leaves the
        // gallery's sort real work to do.
        b.createdAt = base - Duration::fromMinutes(i);
        b.updatedAt = b.createdAt;
        b.priority = QString::fromLatin1(priorities[random() % 5]);
        b.state = QString::fromLatin1(states[random() % 4]);
        // About one row in three gets a due time, 0 to 47 hours after its start. The others leave
        // it unset, so a sort by due meets both kinds.
        if (random() % 3 == 0)
            b.dueAt = b.start + Duration::fromHours(qint64(random() % 48));
        b.tagsJson = QStringLiteral(R"(["work","deep"])");
        b.checklistJson = QStringLiteral(R"([{"id":"a","text":"First","done":true},{"id":"b","text":"Second"}])");
        // The value is a number written as text, 0 to 499. Host's schema declares "cost" as a
        // number, and the "prop:cost" re-sort reads this same property.
        b.propertiesJson = QStringLiteral(R"([{"name":"cost","value":"%1"}])").arg(random() % 500);
        rows.append(b);
    }
    // By start, as the store delivers them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const data::TaskBlock& a, const data::TaskBlock& b) { return a.start < b.start; });
    return state::TaskRows(rows);
}

// A window whose providers are fed with fixed values in place of a store, so a view under it needs
// no database. The member initialisers for ticker and window have run before the constructor's
// body uses them.
struct Host {
    explicit Host(state::TaskRows tasks)
    {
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
        // Without this the month view could open on a month that holds none of the tasks.
        scope->container().read(widgets::views::visibleMonthProvider.notifier()).set(DateTime::local(2026, 5, 1));
    }
    // Nothing fires this ticker, so no clock tick disturbs a paint being timed.
    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget window;
    ProviderScope* scope = nullptr;
};

// Times only the painting: building the view and waiting for its pool results happen before the
// loop. The window is never shown, as render() draws a hidden widget too. The view belongs to
// host.window, which deletes it.
template <typename V>
void paintView(benchmark::State& state)
{
    Host host(makeTasks(1000));
    auto* view = new V(&host.window);
    view->setGeometry(QRect(QPoint(0, 0), kSize));
    // Builds the content at once, so that the wait below has the view's pool work to wait for.
    view->rebuildNow();
    // The columns, counts and orders come from the pool.
    while (view->busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // One more turn delivers whatever the last answer posted, so the first timed paint does not
    // carry it.
    QCoreApplication::processEvents();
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
            // Forty columns and 25 rows at a step of 34: 40 × 34 = 1360 wide and 25 × 34 = 850
            // high. The last, i = 999, lies at (1326, 816) and ends at (1356, 844), so nothing is
            // clipped.
            const QRectF r((i % 40) * 34, (i / 40) * 34, 30, 28);
            p.setPen(QPen(QColor(0xFF2DD4C7), 1));
            // The unsigned product wraps and its low 24 bits become the colour, so neighbours
            // differ without a random generator. For i = 1 it is 0x9E3779B1, giving 0xFF3779B1.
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
        // The sort works in place, so each pass needs a fresh list; a reused one would already be
        // in order from the second pass on. The copy is part of the measured time.
        QList<data::TaskBlock> copy = rows.toList();
        models::sortTaskRows(copy, QString::fromLatin1(column), true);
        benchmark::DoNotOptimize(copy.constData());
    }
}

// CPU time of the calling thread alone: sleeping and the pool's threads add nothing. Only the
// difference of two readings taken on the same thread means anything.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The work of each view over the list, as its pool job runs it.
void BM_PoolWork(benchmark::State& state, int view)
{
    // Runs on the benchmark's own thread, with no view or event loop. The view number is the one
    // given at registration, and 3 lands in the default case.
    const state::TaskRows rows = makeTasks(int(state.range(0)));
    for (auto _ : state) {
        switch (view) {
        case 0:
            benchmark::DoNotOptimize(models::boardColumnIndexes(rows, models::BoardGrouping::day, std::nullopt));
            break;
        case 1: {
            // The gallery's order: indexes by creation, newest first.
            QList<qsizetype> order(rows.size());
            // Starts as 0, 1, 2 and so on, so the sort moves small indexes and leaves the rows
            // where they are.
            std::iota(order.begin(), order.end(), qsizetype(0));
            std::stable_sort(order.begin(), order.end(),
                             [&rows](qsizetype a, qsizetype b) { return rows.at(b).createdAt < rows.at(a).createdAt; });
            benchmark::DoNotOptimize(order.constData());
            break;
        }
        case 2: benchmark::DoNotOptimize(models::buildDayDensities(rows)); break;
        default: benchmark::DoNotOptimize(models::taskTableOrder(rows, QStringLiteral("title"), true).constData());
        }
    }
}

// Starts empty. The override of personalBlocksProvider below watches it, so setting it reaches the
// views as a changed task list would.
const StateProvider<state::TaskRows> benchRows(state::TaskRows{}, QStringLiteral("benchRows"));

template <typename V>
void BM_UiPerChange(benchmark::State& state)
{
    const int n = int(state.range(0));
    QWidget window;
    window.resize(kSize);
    auto ticker = std::make_shared<ManualTicker>();
    auto* scope = new ProviderScope(
        {state::personalBlocksProvider.overrideWith(
             [](Ref& ref) { return AsyncValue<state::TaskRows>::data(ref.watch(benchRows)); }),
         state::propertyNamesInUseProvider.overrideWithValue(AsyncValue<state::UseCounts>::data({})),
         state::hasAnyBlocksProvider.overrideWithValue(AsyncValue<bool>::data(true)),
         state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))},
        &window);
    auto& source = scope->container().read(benchRows.notifier());
    auto* view = new V(&window);
    view->setGeometry(QRect(QPoint(0, 0), kSize));
    // A hidden widget gets no paint events; once shown, repaints that a change brings can run
    // inside settle() and count.
    window.show();
    // Sleeps until an event comes (the pool's answer among them), so the
    // waiting costs the UI thread nothing.
    const auto settle = [&] {
        // Lets the view take in the new list and start its job first; otherwise busy() could still
        // be false and the wait would end too early.
        QCoreApplication::processEvents();
        while (view->busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    };
    state::TaskRows rows = makeTasks(n);
    // The first load is settled before the loop, so the figures cover changes only.
    source.set(rows);
    settle();
    double wall = 0;
    int i = 0;
    for (auto _ : state) {
        // One task's title changes: a new list value, made outside the figure,
        // as the store hands it over; the list before it is kept until the
        // figure is taken, so its freeing is not counted here either.
        state::TaskRows previous = rows;
        // Walks through the rows and starts over after n, so n must not be 0. With 100 rows, pass
        // 100 is back at row 0, whose title then gains a second " x". Starts stay as they were, so
        // the list remains in order.
        const qsizetype at = i++ % n;
        std::vector<data::SharedRows<data::TaskBlock>::Put> put{{at, rows.at(at)}};
        put.front().row.title += QStringLiteral(" x");
        rows = rows.patched({at}, put);
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuSeconds();
        source.set(rows);
        settle();
        // In seconds. The registrations use manual time, so this must be set on each pass; it is
        // the figure reported.
        state.SetIterationTime(threadCpuSeconds() - cpu);
        // Nanoseconds to milliseconds: 2,500,000 become 2.5. Unlike the CPU figure, this includes
        // the wait for the pool.
        wall += double(clock.nsecsElapsed()) * 1e-6;
        state.PauseTiming();
        previous = {};
        state.ResumeTiming();
    }
    state.counters["wall_ms"] = benchmark::Counter(wall / double(state.iterations()));
    // The view goes before the scope it reads its providers from, and both go before the window.
    // The reference in source is dead after this.
    delete view;
    delete scope;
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

// The last number selects the case in BM_PoolWork's switch, so the two must change together.
BENCHMARK_CAPTURE(BM_PoolWork, board, 0)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PoolWork, gallery, 1)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PoolWork, month, 2)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PoolWork, table_by_title, 3)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_UiPerChange, widgets::views::BoardView)
    ->Arg(100)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_UiPerChange, widgets::views::GalleryView)
    ->Arg(100)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_UiPerChange, widgets::views::MonthView)
    ->Arg(100)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_UiPerChange, widgets::views::TaskTableView)
    ->Arg(100)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Holds now at a point inside the span of starts, so tasks lie on both sides of it and the run
    // does not depend on the real date.
    ScopedClock clock(DateTime::local(2026, 5, 20, 10, 0));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
