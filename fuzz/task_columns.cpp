// The JSON columns of the task row. The first byte picks the column, the
// rest is its stored text: every text reads or fails with a FormatError, and
// the written form of what was read is stable: it reads back to a value that
// writes the same text.
#include "fuzz_support.h"

#include "models/board/board_layout.h"
#include "models/companion/record_json.h"
#include "models/pages/block_page.h"
#include "models/tasks/collection.h"
#include "models/tasks/collection_filters.h"
#include "models/tasks/task_records.h"
#include "models/tasks/view_lens.h"
#include "platform/base/errors.h"

#include <functional>

using namespace tavrin;
using namespace tavrin::models;

namespace {

// encode(decode(text)) must read back to a value that writes the same.
template <class Text, class Decode, class Encode>
void roundTrip(const Text& text, Decode decode, Encode encode, const char* column)
{
    std::optional<decltype(decode(text))> value;
    try {
        value.emplace(decode(text));
    } catch (const FormatError&) {
        return;
    }
    const auto written = encode(*value);
    fuzz::check(encode(decode(written)) == written, column, std::optional<QString>(text).value_or(QString()));
}

std::optional<QString> some(const QString& text) { return text; }

const std::function<void(const QString&)> kColumns[] = {
    [](const QString& t) { roundTrip(t, decodeChecklist, encodeChecklist, "checklist_json"); },
    [](const QString& t) { roundTrip(t, decodeHistory, encodeHistory, "history_json"); },
    [](const QString& t) { roundTrip(t, decodeCompletedSegments, encodeCompletedSegments, "completed_segments_json"); },
    [](const QString& t) { roundTrip(t, decodeComments, encodeComments, "comments_json"); },
    [](const QString& t) { roundTrip(t, decodeAttachments, encodeAttachments, "attachments_json"); },
    [](const QString& t) {
        roundTrip(some(t), decodeAdditionalPages, encodeAdditionalPages, "additional_pages_json");
        try {
            const auto pages = decodeAdditionalPages(t);
            (void)buildPageTree(pages);
            (void)flattenPageTree(pages);
        } catch (const FormatError&) {
        }
    },
    [](const QString& t) {
        roundTrip(some(t), BoardLayout::decode, [](const BoardLayout& b) { return b.encode(); }, "board_frame_json");
    },
    [](const QString& t) {
        roundTrip(
            some(t), Collection::decode,
            [](const std::optional<Collection>& c) { return c ? std::optional(c->encode()) : std::nullopt; },
            "collection_json");
    },
    [](const QString& t) {
        roundTrip(
            some(t), FilterRule::decode,
            [](const std::optional<FilterRule>& r) { return r ? std::optional(r->encode()) : std::nullopt; },
            "rule_json");
    },
    [](const QString& t) {
        roundTrip(
            some(t), ViewLens::decode,
            [](const std::optional<ViewLens>& l) { return l ? ViewLens::encode(*l) : std::nullopt; }, "lens_json");
    },
    [](const QString& t) { (void)detail::parseStored(t); },
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::fixZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto& column = kColumns[data[0] % std::size(kColumns)];
    column(fuzz::text(data + 1, size - 1));
    return 0;
}
