#pragma once

#include <QColor>
#include <QImage>

#include <algorithm>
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

// The largest difference of any channel (alpha too) of any pixel of two
// images of one size.
inline int largestChannelDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

} // namespace tavrin::test
