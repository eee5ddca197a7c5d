#pragma once

// A scene painter's picture, for the scene tests to compare.

#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include <QImage>
#include <QPainter>

namespace tavrin::widgets {

// What the painter paints at `t`, smoothed, over transparency.
inline QImage paintedScene(const LiveScenePainter& painter, QSize size, double t)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    painter.paint(p, QSizeF(size), t);
    return image;
}

} // namespace tavrin::widgets
