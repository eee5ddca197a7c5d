/*
 * Times the conversions between instants and calendar fields, in local time and UTC, with
 * QDateTime doing the same work beside DateTime, and a round trip through ISO text. The benchmarks
 * share one list of instants, built on first use; building it also sets the process's time zone,
 * so a benchmark must fetch the list before it converts anything to local time. Each adds its
 * results into a sum handed to DoNotOptimize, which keeps the conversions from being optimised
 * away, and reports its rate in values per second.
 */
#include "platform/time/date_time.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

using tavrin::DateTime;

namespace {

constexpr int kCount = 1000000;

// A million instants spread over 1990..2040, in a zone with daylight saving.
const std::vector<std::int64_t>& sampleMicros()
{
    // The zone is set inside this initialiser, so it holds whichever benchmark a filter runs
    // first, and replaces a TZ already in the environment.
    static const std::vector<std::int64_t> values = [] {
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library read the new TZ; localtime_r need not do so by itself.
        tzset();
        const std::int64_t from = DateTime::utc(1990).microsecondsSinceEpoch();
        const std::int64_t span = DateTime::utc(2040).microsecondsSinceEpoch() - from;
        std::vector<std::int64_t> out;
        out.reserve(kCount);
        std::uint64_t state = 42;
        for (int i = 0; i < kCount; ++i) {
            // A linear congruential step that relies on unsigned wrap-around. The fixed seed gives
            // the same instants on every run.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The low bits of such a generator repeat soon, so 11 are dropped. The 53 left reach
            // about 9.0e15, still above the span of about 1.6e15 µs. The remainder stays below
            // span, so 2040 itself is never reached.
            out.push_back(from + static_cast<std::int64_t>((state >> 11) % static_cast<std::uint64_t>(span)));
        }
        return out;
    }();
    return values;
}

void finish(benchmark::State& state)
{
    // Right only for a benchmark that visits the whole list in each iteration.
    state.SetItemsProcessed(state.iterations() * kCount);
}

// One zone conversion per value for year, month, day and hour.
void BM_LocalFields(benchmark::State& state)
{
    const auto& values = sampleMicros();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::int64_t us : values) {
            const DateTime::Fields f = DateTime::fromMicrosecondsSinceEpoch(us).fields();
            sum += f.year + f.month + f.day + f.hour;
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}
BENCHMARK(BM_LocalFields)->Unit(benchmark::kMillisecond);

// The same through the four accessors: four conversions per value.
void BM_LocalAccessors(benchmark::State& state)
{
    const auto& values = sampleMicros();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::int64_t us : values) {
            const DateTime d = DateTime::fromMicrosecondsSinceEpoch(us);
            sum += d.year() + d.month() + d.day() + d.hour();
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}
BENCHMARK(BM_LocalAccessors)->Unit(benchmark::kMillisecond);

void BM_QDateTimeLocalFields(benchmark::State& state)
{
    const auto& values = sampleMicros();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::int64_t us : values) {
            // QDateTime counts milliseconds. The instants are all after 1970, so the division
            // rounds down and leaves date and hour unchanged.
            const QDateTime q = QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::LocalTime);
            const QDate date = q.date();
            sum += date.year() + date.month() + date.day() + q.time().hour();
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}
BENCHMARK(BM_QDateTimeLocalFields)->Unit(benchmark::kMillisecond);

void BM_UtcFields(benchmark::State& state)
{
    const auto& values = sampleMicros();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::int64_t us : values) {
            // The true asks for UTC fields in place of the default local ones.
            const DateTime::Fields f = DateTime::fromMicrosecondsSinceEpoch(us, true).fields();
            sum += f.year + f.month + f.day + f.hour;
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}
BENCHMARK(BM_UtcFields)->Unit(benchmark::kMillisecond);

void BM_QDateTimeUtcFields(benchmark::State& state)
{
    const auto& values = sampleMicros();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::int64_t us : values) {
            const QDateTime q = QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::UTC);
            const QDate date = q.date();
            sum += date.year() + date.month() + date.day() + q.time().hour();
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}
BENCHMARK(BM_QDateTimeUtcFields)->Unit(benchmark::kMillisecond);

// Wall time to instant, the other direction.
void BM_LocalConstruct(benchmark::State& state)
{
    const auto& values = sampleMicros();
    // The fields are worked out before the timing loop, so only the way back to an instant is
    // timed. Fractions of a second are not passed on, and an hour repeated in autumn is ambiguous,
    // so the sum need not match the original instants.
    std::vector<DateTime::Fields> fields;
    fields.reserve(values.size());
    for (const std::int64_t us : values)
        fields.push_back(DateTime::fromMicrosecondsSinceEpoch(us).fields());
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const DateTime::Fields& f : fields)
            sum += DateTime::local(f.year, f.month, f.day, f.hour, f.minute, f.second).microsecondsSinceEpoch();
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}
BENCHMARK(BM_LocalConstruct)->Unit(benchmark::kMillisecond);

void BM_QDateTimeLocalConstruct(benchmark::State& state)
{
    const auto& values = sampleMicros();
    // Filled through DateTime as well, so both constructors get the same input; this sum is in
    // milliseconds, the other in microseconds.
    std::vector<DateTime::Fields> fields;
    fields.reserve(values.size());
    for (const std::int64_t us : values)
        fields.push_back(DateTime::fromMicrosecondsSinceEpoch(us).fields());
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const DateTime::Fields& f : fields)
            sum += QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), Qt::LocalTime)
                       .toMSecsSinceEpoch();
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}
BENCHMARK(BM_QDateTimeLocalConstruct)->Unit(benchmark::kMillisecond);

void BM_IsoWriteAndParse(benchmark::State& state)
{
    const auto& values = sampleMicros();
    for (auto _ : state) {
        std::int64_t sum = 0;
        // Takes every tenth value, 100,000 an iteration. The item count after the loop divides by
        // the same 10, so change both together; one item is a write and a parse.
        for (int i = 0; i < kCount; i += 10) {
            const QString text = DateTime::fromMicrosecondsSinceEpoch(values[i]).toIso8601();
            sum += DateTime::parse(text).microsecondsSinceEpoch();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (kCount / 10));
}
BENCHMARK(BM_IsoWriteAndParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
