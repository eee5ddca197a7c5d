// A page of 50 equation blocks in the page block list: building it, and a
// scrolled 1360 × 860 frame beside the bare QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "models/pages/page_block.h"
#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks_section.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;
using models::PageBlock;
using models::PageBlockKind;

// Measures the page block list on a page holding nothing but equations. The 50 blocks go into
// Page, which keeps one section at a time under a host widget with the dark colours. One benchmark
// rebuilds that section on every iteration, the other builds it once before timing and then only
// renders it into an image.
QList<PageBlock> equations()
{
    const QStringList sources{
        QStringLiteral("E = mc^2"), QStringLiteral("\\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}"),
        QStringLiteral("\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}"), QStringLiteral("\\int_0^1 x^2\\,dx = \\frac13"),
        QStringLiteral("\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1"),
        QStringLiteral("\\left( \\frac{a}{b} \\right)^{\\alpha + \\beta}")};
    QList<PageBlock> page;
    for (int i = 0; i < 50; ++i) {
        PageBlock b;
        b.id = QStringLiteral("eq-%1").arg(i);
        b.kind = PageBlockKind::equation;
        // The first six bodies are the bare sources; later ones get their index added, so i = 6
        // gives "E = mc^2 + 6". All 50 bodies therefore differ, and no equation is a plain repeat
        // of another.
        b.body = sources[i % sources.size()] + (i >= sources.size() ? QStringLiteral(" + %1").arg(i) : QString());
        b.title = QStringLiteral("Equation %1").arg(i);
        page.append(b);
    }
    return page;
}

struct Page {
    QWidget host;
    widgets::PageBlocksSection* section = nullptr;

    Page()
    {
        new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, &host);
        host.resize(1360, 860);
    }
    void build(QList<PageBlock> blocks)
    {
        // Null on the first call, where the delete does nothing. From the second on, taking down
        // the old section counts towards the timed build.
        delete section;
        widgets::PageBlocksSectionArgs args;
        args.blocks = std::move(blocks);
        args.onChanged = [](QList<PageBlock>) -> Task<void> { co_return; };
        args.taskId = QStringLiteral("t");
        section = new widgets::PageBlocksSection(std::move(args), &host);
        section->resize(1360, 860);
        section->rebuildNow();
        // The height follows from the cards, so it can be asked for only after the rebuild at the
        // final width.
        section->resize(1360, section->heightForWidth(1360));
    }
};

void buildEquationPage(benchmark::State& state)
{
    Page p;
    const QList<PageBlock> page = equations();
    for (auto _ : state)
        p.build(page);
}

void scrolledEquationFrame(benchmark::State& state)
{
    Page p;
    p.build(equations());
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    // Centres the frame on the middle of the page: a height of 4000 gives 2000 - 430 = 1570, so
    // rows 1570 to 2429 are drawn. A page shorter than 860 starts at 0.
    const int scrolled = std::max(0, p.section->height() / 2 - 430);
    for (auto _ : state) {
        image.fill(0xFF020202);
        p.section->render(&image, QPoint(), QRegion(0, scrolled, 1360, 860), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["height"] = p.section->height();
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(buildEquationPage)->Unit(benchmark::kMillisecond);
BENCHMARK(scrolledEquationFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
