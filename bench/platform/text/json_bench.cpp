// JSON text: our writer beside nlohmann's dump, and parsing, on a ~1 MB document.
#include "platform/text/json.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

using tavrin::json::Json;

namespace {

// Records shaped like the stored ones: short keys, texts, ids, reals, flags.
const Json& document()
{
    // Built on the first call and kept, so the five benchmarks share one document. Each fetches it
    // before its timing loop, which leaves the building out of the figures.
    static const Json doc = [] {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> reals(0.0, 1000.0);
        Json items = Json::array();
        std::size_t size = 0;
        // The text size ends the loop, not a count of items. Only the items' own compact text is
        // added up, without the commas and the outer object, so the whole comes out slightly above
        // 1,000,000 bytes.
        for (int i = 0; size < 1'000'000; ++i) {
            Json item = Json::object();
            item["id"] = i;
            item["t"] = "Task number " + std::to_string(i) + " — écrire le rapport";
            item["n"] = "Line one\nline \"two\"\tand a tab";
            item["p"] = reals(random);
            // The cast keeps a whole number a real: 42 is stored as 42.0, a floating value and not
            // an integer.
            item["w"] = static_cast<double>(random() % 100);
            // Gives 0 to 4294967294, often past the 32-bit signed range, held as a signed 64-bit
            // integer.
            item["c"] = static_cast<std::int64_t>(random() % 0xFFFFFFFF);
            item["d"] = (random() & 1) != 0;
            item["tags"] = Json::array({"home", "work", static_cast<std::int64_t>(i % 7)});
            // Dividing by 1e9 leaves reals below 0.000001, with long fractions or exponents to
            // write and read; null and an empty array are covered here too.
            item["m"] = Json::object({{"x", reals(random) / 1e9}, {"y", nullptr}, {"z", Json::array()}});
            size += tavrin::json::write(item).size();
            items.push_back(std::move(item));
        }
        return Json::object({{"v", 1}, {"items", std::move(items)}});
    }();
    return doc;
}

// Takes the bytes of one pass and multiplies them by the passes run, so call it after the timing
// loop.
void setBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_WriteCompact(benchmark::State& state)
{
    const Json& doc = document();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = tavrin::json::write(doc);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    setBytes(state, bytes);
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

void BM_WriteIndented(benchmark::State& state)
{
    // The rate counts the indented text's own length, so compare times, not bytes per second, with
    // the compact writers.
    const Json& doc = document();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = tavrin::json::writeIndented(doc);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    setBytes(state, bytes);
}
BENCHMARK(BM_WriteIndented)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state)
{
    const Json& doc = document();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = doc.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    setBytes(state, bytes);
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state)
{
    // Both parsers read text from the same writer, so their input is identical byte for byte.
    const std::string text = tavrin::json::write(document());
    for (auto _ : state) {
        Json value = tavrin::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    setBytes(state, text.size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state)
{
    const std::string text = tavrin::json::write(document());
    for (auto _ : state) {
        Json value = Json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    setBytes(state, text.size());
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
