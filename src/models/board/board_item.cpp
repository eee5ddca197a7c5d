/*
 * Turns card rows into rectangles and works over lists of them: bounds, stacking order, the card
 * under a point, and new positions for aligning or spreading a selection. The functions keep no
 * state and leave their input unchanged, so a caller has to apply the returned placements itself.
 * Aligning builds on the plain bounds and the drawing order on the depth order. The angle counts
 * for the visual rectangles alone; hit testing, aligning and spreading treat cards as upright.
 */
#include "models/board/board_item.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace tavrin::models {

namespace BoardItemX {

BoardRect rect(const data::BoardItem& item)
{
    return {item.x, item.y, item.x + item.width, item.y + item.height};
}

CanvasPoint position(const data::BoardItem& item)
{
    return {item.x, item.y};
}

BoardSize size(const data::BoardItem& item)
{
    return {item.width, item.height};
}

std::optional<quint32> tint(const data::BoardItem& item)
{
    if (!item.colorValue)
        return std::nullopt;
    // The step through quint64 makes the mask work on the bit pattern even for a negative value:
    // -1 gives 0xFFFFFFFF.
    return static_cast<quint32>(static_cast<quint64>(*item.colorValue) & 0xFFFFFFFFu);
}

BoardItemKind itemKind(const data::BoardItem& item)
{
    return BoardItemKindX::parse(item.kind);
}

BoardRect visualRect(const data::BoardItem& item)
{
    const BoardRect upright = rect(item);
    if (item.angle == 0.0)
        return upright;
    // The angle is in radians. Absolute values make the box the same for a turn either way. A 100
    // by 40 card at a quarter turn has c near 0 and s = 1, so halfW is 20 and halfH is 50: the
    // sides swap about an unmoved centre.
    const double c = std::abs(std::cos(item.angle));
    const double s = std::abs(std::sin(item.angle));
    const double halfW = (item.width * c + item.height * s) / 2;
    const double halfH = (item.width * s + item.height * c) / 2;
    const CanvasPoint mid = upright.center();
    return {mid.x - halfW, mid.y - halfH, mid.x + halfW, mid.y + halfH};
}

} // namespace BoardItemX

namespace {

template <typename RectOf>
std::optional<BoardRect> unionOf(const QList<data::BoardItem>& items, RectOf rectOf)
{
    if (items.isEmpty())
        return std::nullopt;
    // Seeded with a real card, because starting from a zero rectangle would pull the origin into
    // the bounds.
    BoardRect bounds = rectOf(items.first());
    for (const auto& item : items)
        bounds = bounds.united(rectOf(item));
    return bounds;
}

bool isSection(const data::BoardItem& item)
{
    return BoardItemX::itemKind(item) == BoardItemKind::section;
}

bool holds(const data::BoardItem& item, CanvasPoint p)
{
    return item.x <= p.x && p.x < item.x + item.width && item.y <= p.y && p.y < item.y + item.height;
}

} // namespace

std::optional<BoardRect> contentBounds(const QList<data::BoardItem>& items)
{
    return unionOf(items, BoardItemX::rect);
}

std::optional<BoardRect> visualContentBounds(const QList<data::BoardItem>& items)
{
    return unionOf(items, BoardItemX::visualRect);
}

QList<data::BoardItem> stackedByDepth(const QList<data::BoardItem>& items)
{
    QList<data::BoardItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const data::BoardItem& a, const data::BoardItem& b) { return a.z < b.z; });
    return sorted;
}

QList<data::BoardItem> stackedForDrawing(const QList<data::BoardItem>& items)
{
    QList<data::BoardItem> sorted = stackedByDepth(items);
    // The partition must be stable, or the depth order just made would be lost within the two
    // halves.
    std::stable_partition(sorted.begin(), sorted.end(), isSection);
    return sorted;
}

QList<data::BoardItem> groupMembers(const QList<data::BoardItem>& items, const data::BoardItem& item)
{
    // Without this test a card with no group would match all the other ungrouped cards, since two
    // empty optionals compare equal.
    if (!item.groupId || item.groupId->isEmpty())
        return {item};
    QList<data::BoardItem> members;
    for (const auto& other : items) {
        if (other.groupId == item.groupId)
            members.append(other);
    }
    return members;
}

