#pragma once

// How strokes look, on the live canvas and in its previews: each in its own
// colour and width with round caps and joins, in list order. A pen stroke
// of one point is a dot of half its width; boxes and ellipses span their
// first and last points and fill first when filled.

#include "models/board/canvas_content.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;
class QPen;

namespace tavrin::widgets::canvas {

class StrokeCache;

// Draws through the painter's transform. With a cache the paths are built
// once per stroke; with a visible rectangle (in the painter's units)
// strokes wholly outside it are passed over.
void paintStrokes(QPainter& painter, const QList<models::CanvasStroke>& strokes, StrokeCache* cache = nullptr,
                  const std::optional<QRectF>& visible = std::nullopt);
// With a clip, pen strokes and lines are cut to it first (their look inside
// it unchanged).
void paintStroke(QPainter& painter, const models::CanvasStroke& stroke, StrokeCache* cache = nullptr,
                 const std::optional<QRectF>& clip = std::nullopt);
// The shaft and, from a shaft of 1 or longer, the two head lines.
void drawArrow(QPainter& painter, QPointF from, QPointF tip, const QPen& pen);

} // namespace tavrin::widgets::canvas
