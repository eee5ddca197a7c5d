#pragma once

// The synced-block index of all tasks, kept from one list of task rows to
// the next so that a change costs what changed, not what is stored.

#include "models/pages/synced_blocks.h"

#include <memory>
#include <span>

namespace tavrin::models {

class SyncedIndexBuilder {
public:
    SyncedIndexBuilder();
    ~SyncedIndexBuilder();
    SyncedIndexBuilder(const SyncedIndexBuilder&) = delete;
    SyncedIndexBuilder& operator=(const SyncedIndexBuilder&) = delete;

    // Brings the index to SyncedBlocks::index(tasks, now); false when that
    // left it as it was. Rows the list before shared with this one (the
    // same texts, as a patched list keeps them) are passed over unread, so
    // the list should be the one before with some rows dropped, read again
    // or added; any other list is read whole, with the same result.
    bool update(const data::SharedRows<data::TaskBlock>& tasks, const DateTime& now);

    // Which rows of a list differ from the list before it: the places there
    // of the rows that left it or were read again, and the places in the new
    // list of the rows read afresh, both ascending. Every other row is the
    // row before, in the same order.
    struct Delta {
        std::span<const qsizetype> left;
        std::span<const qsizetype> read;
    };
    // The same, reading only the rows the delta names, when it is told what
    // changed against the list given last; a delta that does not fit that
    // list is not trusted and the list is compared as above.
    bool update(const data::SharedRows<data::TaskBlock>& tasks, const DateTime& now, const Delta& delta);

    // Shares its data with later values: copying it is cheap.
    const SyncedBlockIndex& index() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace tavrin::models
