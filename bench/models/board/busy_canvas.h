#pragma once

// The busy canvas of the canvas figures: 500 strokes of 200 random points
// over 4000 × 4000 canvas units around the origin, always the same.

#include "models/board/canvas_content.h"

#include <random>

namespace tavrin::bench {

inline const models::CanvasContent& busyCanvas()
{
    static const models::CanvasContent canvas = [] {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> coord(-2000.0, 2000.0);
        models::CanvasContent c;
        for (int s = 0; s < 500; ++s) {
            models::CanvasStroke stroke;
            stroke.color = static_cast<quint32>(random());
            stroke.width = 1.0 + s % 7 * 0.6;
            for (int p = 0; p < 200; ++p)
                stroke.points.append({coord(random), coord(random)});
            c.strokes.append(std::move(stroke));
        }
        return c;
    }();
    return canvas;
}

} // namespace tavrin::bench
