#pragma once

// Geometry over the rows of a moodboard: one card's rectangle and look, the
// bounds of a set of cards, stacking orders, hit testing, and aligning and
// distributing a selection. Every view, tool and export of a board uses
// these, so a card is hit, drawn and exported the same way everywhere.

#include "data/tables.h"
#include "models/board/board_kinds.h"
#include "models/board/board_layout.h"
#include "models/board/board_rules.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

// An upright rectangle in board units, by its edges: the same value as a
// board's crop, so bounds and crops mix freely.
using BoardRect = CropRect;

namespace BoardItemX {
// From (x, y) to (x + width, y + height); rotation is ignored.
BoardRect rect(const data::BoardItem& item);
CanvasPoint position(const data::BoardItem& item);
BoardSize size(const data::BoardItem& item);
// The low 32 bits of colorValue as ARGB; nothing when no colour is set.
std::optional<quint32> tint(const data::BoardItem& item);
BoardItemKind itemKind(const data::BoardItem& item);
// The upright box around the card as drawn, turned by its angle about its
// centre.
BoardRect visualRect(const data::BoardItem& item);
} // namespace BoardItemX

enum class BoardAlign { left, right, top, bottom, centerH, centerV };
enum class BoardDistribute { horizontal, vertical };

// A card's new top-left corner.
struct BoardPlacement {
    QString id;
    CanvasPoint position;
    bool operator==(const BoardPlacement&) const = default;
};
// New positions by card id, in the order of the cards given.
using BoardPlacements = QList<BoardPlacement>;

// The union of the cards' rectangles; nothing for no cards.
std::optional<BoardRect> contentBounds(const QList<data::BoardItem>& items);
// The union of the cards' rectangles as drawn (turned); nothing for no cards.
std::optional<BoardRect> visualContentBounds(const QList<data::BoardItem>& items);

// By z ascending; cards of equal z keep their order.
QList<data::BoardItem> stackedByDepth(const QList<data::BoardItem>& items);
// Sections by depth, then every other card by depth: a section lies under
// every other card whatever their z.
QList<data::BoardItem> stackedForDrawing(const QList<data::BoardItem>& items);

// The cards that move with `item`: every card of its group in list order,
// or the card alone when it has no group.
QList<data::BoardItem> groupMembers(const QList<data::BoardItem>& items, const data::BoardItem& item);

// The topmost card whose rectangle holds the point (left and top edges in,
// right and bottom out, rotation ignored). Any other card wins over a
// section; among equal z the card later in the list (drawn later) wins.
std::optional<data::BoardItem> itemAt(const QList<data::BoardItem>& items, CanvasPoint point);

// Every card moved to the common edge or centre line of their bounds; empty
// for fewer than two cards.
BoardPlacements alignedPositions(const QList<data::BoardItem>& items, BoardAlign align);
// Cards spaced with equal gaps between the first and the last along the
// axis (edge to edge from the first when they are too wide for the span);
// empty for fewer than three cards.
BoardPlacements distributedPositions(const QList<data::BoardItem>& items, BoardDistribute distribute);

} // namespace tavrin::models
