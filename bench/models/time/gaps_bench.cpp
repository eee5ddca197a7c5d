/*
 * Times findGaps() over one day of 500 blocks, in two layouts: short blocks at random starts in no
 * order, and an even comb whose free stretches are all too short for the gap asked for. Each
 * layout is built once, before the timed loop, from fixed numbers on a fixed date, so runs can be
 * compared.
 */
#include "data/tables.h"
#include "models/time/gaps.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <cstdint>

using tavrin::DateTime;
using tavrin::Duration;
using tavrin::data::TaskBlock;

namespace {

constexpr int kBlocks = 500;

const DateTime& dayStart()
{
    static const DateTime start = DateTime::local(2024, 5, 15);
    return start;
}

TaskBlock block(int i, const DateTime& start, Duration length)
{
    TaskBlock b;
    b.id = QString::number(i);
    b.rootTaskId = b.id;
    b.title = b.id;
    b.colorValue = 0xFF3366CC;
    b.start = start;
    b.end = start + length;
    b.originalPlannedSeconds = length.inSeconds();
    b.createdAt = start;
    b.updatedAt = start;
    return b;
}

// 500 blocks of 1 to 4 minutes at random starts over the day, in no order.
const QList<TaskBlock>& randomDay()
{
    static const QList<TaskBlock> rows = [] {
        QList<TaskBlock> out;
        std::uint64_t state = 42;
        const auto next = [&state] {
            // A linear congruential generator that relies on unsigned 64-bit wrap-around. The low
            // bits of such a generator repeat quickly, so the shift drops 33 of them and keeps the
            // upper 31.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return state >> 33;
        };
        for (int i = 0; i < kBlocks; ++i) {
            // Drawn in statements of their own because the order in which function arguments are
            // evaluated is not fixed. A block starting in the last minutes can run past midnight,
            // beyond the searched day.
            const auto offset = static_cast<std::int64_t>(next() % 86400);
            const auto minutes = static_cast<std::int64_t>(1 + next() % 4);
            out << block(i, dayStart() + Duration::fromSeconds(offset), Duration::fromMinutes(minutes));
        }
        return out;
    }();
    return rows;
}

// One-minute blocks every 172 s: 500 free stretches, none an hour long, so
// every stretch is searched.
const QList<TaskBlock>& combDay()
{
    // Blocks leave 172 - 60 = 112 s between them. The last starts at 499 * 172 = 85,828 s and ends
    // at 85,888 s, which leaves 512 s up to midnight, the longest stretch of all.
    static const QList<TaskBlock> rows = [] {
        QList<TaskBlock> out;
        for (int i = 0; i < kBlocks; ++i)
            out << block(i, dayStart() + Duration::fromSeconds(std::int64_t{i} * 172), Duration::fromMinutes(1));
        return out;
    }();
    return rows;
}

void BM_FindGaps_RandomDay_30m(benchmark::State& state)
{
    const QList<TaskBlock>& rows = randomDay();
    const DateTime end = dayStart().addDays(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrin::models::findGaps(Duration::fromMinutes(30), dayStart(), end, rows));
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_FindGaps_RandomDay_30m);

void BM_FindGaps_CombDay_NoFit(benchmark::State& state)
{
    const QList<TaskBlock>& rows = combDay();
    const DateTime end = dayStart().addDays(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrin::models::findGaps(Duration::fromHours(1), dayStart(), end, rows));
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_FindGaps_CombDay_NoFit);

} // namespace

BENCHMARK_MAIN();
