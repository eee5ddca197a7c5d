// The page block list over a 300-block page of every kind: building it,
// one commit (a move, its rebuild and the hand-over), the comparison an
// outside update of the same content costs, and a scrolled 1360 × 860 frame
// beside the bare QPainter anchor of the same run; then a commit's round
// trip through the repository of a 100,000-task store.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "widget_benchmarks.h"

#include "models/pages/page_block.h"
#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks_section.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;
using models::PageBlock;
using models::PageBlockKind;

// Times the page block list on a page that cycles through the block kinds. Page holds one section
// at a time and passes its commits to a callback, which does nothing unless a benchmark supplies
// one. The first four benchmarks stay in memory; commitRoundTrip supplies a callback that writes
// to the repository and counts finished writes, and it turns the event loop until that count
// moves.
constexpr int kBlocks = 300;

QList<PageBlock> everyKindPage()
{
    int n = 0;
    // One counter serves the blocks and their children, so no id is handed out twice within a
    // page.
    auto ids = [&n] { return QStringLiteral("blk-%1").arg(++n); };
    QList<PageBlock> page;
    for (int i = 0; page.size() < kBlocks; ++i) {
        const auto kind = models::PageBlockKindX::all().at(i % models::PageBlockKindX::kCount);
        PageBlock b = models::blankPageBlock(kind, ids);
        b.title = QStringLiteral("Block %1 of the weekly review").arg(i);
        b.body = QStringLiteral("Notes on the figures, the people to ask and what to do next, %1.").arg(i);
        if (kind == PageBlockKind::table)
            b.cells = {{"Item", "Cost"}, {"Tea", "4"}, {"Cake", "12"}};
        // The children do not count towards kBlocks, since the loop looks only at the size of the
        // top level.
        if (kind == PageBlockKind::frame || kind == PageBlockKind::toggle)
            for (int c = 0; c < 3; ++c)
                b.children.append(models::blankPageBlock(PageBlockKind::text, ids));
        page.append(b);
    }
    return page;
}

struct Page {
    QWidget host;
    ProviderScope* scope;
    widgets::PageBlocksSection* section = nullptr;

    Page()
    {
        scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, &host);
        host.resize(1360, 860);
    }
    void build(QList<PageBlock> blocks, std::function<Task<void>(QList<PageBlock>)> onChanged = {})
    {
        delete section;
        widgets::PageBlocksSectionArgs args;
        args.blocks = std::move(blocks);
        // An empty function tests false and is replaced by a coroutine that finishes at once, so
        // commits cost no storage unless the caller passes its own callback.
        args.onChanged = onChanged ? std::move(onChanged) : [](QList<PageBlock>) -> Task<void> { co_return; };
        args.taskId = QStringLiteral("t");
        section = new widgets::PageBlocksSection(std::move(args), &host);
        section->resize(1360, 860);
        section->rebuildNow();
        // Grows the section from the provisional 860 to the full page, which is what scrolledFrame
        // halves to find its offset.
        section->resize(1360, section->heightForWidth(1360));
    }
};

void buildPage(benchmark::State& state)
{
    Page p;
    const QList<PageBlock> page = everyKindPage();
    for (auto _ : state)
        p.build(page);
    state.counters["cards"] = double(p.section->cardsInOrder().size());
}

void oneCommit(benchmark::State& state)
{
    Page p;
    p.build(everyKindPage());
    const QString id = p.section->blocks().at(150).id;
    int delta = 1;
    for (auto _ : state) {
        p.section->move(id, delta);
        // The block goes down one place, then back up, so the order after every second iteration
        // is the starting one and the block never drifts to an end of the page.
        delta = -delta;
    }
}

void outsideUpdateOfTheSameContent(benchmark::State& state)
{
    Page p;
    const QList<PageBlock> page = everyKindPage();
    p.build(page);
    for (auto _ : state) {
        state.PauseTiming();
        QList<PageBlock> again = page; // another list object of the same content
        // A copied QList shares its storage, and comparing two lists with the same storage ends at
        // once. Detaching forces the comparison to go through the blocks; the copy itself is made
        // with the timer paused.
        again.detach();
        state.ResumeTiming();
        p.section->setBlocks(again);
    }
}

void scrolledFrame(benchmark::State& state)
{
    Page p;
    p.build(everyKindPage());
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    const int scrolled = p.section->height() / 2;
    for (auto _ : state) {
        image.fill(0xFF020202);
        p.section->render(&image, QPoint(), QRegion(0, scrolled, 1360, 860), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The parameters are taken by value because the coroutine outlives the call that starts it: its
// frame must own what it uses after the write is suspended.
Task<void> storeAndCount(std::shared_ptr<state::TaskRepository> repo, QString taskId, QList<PageBlock> blocks,
                         std::shared_ptr<int> landed)
{
    co_await repo->setPageBlocks(std::move(taskId), 1, std::move(blocks));
    // Reached only once the awaited write has returned, so the count stands for finished writes,
    // not started ones.
    ++*landed;
}

// From the move to the write having landed, at 100,000 tasks.
void commitRoundTrip(benchmark::State& state)
{
    const DateTime now = DateTime::local(2026, 5, 7, 12);
    bench::Store& store = bench::realisticStore(100'000, now);
    const QString taskId = QStringLiteral("task-50000");
    auto landed = std::make_shared<int>(0);
    Page p;
    QList<PageBlock> page = everyKindPage().mid(0, 40);
    // A plain lambda that hands copies to a coroutine function. Were the lambda itself the
    // coroutine, its captures would live in the closure and not in the coroutine's frame.
    p.build(page, [repo = store.repo, taskId, landed](QList<PageBlock> list) {
        return storeAndCount(repo, taskId, std::move(list), landed);
    });
    const QString id = page.at(20).id;
    int delta = 1;
    for (auto _ : state) {
        // Read before the move, so a write that lands during the call itself is still noticed and
        // the loop below ends.
        const int before = *landed;
        p.section->move(id, delta);
        delta = -delta;
        while (*landed == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(buildPage)->Unit(benchmark::kMillisecond);
BENCHMARK(oneCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(outsideUpdateOfTheSameContent)->Unit(benchmark::kMillisecond);
BENCHMARK(scrolledFrame)->Unit(benchmark::kMillisecond);
// The only benchmark here that asks for the large store; the ones above never call realisticStore.
BENCHMARK(commitRoundTrip)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
