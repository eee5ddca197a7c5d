// The inspector over a realistic store of 100,000 tasks, at 1360 × 860: a
// heavy task (20 pages, 300 steps, 2,000 history events) given an idle
// clock tick (nothing shown changes) and a locking tick (each tick crosses
// a tenth of the task, so the panel is built and painted again), beside the
// bare QPainter anchor of the same run; opening a task among the 100,000;
// and the multi-select pane over 1,000 selected tasks after one edit of
// one of them and after one of a task outside them.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "inspector_pane.h"
#include "widget_benchmarks.h"

#include "models/pages/block_page.h"
#include "models/tasks/task_records.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/inspector/multi_select_pane.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;

constexpr int kTasks = 100'000;
constexpr int kWidth = bench::InspectorPane::kWidth, kHeight = bench::InspectorPane::kHeight;

DateTime benchNow() { return DateTime::local(2026, 5, 7, 12); }

bench::Store& store() { return bench::realisticStore(kTasks, benchNow()); }

// Starts at noon and lasts 1,000 s: a tenth is 100 s in.
const QString& heavyId()
{
    static const QString id = [] {
        data::TaskBlock b;
        b.id = QStringLiteral("heavy");
        b.title = QStringLiteral("Quarterly review with everything in it");
        b.colorValue = 0xFF8B5CF6;
        b.start = benchNow();
        b.end = benchNow() + Duration::fromSeconds(1000);
        b.originalPlannedSeconds = 1000;
        b.rootTaskId = b.id;
        b.createdAt = benchNow();
        b.updatedAt = benchNow();
        b.description = QStringLiteral("Notes for the review. ").repeated(40);
        QList<models::ChecklistItem> steps;
        for (int i = 0; i < 300; ++i) {
            models::ChecklistItem item;
            item.id = QStringLiteral("s%1").arg(i);
            item.text = QStringLiteral("Step %1 of the review").arg(i);
            item.done = i % 3 == 0;
            steps.append(item);
        }
        b.checklistJson = models::encodeChecklist(steps);
        QList<models::HistoryEvent> events;
        for (int i = 0; i < 2000; ++i)
            events.append({benchNow() - Duration::fromMinutes(2000 - i), models::HistoryEventType::moved, QString()});
        b.historyJson = models::encodeHistory(events);
        QList<models::BlockPage> pages;
        for (int i = 0; i < 20; ++i) {
            models::BlockPage page;
            page.id = QStringLiteral("p%1").arg(i + 2);
            page.title = QStringLiteral("Page %1").arg(i + 2);
            page.description = QStringLiteral("Page notes. ").repeated(20);
            if (i % 4)
                page.parentId = QStringLiteral("p%1").arg(i + 1);
            pages.append(page);
        }
        b.additionalPagesJson = models::encodeAdditionalPages(pages);
        bench::run(store().db->run([row = b](sql::Executor& e) {
            data::upsertRow(e, row.toCompanion());
            return 0;
        }));
        return b.id;
    }();
    return id;
}

struct Pane : bench::InspectorPane {
    Pane() : InspectorPane(benchNow(), store().db, store().repo) {}
    ProviderContainer& c() { return container(); }
    // Turns of the event loop until the row stream has answered.
    template <typename F>
    void until(F done)
    {
        InspectorPane::until(std::move(done), 10000);
    }
};

widgets::inspector::InspectorPanel* openPanel(Pane& pane, const QString& id)
{
    auto* panel = new widgets::inspector::InspectorPanel(id, &pane.host);
    panel->setGeometry(0, 0, kWidth, kHeight);
    panel->rebuildNow();
    pane.until([&] {
        panel->rebuildNow();
        return panel->snapshot().kind != widgets::inspector::PanelSnapshot::Kind::empty;
    });
    return panel;
}

void tick(Pane& pane, widgets::inspector::InspectorPanel* panel, const DateTime& at)
{
    pane.clock.fixed().set(at);
    pane.ticker->fire();
    QCoreApplication::processEvents();
    panel->rebuildNow();
}

