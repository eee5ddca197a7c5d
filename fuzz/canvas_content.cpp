// Canvas content: any stored text reads or fails with a FormatError, exactly
// as the JSON tree and its readers take it; the written form is the tree
// writer's and is stable: it reads back to content that writes the same text.
#include "fuzz_support.h"

#include "models/board/canvas_content.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

using namespace tavrin;
using namespace tavrin::models;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    std::optional<CanvasContent> tree;
    try {
        tree = CanvasContent::fromJson(json::parse(input));
    } catch (const FormatError&) {
    }
    CanvasContent content;
    try {
        content = CanvasContent::decode(input);
    } catch (const FormatError&) {
        fuzz::check(!tree || input.isEmpty(), "text the tree reads was refused", input);
        return 0;
    }
    fuzz::check(input.isEmpty() ? content.isEmpty() : tree == content, "read differently from the tree", input);
    (void)content.hasContent();
    std::optional<QString> written;
    try {
        written = content.encode();
    } catch (const FormatError&) {
        fuzz::check(false, "read content could not be written", input);
    }
    fuzz::check(!written || *written == json::writeQ(content.toJson()), "written differently from the tree", input);
    fuzz::check(written.has_value() != content.isEmpty(), "empty canvas not written as nothing");
    fuzz::check(CanvasContent::decode(written).encode() == written, "written canvas reads back differently", input);
    return 0;
}
