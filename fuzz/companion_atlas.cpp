// The companion's atlas JSON: it reads or fails with a FormatError of one
// line; an atlas read has an idle sequence and sequences that play: each of
// them, started and ticked on through the time it takes and past it, shows
// one of its frames and hands over when it ends.
#include "fuzz_support.h"

#include "models/companion/companion_atlas.h"
#include "models/companion/companion_life.h"
#include "platform/base/errors.h"

using namespace tavrin;
using namespace tavrin::models;

namespace {

bool holds(const CompanionSequence& s, const CompanionFrame& f)
{
    for (const CompanionFrame& frame : s.frames)
        if (&frame == &f)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    std::shared_ptr<const CompanionAtlas> atlas;
    try {
        atlas = std::make_shared<const CompanionAtlas>(CompanionAtlas::parse(input));
    } catch (const FormatError& e) {
        fuzz::check(fuzz::isOneLine(e.message()), "refusal not one line", e.message());
        return 0;
    }
    fuzz::check(atlas->sequence(QStringLiteral("idle")) != nullptr, "no idle sequence", input);
    fuzz::check(CompanionAtlas::fromJson(json::parse(input)) == *atlas, "two readings differ", input);
    int played = 0;
    for (auto it = atlas->sequences.cbegin(); it != atlas->sequences.cend() && played < 8; ++it, ++played) {
        const CompanionSequence& s = it.value();
        fuzz::check(s.fps > 0 && !s.frames.isEmpty(), "a sequence that cannot play", it.key());
        const Duration length = s.duration();
        fuzz::check(length.inMicroseconds() >= 0, "negative length", it.key());
        CompanionLife life(QStringLiteral("idle"), atlas);
        life.play(it.key(), QStringLiteral("idle"));
        const std::int64_t end = length.inMicroseconds();
        for (const std::int64_t us : {std::int64_t(0), std::int64_t(1), std::int64_t(40000), end / 2, end - 1, end,
                                      end + 1, std::int64_t(86400) * 1000000}) {
            life.tick(Duration::fromMicroseconds(std::max<std::int64_t>(us, 0)));
            fuzz::check(holds(life.sequence(), life.frame()), "a frame outside its sequence", it.key());
            const auto [w, h] = life.squash();
            fuzz::check(w >= 1 && w <= 1.08 && h >= 0.92 && h <= 1, "squash", it.key());
        }
        const bool ends = !s.loop && it.key() != QStringLiteral("idle") && end <= 86400ll * 1000000;
        fuzz::check(!ends || life.animation() == QStringLiteral("idle"),
                    "a sequence played once did not hand over", it.key());
    }
    return 0;
}
