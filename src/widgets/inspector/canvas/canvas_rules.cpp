/*
 * Computes the canvas's view changes, hit tests, shape rules and card fit as free functions that
 * keep no state of their own. The eraser and the colour picker take the same path: outsideReach()
 * discards far strokes when a cache is given, then hitsStroke() measures either a rectangle or a
 * chain of segments. Both stages take their distance from reachOf(), so the quick refusal agrees
 * with the exact test. Functions that may have no answer return an empty optional, which callers
 * must tell apart from an empty result.
 */
#include "widgets/inspector/canvas/canvas_rules.h"

#include "widgets/inspector/canvas/stroke_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::widgets::canvas {

using models::CanvasStroke;
using models::CanvasTool;

namespace {

QPointF pt(const models::CanvasPoint& p) { return {p.x, p.y}; }

// Left and top edges inside, right and bottom ones outside.
bool holds(double left, double top, double right, double bottom, QPointF p)
{
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
}

// Uses the full width, not half of it: a stroke 4 wide is hit up to 18 canvas units from its line.
double reachOf(const CanvasStroke& stroke) { return stroke.width + kHitSlack; }

bool hitsRectStroke(const CanvasStroke& stroke, QPointF p, double r)
{
    const QRectF rect = spannedRect(stroke);
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    if (!holds(l - r, t - r, rt + r, b + r, p))
        return false;
    if (stroke.filled)
        return true;
    // Narrower or lower than 2r: nothing is left of the shrunk rectangle.
    if (rect.width() < 2 * r || rect.height() < 2 * r)
        return true;
    return !holds(l + r, t + r, rt - r, b - r, p);
}

// The squared distance to a–b: the eraser measures every segment of every
// stroke near it on each move, and a root per segment is what that costs.
double squaredDistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const double abx = b.x() - a.x(), aby = b.y() - a.y();
    const double apx = p.x() - a.x(), apy = p.y() - a.y();
    const double length2 = abx * abx + aby * aby;
    // Two equal points make a segment of length 0; taking t = 0 avoids dividing by zero and
    // measures to that point.
    const double t = length2 == 0 ? 0.0 : std::clamp((apx * abx + apy * aby) / length2, 0.0, 1.0);
    const double dx = apx - abx * t, dy = apy - aby * t;
    return dx * dx + dy * dy;
}

bool hitsLineStroke(const CanvasStroke& stroke, QPointF p, double r)
{
    const QList<models::CanvasPoint>& points = stroke.points;
    const double r2 = r * r;
    // A lone point forms no segment, so the loop below would never hit it.
    if (points.size() == 1) {
        const QPointF a = pt(points.first());
        return (p.x() - a.x()) * (p.x() - a.x()) + (p.y() - a.y()) * (p.y() - a.y()) <= r2;
    }
    // A segment's ends are its nearest points when they are nearest, so
    // the segments alone cover the points too.
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if (squaredDistanceToSegment(p, pt(points[i]), pt(points[i + 1])) <= r2)
            return true;
    }
    return false;
}

bool isShape(CanvasTool tool) { return tool == CanvasTool::rect || tool == CanvasTool::ellipse; }

// The cheap refusal: the point lies outside the stroke's box grown by its
// reach (closed, as the distance test is).
bool outsideReach(const CanvasStroke& stroke, QPointF p, StrokeCache* cache)
{
    // False only means "not ruled out". Shapes skip the box because their own test is already a
    // few comparisons.
    if (!cache || isShape(stroke.tool))
        return false;
    const QRectF b = cache->of(stroke).bounds;
    const double r = reachOf(stroke);
    return p.x() < b.left() - r || p.x() > b.right() + r || p.y() < b.top() - r || p.y() > b.bottom() + r;
}

} // namespace

CanvasView zoomAt(const CanvasView& view, QPointF q, double factor)
{
    const double z = std::clamp(view.zoom * factor, kMinZoom, kMaxZoom);
    // Covers a zoom already at its limit: the view comes back untouched, pan included.
    if (z == view.zoom)
        return view;
    // Solves for the pan that keeps q's canvas point in place. With pan 0, zoom 1, q.x = 100 and
    // factor 1.1, the new pan is -10, and canvas x 100 still shows at 100 × 1.1 - 10 = 100.
    return {q - (q - view.pan) * (z / view.zoom), z};
}

CanvasView pinchZoom(const CanvasView& view, QPointF c, double factor, QPointF d)
{
    const double z = std::clamp(view.zoom * factor, kMinZoom, kMaxZoom);
    // The first two terms are where c showed before; subtracting c * z keeps it there, and d * z
    // adds the fingers' move. With pan 0, zoom 1, c.x = 100, factor 2 and d.x = 5, the pan becomes
    // -90 and c shows at 110. At a zoom limit this reduces to pan + d * z.
    return {c * view.zoom + view.pan - c * z + d * z, z};
}

// A delta of 0 gives 1.1 as well. The factors are not inverses: one step each way leaves 0.99 of
// the zoom.
double scrollFactor(double deltaY) { return deltaY > 0 ? 0.9 : 1.1; }

bool showsZoomChip(double zoom) { return std::abs(zoom - 1) > 0.01; }

QString zoomChipText(double zoom) { return QString::number(std::lround(zoom * 100)) + QLatin1Char('%'); }

