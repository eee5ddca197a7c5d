// The selection's tools over a realistic store of 100,000 tasks with 1,000
// of them selected: Group, Theme and a recipe run as the repository does
// them; a tap on Group until the bar has repainted with Ungroup; the
// multi-selection's row rebuilt and painted; and what one write to a task
// outside the selection costs the shared-group stream that the row watches
// (it reads the selected rows only).

#include "bench_data.h"
#include "widget_benchmarks.h"

#include "models/tasks/recipe_step.h"
#include "platform/reactive/provider_scope.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/toolbar/timeline_toolbar.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;

constexpr int kTasks = 100'000;
constexpr int kSelected = 1'000;

DateTime benchNow() { return DateTime::local(2026, 5, 7, 12); }

bench::Store& store() { return bench::realisticStore(kTasks, benchNow()); }

// 1,000 ids spread over the years (97 is prime to 100,000).
const QStringList& selected()
{
    static const QStringList ids = [] {
        QStringList out;
        for (int i = 0; i < kSelected; ++i)
            out << QStringLiteral("task-%1").arg((i * 97 + 13) % kTasks);
        return out;
    }();
    return ids;
}

// The database's queue run dry and the event loop turned, a few times: a
// write's notices, the reloads they start and their answers all land.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        bench::run(store().db->run([](sql::Executor&) { return 0; }));
    }
    QCoreApplication::processEvents();
}

struct Bar {
    QWidget host;
    ProviderScope* scope;
    widgets::TimelineToolbar* bar;
    QImage image{1360, 36, QImage::Format_ARGB32_Premultiplied};

    Bar()
    {
        scope = new ProviderScope(
            {
                state::databaseProvider.overrideWithValue(store().db),
                state::taskRepositoryProvider.overrideWithValue(store().repo),
                theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
                state::clockProvider.overrideWithValue(benchNow()),
            },
            &host);
        host.resize(1360, 860);
        bar = new widgets::TimelineToolbar(&host);
        bar->setGeometry(0, 400, 1360, 36);
        c().read(state::selectionProvider.notifier()).selectMany(selected());
        bar->rebuildNow();
        settle();
        bar->rebuildNow();
    }
    ~Bar() { delete bar; }
    ProviderContainer& c() { return scope->container(); }
    void frame()
    {
        bar->rebuildNow();
        image.fill(0xFF020202);
        bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QString groupTip() const
    {
        const auto* group = dynamic_cast<const widgets::ToolIconControl*>(bar->row()->control(QStringLiteral("multi:group")));
        return group ? group->icon().tooltip : QString();
    }
};

void groupThousand(benchmark::State& state)
{
    store(); // made once, before any timing
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::run(store().repo->groupBlocks(selected())));
    state.counters["tasks"] = kSelected;
}

void themeThousand(benchmark::State& state)
{
    quint32 color = 0xFF8B5CF6;
    for (auto _ : state) {
        color ^= 0x00123456; // a change every time
        bench::run(store().repo->setColorMany(selected(), color).then([] { return 0; }));
    }
    state.counters["tasks"] = kSelected;
}

// Two recipes set the priority one way and back, so each run changes all.
void recipeRunThousand(benchmark::State& state)
{
    using models::RecipeStep;
    const auto repo = store().repo;
    QStringList recipes;
    for (const auto priority : {models::TaskPriority::high, models::TaskPriority::low}) {
        const QString name = QStringLiteral("Bench ") + models::toName(priority);
        auto find = [&] {
            return bench::run(store().db->run([name](sql::Executor& e) {
                const sql::Rows rows = e.select(QStringLiteral("SELECT id FROM recipes WHERE name = ? LIMIT 1"), {name});
                return rows.isEmpty() ? QString() : std::get<QString>(rows.first().at(0));
            }));
        };
        if (find().isEmpty())
            bench::run(repo->saveRecipe(name, {RecipeStep{models::RecipeStepKind::setPriority, std::nullopt, priority}})
                           .then([] { return 0; }));
        recipes << find();
    }
    int i = 0;
    int changed = 0;
    for (auto _ : state)
        changed += bench::run(repo->runRecipe(recipes[i++ % 2], selected()));
    state.counters["changedPerRun"] = i > 0 ? double(changed) / i : 0.0;
}

// From the tap on Group to the bar painted with the selection grouped.
void tapGroupToRepaint(benchmark::State& state)
{
    Bar b;
    for (auto _ : state) {
        const QString before = b.groupTip();
        b.bar->row()->control(QStringLiteral("multi:group"))->tap(0)();
        while (b.groupTip() == before) {
            settle();
            b.bar->rebuildNow();
        }
        b.frame();
        benchmark::DoNotOptimize(b.image.constBits());
    }
}

void multiRowFrame(benchmark::State& state)
{
    Bar b;
    for (auto _ : state) {
        b.frame();
        benchmark::DoNotOptimize(b.image.constBits());
    }
    state.counters["controls"] = double(b.bar->row()->controls().size());
}

// A title written on a task outside the selection, and everything the bar's
// shared-group stream does about it.
void unrelatedWriteWithSelection(benchmark::State& state)
{
    Bar b;
    int i = 0;
    for (auto _ : state) {
        bench::run(store().repo->setTitle(QStringLiteral("task-%1").arg(50'000 + i % 7), QStringLiteral("t%1").arg(i)));
        ++i;
        settle();
    }
}

// The same write with nothing selected, for the difference.
void unrelatedWriteAlone(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        bench::run(store().repo->setTitle(QStringLiteral("task-%1").arg(60'000 + i % 7), QStringLiteral("u%1").arg(i)));
        ++i;
        settle();
    }
}

// The shared-group query alone: the 1,000 selected rows.
void sharedGroupQuery(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::run(store().repo->sharedGroupId(selected())));
}

} // namespace

BENCHMARK(groupThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(themeThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(recipeRunThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(tapGroupToRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(multiRowFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(unrelatedWriteWithSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(unrelatedWriteAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(sharedGroupQuery)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
