/*
 * Draws strokes through a QPainter, doing no more than the view needs. paintStrokes compares each
 * stroke's reach with the visible rectangle and skips it, draws it whole or hands paintStroke a
 * clip; paintStroke then picks the shape by tool. Only pen strokes and lines use the clip, and
 * only unclipped pen strokes take their path from the cache. A point that is not finite breaks a
 * pen stroke there, while another shape with such an end is not drawn.
 */
#include "widgets/inspector/canvas/stroke_painting.h"

#include "widgets/inspector/canvas/canvas_rules.h"
#include "widgets/inspector/canvas/stroke_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::canvas {

using models::CanvasStroke;
using models::CanvasTool;

namespace {

QPointF pt(const models::CanvasPoint& p) { return {p.x, p.y}; }
bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

QPen penOf(const CanvasStroke& stroke)
{
    // A negative width has no drawing of its own; zero is a hairline.
    QPen pen(QColor::fromRgba(stroke.color), std::max(0.0, stroke.width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// How far past its points a stroke may draw.
double overhang(const CanvasStroke& stroke)
{
    // Round caps reach half a width past a point, so a whole width leaves room; an arrow's head
    // lines can end farther out by their own length.
    const double w = std::max(0.0, stroke.width);
    return stroke.tool == CanvasTool::arrow ? arrowHeadLength(w) + w : w;
}

// The polyline cut to the rectangle: runs of segments inside it stay
// joined; the cuts lie outside the view, so their caps never show. A
// long line mostly out of view costs only its visible part to rasterise.
QPainterPath clippedPolyline(const QList<models::CanvasPoint>& points, const QRectF& r)
{
    QPainterPath path;
    bool open = false;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = pt(points[i]), b = pt(points[i + 1]);
        double t0 = 0, t1 = 1;
        if (!finite(a) || !finite(b) || !clipSegment(a, b, r, t0, t1)) {
            open = false;
            continue;
        }
        // For a segment from (0,0) to (100,0) and a rectangle spanning x 20 to 60, t0 is 0.2 and
        // t1 is 0.6, so the piece runs from (20,0) to (60,0).
        const QPointF from = a + (b - a) * t0, to = a + (b - a) * t1;
        if (!open || t0 > 0)
            path.moveTo(from);
        path.lineTo(to);
        // A segment cut before its end ends the run, so the next piece starts with its own moveTo.
        open = t1 >= 1;
    }
    return path;
}

} // namespace

void drawArrow(QPainter& painter, QPointF from, QPointF tip, const QPen& pen)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(from, tip);
    if (const std::optional<ArrowHead> head = arrowHead(from, tip, pen.widthF())) {
        painter.drawLine(tip, head->left);
        painter.drawLine(tip, head->right);
    }
}

// Leaves its pen and brush set on the painter; paintStrokes saves and restores around it.
void paintStroke(QPainter& painter, const CanvasStroke& stroke, StrokeCache* cache, const std::optional<QRectF>& clip)
{
    if (stroke.points.isEmpty())
        return;
    const QPen pen = penOf(stroke);
    const QPointF first = pt(stroke.points.first()), last = pt(stroke.points.last());
    switch (stroke.tool) {
    case CanvasTool::pen:
        // One point gives a path with no segment to draw, so the dot is a filled ellipse: width 6
        // gives a radius of 3.
        if (stroke.points.size() == 1) {
            if (!finite(first))
                return;
            const double r = std::max(0.0, stroke.width) / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(pen.color());
            painter.drawEllipse(first, r, r);
            return;
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The clipped path depends on the view, so it is built anew each time and not put in the
        // cache.
        if (clip) {
            painter.drawPath(clippedPolyline(stroke.points, *clip));
        } else if (cache) {
            painter.drawPath(cache->pathOf(stroke));
        } else {
            QPainterPath path;
            bool open = false;
            for (const models::CanvasPoint& p : stroke.points) {
                if (!finite(pt(p))) {
                    open = false;
                    continue;
                }
                open ? path.lineTo(p.x, p.y) : path.moveTo(p.x, p.y);
                open = true;
            }
            painter.drawPath(path);
        }
        return;
    case CanvasTool::line:
        if (!finite(first) || !finite(last))
            return;
        painter.setPen(pen);
        if (clip)
            painter.drawPath(clippedPolyline({stroke.points.first(), stroke.points.last()}, *clip));
        else
            painter.drawLine(first, last);
        return;
    case CanvasTool::arrow:
        if (!finite(first) || !finite(last))
            return;
        drawArrow(painter, first, last, pen);
        return;
    case CanvasTool::rect:
    case CanvasTool::ellipse: {
        if (!finite(first) || !finite(last))
            return;
        // The last point may lie above or left of the first: (30,40) to (10,10) becomes a box at
        // (10,10), 20 wide and 30 high.
        const QRectF r = QRectF(first, last).normalized();
        painter.setPen(pen);
        painter.setBrush(stroke.filled ? QBrush(pen.color()) : QBrush(Qt::NoBrush));
        if (stroke.tool == CanvasTool::rect)
            painter.drawRect(r);
        else
            painter.drawEllipse(r);
        return;
    }
    }
}

void paintStrokes(QPainter& painter, const QList<CanvasStroke>& strokes, StrokeCache* cache,
                  const std::optional<QRectF>& visible)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const CanvasStroke& stroke : strokes) {
        if (stroke.points.isEmpty())
            continue;
        std::optional<QRectF> clip;
        if (visible) {
            const QRectF box = cache ? cache->of(stroke).bounds : pointBounds(stroke.points);
            // One more, so that a hairline's flat box still meets the view.
            const double m = overhang(stroke) + 1;
            // For a pen stroke of width 4, m is 5, so a flat box from (10,10) to (30,10) reaches
            // from (5,5) to (35,15).
            const QRectF reach = box.adjusted(-m, -m, m, m);
            if (!reach.intersects(*visible))
                continue;
            // Partly in view: only what lies in view (and a width around it) is drawn.
            if (!visible->contains(reach))
                clip = visible->adjusted(-m, -m, m, m);
        }
        // For a stroke wholly in view clip is still empty, which lets the pen case use the cached
        // path.
        paintStroke(painter, stroke, cache, clip);
    }
    painter.restore();
}

} // namespace tavrin::widgets::canvas
