// The kanban board's column builder over 5,000 tasks, in every grouping.
#include "models/tasks/board_columns.h"
#include "models/tasks/tags_properties.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace tavrin;
using namespace tavrin::models;

namespace {

const QList<data::TaskBlock>& tasks()
{
    static const QList<data::TaskBlock> rows = [] {
        std::mt19937 random(7);
        const char* states[] = {"upcoming", "active", "completed", "missed", "partial", "cancelled"};
        const char* priorities[] = {"none", "low", "medium", "high", "anyhow"};
        const QStringList tagPool{"home", "work", "deep", "errand", "health", "study", "call", "later"};
        const QStringList statusPool{"Open", "Doing", "Review", "Done", ""};
        // The starts spread over 30 days from 15 days before today, so today falls in the middle
        // whenever the benchmark runs. The random draws are fixed by the seed, but the dates move
        // with the clock.
        const DateTime base = DateTime::now().dateOnly().addDays(-15);
        QList<data::TaskBlock> out;
        out.reserve(5000);
        for (int i = 0; i < 5000; ++i) {
            data::TaskBlock b;
            b.id = QStringLiteral("task-%1").arg(i);
            b.rootTaskId = b.id;
            b.title = QStringLiteral("Task %1").arg(i);
            b.colorValue = 0xFF3366CC;
            b.start = base + Duration::fromMinutes(std::int64_t(random() % (30 * 24 * 60)));
            b.end = b.start + Duration::fromMinutes(30);
            b.originalPlannedSeconds = 1800;
            b.createdAt = base;
            b.updatedAt = base;
            // This divisor and the one for priorities must equal the lengths of their arrays.
            b.state = states[random() % 6];
            b.priority = priorities[random() % 5];
            // About one task in twenty is unscheduled, yet it keeps the start and end set above.
            b.unscheduled = random() % 20 == 0;
            QStringList tags;
            // Draws zero, one or two tags. The draws are independent, so a task can carry the same
            // tag twice.
            for (int t = int(random() % 3); t > 0; --t)
                tags << tagPool[int(random() % tagPool.size())];
            b.tagsJson = TaskTag::encode(tags);
            // About a quarter of the tasks keep the default propertiesJson. Of the others, about
            // one in five has a status that is present but empty.
            if (random() % 4 != 0)
                b.propertiesJson = TaskProperty::encode({{"status", statusPool[int(random() % statusPool.size())]},
                                                         {"owner", QStringLiteral("person %1").arg(random() % 9)}});
            out.append(b);
        }
        return out;
    }();
    return rows;
}

void buildColumns(benchmark::State& state)
{
    // The benchmark argument is cast straight to the enum, so the range registered below has to
    // stay within its values.
    const auto grouping = static_cast<BoardGrouping>(state.range(0));
    const QList<data::TaskBlock>& rows = tasks();
    for (auto _ : state) {
        QList<BoardColumn> columns = buildBoardColumns(rows, grouping, QStringLiteral("Status"));
        benchmark::DoNotOptimize(columns);
    }
    state.SetLabel(toName(grouping).toStdString());
    state.SetItemsProcessed(state.iterations() * rows.size());
}

} // namespace

// Both ends are included: five runs, for the groupings 0 to 4.
BENCHMARK(buildColumns)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
