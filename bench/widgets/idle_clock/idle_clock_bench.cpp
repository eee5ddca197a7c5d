// The idle clock's costs beside what they stand next to.
// GlassClockFrame: one frame of the glass clock at 1360 × 500 over the
// dashboard's marble, tiles blurred from the panel's backdrop, beside
// BM_BarePainterAnchor of the same run.
// WatcherMoves: 10,000 pointer moves sent through the application with the
// idle watcher filtering them (1) and without (0).
// UpNextAfterWrite: one title edit of a task in the clock's window at
// 100,000 tasks, timed until the write is done (0), until the up-next
// holder has published again (1), or until the repository's range stream
// under it has (2).
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/idle_clock.h"
#include "widgets/idle_clock/hero_clock_overlay.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/idle_clock/idle_clock_watcher.h"

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "bench_support.h"
#include "widget_benchmarks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

// Runs the event loop until done, or for at most `ms`; asleep between
// events, so the UI thread's CPU time counts only its work.
void spinUntil(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void settle(int ms)
{
    // Woken now and then: nothing may be posted while the time runs.
    QTimer beat;
    beat.start(5);
    spinUntil([] { return false; }, ms);
}

void BM_BarePainterAnchor(benchmark::State& state) { bench::barePainterAnchor(state); }
BENCHMARK(BM_BarePainterAnchor)->Unit(benchmark::kMillisecond);

void BM_GlassClockFrame(benchmark::State& state)
{
    bench::Store store{[](sql::Executor&) {}};
    QWidget host;
    host.resize(1360, 500);
    auto* scope = new ProviderScope({state::databaseProvider.overrideWithValue(store.db)}, &host);
    auto* panel = new widgets::HeroPanel(800, &host);
    panel->setGeometry(host.rect());
    host.show();
    settle(300);
    state::showTopPanelClock(scope->container());
    spinUntil([&] { return panel->clock() != nullptr; });
    settle(600); // the fade in, and the backdrop painted once
    widgets::HeroClockOverlay* clock = panel->clock();
    QImage image(clock->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF020202);
        QPainter p(&image);
        clock->paintOverlay(p);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_GlassClockFrame)->Unit(benchmark::kMillisecond);

void BM_WatcherMoves(benchmark::State& state)
{
    bench::Store store{[](sql::Executor&) {}};
    QWidget host;
    host.resize(400, 300);
    auto* scope = new ProviderScope({state::databaseProvider.overrideWithValue(store.db)}, &host);
    auto* content = new QWidget(&host);
    content->setGeometry(host.rect());
    host.show();
    settle(100);
    std::unique_ptr<widgets::IdleClockWatcher> watcher;
    if (state.range(0) == 1)
        watcher = std::make_unique<widgets::IdleClockWatcher>(scope->container(), content);
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            const QPointF at(i % 400, i % 300);
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(content, &move);
        }
    watcher.reset();
    state.SetLabel(state.range(0) ? "watched" : "unwatched");
}
BENCHMARK(BM_WatcherMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UpNextAfterWrite(benchmark::State& state)
{
    // Mid-morning, when the generated days hold tasks ahead.
    const DateTime now = DateTime::local(2026, 5, 20, 10, 0);
    ScopedClock clock(now);
    auto& store = bench::realisticStore(100000, now);
    const bool watched = state.range(0) >= 1;
    ProviderContainer c({state::databaseProvider.overrideWithValue(store.db),
                         state::taskRepositoryProvider.overrideWithValue(store.repo)});
    int published = 0;
    Subscription sub;
    if (state.range(0) == 2) {
        sub = store.repo->watchRange(now - Duration::fromHours(2), now + Duration::fromHours(12))
                  .listen([&](const QList<data::TaskBlock>&) { ++published; });
    } else if (watched) {
        sub = c.listen(state::idleClockUpNextProvider, [&](const auto&) { ++published; });
        spinUntil([&] { return c.read(state::idleClockUpNextProvider).hasValue(); });
    }
    std::optional<QList<data::TaskBlock>> near;
    {
        Subscription range = store.repo->watchRange(now, now + Duration::fromHours(12)).listen(
            [&](const QList<data::TaskBlock>& rows) { near = rows; });
        spinUntil([&] { return near.has_value(); });
    }
    if (!near || near->isEmpty()) {
        state.SkipWithError("no task in the window");
        return;
    }
    const QString id = near->first().id;
    int step = 0;
    for (auto _ : state) {
        const int before = published;
        bench::run(store.repo->setTitle(id, QStringLiteral("Edited %1").arg(++step)));
        if (watched)
            spinUntil([&] { return published > before; });
    }
    state.SetLabel(state.range(0) == 2 ? "range stream alone" : watched ? "up-next watched" : "write alone");
}
BENCHMARK(BM_UpNextAfterWrite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
