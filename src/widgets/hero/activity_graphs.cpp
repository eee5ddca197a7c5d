/*
 * Draws the two charts with plain QPainter calls, each scaled to the largest value it holds. The
 * sparkline takes its vertices from pointAt(), so the stroke, the fill and the end dot agree; the
 * grid sizes its cells from the height and fills columns from left to right until the width runs
 * out.
 */
#include "widgets/hero/activity_graphs.h"

#include "widgets/hero/stat_pill.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

QPointF Sparkline::pointAt(int i, double width) const
{
    const qsizetype n = values.size();
    double top = 0;
    for (double v : values)
        top = std::max(top, std::isfinite(v) ? v : 0.0);
    const double step = n > 1 ? width / double(n - 1) : 0;
    const double v = i >= 0 && i < n && std::isfinite(values.at(i)) ? values.at(i) : 0;
    const double share = top > 0 ? std::max(0.0, v) / top : 0;
    // Leaves 1.5 px free above and below: at height 34 with a largest value of 10, 10 lies at y
    // 1.5, 5 at 17 and 0 at 32.5. Negative and non-finite values count as 0.
    return {i * step, height - share * (height - 3) - 1.5};
}

void Sparkline::paint(QPainter& p, const QRectF& rect) const
{
    if (values.size() < 2)
        return;
    double top = 0;
    for (double v : values)
        top = std::max(top, std::isfinite(v) ? v : 0.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    const double w = rect.width();
    if (!(top > 0)) {
        p.setPen(QPen(withAlpha(color, 0.25), 1.5));
        p.drawLine(QPointF(0, height - 1), QPointF(w, height - 1));
        p.restore();
        return;
    }
    QPainterPath line;
    line.moveTo(pointAt(0, w));
    for (int i = 1; i < int(values.size()); ++i)
        line.lineTo(pointAt(i, w));
    // Copied while the line is still open, so the stroke below leaves out the sides and the
    // baseline.
    QPainterPath area = line;
    area.lineTo(w, height);
    area.lineTo(0, height);
    area.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(area, withAlpha(color, 0.16));
    QPen pen(color, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.strokePath(line, pen);
    p.setBrush(color);
    p.drawEllipse(pointAt(int(values.size()) - 1, w), 2.4, 2.4);
    p.restore();
}

// The 12 are the six 2 px gaps between seven cells: height 46 gives 34 / 7, about 4.86.
double ActivityGrid::cellSide(double height) { return std::clamp((height - 12) / 7, 4.0, 9.0); }

int ActivityGrid::columnsIn(double width, double height) const
{
    const double step = cellSide(height) + 2;
    // Rounds up, so a part-filled week gets a column: 8 counts need 2.
    const int wanted = int((counts.size() + 6) / 7);
    int columns = 0;
    while (columns < wanted && columns * step <= width)
        ++columns;
    return columns;
}

void ActivityGrid::paint(QPainter& p, const QRectF& rect) const
{
    if (counts.isEmpty())
        return;
    int top = 0;
    for (int c : counts)
        top = std::max(top, c);
    const double c = cellSide(rect.height()), step = c + 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (qsizetype j = 0; j < counts.size(); ++j) {
        const double left = double(j / 7) * step;
        if (left > rect.width())
            break;
        const int n = counts.at(j);
        // Days without a count stay faint; the others lie above 0.28 and reach 1, so 5 of 10 gives
        // 0.64.
        const double opacity = n <= 0 || top <= 0 ? 0.07 : 0.28 + 0.72 * double(n) / double(top);
        p.setBrush(withAlpha(color, opacity));
        p.drawRoundedRect(QRectF(rect.left() + left, rect.top() + double(j % 7) * step, c, c), 1.8, 1.8);
    }
    p.restore();
}

} // namespace tavrin::widgets
