#pragma once

// Premultiplied ARGB32 pixel arithmetic for the block sprites, rounded as
// the raster engine rounds, so that a pass written here gives the pixels a
// QPainter blend would.

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::pixels {

// A premultiplied pixel times a / 255, two channels at a time.
inline quint32 scale(quint32 x, quint32 a)
{
    quint32 t = (x & 0xFF00FF) * a;
    t = ((t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
    x = ((x >> 8) & 0xFF00FF) * a;
    x = (x + ((x >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
    return x | t;
}

// `source` laid over `under` (source over).
inline quint32 over(quint32 source, quint32 under)
{
    const quint32 a = source >> 24;
    if (a == 255)
        return source;
    return source == 0 ? under : source + scale(under, 255 - a);
}

inline quint32 mul255(quint32 x, quint32 a) { return (x * a + 127) / 255; }

// An unpremultiplied colour, premultiplied at an opacity on top of its own.
inline quint32 premultiplied(quint32 argb, double opacity = 1)
{
    const quint32 a = quint32(std::clamp(std::lround(qAlpha(argb) * opacity), 0L, 255L));
    return (a << 24) | (mul255(qRed(argb), a) << 16) | (mul255(qGreen(argb), a) << 8) | mul255(qBlue(argb), a);
}

// The least coverage at which scale(color, coverage) is not clear; 256
// when none is.
inline int leastVisibleCover(quint32 color)
{
    for (quint32 a = 1; a < 256; ++a) {
        if (scale(color, a) != 0)
            return int(a);
    }
    return 256;
}

// The alpha channel of a premultiplied image as an 8-bit one: masks painted
// in white need no more.
QImage alphaOf(const QImage& premultipliedImage);

// Runs of n pixels, the same as the pixel functions above pixel by pixel.
// out[i] = scale(color, cover[i])
void shadeRun(quint32* out, const uchar* cover, int n, quint32 color);
// out[i] = over(scale(cut(body[i]), opacity), out[i]), where cut scales the
// body by the shape's coverage and lays the ring's coverage of `border`
// over it; no shape or ring leaves the body as it is.
void layRun(quint32* out, const quint32* body, const uchar* shape, const uchar* ring, int n, quint32 border,
            quint32 opacity);
// The same cut in place, laid over nothing.
void cutRun(quint32* px, const uchar* shape, const uchar* ring, int n, quint32 border);
// out[i] = over(top[i], under)
void overColorRun(quint32* out, const quint32* top, int n, quint32 under);

} // namespace tavrin::widgets::pixels
