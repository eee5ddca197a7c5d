// The inspector's task sections over a realistic store of 100,000 tasks, at
// 1360 × 860: a task with 500 checklist steps, 500 comments and a series of
// 365 instances, one step ticked until the panel is painted again with the
// stored tick, beside the bare QPainter anchor of the same run; and the
// recurrence family and weekday pattern read again after an edit of an
// unrelated task.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "widget_benchmarks.h"

#include "models/tasks/task_records.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "platform/time/ticker.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/app_colors.h"
#include "widgets/inspector/checklist_section.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/inspector/task_sections.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;

constexpr int kTasks = 100'000;
constexpr int kWidth = 1360, kHeight = 860;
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

struct Pane {
    QWidget host;
    ScopedClock clock{benchNow()};
    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    ProviderScope* scope;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};

    Pane()
    {
        widgets::inspector::registerTaskSections();
        scope = new ProviderScope(
            {
                state::databaseProvider.overrideWithValue(store().db),
                state::taskRepositoryProvider.overrideWithValue(store().repo),
                state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker)),
                theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
            },
            &host);
        host.resize(kWidth, kHeight);
    }
    ProviderContainer& c() { return scope->container(); }
    void paint(QWidget* w)
    {
        image.fill(0xFF020202);
        w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    template <typename F>
    void until(F done)
    {
        for (int i = 0; i < 100000 && !done(); ++i) {
            bench::run(store().db->run([](sql::Executor&) { return 0; }));
            QCoreApplication::processEvents();
        }
    }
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
        pane.until([&] {
            panel->rebuildNow();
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

// An edit of an unrelated task, until the task stream has the new list and
// the series' family and weekday pattern have been read again, as their
// holders do on every change of the tasks (an equal value is not passed on,
// so the holders themselves show no sign of it).
void familyAndPatternAfterAnEdit(benchmark::State& state)
{
    Pane pane;
    const QString id = heavyId();
    auto repo = store().repo;
    int lists = 0;
    const Subscription all = repo->watchAll().listen([&](const auto&) { ++lists; });
    pane.until([&] { return lists > 0; });
    qsizetype instances = 0;
    int i = 0;
    for (auto _ : state) {
        const int seen = lists;
        bench::run(repo->setTitle(QStringLiteral("task-%1").arg((i * 7919) % kTasks), QStringLiteral("Renamed %1").arg(i)));
        ++i;
        pane.until([&] { return lists > seen; });
        instances = bench::run(repo->recurrenceFamily(id)).size();
        benchmark::DoNotOptimize(bench::run(repo->weekdayPattern(id)));
    }
    state.counters["instances"] = double(instances);
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(tickUntilRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(familyAndPatternAfterAnEdit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
