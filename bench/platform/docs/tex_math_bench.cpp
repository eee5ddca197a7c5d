// The TeX math layout: parsing and laying out a formula of 200 tokens (each
// run a new source, so the cache never answers), the cache's answer, and a
// repaint of a laid-out formula.

#include "widget_benchmarks.h"

#include "platform/docs/tex_math.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;

// 200 tokens: letters, scripts, fractions, roots, operators, Greek.
QString formula200(int variant)
{
    // The variant goes under each of the ten roots, so two variants never give the same source
    // text. A negative one reads as "y + -1".
    QString s;
    for (int k = 0; k < 10; ++k)
        s += QStringLiteral("\\frac{x_%1^2 + \\alpha}{\\sqrt{y + %2}} + ").arg(k).arg(variant);
    s += QStringLiteral("\\sum_{i=1}^{n} \\left( a_i \\cdot b_i \\right)");
    return s;
}

std::shared_ptr<docs::OpenTypeTexMath> engine()
{
    // One engine serves all three benchmarks, and with it one cache. It is null when no math face
    // is found, which each benchmark checks first.
    static auto e = docs::OpenTypeTexMath::fromSystem();
    return e;
}

void layOut200Tokens(benchmark::State& state)
{
    // SkipWithError only marks the run as failed; the return is what keeps the null engine from
    // being used below.
    if (!engine()) {
        state.SkipWithError("no math face");
        return;
    }
    if (!engine()->layout(formula200(0), 17).readable()) {
        state.SkipWithError("the formula is unreadable");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const docs::TexMathResult r = engine()->layout(formula200(++n), 17);
        benchmark::DoNotOptimize(r.formula.get());
    }
    state.counters["characters"] = double(formula200(0).size());
}

void cachedLookup(benchmark::State& state)
{
    if (!engine()) {
        state.SkipWithError("no math face");
        return;
    }
    // Variant -1 is used nowhere else: layOut200Tokens counts from 0 upwards and cachedRepaint
    // takes -2. The untimed layout puts it into the cache before the loop asks for it.
    const QString source = formula200(-1);
    engine()->layout(source, 17);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine()->layout(source, 17).formula.get());
}

void cachedRepaint(benchmark::State& state)
{
    if (!engine()) {
        state.SkipWithError("no math face");
        return;
    }
    const docs::TexMathResult r = engine()->layout(formula200(-2), 17);
    // Two pixels of margin on each side; they also take up the fraction that int() cuts off.
    QImage image(int(r.formula->width()) + 4, int(r.formula->ascent() + r.formula->descent()) + 4,
                 QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared each time, or the antialiased edges would blend over the previous drawing and
        // grow heavier.
        image.fill(0xFF020202);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The point given is on the baseline, so the ascent is added to the top margin.
        r.formula->paint(p, QPointF(2, 2 + r.formula->ascent()), Qt::white);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width"] = r.formula->width();
}

} // namespace

BENCHMARK(layOut200Tokens)->Unit(benchmark::kMillisecond);
BENCHMARK(cachedLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(cachedRepaint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
