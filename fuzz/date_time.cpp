// The date-time reader: any text gives a value or nothing, parse agrees with
// tryParse, and the written form of a value reads back as the same instant.
#include "fuzz_support.h"

#include "platform/time/date_time.h"
#include "platform/base/errors.h"

using namespace tavrin;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::fixZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    const auto value = DateTime::tryParse(input);
    try {
        const DateTime again = DateTime::parse(input);
        fuzz::check(value && *value == again, "parse and tryParse disagree", input);
    } catch (const FormatError&) {
        fuzz::check(!value, "parse failed where tryParse read a value", input);
    }
    if (!value)
        return 0;
    const QString written = value->toIso8601();
    const auto back = DateTime::tryParse(written);
    fuzz::check(back && *back == *value, "written form does not read back", input + QStringLiteral(" -> ") + written);
    (void)value->toDateKey();
    return 0;
}
