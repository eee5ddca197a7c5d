#pragma once

// The sketch canvas's arithmetic, apart from any widget: the view transform
// and its zoom and pinch, the hit test that the eraser and the eyedropper
// share, the rule that keeps or drops a dragged shape, and the card's fit
// and count. Positions are canvas units unless a name says surface.

#include "models/board/canvas_content.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tavrin::widgets::canvas {

class StrokeCache;

inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 4.0;
// How far beyond its width a stroke takes the eraser and the eyedropper.
inline constexpr double kHitSlack = 14.0;
// A line, arrow, box or ellipse shorter than this is dropped.
inline constexpr double kMinShapeSpan = 2.0;

// A canvas point c shows on the surface at c × zoom + pan.
struct CanvasView {
    QPointF pan;
    double zoom = 1.0;

    bool operator==(const CanvasView&) const = default;

    QPointF toSurface(QPointF canvas) const { return canvas * zoom + pan; }
    QPointF toCanvas(QPointF surface) const { return (surface - pan) / zoom; }
};

// A scroll at surface point q by factor f (0.9 down, 1.1 up): the canvas
// point under q stays there; at a limit nothing changes.
CanvasView zoomAt(const CanvasView& view, QPointF q, double factor);
// A pinch at canvas point c by factor f whose focal point moved by d canvas
// units: pans with the fingers even when the zoom is at a limit.
CanvasView pinchZoom(const CanvasView& view, QPointF c, double factor, QPointF d);
// The factor of one scroll: vertical delta above 0 (down) zooms out.
double scrollFactor(double deltaY);
// The chip shows while the zoom is more than 0.01 away from 1.
bool showsZoomChip(double zoom);
// "110%".
QString zoomChipText(double zoom);

double distanceToSegment(QPointF p, QPointF a, QPointF b);
// Liang–Barsky: the part of a–b inside the rectangle, as parameters 0..1;
// false when none of it is.
bool clipSegment(QPointF a, QPointF b, const QRectF& r, double& t0, double& t1);
// The rectangle spanned by the first and last points.
QRectF spannedRect(const models::CanvasStroke& stroke);
// Within the stroke's width + 14 of its line, or of its rectangle's outline
// (inside it too when filled). Rectangles hold their left and top edges,
// not their right and bottom ones. An arrow's head does not count.
bool hitsStroke(const models::CanvasStroke& stroke, QPointF p);
// The box around a stroke's points (no width).
QRectF pointBounds(const QList<models::CanvasPoint>& points);

// The strokes left once every stroke hit at p is removed whole; none when
// nothing was hit. With a cache, a stroke whose box grown by its reach
// misses p is passed over without its segments being measured.
std::optional<QList<models::CanvasStroke>> eraseAt(const QList<models::CanvasStroke>& strokes, QPointF p,
                                                   StrokeCache* cache = nullptr);
// The colour of the topmost stroke hit at p.
std::optional<quint32> colorAt(const QList<models::CanvasStroke>& strokes, QPointF p, StrokeCache* cache = nullptr);

// Whether a finished drag keeps its stroke: a pen stroke with a point, or a
// shape whose ends lie more than 2.0 apart.
bool keepsStroke(const models::CanvasStroke& stroke);

// The ends of an arrow's two head lines, or none for a shaft shorter than 1.
struct ArrowHead {
    QPointF left;
    QPointF right;
};
double arrowHeadLength(double width);
std::optional<ArrowHead> arrowHead(QPointF from, QPointF tip, double width);

// The card's count: strokes, texts, pictures, videos and audio clips
// (artboards do not count).
int cardItemCount(const models::CanvasContent& content);
// Where the card's preview of a crop goes: fitted into the card less 7 on
// the left, top and right and 20 at the bottom, aspect kept, centred. None
// for a crop that is empty or not finite: the card then shows no preview.
struct CardFit {
    double scale = 1;
    QRectF box; // in card coordinates
};
std::optional<CardFit> cardFit(const models::CropRect& crop, QSizeF card);

} // namespace tavrin::widgets::canvas
