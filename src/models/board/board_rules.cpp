/*
 * Computes sizes, stacking and free places for cards from the lists it is handed, without changing
 * them or keeping state. Sizes come from one table by kind, and the search for a free spot moves a
 * candidate rectangle diagonally until the overlap test finds no card under it or the tries run
 * out.
 */
#include "models/board/board_rules.h"

#include <algorithm>

namespace tavrin::models {

namespace {

struct KindSizes {
    BoardSize standard;
    BoardSize minimum;
};

KindSizes sizesOf(BoardItemKind kind)
{
    switch (kind) {
    case BoardItemKind::image:
        return {{280, 200}, {64, 48}};
    case BoardItemKind::link:
        return {{260, 72}, {120, 48}};
    case BoardItemKind::note:
        return {{220, 140}, {96, 64}};
    case BoardItemKind::task:
        return {{240, 96}, {140, 64}};
    case BoardItemKind::file:
        return {{220, 72}, {120, 48}};
    case BoardItemKind::section:
        return {{480, 360}, {160, 120}};
    case BoardItemKind::comment:
        return {{160, 84}, {80, 48}};
    }
    // The switch has no default label, which lets compilers warn about a kind left out; a value
    // outside the enumeration gets the sizes of a note.
    return {{220, 140}, {96, 64}};
}

// Overlap of positive area; the intersection's sides are measured so that a
// rectangle of no width or height never counts as overlapping.
bool overlaps(const CanvasPoint& at, const BoardSize& size, const data::BoardItem& item)
{
    // Spans 0..100 and 80..180 share 20; 0..100 and 100..200 give 0, and a gap comes out negative.
    const double w = std::min(at.x + size.width, item.x + item.width) - std::max(at.x, item.x);
    const double h = std::min(at.y + size.height, item.y + item.height) - std::max(at.y, item.y);
    return w > 0 && h > 0;
}

} // namespace

BoardSize defaultBoardItemSize(BoardItemKind kind)
{
    return sizesOf(kind).standard;
}

BoardSize minimumBoardItemSize(BoardItemKind kind)
{
    return sizesOf(kind).minimum;
}

qint64 nextZ(const QList<data::BoardItem>& items)
{
    qint64 highest = 0;
    for (const auto& item : items)
        highest = std::max(highest, item.z);
    return highest + 1;
}

CanvasPoint freeSpotNear(const QList<data::BoardItem>& items, CanvasPoint at, BoardSize size)
{
    const auto taken = [&](const CanvasPoint& p) {
        return std::any_of(items.cbegin(), items.cend(), [&](const data::BoardItem& item) { return overlaps(p, size, item); });
    };
    CanvasPoint p = at;
    // A 50 × 50 card at (0, 0) blocks (0, 0) and (28, 28), so a search from there gives (56, 56).
    // The count is tested first, so the spot after step 40, 1120 further on both axes, is returned
    // unchecked.
    for (int moves = 0; moves < kBoardFreeSpotTries && taken(p); ++moves) {
        p.x += kBoardFreeSpotStep;
        p.y += kBoardFreeSpotStep;
    }
    return p;
}

bool connectionExists(const QList<data::BoardConnection>& connections, const QString& a, const QString& b)
{
    return std::any_of(connections.cbegin(), connections.cend(), [&](const data::BoardConnection& c) {
        return (c.fromItemId == a && c.toItemId == b) || (c.fromItemId == b && c.toItemId == a);
    });
}

} // namespace tavrin::models
