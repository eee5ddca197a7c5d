// Page blocks: any stored text reads as blocks or fails with a FormatError,
// the blocks' own helpers cope with whatever was read, and the written form
// is stable: it reads back to blocks that write the same text. (Keys outside
// a block's kind are read but not written, so the first write may lose them.)
#include "fuzz_support.h"

#include "models/pages/page_block.h"
#include "platform/base/errors.h"

using namespace tavrin;
using namespace tavrin::models;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    QList<PageBlock> blocks;
    try {
        blocks = decodePageBlocks(input);
    } catch (const FormatError&) {
        return 0;
    }
    for (const PageBlock& block : blocks) {
        const auto all = block.descendants();
        (void)block.rowCount();
        (void)block.columnCount();
        (void)block.normalizedCells();
        if (all.size() > 1) {
            (void)block.removeDescendant(all.back().id);
            (void)block.replaceDescendant(all.back().id, [](const PageBlock& b) { return b; });
        }
    }
    const auto written = encodePageBlocks(blocks);
    fuzz::check(written.has_value() != blocks.isEmpty(), "empty list not written as nothing");
    if (written)
        fuzz::check(encodePageBlocks(decodePageBlocks(*written)) == written, "written blocks read back differently",
                    input);
    return 0;
}
