#include "models/board/board_connection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tavrin::models {

namespace BoardConnectionStyleX {

BoardConnectionStyle connectionStyle(const data::BoardConnection& connection)
{
    return parse(connection.style);
}

} // namespace BoardConnectionStyleX

namespace {

enum class Side { left, right, top, bottom };

constexpr double kMinReach = 40.0;
constexpr double kMaxReach = 220.0;
constexpr int kBezierSteps = 40;

bool isHorizontal(Side side)
{
    return side == Side::left || side == Side::right;
}

CanvasPoint normalOf(Side side)
{
    switch (side) {
    case Side::left:
        return {-1, 0};
    case Side::right:
        return {1, 0};
    case Side::top:
        return {0, -1};
    case Side::bottom:
        return {0, 1};
    }
    return {1, 0};
}

// The side of r that faces p, measured against r's half sizes so that a
// wide card is left sideways more readily; ties go to left or right.
Side facingSide(const BoardRect& r, CanvasPoint p)
{
    const CanvasPoint c = r.center();
    const double dx = p.x - c.x;
    const double dy = p.y - c.y;
    const double halfW = r.width() / 2;
    const double halfH = r.height() / 2;
    const double a = halfW == 0 ? std::abs(dx) : std::abs(dx / halfW);
    const double b = halfH == 0 ? std::abs(dy) : std::abs(dy / halfH);
    if (a >= b)
        return dx >= 0 ? Side::right : Side::left;
    return dy >= 0 ? Side::bottom : Side::top;
}

CanvasPoint anchorOf(const BoardRect& r, Side side)
{
    const CanvasPoint c = r.center();
    switch (side) {
    case Side::left:
        return {r.left, c.y};
    case Side::right:
        return {r.right, c.y};
    case Side::top:
        return {c.x, r.top};
    case Side::bottom:
        return {c.x, r.bottom};
    }
    return c;
}

struct Anchors {
    Side fromSide;
    Side toSide;
    CanvasPoint start;
    CanvasPoint end;
};

Anchors anchorsOf(const BoardRect& from, const BoardRect& to)
{
    const Side fromSide = facingSide(from, to.center());
    const Side toSide = facingSide(to, from.center());
    return {fromSide, toSide, anchorOf(from, fromSide), anchorOf(to, toSide)};
}

// Where the middle run of an elbow between two sideways (or two vertical)
// anchors lies on its axis, given the mean of the anchors there and the
// outer edges of the pair. Anchors facing each other across a gap meet in
// the middle of it, so cards side by side join through the gap; any other
// middle run inside the pair's extent moves to the nearer outer edge.
double middleRun(double mean, double lowOuter, double highOuter, bool facingAcrossGap)
{
    if (facingAcrossGap || !(lowOuter < mean && mean < highOuter))
        return mean;
    return mean - lowOuter <= highOuter - mean ? lowOuter : highOuter;
}

double squaredLength(double dx, double dy)
{
    return dx * dx + dy * dy;
}

// Squared distance from p to the segment a–b.
double squaredDistanceToSegment(CanvasPoint p, CanvasPoint a, CanvasPoint b)
{
    const double abx = b.x - a.x;
    const double aby = b.y - a.y;
    const double len2 = squaredLength(abx, aby);
    const double t = len2 == 0 ? 0.0 : std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / len2, 0.0, 1.0);
    return squaredLength(p.x - (a.x + abx * t), p.y - (a.y + aby * t));
}

struct CubicWeights {
    double w0, w1, w2, w3;
};

CubicWeights weightsAt(double t)
{
    const double u = 1 - t;
    return {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
}

CanvasPoint pointWith(const ConnectionGeometry& g, const CubicWeights& w)
{
    return {w.w0 * g.start.x + w.w1 * g.control1.x + w.w2 * g.control2.x + w.w3 * g.end.x,
            w.w0 * g.start.y + w.w1 * g.control1.y + w.w2 * g.control2.y + w.w3 * g.end.y};
}

const std::array<CubicWeights, kBezierSteps + 1>& sampleWeights()
{
    static const auto table = [] {
        std::array<CubicWeights, kBezierSteps + 1> out{};
        for (int i = 0; i <= kBezierSteps; ++i)
            out[static_cast<std::size_t>(i)] = weightsAt(double(i) / kBezierSteps);
        return out;
    }();
    return table;
}

// Distance from p to the box around the given x and y values, a lower
// bound of the distance to anything inside it; the box is widened a little
// so that rounding in the points it holds cannot carry them outside.
template <std::size_t N>
double distanceToBox(CanvasPoint p, const std::array<double, N>& xs, const std::array<double, N>& ys, double widen = 0)
{
    const auto [left, right] = std::minmax_element(xs.begin(), xs.end());
    const auto [top, bottom] = std::minmax_element(ys.begin(), ys.end());
    const double reach = std::max({std::abs(*left), std::abs(*right), std::abs(*top), std::abs(*bottom)}) + widen;
    const double w = widen + 1e-9 * (1 + reach);
    const double dx = std::max({*left - w - p.x, 0.0, p.x - *right - w});
    const double dy = std::max({*top - w - p.y, 0.0, p.y - *bottom - w});
    return std::sqrt(squaredLength(dx, dy));
}

// A lower bound of the distance from p to the curve: the curve lies inside
// the box of its four points.
double distanceToHull(CanvasPoint p, const ConnectionGeometry& g)
{
    return distanceToBox<4>(p, {g.start.x, g.control1.x, g.control2.x, g.end.x}, {g.start.y, g.control1.y, g.control2.y, g.end.y});
}

// A lower bound of the distance from p to any string between the two
// rectangles, whatever its style: anchors and elbow corners lie within the
// rectangles' box, and curve controls at most the longest reach outside it.
double distanceToReach(CanvasPoint p, const BoardRect& from, const BoardRect& to)
{
    return distanceToBox<4>(p, {from.left, from.right, to.left, to.right}, {from.top, from.bottom, to.top, to.bottom}, kMaxReach);
}

double distanceToBezier(CanvasPoint p, const ConnectionGeometry& g, double best)
{
    if (distanceToHull(p, g) >= best)
        return std::numeric_limits<double>::infinity();
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& w : sampleWeights()) {
        const CanvasPoint q = pointWith(g, w);
        nearest = std::min(nearest, squaredLength(p.x - q.x, p.y - q.y));
    }
    return std::sqrt(nearest);
}

