// The JSON reader and writer: any bytes give a value or a FormatError, and
// every value read writes and reads back the same, compact and indented.
#include "fuzz_support.h"

#include "platform/base/errors.h"
#include "platform/text/json.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto input = fuzz::bytes(data, size);
    const std::optional<json::Json> value = json::tryParse(input);
    try {
        const auto again = json::parse(input);
        fuzz::check(value && *value == again, "parse and tryParse disagree");
    } catch (const FormatError&) {
        fuzz::check(!value, "parse failed where tryParse read a value");
    }
    if (!value)
        return 0;
    const std::string compact = json::write(*value);
    fuzz::check(json::parse(compact) == *value, "compact text reads back differently",
                QString::fromStdString(compact));
    const std::string indented = json::writeIndented(*value);
    fuzz::check(json::parse(indented) == *value, "indented text reads back differently");
    fuzz::check(json::write(json::parse(compact)) == compact, "writing is not stable");
    return 0;
}
