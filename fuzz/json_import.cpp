// Entries of a JSON export as the import reads them: each object converts
// to a complete row or to nothing, or fails with an Error, and a row it gives
// has a usable id and a span that ends after it starts.
#include "fuzz_support.h"

#include "exchange/json_import.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::fixZone();
    const auto doc = json::tryParse(fuzz::bytes(data, size));
    if (!doc)
        return 0;
    const DateTime now = DateTime::local(2025, 3, 10, 8);
    auto one = [&](const json::Json& entry) {
        if (!entry.is_object())
            return;
        try {
            const auto block = exchange::JsonImport::_toBlock(entry, now);
            if (!block)
                return;
            fuzz::check(!block->id.isEmpty(), "empty id");
            fuzz::check(block->start < block->end, "span", block->id);
            fuzz::check(block->completionRatio >= 0.0 && block->completionRatio <= 1.0, "completion", block->id);
            fuzz::check(block->colorValue >= 0 && block->colorValue <= 0xFFFFFFFFll, "colour", block->id);
        } catch (const Error&) {
        }
    };
    if (doc->is_array())
        for (const auto& e : *doc)
            one(e);
    else
        one(*doc);
    return 0;
}
