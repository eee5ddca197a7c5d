/*
 * Edits and queries on a tree of blocks, addressed by id. The in-place edits go through
 * withSiblingsOf: siblingsChanged descends to the list that holds the id, lets the caller's change
 * build a new list, and rebuilds the ancestors on the way back up. Re-parenting takes two passes
 * instead, removeEverywhere and then an insertion at the new place. Lookups stop at the first
 * match, so the edits count on distinct ids, which withUniqueIds establishes.
 */
#include "widgets/inspector/page_blocks/block_tree.h"

#include "models/pages/page_layout.h"

#include <QSet>

#include <algorithm>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using models::PageBlockKind;

namespace {

// The change applied where the id sits; found tells whether it was met, so
// untouched branches are shared rather than rebuilt.
Blocks siblingsChanged(const Blocks& blocks, const QString& id, const std::function<Blocks(const Blocks&)>& change,
                       bool& found)
{
    // This whole level is searched before any descent, whereas findBlock enters a block's children
    // before its next sibling. The two agree on which block is meant as long as ids are unique.
    for (const PageBlock& b : blocks)
        if (b.id == id) {
            found = true;
            return change(blocks);
        }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (blocks[i].children.isEmpty())
            continue;
        // found is one flag for the whole recursion. Once it is set, each caller swaps in the new
        // child list and returns, so change runs at most once.
        Blocks children = siblingsChanged(blocks[i].children, id, change, found);
        if (found) {
            Blocks out = blocks;
            out[i].children = std::move(children);
            return out;
        }
    }
    return blocks;
}

// Unlike siblingsChanged this drops all blocks with the id, at any depth, together with their
// children.
Blocks removeEverywhere(const Blocks& blocks, const QString& id)
{
    Blocks out;
    out.reserve(blocks.size());
    bool changed = false;
    for (const PageBlock& b : blocks) {
        if (b.id == id) {
            changed = true;
            continue;
        }
        if (!b.children.isEmpty()) {
            Blocks children = removeEverywhere(b.children, id);
            // A branch without the id comes back as the very list passed in, so shared storage
            // means nothing below was removed. Returning a fresh equal list at the end would make
            // every branch look changed.
            if (!children.isSharedWith(b.children)) {
                PageBlock copy = b;
                copy.children = std::move(children);
                out.append(std::move(copy));
                changed = true;
                continue;
            }
        }
        out.append(b);
    }
    return changed ? out : blocks;
}

qsizetype indexOf(const Blocks& blocks, const QString& id)
{
    for (qsizetype i = 0; i < blocks.size(); ++i)
        if (blocks[i].id == id)
            return i;
    return -1;
}

// Without afterId the block goes to the front. An afterId missing from the list ends there too,
// because indexOf gives -1 and -1 + 1 is 0; after index 2 it lands at 3.
Blocks insertedAt(Blocks list, const std::optional<QString>& afterId, const PageBlock& moved)
{
    const qsizetype at = afterId ? indexOf(list, *afterId) + 1 : 0;
    list.insert(std::clamp<qsizetype>(at, 0, list.size()), moved);
    return list;
}

// Puts the block among the children of frameId, wherever that sits. placed stops the loops at all
// levels after the first hit, and when it stays false the untouched input is returned.
Blocks placeInto(const Blocks& blocks, const QString& frameId, const std::optional<QString>& afterId,
                 const PageBlock& moved, bool& placed)
{
    Blocks out = blocks;
    for (qsizetype i = 0; i < out.size() && !placed; ++i) {
        if (out[i].id == frameId) {
            out[i].children = insertedAt(out[i].children, afterId, moved);
            placed = true;
        } else if (!out[i].children.isEmpty()) {
            Blocks children = placeInto(out[i].children, frameId, afterId, moved, placed);
            if (placed)
                out[i].children = std::move(children);
        }
    }
    return placed ? out : blocks;
}

// Depth first, a block before its children; placedKinds and tableSources take their order from
// this.
void visit(const Blocks& blocks, const std::function<void(const PageBlock&)>& f)
{
    for (const PageBlock& b : blocks) {
        f(b);
        visit(b.children, f);
    }
}

} // namespace

std::optional<PageBlock> findBlock(const Blocks& blocks, const QString& id)
{
    for (const PageBlock& b : blocks) {
        if (b.id == id)
            return b;
        if (auto inner = findBlock(b.children, id))
            return inner;
    }
    return std::nullopt;
}

