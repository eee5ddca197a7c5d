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
    const double w = std::max(0.0, stroke.width);
    return stroke.tool == CanvasTool::arrow ? arrowHeadLength(w) + w : w;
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

void paintStroke(QPainter& painter, const CanvasStroke& stroke, StrokeCache* cache)
{
    if (stroke.points.isEmpty())
        return;
    const QPen pen = penOf(stroke);
    const QPointF first = pt(stroke.points.first()), last = pt(stroke.points.last());
    switch (stroke.tool) {
    case CanvasTool::pen:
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
        if (cache) {
            painter.drawPath(cache->of(stroke).path);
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
        if (visible) {
            const QRectF box = cache ? cache->of(stroke).bounds : pointBounds(stroke.points);
            // One more, so that a hairline's flat box still meets the view.
            const double m = overhang(stroke) + 1;
            if (!box.adjusted(-m, -m, m, m).intersects(*visible))
                continue;
        }
        paintStroke(painter, stroke, cache);
    }
    painter.restore();
}

} // namespace tavrin::widgets::canvas
