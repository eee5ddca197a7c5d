// Canvas content: any stored text reads or fails with a FormatError, and the
// written form is stable: it reads back to content that writes the same text.
#include "fuzz_support.h"

#include "models/board/canvas_content.h"
#include "platform/base/errors.h"

using namespace tavrin;
using namespace tavrin::models;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    CanvasContent content;
    try {
        content = CanvasContent::decode(input);
    } catch (const FormatError&) {
        return 0;
    }
    (void)content.hasContent();
    const auto written = content.encode();
    fuzz::check(written.has_value() != content.isEmpty(), "empty canvas not written as nothing");
    fuzz::check(CanvasContent::decode(written).encode() == written, "written canvas reads back differently", input);
    return 0;
}
