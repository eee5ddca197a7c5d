// Recurrence rule texts: a weekday-set text reads or gives nothing, what it
// reads writes back to a text that reads the same, and its labels and next
// dates work for every rule read.
#include "fuzz_support.h"

#include "models/time/recurrence.h"

using namespace tavrin;
using namespace tavrin::models;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::fixZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    (void)MarkerRecurrenceX::parse(input);
    const auto rule = WeekdaySetRule::parse(input);
    if (!rule)
        return 0;
    fuzz::check(!rule->selected.isEmpty(), "empty weekday set", input);
    const QString written = rule->encode();
    fuzz::check(WeekdaySetRule::parse(written) == rule, "written rule reads back differently", input);
    (void)rule->label();
    const int count = 4 * int(rule->selected.size());
    const auto next = nextWeekdayOccurrences(*rule, DateTime::local(2025, 3, 10, 9, 30), count);
    fuzz::check(next.size() == count, "fewer dates than asked for", input);
    return 0;
}
