// The inspector's task sections over a realistic store of 100,000 tasks, at
// 1360 × 860: a task with 500 checklist steps, 500 comments and a series of
// 365 instances, one step ticked until the panel is painted again with the
// stored tick, beside the bare QPainter anchor of the same run; and the
// recurrence family and weekday pattern after an edit of an unrelated task
// and of an instance of the series.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "inspector_pane.h"
#include "widget_benchmarks.h"

#include "models/tasks/task_records.h"
#include "state/repository/task_repository.h"
#include "state/workspace/task_streams.h"
#include "widgets/inspector/checklist_section.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/inspector/task_sections.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;

constexpr int kTasks = 100'000;
constexpr int kWidth = bench::InspectorPane::kWidth, kHeight = bench::InspectorPane::kHeight;
constexpr int kSeries = 365;

// Before the series' last instance starts, so the shown task is unlocked.
DateTime benchNow() { return DateTime::local(2026, 5, 7, 8); }

bench::Store& store() { return bench::realisticStore(kTasks, benchNow()); }

data::TaskBlock instance(int i)
{
    data::TaskBlock b;
    b.id = QStringLiteral("series-%1").arg(i);
    b.title = QStringLiteral("Morning run");
    b.colorValue = 0xFF34D399;
    // The last instance is today at noon.
    b.start = DateTime::local(2026, 5, 7, 12) - Duration::fromDays(kSeries - 1 - i);
    b.end = b.start + Duration::fromMinutes(45);
    b.originalPlannedSeconds = 45 * 60;
    b.rootTaskId = b.id;
    b.recurrenceId = QStringLiteral("series");
    b.state = i == kSeries - 1 ? QStringLiteral("upcoming") : i % 5 ? QStringLiteral("completed") : QStringLiteral("missed");
    b.createdAt = b.start;
    b.updatedAt = b.start;
    return b;
}

// The last instance, with the steps and comments.
const QString& heavyId()
{
    static const QString id = [] {
        QList<data::TaskBlock> rows;
        for (int i = 0; i < kSeries; ++i)
            rows.append(instance(i));
        data::TaskBlock& b = rows.last();
        QList<models::ChecklistItem> steps;
        for (int i = 0; i < 500; ++i) {
            models::ChecklistItem item;
            item.id = QStringLiteral("s%1").arg(i);
            item.text = QStringLiteral("Step %1 of the run").arg(i);
            item.done = i % 3 == 0;
            if (i % 4 == 1)
                item.parentId = QStringLiteral("s%1").arg(i - 1);
            steps.append(item);
        }
        b.checklistJson = models::encodeChecklist(steps);
        QList<models::TaskComment> comments;
        for (int i = 0; i < 500; ++i)
            comments.append({QStringLiteral("c%1").arg(i), QStringLiteral("How it went, note %1").arg(i),
                             benchNow() - Duration::fromMinutes(500 - i), std::nullopt});
        b.commentsJson = models::encodeComments(comments);
        bench::run(store().db->run([rows](sql::Executor& e) {
            for (const data::TaskBlock& row : rows)
                data::upsertRow(e, row.toCompanion());
            return 0;
        }));
        return b.id;
    }();
    return id;
}

struct Pane : bench::InspectorPane {
    Pane() : InspectorPane(benchNow(), store().db, store().repo) { widgets::inspector::registerTaskSections(); }
};

// A tick on a step, until the stored list is back and the panel painted.
void tickUntilRepaint(benchmark::State& state)
{
    Pane pane;
    auto* panel = new widgets::inspector::InspectorPanel(heavyId(), &pane.host);
    panel->setGeometry(0, 0, kWidth, kHeight);
    widgets::inspector::ChecklistSection* list = nullptr;
    pane.until([&] {
        panel->rebuildNow();
        list = panel->findChild<widgets::inspector::ChecklistSection*>();
        return list != nullptr;
    });
    pane.paint(panel);
    // Each tick: the tap, then the panel's turns until the stored list has
    // the step the other way, then a frame.
    const auto tickOnce = [&](const QString& id) {
        bool was = false;
        for (const auto& item : list->items())
            if (item.id == id)
                was = item.done;
        list->tap(QStringLiteral("tick:") + id);
        // The panel rebuilds on its own once the row comes back.
        pane.until([&] {
            for (const auto& item : list->context().checklist)
                if (item.id == id)
                    return item.done != was;
            return false;
        });
        pane.paint(panel);
    };
    // The store's first checklist write pays for what later ones find ready.
    tickOnce(QStringLiteral("s0"));
    int i = 0;
    for (auto _ : state)
        tickOnce(QStringLiteral("s%1").arg(2 + (i++ % 200) * 2));
    state.counters["steps"] = double(list->items().size());
    delete panel;
}

// The series' family and weekday pattern, as the recurrence section holds
// them, after an edit: of an unrelated task (nothing read again: until the
// list of all tasks is delivered and taken), or of an instance of the series
// (both read again: until the family shows it). CPU of every thread per edit.
void familyAndPattern(benchmark::State& state, bool ofTheSeries)
{
    Pane pane;
    const QString id = heavyId();
    auto repo = store().repo;
    ProviderContainer& c = pane.container();
    int lists = 0;
    state::TaskList family;
    QList<double> pattern;
    const Subscription f = c.listen(state::recurrenceFamilyProvider(id), [&](const AsyncValue<state::TaskList>& v) {
        if (v.hasValue())
            family = v.value();
    });
    const Subscription p = c.listen(state::weekdayPatternProvider(id), [&](const AsyncValue<QList<double>>& v) {
        if (v.hasValue())
            pattern = v.value();
    });
    const Subscription all = c.listen(state::allBlocksProvider, [&](const AsyncValue<state::TaskRows>& v) {
        if (v.hasValue())
            ++lists;
    });
    pane.until([&] { return family.size() == kSeries && !pattern.isEmpty(); });
    const QString member = QStringLiteral("series-%1").arg(kSeries / 2);
    const auto titleOf = [&](const QString& which) {
        for (const data::TaskBlock& t : family)
            if (t.id == which)
                return t.title;
        return QString();
    };
    int i = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::processCpuSeconds();
        const QString title = QStringLiteral("Renamed %1").arg(i);
        if (ofTheSeries) {
            bench::run(repo->setTitle(member, title));
            pane.until([&] { return titleOf(member) == title; });
            // The pattern's read went to the worker beside the family's.
            pane.until([] { return false; }, 2);
        } else {
            const int seen = lists;
            bench::run(repo->setTitle(QStringLiteral("task-%1").arg((i * 7919) % kTasks), title));
            pane.until([&] { return lists > seen; });
            pane.until([] { return false; }, 1);
        }
        ++i;
        cpu += bench::processCpuSeconds() - before;
    }
    state.counters["instances"] = double(family.size());
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

void familyAndPatternAfterAnUnrelatedEdit(benchmark::State& state) { familyAndPattern(state, false); }
void familyAndPatternAfterASeriesEdit(benchmark::State& state) { familyAndPattern(state, true); }

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(tickUntilRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(familyAndPatternAfterAnUnrelatedEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(familyAndPatternAfterASeriesEdit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
