#pragma once

// A box border stroked with a linear gradient laid over the whole box.

#include <QLinearGradient>
#include <QRectF>

#include <optional>

class QPainter;

namespace tavrin::theme {

enum class BoxShape { rectangle, circle };

struct GradientBoxBorder {
    // Stops at 0 and 1; the line runs from the box's top left to its bottom
    // right.
    quint32 from = 0xFF221F2E;
    quint32 to = 0xFF0A0910;
    double width = 1.0;

    // The dark popup border and the one of settings panels, chips and buttons.
    static GradientBoxBorder popup() { return {0xFF221F2E, 0xFF0A0910, 1.0}; }
    static GradientBoxBorder panel() { return {0xFF17141E, 0xFF08070C, 1.0}; }

    double dimensions() const { return width; }
    GradientBoxBorder scale(double t) const { return {from, to, width * t}; }
    // Along the box shrunk by half the width: an oval for a circle, a rounded
    // rectangle with a radius, else a plain rectangle. Width 0 paints nothing.
    void paint(QPainter& painter, const QRectF& rect, BoxShape shape = BoxShape::rectangle,
               std::optional<double> radius = std::nullopt) const;
};

} // namespace tavrin::theme
