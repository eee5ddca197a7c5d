#pragma once

// Geometry of the strings between moodboard cards: where a string leaves and
// enters its cards, its curve or right-angled path, and the string under the
// pointer. The painters and the hit test share these points, so a drawn
// string and its hit area agree. Rotation of the cards is ignored.

#include "data/tables.h"
#include "models/board/board_item.h"
#include "models/board/board_kinds.h"
#include "models/board/board_layout.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

// A cubic Bézier curve from the start anchor (on the from card) to the end
// anchor (on the to card).
struct ConnectionGeometry {
    CanvasPoint start;
    CanvasPoint end;
    CanvasPoint control1;
    CanvasPoint control2;
    bool operator==(const ConnectionGeometry&) const = default;
};

namespace BoardConnectionStyleX {
BoardConnectionStyle connectionStyle(const data::BoardConnection& connection);
} // namespace BoardConnectionStyleX

// Each end is anchored at the middle of the side of its rectangle that faces
// the other rectangle's centre. A straight string has its controls at the
// thirds of the segment; the others leave each side at a right angle.
ConnectionGeometry connectionGeometry(const BoardRect& from, const BoardRect& to, BoardConnectionStyle style);

// The corners of the right-angled path between the same anchors, start
// first and end last: three points when one end leaves sideways and the
// other vertically, else four.
QList<CanvasPoint> elbowPoints(const BoardRect& from, const BoardRect& to);

// The point of the curve at t in 0 … 1.
CanvasPoint pointOnConnection(const ConnectionGeometry& geometry, double t);

// The connection nearest to the point closer than the tolerance (board
// units), the earlier one on equal distances; connections whose cards are
// not both in `items` are skipped.
std::optional<data::BoardConnection> connectionAt(const QList<data::BoardConnection>& connections,
                                                  const QHash<QString, data::BoardItem>& items,
                                                  CanvasPoint point,
                                                  double tolerance);

} // namespace tavrin::models
