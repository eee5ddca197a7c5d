#pragma once

// Small painting helpers the share-card painters share.

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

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

// Device pixels per logical pixel across: the pixel ratio and any scale
// the painter is under.
inline double deviceScaleOf(const QPainter& p) { return std::max(std::abs(p.deviceTransform().m11()), 0.01); }

} // namespace tavrin::widgets