// A tick that changes nothing shown: the rebuild finds the same snapshot.
void idleTick(benchmark::State& state)
{
    Pane pane;
    auto* panel = openPanel(pane, heavyId());
    pane.paint(panel);
    const int builds = panel->builds();
    int i = 0;
    for (auto _ : state)
        tick(pane, panel, benchNow() + Duration::fromSeconds(10 + (i++ % 50)));
    state.counters["rebuilds"] = double(panel->builds() - builds);
    delete panel;
}

// Each tick crosses the tenth one way or the other: built, laid out and
// painted whole.
void lockingTick(benchmark::State& state)
{
    Pane pane;
    auto* panel = openPanel(pane, heavyId());
    int i = 0;
    for (auto _ : state) {
        tick(pane, panel, benchNow() + Duration::fromSeconds(i++ % 2 ? 99 : 100));
        pane.paint(panel);
    }
    state.counters["locked"] = panel->snapshot().locked ? 1 : 0;
    delete panel;
}

// From the panel made to its first painted frame, one task of 100,000.
void openTask(benchmark::State& state)
{
    Pane pane;
    int i = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("task-%1").arg((i++ * 7919) % kTasks);
        auto* panel = openPanel(pane, id);
        pane.paint(panel);
        state.PauseTiming();
        delete panel;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// 1,000 selected tasks; one of them renamed, until the pane shows it.
void paneAfterOneEdit(benchmark::State& state)
{
    Pane pane;
    QStringList ids;
    for (int i = 0; i < 1000; ++i)
        ids << QStringLiteral("task-%1").arg(kTasks - 1 - i * 3);
    auto* toolbar = new widgets::inspector::MultiSelectToolbar(ids, &pane.host);
    toolbar->setGeometry(0, 0, kWidth, kHeight);
    toolbar->rebuildNow();
    pane.until([&] {
        toolbar->rebuildNow();
        return toolbar->rows().size() == ids.size();
    });
    int i = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("Renamed %1").arg(i++);
        bench::run(store().repo->setTitle(ids.at(i % ids.size()), title));
        pane.until([&] {
            toolbar->rebuildNow();
            for (const auto& row : toolbar->rows())
                if (row.title == title)
                    return true;
            return false;
        });
        pane.paint(toolbar);
    }
    state.counters["rows"] = double(toolbar->rows().size());
    delete toolbar;
}

// 1,000 selected tasks; a task outside the selection renamed, until the
// list of all tasks the app holds has it: the pane should not build again.
void paneAfterAnUnrelatedEdit(benchmark::State& state)
{
    Pane pane;
    QStringList ids;
    for (int i = 0; i < 1000; ++i)
        ids << QStringLiteral("task-%1").arg(kTasks - 1 - i * 3);
    auto* toolbar = new widgets::inspector::MultiSelectToolbar(ids, &pane.host);
    toolbar->setGeometry(0, 0, kWidth, kHeight);
    toolbar->rebuildNow();
    // The timeline's holder of all tasks, as in the app.
    const Subscription keep = pane.c().listen(state::timedRowsProvider, [](const auto&) {});
    pane.until([&] {
        toolbar->rebuildNow();
        return toolbar->rows().size() == ids.size();
    });
    const auto holds = [&](const QString& id, const QString& title) {
        const auto rows = pane.c().read(state::timedRowsProvider).valueOr(nullptr);
        const auto* span = rows ? rows->spans.find(id) : nullptr;
        if (!span)
            return false;
        const qsizetype place = state::placeOf(rows->rows, span->start, id);
        return place < rows->rows.size() && rows->rows.at(place).title == title;
    };
    const int builds = toolbar->builds();
    int i = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("task-%1").arg(kTasks - 2 - (i % 1000) * 3);
        const QString title = QStringLiteral("Elsewhere %1").arg(i++);
        bench::run(store().repo->setTitle(id, title));
        pane.until([&] { return holds(id, title); });
        QCoreApplication::processEvents();
        toolbar->rebuildNow();
    }
    state.counters["builds"] = double(toolbar->builds() - builds);
    state.counters["rows"] = double(toolbar->rows().size());
    delete toolbar;
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(idleTick)->Unit(benchmark::kMillisecond);
BENCHMARK(lockingTick)->Unit(benchmark::kMillisecond);
BENCHMARK(openTask)->Unit(benchmark::kMillisecond);
BENCHMARK(paneAfterOneEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(paneAfterAnUnrelatedEdit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
