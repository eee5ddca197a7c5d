// The knowledge graph and the day plan at scale: both builds of the graph
// over the realistic store of 100,000 tasks with 5,000 links written into
// them, and a hover repaint of a canvas of 2,000 nodes beside the bare
// QPainter anchor; the day plan brought up to date after one write at
// 100,000 tasks beside buildDayPlan over every row.
#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "bench_store.h"
#include "widget_benchmarks.h"

#include "models/text/block_link.h"
#include "models/time/day_planning.h"
#include "state/read_models/day_plan_follower.h"
#include "theme/tavrix_colors.h"
#include "widgets/palette/link_graph_sheet.h"

#include <QImage>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tavrin;
using widgets::palette::LinkGraphSheet;

namespace {

// The store's rows with 5,000 links written at the end of descriptions,
// from and to tasks picked by a seeded generator.
const QList<data::TaskBlock>& linkedRows()
{
    static const QList<data::TaskBlock> rows = [] {
        auto& store = bench::realisticStore(100000, DateTime::now());
        QList<data::TaskBlock> all = bench::run(store.repo->getAllBlocks());
        QRandomGenerator random(7);
        for (int i = 0; i < 5000; ++i) {
            const int from = int(random.bounded(int(all.size())));
            const int to = int(random.bounded(int(all.size())));
            all[from].description += QStringLiteral(" ") + models::BlockLink::token(all.at(to).title, all.at(to).id);
        }
        return all;
    }();
    return rows;
}

void BM_LinkGraphBuildAt100k(benchmark::State& state)
{
    LinkGraphSheet::Input input{linkedRows(), std::nullopt, QString(), std::nullopt, std::nullopt, {}};
    if (state.range(0) == 1)
        input.choice = true; // the toggle on: up to 48 unlinked notes more
    qsizetype nodes = 0;
    qsizetype edges = 0;
    for (auto _ : state) {
        const LinkGraphSheet::Shown shown = LinkGraphSheet::build(input);
        nodes = shown.graph->nodes.size();
        edges = shown.graph->edges.size();
    }
    state.SetLabel(state.range(0) == 1 ? "show unlinked" : "default");
    state.counters["nodes"] = double(nodes);
    state.counters["edges"] = double(edges);
}
BENCHMARK(BM_LinkGraphBuildAt100k)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A graph of N nodes on a spiral with 3,000 edges between neighbours.
std::shared_ptr<const models::LinkGraph> spiral(int edges = 3000, int count = 2000)
{
    auto graph = std::make_shared<models::LinkGraph>();
    for (int i = 0; i < count; ++i) {
        models::GraphNode n;
        n.id = QStringLiteral("n%1").arg(i);
        n.title = QStringLiteral("Reading notes for chapter %1").arg(i);
        const double r = 0.05 + 0.43 * std::sqrt(i / double(count));
        const double a = i * 2.39996;
        n.x = 0.5 + r * std::cos(a);
        n.y = 0.5 + r * std::sin(a);
        n.linkCount = 1 + i % 7;
        n.color = 0xFF000000 | quint32(i * 2654435761u);
        graph->nodes.append(n);
    }
    for (int i = 0; i < edges; ++i)
        graph->edges.append({QStringLiteral("n%1").arg(i % count), QStringLiteral("n%1").arg((i * 7 + 13) % count)});
    return graph;
}

void BM_LinkGraphHoverRepaint2000Nodes(benchmark::State& state)
{
    widgets::views::Look look;
    look.colors = theme::TavrixColors::dark();
    widgets::palette::LinkGraphCanvas canvas(look, nullptr);
    canvas.resize(700, widgets::palette::LinkGraphCanvas::kHeight);
    canvas.setGraph(spiral());
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // The pictures of the graph are drawn once per graph and scale: the
    // first frame and a hovered one before the measured hovers.
    canvas.render(&image);
    canvas.setHovered(QStringLiteral("n1"));
    canvas.render(&image);
    int i = 0;
    for (auto _ : state) {
        canvas.setHovered(QStringLiteral("n%1").arg((i++ * 37) % 2000));
        image.fill(0xFF151515);
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LinkGraphHoverRepaint2000Nodes)->Unit(benchmark::kMillisecond);

// A wheel step: the scale changes, so the picture of the graph is drawn again
// (in parts on the pool: the time is the wall clock's).
void BM_LinkGraphZoomStep2000Nodes(benchmark::State& state)
{
    widgets::views::Look look;
    look.colors = theme::TavrixColors::dark();
    widgets::palette::LinkGraphCanvas canvas(look, nullptr);
    canvas.resize(700, widgets::palette::LinkGraphCanvas::kHeight);
    canvas.setGraph(spiral(int(state.range(0))));
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&image);
    int i = 0;
    for (auto _ : state) {
        canvas.zoom().zoomAt(QPointF(350, 205), i++ % 2 ? 1 / 1.1 : 1.1);
        image.fill(0xFF151515);
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LinkGraphZoomStep2000Nodes)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first picture of a graph the canvas has not drawn before, as the
// sheet's first frame after its build: 5,326 notes and 3,000 links.
void BM_LinkGraphFirstPicture(benchmark::State& state)
{
    widgets::views::Look look;
    look.colors = theme::TavrixColors::dark();
    widgets::palette::LinkGraphCanvas canvas(look, nullptr);
    canvas.resize(700, widgets::palette::LinkGraphCanvas::kHeight);
    const std::shared_ptr<const models::LinkGraph> graph = spiral(3000, int(state.range(0)));
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.setGraph(std::make_shared<const models::LinkGraph>(*graph));
        image.fill(0xFF151515);
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LinkGraphFirstPicture)->Arg(5326)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePainterAnchor(benchmark::State& state) { bench::barePainterAnchor(state); }
BENCHMARK(BM_BarePainterAnchor)->Unit(benchmark::kMillisecond);

// One write (a priority change of a task of today) and the plan after it,
// by the rows the write named.
void BM_DayPlanAfterOneWriteAt100k(benchmark::State& state)
{
    auto& store = bench::realisticStore(100000, DateTime::now());
    state::DayPlanFollower follower(store.db);
    const std::optional<models::DayPlan> first = bench::run(follower.current());
    if (!first || first->today.isEmpty()) {
        state.SkipWithError("no task today");
        return;
    }
    const QString id = first->today.first().id;
    int i = 0;
    qsizetype today = 0;
    for (auto _ : state) {
        bench::run(store.repo->setPriority(id, i++ % 2 ? models::TaskPriority::high : models::TaskPriority::low));
        today = bench::run(follower.current())->today.size();
    }
    state.counters["today"] = double(today);
}
BENCHMARK(BM_DayPlanAfterOneWriteAt100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same write alone: what the app pays for it whoever follows.
void BM_OneWriteAt100k(benchmark::State& state)
{
    auto& store = bench::realisticStore(100000, DateTime::now());
    state::DayPlanFollower follower(store.db);
    const std::optional<models::DayPlan> first = bench::run(follower.current());
    const QString id = first->today.first().id;
    int i = 0;
    for (auto _ : state)
        bench::run(store.repo->setPriority(id, i++ % 2 ? models::TaskPriority::high : models::TaskPriority::low));
}
BENCHMARK(BM_OneWriteAt100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildDayPlanOverAllRowsAt100k(benchmark::State& state)
{
    auto& store = bench::realisticStore(100000, DateTime::now());
    const QList<data::TaskBlock> all = bench::run(store.repo->getAllBlocks());
    const DateTime now = DateTime::now();
    qsizetype today = 0;
    for (auto _ : state)
        today = models::buildDayPlan(all, now).today.size();
    state.counters["today"] = double(today);
}
BENCHMARK(BM_BuildDayPlanOverAllRowsAt100k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
