#pragma once

// The drawn path and the point box of each stroke, kept while the stroke
// is on the canvas. A canvas change is a new content whose unchanged
// strokes share their point lists with the old one, so an entry is found
// by its point list's storage; the entry holds a copy of that list, so the
// storage cannot be freed and taken by another stroke while it is kept.

#include "models/board/canvas_content.h"

#include <QHash>
#include <QPainterPath>
#include <QRectF>

namespace tavrin::widgets::canvas {

class StrokeCache {
public:
    struct Entry {
        QPainterPath path; // the polyline through the points, in canvas units
        QRectF bounds;     // the points' box
    };

    const Entry& of(const models::CanvasStroke& stroke);
    // Drops the entries of strokes no longer listed.
    void keepOnly(const QList<models::CanvasStroke>& strokes);
    qsizetype size() const { return m_entries.size(); }

private:
    struct Held {
        QList<models::CanvasPoint> points;
        Entry entry;
    };
    QHash<const models::CanvasPoint*, Held> m_entries;
};

} // namespace tavrin::widgets::canvas