std::optional<data::BoardItem> itemAt(const QList<data::BoardItem>& items, CanvasPoint point)
{
    // One pass instead of sorting: walking the depth order from the top meets
    // the highest z first and, among equal z, the card latest in the list.
    const data::BoardItem* card = nullptr;
    const data::BoardItem* section = nullptr;
    for (const auto& item : items) {
        if (!holds(item, point))
            continue;
        // A reference to the pointer, so the assignment below updates the running best of the
        // card's own class and sections never compete with other cards on z.
        const data::BoardItem*& best = isSection(item) ? section : card;
        // With >= a later card replaces an equal one: for z values 3, 5, 5 the third card wins.
        if (!best || item.z >= best->z)
            best = &item;
    }
    if (const data::BoardItem* hit = card ? card : section)
        return *hit;
    return std::nullopt;
}

BoardPlacements alignedPositions(const QList<data::BoardItem>& items, BoardAlign align)
{
    if (items.size() < 2)
        return {};
    // The size check above guarantees that the optional holds a value.
    const BoardRect b = *contentBounds(items);
    BoardPlacements out;
    out.reserve(items.size());
    for (const auto& item : items) {
        // Starts at the card's own corner, so the coordinate the alignment doesn't concern is
        // kept.
        CanvasPoint p{item.x, item.y};
        switch (align) {
        case BoardAlign::left:
            p.x = b.left;
            break;
        case BoardAlign::right:
            p.x = b.right - item.width;
            break;
        case BoardAlign::top:
            p.y = b.top;
            break;
        case BoardAlign::bottom:
            p.y = b.bottom - item.height;
            break;
        case BoardAlign::centerH:
            // In bounds from 0 to 300, a card 100 wide goes to 0 + 150 - 50 = 100.
            p.x = b.left + (b.right - b.left) / 2 - item.width / 2;
            break;
        case BoardAlign::centerV:
            p.y = b.top + (b.bottom - b.top) / 2 - item.height / 2;
            break;
        }
        out.append({item.id, p});
    }
    return out;
}

BoardPlacements distributedPositions(const QList<data::BoardItem>& items, BoardDistribute distribute)
{
    const qsizetype count = items.size();
    if (count < 3)
        return {};
    const bool horizontal = distribute == BoardDistribute::horizontal;
    const auto start = [&](qsizetype i) { return horizontal ? items[i].x : items[i].y; };
    const auto extent = [&](qsizetype i) { return horizontal ? items[i].width : items[i].height; };

    // Cards at the same coordinate keep their list order.
    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    // Indices are sorted instead of cards, so the placements can be returned in the caller's
    // order.
    std::iota(order.begin(), order.end(), qsizetype{0});
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return start(a) < start(b); });

    const qsizetype first = order.front();
    const qsizetype last = order.back();
    // Starts 0, 50 and 200 with widths of 40 give a span of 240, a total of 120 and a gap of 60,
    // so the cards land at 0, 100 and 200.
    const double span = start(last) + extent(last) - start(first);
    double total = 0.0;
    for (qsizetype i = 0; i < count; ++i)
        total += extent(i);
    // A negative gap would make the cards overlap. Starts 0, 10 and 20 with widths of 40 give gap
    // 0 and places 0, 40 and 80, so the last card moves beyond its old position.
    const double gap = std::max(0.0, (span - total) / double(count - 1));

    std::vector<double> placed(static_cast<std::size_t>(count));
    double at = start(first);
    for (const qsizetype i : order) {
        placed[static_cast<std::size_t>(i)] = at;
        at += extent(i) + gap;
    }

    BoardPlacements out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const auto& item = items[i];
        const double v = placed[static_cast<std::size_t>(i)];
        out.append({item.id, horizontal ? CanvasPoint{v, item.y} : CanvasPoint{item.x, v}});
    }
    return out;
}

} // namespace tavrin::models
