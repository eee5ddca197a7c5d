#pragma once

// Placement rules of moodboard cards: their sizes by kind, the stacking
// order of a new card, the search for a free spot, and the lookup of a
// connection between two cards.

#include "data/tables.h"
#include "models/board/board_kinds.h"
#include "models/board/board_layout.h"

#include <QList>
#include <QString>

namespace tavrin::models {

// A card's extent in board units.
struct BoardSize {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const BoardSize&) const = default;
};

// How far a copied card lands from its original, on both axes.
inline constexpr double kBoardDuplicateOffset = 24.0;
// The step and the number of tries of the free-spot search.
inline constexpr double kBoardFreeSpotStep = 28.0;
inline constexpr int kBoardFreeSpotTries = 40;

BoardSize defaultBoardItemSize(BoardItemKind kind);
BoardSize minimumBoardItemSize(BoardItemKind kind);

// The highest z of the cards plus 1; 1 for no cards or when every z is
// below 0.
qint64 nextZ(const QList<data::BoardItem>& items);

// The first of at most 40 positions, from `at` in steps of (28, 28), where a
// rectangle of that size overlaps no card by a positive area (touching edges
// do not count, rotation is ignored); the position after the 40th step when
// none is free.
CanvasPoint freeSpotNear(const QList<data::BoardItem>& items, CanvasPoint at, BoardSize size);

// A connection joins the two cards, in either direction.
bool connectionExists(const QList<data::BoardConnection>& connections, const QString& a, const QString& b);

} // namespace tavrin::models