// The recursion hands down b.id as the parent of the next level, so a hit reports the block
// directly above it and the list it was found in.
std::optional<Located> locateBlock(const Blocks& blocks, const QString& id, const std::optional<QString>& parent)
{
    if (const qsizetype i = indexOf(blocks, id); i >= 0)
        return Located{int(i), parent, blocks};
    for (const PageBlock& b : blocks)
        if (!b.children.isEmpty())
            if (auto hit = locateBlock(b.children, id, b.id))
                return hit;
    return std::nullopt;
}

Blocks withSiblingsOf(const Blocks& blocks, const QString& id, const std::function<Blocks(const Blocks&)>& change)
{
    bool found = false;
    return siblingsChanged(blocks, id, change, found);
}

Blocks replaceNode(const Blocks& blocks, const QString& id, const std::function<PageBlock(const PageBlock&)>& change)
{
    return withSiblingsOf(blocks, id, [&](const Blocks& siblings) {
        Blocks out = siblings;
        // The index needs no check: change is called just with the list in which the id was found.
        const qsizetype i = indexOf(out, id);
        out[i] = change(out[i]);
        return out;
    });
}

Blocks insertAfter(const Blocks& blocks, const QString& afterId, const PageBlock& block)
{
    Blocks out = blocks;
    // Nested blocks are not searched, so the id of a block inside a group also sends the new block
    // to the end of the page.
    const qsizetype i = indexOf(out, afterId);
    out.insert(i < 0 ? out.size() : i + 1, block);
    return out;
}

// The block's children go with it, since they are held inside it.
Blocks deleteBlock(const Blocks& blocks, const QString& id)
{
    return withSiblingsOf(blocks, id, [&](const Blocks& siblings) {
        Blocks out;
        for (const PageBlock& b : siblings)
            if (b.id != id)
                out.append(b);
        return out;
    });
}

Blocks moveBlock(const Blocks& blocks, const QString& id, int delta)
{
    return withSiblingsOf(blocks, id, [&](const Blocks& siblings) {
        // With a = 0 and delta = -1, b is -1 and the siblings come back in their old order; with a
        // = 1 and delta = 2 in a list of four, the block ends at index 3.
        const qsizetype a = indexOf(siblings, id), b = a + delta;
        if (b < 0 || b >= siblings.size())
            return siblings;
        Blocks out = siblings;
        out.move(a, b);
        return out;
    });
}

std::optional<Blocks> duplicateBlock(const Blocks& blocks, const QString& id, const models::IdSource& nextId)
{
    const std::optional<PageBlock> block = findBlock(blocks, id);
    // Checked before copying, so an unknown id does not reach duplicateBlockTree.
    if (!block)
        return std::nullopt;
    const PageBlock copy = models::duplicateBlockTree(*block, nextId);
    return withSiblingsOf(blocks, id, [&](const Blocks& siblings) {
        Blocks out = siblings;
        const qsizetype i = indexOf(out, id);
        out.insert(i < 0 ? out.size() : i + 1, copy);
        return out;
    });
}

std::optional<Blocks> reparentBlock(const Blocks& blocks, const QString& id, const std::optional<QString>& afterId,
                                    const std::optional<QString>& intoFrameId)
{
    // An empty optional equals no id, so a move to the front of the page passes this test.
    if (id == intoFrameId || id == afterId)
        return std::nullopt;
    const std::optional<PageBlock> moved = findBlock(blocks, id);
    if (!moved)
        return std::nullopt;
    if (intoFrameId) {
        // A target inside the moved block would vanish with it in the removal below, leaving
        // nowhere to insert. All refusals come before the tree is touched.
        for (const PageBlock& inner : moved->descendants())
            if (inner.id == *intoFrameId)
                return std::nullopt;
        if (!findBlock(blocks, *intoFrameId))
            return std::nullopt;
    }
    // The block is taken out before it is inserted, so afterId is looked up in a list that no
    // longer counts it. moved was copied earlier and still carries the children.
    const Blocks without = removeEverywhere(blocks, id);
    if (!intoFrameId)
        return insertedAt(without, afterId, *moved);
    bool placed = false;
    return placeInto(without, *intoFrameId, afterId, *moved, placed);
}

