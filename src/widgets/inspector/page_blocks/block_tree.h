#pragma once

// The edits of a page's block tree behind the page block list: finding and
// locating blocks by id at any depth, and the moves, re-parents and groupings
// the cards and the tool bar ask for. Pure: every edit returns a new list in
// which only the changed path is rebuilt.

#include "models/pages/page_block.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin::widgets::page_blocks {

using Blocks = QList<models::PageBlock>;

// The kinds a page's tree holds, as a set over the 41 kinds.
class KindSet {
public:
    void insert(models::PageBlockKind kind) { m_bits |= bit(kind); }
    bool contains(models::PageBlockKind kind) const { return m_bits & bit(kind); }
    bool isEmpty() const { return m_bits == 0; }
    bool operator==(const KindSet&) const = default;

private:
    static quint64 bit(models::PageBlockKind kind) { return quint64(1) << int(kind); }
    quint64 m_bits = 0;
};

struct Located {
    int index = 0;
    std::optional<QString> parentId; // none at the top level
    Blocks siblings;
};

// Depth first, a block before its children.
std::optional<models::PageBlock> findBlock(const Blocks& blocks, const QString& id);
std::optional<Located> locateBlock(const Blocks& blocks, const QString& id,
                                   const std::optional<QString>& parent = std::nullopt);

// change applied to the sibling list that holds the id; the input itself
// when the id is nowhere.
Blocks withSiblingsOf(const Blocks& blocks, const QString& id, const std::function<Blocks(const Blocks&)>& change);
// The block of that id, at any depth, replaced by change(block).
Blocks replaceNode(const Blocks& blocks, const QString& id,
                   const std::function<models::PageBlock(const models::PageBlock&)>& change);

// After the top-level block afterId; at the end when it is not there.
Blocks insertAfter(const Blocks& blocks, const QString& afterId, const models::PageBlock& block);
Blocks deleteBlock(const Blocks& blocks, const QString& id);
// Among its siblings; unchanged beyond the first or last place.
Blocks moveBlock(const Blocks& blocks, const QString& id, int delta);
// The copy right after the block; none when the id names no block.
std::optional<Blocks> duplicateBlock(const Blocks& blocks, const QString& id, const models::IdSource& nextId);

// None when refused: onto or after itself, into itself or a group nested in
// it, an unknown id, or an intoFrameId that names no block (the block would
// leave the page).
std::optional<Blocks> reparentBlock(const Blocks& blocks, const QString& id, const std::optional<QString>& afterId,
                                    const std::optional<QString>& intoFrameId);

struct Regrouped {
    Blocks blocks;
    std::optional<QString> groupId; // the group that now holds the block
};
// A new group in the block's place with the block inside.
Regrouped wrapInGroup(const Blocks& blocks, const QString& id, const models::IdSource& nextId);
bool canMoveIntoGroupAbove(const Blocks& blocks, const QString& id);
// Appended to the group (kind frame, not toggle) right above it.
Regrouped moveIntoGroupAbove(const Blocks& blocks, const QString& id);

// How many levels the tree has (a flat page: 1, none: 0). A tree of more
// than PageBlock::kMaxDepth + 1 levels loses its deepest blocks when stored.
int treeLevels(const Blocks& blocks);
bool storable(const Blocks& blocks);

// The page-part kinds placed anywhere in the tree.
KindSet placedKinds(const Blocks& blocks);

// Every table of the tree, depth first: (id, trimmed title or "Untitled table").
QList<std::pair<QString, QString>> tableSources(const Blocks& blocks);
// One name per header cell: trimmed, or "Column " and its number from 1.
QStringList columnNames(const models::PageBlock& table);

// A copy in which an empty id or one met before (depth first) gets a fresh
// id, so that every operation addresses exactly one block; the input
// itself when every id is already unique.
Blocks withUniqueIds(const Blocks& blocks, const models::IdSource& nextId);

} // namespace tavrin::widgets::page_blocks
