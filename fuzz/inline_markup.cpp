// Inline markup: runs are never empty and neighbours never share a style;
// the live drawing with markers shown draws every character once, in order.
#include "fuzz_support.h"

#include "models/text/inline_markup.h"

using namespace tavrin;
using namespace tavrin::models;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    const QList<MarkupSpan> spans = parseInline(input);
    for (qsizetype i = 0; i < spans.size(); ++i) {
        fuzz::check(!spans[i].text.isEmpty(), "empty run", input);
        if (i > 0)
            fuzz::check(!(spans[i].style == spans[i - 1].style), "neighbouring runs share a style", input);
    }
    (void)hasInlineMarkup(input);
    const MarkupLook look;
    fuzz::check(renderMarkup(input, look, true).plainText() == input, "shown markers do not give the text back",
                input);
    (void)renderMarkup(input, look, false);
    return 0;
}
