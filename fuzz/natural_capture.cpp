// Natural-date capture: every line gives a result, its spans lie inside the
// line, and the end is not before the start.
#include "fuzz_support.h"

#include "models/text/natural_capture.h"

using namespace tavrin;
using namespace tavrin::models;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::fixZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = fuzz::text(data, size);
    const ParsedCapture parsed = parseCapture(line, DateTime::local(2025, 3, 10, 8, 17));
    for (const CaptureSpan& span : parsed.spans)
        fuzz::check(span.start >= 0 && span.start <= span.end && span.end <= line.size(), "span outside the line",
                    line);
    (void)parsed.end();
    return 0;
}
