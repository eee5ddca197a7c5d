// The tool bar over a realistic store of 100,000 tasks: the timeline tools
// and the tail rebuilt and painted into 1360 × 36, the typing tools the
// same way, and selecting one task (the bar follows that task's own row
// stream, no table read), the selected task's action row and a tick of its
// locked row (the time line repainted alone, the bar not rebuilt), beside a
// bare QPainter anchor drawing 1,000 rounded, labelled rectangles at
// 1360 × 860.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "platform/time/ticker.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/timeline_toolbar.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;

constexpr int kTasks = 100'000;

DateTime benchNow() { return DateTime::local(2026, 5, 7, 12); }

bench::Store& store() { return bench::realisticStore(kTasks, benchNow()); }

struct Bar {
    QWidget host;
    ProviderScope* scope;
    widgets::TimelineToolbar* bar;
    QImage image{1360, 36, QImage::Format_ARGB32_Premultiplied};

    // A ticker: the clock follows the installed clock at each fire; else
    // it stands at benchNow().
    explicit Bar(std::shared_ptr<Ticker> ticker = nullptr)
    {
        std::vector<Override> overrides{
            state::databaseProvider.overrideWithValue(store().db),
            state::taskRepositoryProvider.overrideWithValue(store().repo),
            theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
        };
        overrides.push_back(ticker ? state::clockTickerProvider.overrideWithValue(ticker)
                                   : state::clockProvider.overrideWithValue(benchNow()));
        scope = new ProviderScope(std::move(overrides), &host);
        host.resize(1360, 860);
        bar = new widgets::TimelineToolbar(&host);
        bar->setGeometry(0, 400, 1360, 36);
        bar->rebuildNow();
        QCoreApplication::processEvents();
    }
    ~Bar() { delete bar; }
    ProviderContainer& c() { return scope->container(); }
    void frame()
    {
        bar->rebuildNow();
        image.fill(0xFF020202);
        bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    bool sharing() const
    {
        const auto* flex = dynamic_cast<const widgets::ToolIconControl*>(bar->row()->control(QStringLiteral("flexSlot")));
        return flex && flex->icon().tooltip.startsWith(QStringLiteral("Share"));
    }
};

void timelineToolsFrame(benchmark::State& state)
{
    Bar b;
    for (auto _ : state) {
        b.frame();
        benchmark::DoNotOptimize(b.image.constBits());
    }
    state.counters["controls"] = double(b.bar->row()->controls().size());
}

// The two halves of a frame apart: the rebuild alone, the paint alone.
void timelineToolsRebuild(benchmark::State& state)
{
    Bar b;
    for (auto _ : state)
        b.bar->rebuildNow();
}

void timelineToolsPaint(benchmark::State& state)
{
    Bar b;
    b.bar->rebuildNow();
    for (auto _ : state) {
        b.image.fill(0xFF020202);
        b.bar->render(&b.image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(b.image.constBits());
    }
}

void createButtonPaint(benchmark::State& state)
{
    widgets::CreateAndFocusButton button([] {}, [] {});
    widgets::ToolbarLook look;
    QImage image(200, 36, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF020202);
        QPainter p(&image);
        button.paint(p, QRectF(QPointF(8, 5), QSizeF(button.size(look))), look, -1);
    }
}

void typingToolsFrame(benchmark::State& state)
{
    Bar b;
    state::DescriptionFormatController controller;
    controller.owner = state::makeChannelOwner();
    controller.wrapSelection = [](const QString&) {};
    controller.setLineSize = [](int) {};
    controller.toggleLinePrefix = [](const QString&) {};
    state::publishChannel(b.c(), state::descriptionFormatControllerProvider, controller);
    for (auto _ : state) {
        b.frame();
        benchmark::DoNotOptimize(b.image.constBits());
    }
    state.counters["controls"] = double(b.bar->row()->controls().size());
}

// From the click's selection to the bar showing that task's share entry.
void selectOneTask(benchmark::State& state)
{
    Bar b;
    int i = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("task-%1").arg((i++ * 7919) % kTasks);
        b.c().read(state::selectionProvider.notifier()).selectOnly(id);
        while (!b.sharing()) {
            bench::run(store().db->run([](sql::Executor&) { return 0; }));
            QCoreApplication::processEvents();
            b.bar->rebuildNow();
        }
        state.PauseTiming();
        b.c().read(state::selectionProvider.notifier()).clear();
        b.bar->rebuildNow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Selects tasks until the bar shows the control under `key` for one of
// them (the action row's Duplicate, the locked row's Edit).
bool selectTaskShowing(Bar& b, const QString& key)
{
    // The rows run in time order: the newest ones lie around now; the
    // others are spread over the years.
    for (int i = 0; i < 800; ++i) {
        const int n = i % 2 ? kTasks - 1 - i / 2 * 37 : (i / 2 * 7919) % kTasks;
        const QString id = QStringLiteral("task-%1").arg(n);
        b.c().read(state::selectionProvider.notifier()).selectOnly(id);
        b.bar->rebuildNow();
        while (!b.sharing()) {
            bench::run(store().db->run([](sql::Executor&) { return 0; }));
            QCoreApplication::processEvents();
            b.bar->rebuildNow();
        }
        if (b.bar->row()->control(key))
            return true;

    }
    return false;
}

void blockRowFrame(benchmark::State& state, const char* key)
{
    Bar b;
    if (!selectTaskShowing(b, QString::fromUtf8(key))) {
        state.SkipWithError("no task shows that row");
        return;
    }
    for (auto _ : state) {
        b.frame();
        benchmark::DoNotOptimize(b.image.constBits());
    }
    state.counters["controls"] = double(b.bar->row()->controls().size());
}

// The action row of an upcoming task, rebuilt and painted.
void actionRowFrame(benchmark::State& state) { blockRowFrame(state, "block:duplicate"); }
// One clock tick of the locked row: the tick delivered, the bar left as it
// is and the time line alone painted; no table is read.
void lockedRowTick(benchmark::State& state)
{
    ScopedClock clock(benchNow());
    auto ticker = std::make_shared<ManualTicker>();
    Bar b(ticker);
    if (!selectTaskShowing(b, QStringLiteral("block:edit"))) {
        state.SkipWithError("no task shows the locked row");
        return;
    }
    auto* line = dynamic_cast<widgets::LockedTimeLine*>(b.bar->row()->keptWidget(QStringLiteral("block:status")));
    const widgets::ToolbarControl* edit = b.bar->row()->control(QStringLiteral("block:edit"));
    QImage image(line->size(), QImage::Format_ARGB32_Premultiplied);
    DateTime now = benchNow();
    int rebuilt = 0;
    for (auto _ : state) {
        now = now + Duration::fromSeconds(1);
        clock.fixed().set(now);
        ticker->fire();
        QCoreApplication::processEvents();
        image.fill(0xFF020202);
        line->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        if (b.bar->row()->control(QStringLiteral("block:edit")) != edit) {
            ++rebuilt;
            edit = b.bar->row()->control(QStringLiteral("block:edit"));
        }
    }
    state.counters["barRebuilds"] = double(rebuilt);
    state.counters["timeWidth"] = double(line->width());
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(timelineToolsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(timelineToolsRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(timelineToolsPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(createButtonPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(typingToolsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(selectOneTask)->Unit(benchmark::kMillisecond);
BENCHMARK(actionRowFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(lockedRowTick)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
