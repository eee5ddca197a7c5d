/*
 * Strokes the strings between cards, either as styled cords with heads and labels or as plain
 * centre-to-centre lines. The styled path looks up both cards, computes the route in board units,
 * maps it to the screen and only then strokes it, so cord widths, heads and labels keep their
 * pixel size at any zoom. The plain path only subtracts an origin and leaves scaling to the
 * caller's painter. Both skip a string whose card is not in the map, and both restore the
 * painter's state.
 */
#include "widgets/board/connection_painter.h"

#include "models/board/board_connection.h"
#include "theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin::widgets::board {

using models::CanvasPoint;

namespace {

constexpr double kHeadLength = 8.5;
constexpr double kHeadSpread = 0.42;
constexpr double kLabelMaxWidth = 150;

QPointF toQ(CanvasPoint p) { return {p.x, p.y}; }

void strokeCord(QPainter& p, const QPainterPath& path, const QColor& color, bool selected, const QColor& accent)
{
    const double width = selected ? 2.6 : 2.0;
    p.setBrush(Qt::NoBrush);
    // The halo goes down first so the cord lies on top of it: 2.6 + 4 = 6.6 wide, which leaves 2
    // px showing on each side.
    if (selected) {
        QColor halo = accent;
        halo.setAlphaF(0.22);
        p.setPen(QPen(halo, width + 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

void paintHead(QPainter& p, QPointF from, QPointF tip, const QColor& color)
{
    const auto head = arrowHead(from, tip);
    if (!head)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(head->data(), 3);
}

void paintLabel(QPainter& p, const QString& text, QPointF at, const ConnectionPainter& in)
{
    QFont f = theme::AppTheme::bodyFont(11);
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(f);
    // Elided before measuring, so the box fits the text as shown. The width is at most about 150
    // plus 12 of padding.
    const QString shown = fm.elidedText(text, Qt::ElideRight, kLabelMaxWidth);
    const double w = fm.horizontalAdvance(shown);
    const double h = fm.height();
    const QRectF box(at.x() - (w + 12) / 2, at.y() - (h + 7) / 2, w + 12, h + 7);
    QColor edge = in.cord;
    edge.setAlphaF(0.35);
    p.setPen(QPen(edge, 1));
    p.setBrush(in.labelFill);
    p.drawRoundedRect(box, 6, 6);
    p.setFont(f);
    p.setPen(in.labelText);
    // The insets are half the padding added to the box, 6 across and 3.5 down. The extra unit of
    // width gives the measured text a little slack.
    p.drawText(QRectF(box.left() + 6, box.top() + 3.5, w + 1, h), Qt::TextSingleLine, shown);
}

// The point halfway along a polyline by length.
QPointF polylineMiddle(const QList<QPointF>& points)
{
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += QLineF(points[i - 1], points[i]).length();
    double rest = total / 2;
    // Walks the segments until the remaining half falls inside one. For (0,0), (30,0), (30,10) the
    // total is 40 and the half 20, which lies in the first segment, giving (20,0).
    for (qsizetype i = 1; i < points.size(); ++i) {
        const double length = QLineF(points[i - 1], points[i]).length();
        if (rest <= length) {
            // Coinciding points would otherwise divide 0 by 0.
            if (length <= 0)
                return points[i - 1];
            return points[i - 1] + (points[i] - points[i - 1]) * (rest / length);
        }
        rest -= length;
    }
    // Reached with no points, with a single one, or when rounding leaves a remainder after the
    // last segment.
    return points.isEmpty() ? QPointF() : points.last();
}

} // namespace

std::optional<std::array<QPointF, 3>> arrowHead(QPointF from, QPointF tip)
{
    const QPointF d = tip - from;
    if (std::hypot(d.x(), d.y()) < 0.001)
        return std::nullopt;
    // The back corners lie on the shaft's direction turned by the spread either way. From (0,0) to
    // a tip at (10,0) they come out near (2.2, 3.5) and (2.2, -3.5).
    const double a = std::atan2(d.y(), d.x());
    return std::array<QPointF, 3>{
        tip, tip - kHeadLength * QPointF(std::cos(a - kHeadSpread), std::sin(a - kHeadSpread)),
        tip - kHeadLength * QPointF(std::cos(a + kHeadSpread), std::sin(a + kHeadSpread))};
}

void ConnectionPainter::paint(QPainter& p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const auto screen = [this](CanvasPoint b) { return toQ(viewport.boardToScreen(b)); };
    if (connections && items) {
        for (const data::BoardConnection& c : *connections) {
            const auto from = items->constFind(c.fromItemId);
            const auto to = items->constFind(c.toItemId);
            if (from == items->constEnd() || to == items->constEnd())
                continue;
            const bool selected = selectedId && *selectedId == c.id;
            // Selection wins over the string's own colour, which wins over the default. The stored
            // value is read as ARGB with its alpha, so a value with a zero top byte draws nothing
            // visible.
            QColor color = cord;
            if (selected)
                color = accent;
            else if (c.colorValue)
                color = QColor::fromRgba(quint32(*c.colorValue));
            const auto fromRect = models::BoardItemX::rect(*from);
            const auto toRect = models::BoardItemX::rect(*to);
            const models::BoardConnectionStyle style = models::BoardConnectionStyleX::connectionStyle(c);
            const QString label = c.label.trimmed();
            if (style == models::BoardConnectionStyle::elbow) {
                QList<QPointF> points;
                for (CanvasPoint b : models::elbowPoints(fromRect, toRect))
                    points.append(screen(b));
                // The head needs a last segment, and the index size - 2 below relies on this
                // check.
                if (points.size() < 2)
                    continue;
                QPainterPath path(points.first());
                for (qsizetype i = 1; i < points.size(); ++i)
                    path.lineTo(points[i]);
                strokeCord(p, path, color, selected, accent);
                paintHead(p, points[points.size() - 2], points.last(), color);
                if (!label.isEmpty())
                    paintLabel(p, label, polylineMiddle(points), *this);
                continue;
            }
            const models::ConnectionGeometry g = models::connectionGeometry(fromRect, toRect, style);
            // Mapping the four control points maps the whole curve as long as the viewport only
            // scales and moves, so the curve need not be sampled.
            models::ConnectionGeometry onScreen{viewport.boardToScreen(g.start), viewport.boardToScreen(g.end),
                                                viewport.boardToScreen(g.control1), viewport.boardToScreen(g.control2)};
            QPainterPath path(toQ(onScreen.start));
            path.cubicTo(toQ(onScreen.control1), toQ(onScreen.control2), toQ(onScreen.end));
            strokeCord(p, path, color, selected, accent);
            // A cubic arrives at its end along the line from its second control point, so the head
            // follows the curve there rather than the line between the cards.
            paintHead(p, toQ(onScreen.control2), toQ(onScreen.end), color);
            if (!label.isEmpty())
                paintLabel(p, label, toQ(models::pointOnConnection(onScreen, 0.5)), *this);
        }
    }
    if (pendingStart && cursor) {
        const QPointF start = screen(*pendingStart);
        // Under one pixel the line has no useful direction or length, as when the cursor still
        // rests on the start.
        if (QLineF(start, *cursor).length() >= 1) {
            QPen pen(accent, 1.6, Qt::CustomDashLine, Qt::RoundCap);
            // Dash lengths are in pen widths.
            pen.setDashPattern({7 / 1.6, 5 / 1.6});
            p.setPen(pen);
            p.drawLine(start, *cursor);
        }
    }
    p.restore();
}

bool ConnectionPainter::shouldRepaint(const ConnectionPainter& previous) const
{
    // The list and the map are compared by address, so a change made inside the same object does
    // not count as a difference.
    return connections != previous.connections || items != previous.items || viewport != previous.viewport ||
           selectedId != previous.selectedId || pendingStart != previous.pendingStart || cursor != previous.cursor;
}

void paintPlainStrings(QPainter& p, const QList<data::BoardConnection>& connections, const BoardItemsById& items,
                       CanvasPoint origin, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The width is in the painter's units: under a scale of 0.5 the line comes out 0.75 px wide.
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::FlatCap));
    for (const data::BoardConnection& c : connections) {
        const auto from = items.constFind(c.fromItemId);
        const auto to = items.constFind(c.toItemId);
        if (from == items.constEnd() || to == items.constEnd())
            continue;
        const CanvasPoint a = models::BoardItemX::rect(*from).center();
        const CanvasPoint b = models::BoardItemX::rect(*to).center();
        p.drawLine(QPointF(a.x - origin.x, a.y - origin.y), QPointF(b.x - origin.x, b.y - origin.y));
    }
    p.restore();
}

} // namespace tavrin::widgets::board