double distanceToElbow(CanvasPoint p, const BoardRect& from, const BoardRect& to)
{
    const QList<CanvasPoint> corners = elbowPoints(from, to);
    double nearest = std::numeric_limits<double>::infinity();
    for (qsizetype i = 1; i < corners.size(); ++i)
        nearest = std::min(nearest, squaredDistanceToSegment(p, corners[i - 1], corners[i]));
    return std::sqrt(nearest);
}

} // namespace

ConnectionGeometry connectionGeometry(const BoardRect& from, const BoardRect& to, BoardConnectionStyle style)
{
    const Anchors a = anchorsOf(from, to);
    if (style == BoardConnectionStyle::straight) {
        const double vx = (a.end.x - a.start.x) / 3;
        const double vy = (a.end.y - a.start.y) / 3;
        return {a.start, a.end, {a.start.x + vx, a.start.y + vy}, {a.end.x - vx, a.end.y - vy}};
    }
    const double k = std::clamp(0.45 * std::sqrt(squaredLength(a.end.x - a.start.x, a.end.y - a.start.y)), kMinReach, kMaxReach);
    const CanvasPoint n1 = normalOf(a.fromSide);
    const CanvasPoint n2 = normalOf(a.toSide);
    return {a.start, a.end, {a.start.x + k * n1.x, a.start.y + k * n1.y}, {a.end.x + k * n2.x, a.end.y + k * n2.y}};
}

QList<CanvasPoint> elbowPoints(const BoardRect& from, const BoardRect& to)
{
    const Anchors a = anchorsOf(from, to);
    const bool fromSideways = isHorizontal(a.fromSide);
    const bool toSideways = isHorizontal(a.toSide);
    if (fromSideways && toSideways) {
        const double mean = (a.start.x + a.end.x) / 2;
        const bool facing = (a.fromSide == Side::right && a.toSide == Side::left && from.right <= mean && mean <= to.left)
            || (a.fromSide == Side::left && a.toSide == Side::right && to.right <= mean && mean <= from.left);
        const double m = middleRun(mean, std::min(from.left, to.left), std::max(from.right, to.right), facing);
        return {a.start, {m, a.start.y}, {m, a.end.y}, a.end};
    }
    if (!fromSideways && !toSideways) {
        const double mean = (a.start.y + a.end.y) / 2;
        const bool facing = (a.fromSide == Side::bottom && a.toSide == Side::top && from.bottom <= mean && mean <= to.top)
            || (a.fromSide == Side::top && a.toSide == Side::bottom && to.bottom <= mean && mean <= from.top);
        const double m = middleRun(mean, std::min(from.top, to.top), std::max(from.bottom, to.bottom), facing);
        return {a.start, {a.start.x, m}, {a.end.x, m}, a.end};
    }
    if (fromSideways)
        return {a.start, {a.end.x, a.start.y}, a.end};
    return {a.start, {a.start.x, a.end.y}, a.end};
}

CanvasPoint pointOnConnection(const ConnectionGeometry& geometry, double t)
{
    return pointWith(geometry, weightsAt(t));
}

std::optional<data::BoardConnection> connectionAt(const QList<data::BoardConnection>& connections,
                                                  const QHash<QString, data::BoardItem>& items,
                                                  CanvasPoint point,
                                                  double tolerance)
{
    double best = tolerance;
    const data::BoardConnection* answer = nullptr;
    for (const auto& connection : connections) {
        const auto from = items.constFind(connection.fromItemId);
        const auto to = items.constFind(connection.toItemId);
        if (from == items.constEnd() || to == items.constEnd())
            continue;
        const BoardRect fromRect = BoardItemX::rect(*from);
        const BoardRect toRect = BoardItemX::rect(*to);
        // Most strings lie far from the pointer: skip them before working out their shape.
        if (distanceToReach(point, fromRect, toRect) >= best)
            continue;
        double distance = 0;
        switch (BoardConnectionStyleX::connectionStyle(connection)) {
        case BoardConnectionStyle::elbow:
            distance = distanceToElbow(point, fromRect, toRect);
            break;
        case BoardConnectionStyle::straight: {
            const ConnectionGeometry g = connectionGeometry(fromRect, toRect, BoardConnectionStyle::straight);
            distance = std::sqrt(squaredDistanceToSegment(point, g.start, g.end));
            break;
        }
        case BoardConnectionStyle::bezier:
            distance = distanceToBezier(point, connectionGeometry(fromRect, toRect, BoardConnectionStyle::bezier), best);
            break;
        }
        if (distance < best) {
            best = distance;
            answer = &connection;
        }
    }
    if (answer)
        return *answer;
    return std::nullopt;
}

} // namespace tavrin::models
