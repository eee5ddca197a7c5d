#pragma once

// Small painting helpers the share-card painters share.

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

// What every share card keeps free inside its edges, and the size and
// height of the wordmark behind its content.
inline constexpr double kCardInsetX = 48;
inline constexpr double kCardInsetTop = 40;
inline constexpr double kCardInsetBottom = 52;
inline constexpr double kCardMarkSize = 34;
inline constexpr double kCardMarkAlign = -0.02;

// White at an opacity: every text on a share card is white.
inline QColor cardWhite(double opacity) { return QColor(255, 255, 255, int(std::lround(opacity * 255))); }
// The drop shadow under a card's big figures, for legibility on a photo.
inline QColor cardValueShadow() { return QColor(0, 0, 0, int(std::lround(0.54 * 255))); }

// The colour linearly interpolated from `from` to `to` by t, channel by
// channel, alpha included.
inline QColor mixedColor(quint32 from, quint32 to, double t)
{
    const auto lerp = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(lerp(qRed(from), qRed(to)), lerp(qGreen(from), qGreen(to)), lerp(qBlue(from), qBlue(to)),
                  lerp(qAlpha(from), qAlpha(to)));
}

// The colour with an opacity that replaces its own alpha.
inline QColor atOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// A clear picture for a card of that logical size at that pixel ratio;
// null when it cannot be had.
inline QImage cardCanvas(int width, int height, double pixelRatio)
{
    QImage image(QSize(int(std::lround(width * pixelRatio)), int(std::lround(height * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    return image;
}

// Device pixels per logical pixel across: the pixel ratio and any scale
// the painter is under.
inline double deviceScaleOf(const QPainter& p) { return std::max(std::abs(p.deviceTransform().m11()), 0.01); }

} // namespace tavrin::widgets
