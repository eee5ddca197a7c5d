// The tool bar's editor groups over a realistic store of 100,000 tasks: the
// canvas row rebuilt and painted into 1360 × 36 after each channel the
// canvas publishes, and a group's background dragged over the wheel at
// 120 reports a second on a page of 500 blocks (every report one write of
// the page, one undo step for the drag), beside the bare QPainter anchor.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/controls/color_wheel.h"
#include "widgets/toolbar/page_block_tools.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace tavrin;

constexpr int kTasks = 100'000;

// A fixed now, so the rows and the page made from it have the same dates in each run.
DateTime benchNow() { return DateTime::local(2026, 5, 7, 12); }

bench::Store& store() { return bench::realisticStore(kTasks, benchNow()); }

// A channel as the canvas would publish it, with only the stroke width left to the caller. The
// callbacks do nothing, since the benchmark presses no control.
state::CanvasToolbarController canvasChannel(double width)
{
    state::CanvasToolbarController k;
    k.owner = state::makeChannelOwner();
    k.tool = models::CanvasTool::rect;
    k.strokeWidth = width;
    k.color = 0xFF2DD4C7;
    k.palette = {0xFF8B5CF6, 0xFF2DD4C7, 0xFFF5A623, 0xFFEF4A6E, 0xFF34D399, 0xFFEDEAF6};
    k.artboardCount = 2;
    k.hasStrokes = true;
    k.hasContent = true;
    k.onTool = [](models::CanvasTool) {};
    k.onStrokeWidth = [](double) {};
    k.onToggleFilled = [] {};
    k.onUndoStroke = [] {};
    k.onClearAll = [] {};
    k.onDone = [] {};
    return k;
}

void canvasRowPerPublish(benchmark::State& state)
{
    QWidget host;
    auto* scope = new ProviderScope(
        {
            state::databaseProvider.overrideWithValue(store().db),
            state::taskRepositoryProvider.overrideWithValue(store().repo),
            theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
        },
        &host);
    host.resize(1360, 860);
    auto* bar = new widgets::TimelineToolbar(&host);
    bar->setGeometry(0, 400, 1360, 36);
    ProviderContainer& c = scope->container();
    // The canvas is marked open before the first publish, so the bar is already in that state when
    // the loop starts.
    c.read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{QStringLiteral("task-1"), 1});
    QImage image(1360, 36, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        // The width runs from 1 to 9 and starts over (i = 8 gives 9, i = 9 gives 1), so no publish
        // equals the one before it.
        state::publishChannel(c, state::canvasToolbarProvider, canvasChannel(1 + (i++ % 9)));
        // Rebuilds at once, so the published change is in the image of the same iteration without
        // a turn of the event loop.
        bar->rebuildNow();
        // DrawChildren alone leaves out the bar's own background, so the fill also wipes the frame
        // before.
        image.fill(0xFF020202);
        bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["controls"] = double(bar->row()->controls().size());
    // The bar goes while the host and the scope it reads from still exist.
    delete bar;
}

// Gives a task without a result the value 0 once it is done, so it can be handed to bench::run.
Task<int> finished(Task<void> task)
{
    co_await std::move(task);
    co_return 0;
}

// The repository and the blocks are taken by value and so live in the coroutine's frame after the
// callback that started it has returned. done rises only after the write, and must outlive it.
Task<void> writeCounted(std::shared_ptr<state::TaskRepository> repo, QList<models::PageBlock> blocks, int* done)
{
    co_await repo->setPageBlocks(QStringLiteral("bench-page"), 1, std::move(blocks));
    ++*done;
}

// One second of a drag: 120 reports 8.3 ms apart, each one write of the
// whole 500-block page; the frame is a report's own work on the UI thread.
void fillDrag120Hz(benchmark::State& state)
{
    auto repo = store().repo;
    int n = 0;
    auto ids = [&n] { return QStringLiteral("bench-block-%1").arg(++n); };
    QList<models::PageBlock> blocks;
    models::PageBlock group = models::blankPageBlock(models::PageBlockKind::frame, ids);
    blocks.append(group);
    // Starts at 1 because the group is already the first block: 499 texts and the group make 500.
    for (int i = 1; i < 500; ++i) {
        models::PageBlock text = models::blankPageBlock(models::PageBlockKind::text, ids);
        text.body = QStringLiteral("Line %1 of the bench page, a few words long.").arg(i);
        blocks.append(text);
    }
    data::TaskBlock page = bench::taskRow(kTasks + 1, benchNow(), Duration::fromHours(1), benchNow());
    page.id = QStringLiteral("bench-page");
    bench::run(finished(store().db->upsertBlock(page.toCompanion())));
    // The row is stored first, so the page exists when its blocks are written.
    bench::run(finished(repo->setPageBlocks(page.id, 1, blocks)));

    int done = 0;
    int sent = 0;
    double worst = 0;
    double total = 0;
    // Taken after the page is set up, so the undoSteps counter covers the drags alone.
    const qsizetype stepsBefore = repo->undoManager()->undoCount();
    for (auto _ : state) {
        widgets::FrameFillPopover popover(
            group.frame,
            [&](const models::PageFrame& f) {
                // A copy of the starting page in which only the group's frame changes. blocks
                // itself stays as it was, so every report builds on the same page.
                QList<models::PageBlock> next = blocks;
                next.first().frame = f;
                // Counted before the write starts, so done stays below sent while any write is in
                // flight.
                ++sent;
                fireAndLog(QStringLiteral("bench fill"), writeCounted(repo, std::move(next), &done));
            },
            repo->undoManager(), theme::TavrixColors::dark());
        QWidget* wheel = popover.wheel();
        const double r = wheel->width() / 2.0;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(r + 10, r), QPointF(r + 10, r), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(wheel, &press);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 120; ++i) {
            // Due times count from the start of the drag (0, 8, 17, 25 ms and so on to 992), so
            // one slow frame does not push back the later ones.
            const qint64 due = qint64(std::llround(i * 1000.0 / 120));
            while (clock.elapsed() < due)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QElapsedTimer frame;
            frame.start();
            // 0.05 radians a step: the last, 119 × 0.05 = 5.95, stops short of a full turn of
            // 6.28, so no two reports point at the same place.
            const double a = i * 0.05;
            const QPointF at(r + 50 * std::cos(a), r + 50 * std::sin(a));
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(wheel, &move);
            // Inside the timed part, so work the report has posted to the event loop counts
            // towards its frame.
            QCoreApplication::processEvents();
            const double ms = frame.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            total += ms;
        }
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(r, r), QPointF(r, r), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(wheel, &release);
        state.PauseTiming();
        // The writes hold a pointer to done, so all must finish before the function returns. The
        // wait is kept out of the benchmark's time.
        while (done < sent)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    state.counters["writes"] = double(done);
    state.counters["reports"] = double(sent);
    state.counters["worstFrameMs"] = worst;
    state.counters["meanFrameMs"] = sent ? total / sent : 0;
    // The counters add up over all iterations: with three drags, one undo step each makes 3.
    state.counters["undoSteps"] = double(repo->undoManager()->undoCount() - stepsBefore);
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(canvasRowPerPublish)->Unit(benchmark::kMillisecond);
// A drag is paced to last about a second whatever the load, so three are enough, and the frame
// counters say more than the time.
BENCHMARK(fillDrag120Hz)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