bool clipSegment(QPointF a, QPointF b, const QRectF& r, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const QPointF d = b - a;
    // Sides go left, right, top, bottom. p is the segment's run towards the outside of that side,
    // and q is how far a lies inside it.
    const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so it is either wholly outside it or not limited
        // by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // Negative p means entering, which raises t0; positive means leaving, which lowers t1.
        // From (-10, 5) to (30, 5) across a 20 × 10 rectangle at the origin, the result is 0.25 to
        // 0.75.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
    if (length2 == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    const double t = std::clamp(((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / length2, 0.0, 1.0);
    const QPointF on = a + ab * t;
    return std::hypot(p.x() - on.x(), p.y() - on.y());
}

QRectF spannedRect(const CanvasStroke& stroke)
{
    if (stroke.points.isEmpty())
        return {};
    const QPointF a = pt(stroke.points.first()), b = pt(stroke.points.last());
    // Normalizing lets a shape be dragged in any direction and still have a positive width and
    // height.
    return QRectF(a, b).normalized();
}

bool hitsStroke(const CanvasStroke& stroke, QPointF p)
{
    // Must come first: without points, spannedRect() is an empty rectangle at the origin, and an
    // empty shape would be hit near (0, 0).
    if (stroke.points.isEmpty())
        return false;
    const double r = reachOf(stroke);
    return isShape(stroke.tool) ? hitsRectStroke(stroke, p, r) : hitsLineStroke(stroke, p, r);
}

QRectF pointBounds(const QList<models::CanvasPoint>& points)
{
    double l = std::numeric_limits<double>::infinity(), t = l, r = -l, b = -l;
    for (const models::CanvasPoint& p : points) {
        // One infinite coordinate would stretch the box without end, so such points are left out.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    // Still inverted means no finite point was found. A single point passes and gives a box of
    // zero size.
    if (l > r)
        return {};
    return QRectF(QPointF(l, t), QPointF(r, b));
}

std::optional<QList<CanvasStroke>> eraseAt(const QList<CanvasStroke>& strokes, QPointF p, StrokeCache* cache)
{
    QList<CanvasStroke> kept;
    bool removed = false;
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const CanvasStroke& s = strokes[i];
        const bool hit = !outsideReach(s, p, cache) && hitsStroke(s, p);
        // Copying waits for the first hit, so a miss builds no list. If B and D of A, B, C, D are
        // hit, kept starts as A at B, gains C and skips D; the order is preserved.
        if (hit && !removed) {
            removed = true;
            kept.reserve(strokes.size() - 1);
            kept.append(strokes.mid(0, i));
        } else if (!hit && removed) {
            kept.append(s);
        }
    }
    // An empty optional means nothing was hit, whereas an empty list means every stroke was
    // erased.
    if (!removed)
        return std::nullopt;
    return kept;
}

std::optional<quint32> colorAt(const QList<CanvasStroke>& strokes, QPointF p, StrokeCache* cache)
{
    for (qsizetype i = strokes.size() - 1; i >= 0; --i) {
        const CanvasStroke& s = strokes[i];
        if (!outsideReach(s, p, cache) && hitsStroke(s, p))
            return s.color;
    }
    return std::nullopt;
}

bool keepsStroke(const CanvasStroke& stroke)
{
    if (stroke.points.isEmpty())
        return false;
    // A pen tap with a single point is kept; the span rule below is for the other tools.
    if (stroke.tool == CanvasTool::pen)
        return true;
    const QPointF a = pt(stroke.points.first()), b = pt(stroke.points.last());
    return std::hypot(b.x() - a.x(), b.y() - a.y()) > kMinShapeSpan;
}

// The floor of 8 holds up to a width of 2.5; a width of 5 gives 16.
double arrowHeadLength(double width) { return std::max(8.0, 3.2 * width); }

std::optional<ArrowHead> arrowHead(QPointF from, QPointF tip, double width)
{
    const QPointF shaft = tip - from;
    if (!(std::hypot(shaft.x(), shaft.y()) >= 1))
        return std::nullopt;
    const double theta = std::atan2(shaft.y(), shaft.x());
    const double length = arrowHeadLength(width);
    // Steps back from the tip along the shaft, turned 0.42 radians to either side. A shaft from
    // (0, 0) to (100, 0) with width 5 has its head ends near (85.4, 6.5) and (85.4, -6.5).
    const auto end = [&](double phi) { return tip - QPointF(std::cos(phi), std::sin(phi)) * length; };
    return ArrowHead{end(theta - 0.42), end(theta + 0.42)};
}

int cardItemCount(const models::CanvasContent& content)
{
    return int(content.strokes.size() + content.texts.size() + content.images.size() + content.videos.size() +
               content.audios.size());
}

std::optional<CardFit> cardFit(const models::CropRect& crop, QSizeF card)
{
    const double w = crop.width(), h = crop.height();
    if (!std::isfinite(crop.left) || !std::isfinite(crop.top) || !std::isfinite(w) || !std::isfinite(h) || !(w > 0) ||
        !(h > 0))
        return std::nullopt;
    constexpr double kSide = 7, kBottom = 20;
    const QRectF area(kSide, kSide, card.width() - 2 * kSide, card.height() - kSide - kBottom);
    const double scale = std::min(area.width() / w, area.height() / h);
    // A card smaller than its margins gives a zero or negative scale and so no fit.
    if (!std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    const QSizeF fitted(w * scale, h * scale);
    // For a 200 × 127 card the area is 186 × 100. A 400 × 400 crop then gets scale 0.25 and a 100
    // × 100 box at (50, 7). Small crops are enlarged the same way.
    const QPointF topLeft(area.left() + (area.width() - fitted.width()) / 2,
                          area.top() + (area.height() - fitted.height()) / 2);
    return CardFit{scale, QRectF(topLeft, fitted)};
}

} // namespace tavrin::widgets::canvas
