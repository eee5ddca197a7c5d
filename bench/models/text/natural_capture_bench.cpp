/*
 * Times parseCapture() on a long line that ends in date, time and length phrases, on an equally
 * long line without them, and on a short everyday line. Each line is built before its timed loop,
 * and all are parsed against the same fixed moment, so relative words such as "tomorrow" resolve
 * alike on each run.
 */
#include "models/text/natural_capture.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace tavrin;
using namespace tavrin::models;

namespace {

const DateTime kNow = DateTime::local(2025, 6, 11, 10, 10);

// About 200 characters, as a long quick-capture line grows.
QString longLine(bool withPhrases)
{
    QString line = QStringLiteral("prepare the quarterly planning review with the design and platform teams, "
                                  "collect open questions from the backlog, draft the agenda and send the "
                                  "invites to everyone involved");
    // The phrases are 28 characters long, so the sentence is cut to 172 to make 200 in total. The
    // plain line pads its 173 characters with 27 x's to reach the same length.
    const QString phrases = QStringLiteral(" next friday 2:30pm for 1.5h");
    if (withPhrases)
        return line.left(200 - phrases.size()) + phrases;
    return line.leftJustified(200, u'x');
}

void BM_ParseCaptureWithPhrases(benchmark::State& state)
{
    const QString line = longLine(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseCapture(line, kNow));
    state.SetLabel(QStringLiteral("%1 chars").arg(line.size()).toStdString());
}
BENCHMARK(BM_ParseCaptureWithPhrases);

void BM_ParseCapturePlainText(benchmark::State& state)
{
    const QString line = longLine(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseCapture(line, kNow));
    state.SetLabel(QStringLiteral("%1 chars").arg(line.size()).toStdString());
}
BENCHMARK(BM_ParseCapturePlainText);

void BM_ParseCaptureShort(benchmark::State& state)
{
    const QString line = QStringLiteral("review notes tomorrow 2pm for 90m");
    for (auto _ : state)
        benchmark::DoNotOptimize(parseCapture(line, kNow));
}
BENCHMARK(BM_ParseCaptureShort);

} // namespace

BENCHMARK_MAIN();
