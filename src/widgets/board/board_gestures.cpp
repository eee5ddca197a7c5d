/*
 * Decides what pointer input means from the arguments alone, keeping no state and changing no
 * card. Cards and drag points are in board units, while the grip and double-click limits are in
 * screen pixels. dragStartFor() names the kind of drag, its tests standing in order of priority;
 * groupDragItems() and marqueeSelection() work out the cards concerned.
 */
#include "widgets/board/board_gestures.h"

#include <QHash>

#include <cmath>

namespace tavrin::widgets::board {

using data::BoardItem;
using models::BoardSize;
using models::CanvasPoint;

double snapValue(double v)
{
    // std::round takes halves away from zero.
    return kBoardSnap * std::round(v / kBoardSnap);
}

CanvasPoint snapOffset(CanvasPoint p, bool snapping)
{
    if (!snapping)
        return p;
    return {snapValue(p.x), snapValue(p.y)};
}

BoardSize snapSize(BoardSize size, bool snapping)
{
    if (!snapping)
        return size;
    // The minimum keeps a small card from vanishing: a width of 10 snaps to 0 and is raised to 40.
    return {std::max(kBoardSnap, snapValue(size.width)), std::max(kBoardSnap, snapValue(size.height))};
}

bool isDoubleClick(const std::optional<TapPress>& previous, const TapPress& now)
{
    if (!previous)
        return false;
    const qint64 gap = now.ms - previous->ms;
    const QPointF d = now.at - previous->at;
    // A negative gap, from a clock that went back, is no double click.
    return gap >= 0 && gap < kDoubleClickMs && std::hypot(d.x(), d.y()) < kDoubleClickPx;
}

bool inResizeGrip(const BoardItem& item, CanvasPoint board, double scale)
{
    if (!(scale > 0))
        return false;
    // Converts the grip to board units so it keeps its screen size: at scale 0.5 half is 16 units,
    // which is 8 px.
    const double half = kGripPx / scale / 2;
    const double cx = item.x + item.width, cy = item.y + item.height;
    return board.x >= cx - half && board.x < cx + half && board.y >= cy - half && board.y < cy + half;
}

DragStart dragStartFor(const QList<BoardItem>& items, const QStringList& selected, bool connecting, CanvasPoint board,
                       double scale, bool onArtboardTag, bool shift)
{
    if (connecting)
        return {DragMode::pan};
    if (selected.size() == 1) {
        for (const BoardItem& item : items) {
            if (item.id == selected.first()) {
                // Tested before the hit test because most of the grip's square lies outside the
                // card, where itemAt() could find another card or none.
                if (!item.locked && inResizeGrip(item, board, scale))
                    return {DragMode::resize, item.id};
                break;
            }
        }
    }
    const std::optional<BoardItem> hit = models::itemAt(items, board);
    // A press on a locked card falls through and acts like one on the empty board.
    if (hit && !hit->locked) {
        const bool inMulti = selected.size() >= 2 && selected.contains(hit->id);
        if (!inMulti)
            return {DragMode::move, hit->id, true};
        return {DragMode::moveGroup, hit->id};
    }
    if (onArtboardTag)
        return {DragMode::moveArtboard};
    if (shift)
        return {DragMode::marquee};
    return {DragMode::pan};
}

QList<BoardItem> groupDragItems(const QList<BoardItem>& items, const QStringList& selected)
{
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < items.size(); ++i)
        at.insert(items[i].id, i);
    QList<BoardItem> out;
    for (const QString& id : selected) {
        const auto it = at.constFind(id);
        if (it != at.constEnd() && !items[*it].locked)
            out.append(items[*it]);
    }
    return out;
}

QStringList marqueeSelection(const QList<BoardItem>& items, CanvasPoint a, CanvasPoint b)
{
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    QStringList out;
    for (const BoardItem& item : items) {
        if (models::BoardItemX::itemKind(item) == models::BoardItemKind::section)
            continue;
        const double w = std::min(right, item.x + item.width) - std::max(left, item.x);
        const double h = std::min(bottom, item.y + item.height) - std::max(top, item.y);
        // Touching edges do not count: a marquee ending at x 100 and a card starting there give w
        // = 0.
        if (w > 0 && h > 0)
            out.append(item.id);
    }
    return out;
}

double wheelZoomFactor(QPointF scrollPixels)
{
    return scrollPixels.y() > 0 ? 0.9 : 1.1;
}

} // namespace tavrin::widgets::board
