// A 2,000-block page: reading its stored text and writing it back.
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/pages/page_table.h"

#include <benchmark/benchmark.h>

using namespace tavrin::models;

namespace {

// 400 groups of five blocks: a frame holding a text and a checklist, a table,
// and a chart reading that table; the page hides one section.
const PageLayout& bigPage()
{
    static const PageLayout page = [] {
        PageLayout layout;
        int serial = 0;
        // Numbers the blocks in the order they are made, padded to 12 digits. The first group gets
        // 1 for the text, 2 for the checklist, 3 for the frame, 4 for the table and 5 for the
        // chart, so no id occurs twice on the page.
        const auto make = [&serial](PageBlockKind kind) {
            PageBlock b;
            b.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(++serial, 12, 10, QLatin1Char('0'));
            b.kind = kind;
            return b;
        };
        for (int group = 0; group < 400; ++group) {
            PageBlock text = make(PageBlockKind::text);
            text.body = QStringLiteral("Notes for step %1 — écrire le rapport, then \"check\" the figures.").arg(group);
            PageBlock checklist = make(PageBlockKind::checklist);
            checklist.checks = {{QStringLiteral("Draft"), true}, {QStringLiteral("Review"), false}};
            PageBlock frame = make(PageBlockKind::frame);
            frame.frame.direction = FrameDirection::row;
            frame.frame.gap = 12.5;
            // The children are filled in before they go into the frame. They are not appended to
            // the layout themselves, so each group adds three top-level blocks: 1,200 at the top
            // and 800 inside frames.
            frame.children = {text, checklist};
            PageBlock table = make(PageBlockKind::table);
            table.cells = {{QStringLiteral("Item"), QStringLiteral("Cost")},
                           {QStringLiteral("Tea"), QStringLiteral("2.50")},
                           {QStringLiteral("Cake"), QStringLiteral("3")}};
            table.totals = true;
            PageBlock chart = make(PageBlockKind::chart);
            chart.title = QStringLiteral("Costs");
            // The chart refers to its table by id, so the table has to be made first. This link is
            // what BM_PageResolveCharts follows.
            chart.sourceId = table.id;
            chart.bars = {{QStringLiteral("Tea"), 2.5}, {QStringLiteral("Cake"), 3.0}};
            layout.blocks.append(frame);
            layout.blocks.append(table);
            layout.blocks.append(chart);
        }
        layout.hidden = {PageSection::canvas};
        return layout;
    }();
    return page;
}

const QString& bigPageText()
{
    // value() throws if the page cannot be encoded, so a failed encode cannot pass as an empty
    // text.
    static const QString text = bigPage().encode().value();
    return text;
}

void setBytes(benchmark::State& state)
{
    // Counts UTF-8 bytes, not QString's 16-bit units: the é in each text body takes two bytes and
    // the dash three. Runs after the timed loop, so this conversion is not measured.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bigPageText().toUtf8().size());
    state.counters["blocks"] = static_cast<double>(bigPage().allBlocks().size());
}

void BM_PageDecode(benchmark::State& state)
{
    // Wrapped in an optional once, outside the loop, so that the conversion is not part of the
    // decode time.
    const std::optional<QString> text = bigPageText();
    for (auto _ : state) {
        PageLayout layout = PageLayout::decode(text);
        benchmark::DoNotOptimize(layout);
    }
    setBytes(state);
}
BENCHMARK(BM_PageDecode)->Unit(benchmark::kMillisecond);

void BM_PageEncode(benchmark::State& state)
{
    const PageLayout& layout = bigPage();
    for (auto _ : state) {
        std::optional<QString> text = layout.encode();
        benchmark::DoNotOptimize(text);
    }
    setBytes(state);
}
BENCHMARK(BM_PageEncode)->Unit(benchmark::kMillisecond);

void BM_PageRoundTrip(benchmark::State& state)
{
    const std::optional<QString> text = bigPageText();
    for (auto _ : state) {
        // Each iteration reads and writes the text, but setBytes() counts its size once, so the
        // rate is for whole round trips.
        std::optional<QString> again = PageLayout::decode(text).encode();
        benchmark::DoNotOptimize(again);
    }
    setBytes(state);
}
BENCHMARK(BM_PageRoundTrip)->Unit(benchmark::kMillisecond);

// What a page draw adds on top of decoding: charts fed from their tables.
void BM_PageResolveCharts(benchmark::State& state)
{
    const PageLayout& layout = bigPage();
    for (auto _ : state) {
        // Works on the blocks as built, with no text involved, so only the block count is reported
        // and no byte rate.
        QList<PageBlock> blocks = resolveChartSources(layout.blocks);
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["blocks"] = static_cast<double>(layout.allBlocks().size());
}
BENCHMARK(BM_PageResolveCharts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
