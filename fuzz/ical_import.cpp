// The calendar reader: any text gives events and problem texts without
// throwing; every event has a uid, a title and an end after its start, and
// the same text always reads the same.
#include "fuzz_support.h"

#include "exchange/ics_parser.h"

using namespace tavrin;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::fixZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    const auto result = exchange::parseIcs(input);
    for (const auto& ev : result.events) {
        fuzz::check(!ev.uid.isEmpty(), "event without a uid", input);
        fuzz::check(!ev.title.isEmpty(), "event without a title", input);
        fuzz::check(ev.end.isAfter(ev.start), "event ends before it starts", input);
    }
    fuzz::check(exchange::parseIcs(input) == result, "two readings of one text differ", input);
    return 0;
}
