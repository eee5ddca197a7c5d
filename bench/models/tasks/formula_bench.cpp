// Formula columns: one table cell worked out per row, on a typical formula
// and on the largest one the reader accepts; and the refusal of a formula far
// over the caps.
#include "models/tasks/computed_columns.h"

#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::models;

namespace {

const RowCells& row()
{
    static const RowCells cells{{"Unit price", "$1,250.00"}, {"Tax rate", "19%"}, {"qty", "3"},
                                {"Due date", "2024-06-01"},  {"owner", "sam"},    {"status", "open"}};
    return cells;
}

const DateTime kNow = DateTime::local(2024, 5, 1, 12);

void typicalCell(benchmark::State& state)
{
    const ComputedColumn column{"total", "[Unit price] * qty * (1 + [Tax rate] / 100) - days([Due date])"};
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputedColumns::valueFor(column, row(), kNow));
}
BENCHMARK(typicalCell);

// A chain of 64 terms: the deepest tree allowed.
void deepestCell(benchmark::State& state)
{
    QStringList terms(ComputedColumns::kMaxFormulaDepth, QStringLiteral("[Unit price]"));
    const ComputedColumn column{"sum", terms.join(QLatin1Char('+'))};
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputedColumns::valueFor(column, row(), kNow));
}
BENCHMARK(deepestCell);

// A 2,000-character formula of numbers: the longest allowed.
void longestFormula(benchmark::State& state)
{
    QString formula = QStringLiteral("1");
    while (formula.size() + 8 <= ComputedColumns::kMaxFormulaLength)
        formula += QStringLiteral("*(1+1.5)");
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputedColumns::parses(formula));
}
BENCHMARK(longestFormula);

void refusedHugeChain(benchmark::State& state)
{
    QString formula = QStringLiteral("a");
    for (int i = 1; i < 100000; ++i)
        formula += QStringLiteral("+a");
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputedColumns::parses(formula));
}
BENCHMARK(refusedHugeChain);

} // namespace

BENCHMARK_MAIN();
