#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace tavrin::test {

// How many pixels of the image lie within `tolerance` of the colour (the
// sum of the three channels' differences).
inline int pixelsNear(const QImage& image, quint32 argb, int tolerance = 18)
{
    const QColor want = QColor::fromRgba(argb);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = QColor::fromRgba(image.pixel(x, y));
            count += std::abs(px.red() - want.red()) + std::abs(px.green() - want.green()) +
                         std::abs(px.blue() - want.blue()) <
                     tolerance;
        }
    return count;
}

} // namespace tavrin::test
