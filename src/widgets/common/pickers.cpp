/*
 * Holds one process-wide slot for each kind of picker and for the mention bar maker, and forwards
 * calls to whatever is in them. A setter swaps its slot and returns the old callable, so a caller
 * can put it back later. The show functions copy the callable into their coroutine frame and await
 * it; with an empty slot they finish without suspending.
 */
#include "widgets/common/pickers.h"

namespace tavrin::widgets {

namespace {

BlockKindPicker& kindPicker()
{
    // Built on first use, so registration works in whatever order source files are initialised.
    static BlockKindPicker picker;
    return picker;
}

BlockLinkPicker& linkPicker()
{
    static BlockLinkPicker picker;
    return picker;
}

StickerPicker& stickerPicker()
{
    static StickerPicker picker;
    return picker;
}

MentionBarMaker& barMaker()
{
    static MentionBarMaker maker;
    return maker;
}

template <typename F>
F replaced(F& slot, F next)
{
    F previous = std::move(slot);
    slot = std::move(next);
    return previous;
}

} // namespace

BlockKindPicker setBlockKindPicker(BlockKindPicker picker) { return replaced(kindPicker(), std::move(picker)); }
BlockLinkPicker setBlockLinkPicker(BlockLinkPicker picker) { return replaced(linkPicker(), std::move(picker)); }
MentionBarMaker setMentionBarMaker(MentionBarMaker maker) { return replaced(barMaker(), std::move(maker)); }
StickerPicker setStickerPicker(StickerPicker picker) { return replaced(stickerPicker(), std::move(picker)); }
bool hasStickerPicker() { return bool(stickerPicker()); }

Task<void> showStickerPicker(QWidget* context, StickerPick pick)
{
    // A lambda's captures live inside the callable, so the copy must last until the await ends.
    const StickerPicker picker = stickerPicker();
    if (!picker)
        co_return;
    co_await picker(context, std::move(pick));
}

Task<std::optional<models::PageBlockKind>> showBlockKindPicker(QWidget* context)
{
    // A copy: the picker may be replaced while it is open.
    const BlockKindPicker picker = kindPicker();
    if (!picker)
        co_return std::nullopt;
    co_return co_await picker(context);
}

Task<std::optional<data::TaskBlock>> showBlockLinkPicker(QWidget* context, QString sourceId)
{
    const BlockLinkPicker picker = linkPicker();
    if (!picker)
        co_return std::nullopt;
    co_return co_await picker(context, std::move(sourceId));
}

MentionBarView* makeMentionBar(QString sourceId, MentionLink onLink, QWidget* parent)
{
    // Plain call, no coroutine: the maker runs before this returns.
    return barMaker() ? barMaker()(std::move(sourceId), std::move(onLink), parent) : nullptr;
}

} // namespace tavrin::widgets
