#pragma once

// The strings between moodboard cards. ConnectionPainter is the canvas's
// live layer: each string in its style with an arrow head, its label, the
// selected one highlighted and the dashed string being drawn. The plain
// strings of a read-only board are straight lines between card centres.

#include "data/tables.h"
#include "models/board/board_viewport.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

class QPainter;

namespace tavrin::widgets::board {

using BoardItemsById = QHash<QString, data::BoardItem>;

struct ConnectionPainter {
    const QList<data::BoardConnection>* connections = nullptr;
    const BoardItemsById* items = nullptr;
    models::BoardViewport viewport;
    QColor cord;       // the default cord colour
    QColor accent;     // the selected string and the pending line
    QColor labelText;
    QColor labelFill;
    std::optional<QString> selectedId;
    std::optional<models::CanvasPoint> pendingStart; // board point
    std::optional<QPointF> cursor;                   // screen point

    void paint(QPainter& p) const;
    // Another list or map object, or another viewport, selection, pending
    // start or cursor (the colours are not compared).
    bool shouldRepaint(const ConnectionPainter& previous) const;
};

// The arrow head's triangle at the tip, pointing away from `from`: the tip
// and its two back corners; none when the two points nearly coincide.
std::optional<std::array<QPointF, 3>> arrowHead(QPointF from, QPointF tip);

// Straight 1.5-px lines between the centres of each string's cards, minus
// the origin; strings with a missing card are skipped.
void paintPlainStrings(QPainter& p, const QList<data::BoardConnection>& connections, const BoardItemsById& items,
                       models::CanvasPoint origin, const QColor& color);

} // namespace tavrin::widgets::board
