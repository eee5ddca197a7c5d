#pragma once

// The point box and, once asked for, the drawn path of each stroke, kept while the stroke
// is on the canvas. A canvas change is a new content whose unchanged
// strokes share their point lists with the old one, so an entry is found
// by its point list's storage; the entry holds a copy of that list, so the
// storage cannot be freed and taken by another stroke while it is kept.

#include "models/board/canvas_content.h"

#include <QHash>
#include <QPainterPath>
#include <QRectF>

#include <optional>

namespace tavrin::widgets::canvas {

class StrokeCache {
public:
    struct Entry {
        QRectF bounds; // the points' box
    };

    const Entry& of(const models::CanvasStroke& stroke);
    // The polyline through the points, in canvas units.
    const QPainterPath& pathOf(const models::CanvasStroke& stroke);
    // Drops the entries of strokes no longer listed.
    void keepOnly(const QList<models::CanvasStroke>& strokes);
    qsizetype size() const { return m_entries.size(); }

private:
    struct Held {
        QList<models::CanvasPoint> points;
        Entry entry;
        std::optional<QPainterPath> path;
    };
    Held& held(const models::CanvasStroke& stroke);
    QHash<const models::CanvasPoint*, Held> m_entries;
};

} // namespace tavrin::widgets::canvas
