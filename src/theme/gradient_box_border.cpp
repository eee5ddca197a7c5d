/*
 * Strokes a box's outline with a diagonal gradient, keeping the whole line inside the box and
 * restoring the painter's state afterwards.
 */
#include "theme/gradient_box_border.h"

#include <QPainter>
#include <QPen>

namespace tavrin::theme {

void GradientBoxBorder::paint(QPainter& painter, const QRectF& rect, BoxShape shape, std::optional<double> radius) const
{
    if (width <= 0)
        return;
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(from));
    gradient.setColorAt(1, QColor::fromRgba(to));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(gradient), width));
    // The pen straddles its path: at width 2 a box from 0 to 100 is stroked along 1 to 99,
    // covering 0 to 2 and 98 to 100.
    const double h = width / 2;
    const QRectF inner = rect.adjusted(h, h, -h, -h);
    if (shape == BoxShape::circle)
        painter.drawEllipse(inner);
    else if (radius)
        painter.drawRoundedRect(inner, *radius, *radius);
    else
        painter.drawRect(inner);
    painter.restore();
}

} // namespace tavrin::theme
