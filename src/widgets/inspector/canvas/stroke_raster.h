#pragma once

// Strokes drawn straight into the pixels of an image, for the live canvas's
// layer. Qt's antialiased stroker costs seconds on a long polyline that
// crosses itself (its rasteriser walks the whole outline once per band),
// so lines are laid down here as round-capped segments: each pixel takes
// the coverage of its distance to the nearest segment of the stroke, and
// a stroke blends once per pixel, as one shape, however often it crosses
// itself. Pen strokes, lines, arrows and box outlines go this way; boxes'
// fills and ellipses still go through QPainter (they are bounded shapes).
// The look is the one paintStrokes gives.

#include "models/board/canvas_content.h"

#include <QList>
#include <QPointF>
#include <QRect>

#include <atomic>

class QImage;

namespace tavrin::widgets::canvas {

// A canvas point c lands on the image's pixel grid at c × scale + offset.
struct RasterTransform {
    double scale = 1.0;
    QPointF offset;
};

// Draws strokes[from..] in list order over image (ARGB32 premultiplied),
// touching no pixel outside clip. Stops between strokes once cancelled is
// set.
void rasterStrokes(QImage& image, const QRect& clip, const RasterTransform& transform,
                   const QList<models::CanvasStroke>& strokes, qsizetype from = 0,
                   const std::atomic<bool>* cancelled = nullptr);

} // namespace tavrin::widgets::canvas