Regrouped wrapInGroup(const Blocks& blocks, const QString& id, const models::IdSource& nextId)
{
    // An unknown id is answered before nextId is called, so no id is used up for a group that is
    // not made.
    if (!locateBlock(blocks, id))
        return {blocks, std::nullopt};
    PageBlock group;
    group.id = nextId();
    group.kind = PageBlockKind::frame;
    Regrouped out;
    out.groupId = group.id;
    out.blocks = withSiblingsOf(blocks, id, [&](const Blocks& siblings) {
        Blocks list = siblings;
        const qsizetype i = indexOf(list, id);
        // The block is copied into the group before its slot is overwritten. The tree can get one
        // level deeper here: a flat page goes from 1 level to 2, which storable can test.
        group.children = {list[i]};
        list[i] = group;
        return list;
    });
    return out;
}

bool canMoveIntoGroupAbove(const Blocks& blocks, const QString& id)
{
    const std::optional<Located> at = locateBlock(blocks, id);
    return at && at->index > 0 && at->siblings[at->index - 1].kind == PageBlockKind::frame;
}

Regrouped moveIntoGroupAbove(const Blocks& blocks, const QString& id)
{
    if (!canMoveIntoGroupAbove(blocks, id))
        return {blocks, std::nullopt};
    Regrouped out;
    out.blocks = withSiblingsOf(blocks, id, [&](const Blocks& siblings) {
        Blocks list = siblings;
        const qsizetype a = indexOf(list, id);
        // canMoveIntoGroupAbove has ensured a is at least 1. The block is appended before
        // removeAt, while index a still refers to it.
        list[a - 1].children.append(list[a]);
        out.groupId = list[a - 1].id;
        list.removeAt(a);
        return list;
    });
    return out;
}

// A block holding a block that holds a third counts 1 + 1 + 1 = 3; among siblings the deepest
// branch decides.
int treeLevels(const Blocks& blocks)
{
    int levels = 0;
    for (const PageBlock& b : blocks)
        levels = std::max(levels, 1 + treeLevels(b.children));
    return levels;
}

bool storable(const Blocks& blocks)
{
    return treeLevels(blocks) <= PageBlock::kMaxDepth + 1;
}

KindSet placedKinds(const Blocks& blocks)
{
    KindSet kinds;
    visit(blocks, [&](const PageBlock& b) {
        if (models::PageBlockKindX::isPlacement(b.kind))
            kinds.insert(b.kind);
    });
    return kinds;
}

QList<std::pair<QString, QString>> tableSources(const Blocks& blocks)
{
    QList<std::pair<QString, QString>> tables;
    visit(blocks, [&](const PageBlock& b) {
        // Titles may repeat in the result, so the id is what tells two tables apart.
        if (b.kind != PageBlockKind::table)
            return;
        const QString name = b.title.trimmed();
        tables.append({b.id, name.isEmpty() ? QStringLiteral("Untitled table") : name});
    });
    return tables;
}

QStringList columnNames(const PageBlock& table)
{
    const QList<QStringList> cells = table.normalizedCells();
    QStringList names;
    if (cells.isEmpty())
        return names;
    // The first row is the header and sets the number of names: "Name" followed by a blank cell
    // gives "Name" and "Column 2".
    for (qsizetype c = 0; c < cells.first().size(); ++c) {
        const QString name = cells.first()[c].trimmed();
        names.append(name.isEmpty() ? QStringLiteral("Column ") + QString::number(c + 1) : name);
    }
    return names;
}

namespace {
// seen is shared by the whole walk, so an id repeated in a different branch is caught as well as
// one among siblings.
bool allUnique(const Blocks& blocks, QSet<QString>& seen)
{
    for (const PageBlock& b : blocks) {
        if (b.id.isEmpty() || seen.contains(b.id))
            return false;
        seen.insert(b.id);
        if (!allUnique(b.children, seen))
            return false;
    }
    return true;
}

// The first block met with an id keeps it and later ones are renamed: a, a, b becomes a, a fresh
// id, b. Fresh ids enter seen too, so they count as taken for the blocks that follow.
Blocks uniqueIn(const Blocks& blocks, QSet<QString>& seen, const models::IdSource& nextId)
{
    Blocks out = blocks;
    for (PageBlock& b : out) {
        if (b.id.isEmpty() || seen.contains(b.id))
            b.id = nextId();
        seen.insert(b.id);
        if (!b.children.isEmpty())
            b.children = uniqueIn(b.children, seen, nextId);
    }
    return out;
}
} // namespace

Blocks withUniqueIds(const Blocks& blocks, const models::IdSource& nextId)
{
    QSet<QString> seen;
    if (allUnique(blocks, seen))
        return blocks;
    // The failed check has left ids in seen; kept, they would make first occurrences look like
    // repeats and rename them.
    seen.clear();
    return uniqueIn(blocks, seen, nextId);
}

} // namespace tavrin::widgets::page_blocks
