#pragma once

// The dashboard's two small charts: a sparkline of daily values scaled to
// the largest, and a grid of daily counts, seven days a column, oldest
// first. Painters over a rect; they read nothing.

#include <QColor>
#include <QList>
#include <QRectF>

class QPainter;

namespace tavrin::widgets {

struct Sparkline {
    static constexpr double kHeight = 34;

    QList<double> values; // oldest first
    QColor color;
    double height = kHeight;

    bool operator==(const Sparkline&) const = default;

    // Fewer than two values draw nothing; all zeros draw the baseline alone.
    void paint(QPainter& p, const QRectF& rect) const;
    // Where value i lies in a rect of that width (and this height).
    QPointF pointAt(int i, double width) const;
};

struct ActivityGrid {
    static constexpr double kHeight = 46;

    QList<int> counts; // oldest first
    QColor color;

    bool operator==(const ActivityGrid&) const = default;

    // The side of a cell at a height, 4..9 px; cells lie 2 px apart.
    static double cellSide(double height);
    // The columns drawn in a width: those whose left edge lies within it.
    int columnsIn(double width, double height = kHeight) const;
    void paint(QPainter& p, const QRectF& rect) const;
};

} // namespace tavrin::widgets
