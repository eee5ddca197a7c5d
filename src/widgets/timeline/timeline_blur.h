#pragma once

// The soft shadows and glows of the timeline, drawn from cached blurred
// sprites.

#include <QColor>
#include <QPainterPath>
#include <QImage>
#include <QMargins>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <array>

class QPainter;

namespace tavrin::widgets {

// The Gaussian sigma of a box shadow's blur radius.
double sigmaForBlurRadius(double blurRadius);

// A box shadow of a rounded box: spread grows the box, offset moves it.
void paintBoxShadow(QPainter& p, const QRectF& box, double cornerRadius, quint32 argb, double blurRadius,
                    QPointF offset = {}, double spread = 0);
// A box shadow of a box at (0, 0, size) as 8-bit coverage, cached by size
// and shadow: `origin` is where its image's top-left goes.
struct ShadowMask {
    static constexpr int kReaches = 8;

    const QImage* image = nullptr; // Format_Alpha8; none when it is too large to cache
    QPointF origin;
    // The part of the image (device pixels) with a coverage of at least
    // 1 .. kReaches: a faint colour shows nothing where the coverage is low.
    std::array<QRect, kReaches> reaches;

    QRect reach(int leastCover) const { return reaches[size_t(std::clamp(leastCover, 1, kReaches) - 1)]; }
};
ShadowMask boxShadowMask(const QSizeF& size, double cornerRadius, double blurRadius, QPointF offset, double spread,
                         double dpr);
// How far past the box a box shadow painted with paintBoxShadow can reach,
// in whole logical pixels on each side.
QMargins boxShadowReach(double blurRadius, QPointF offset, double spread);

void clearShadowMasks();

// The path filled in the colour and blurred with sigma.
void paintBlurredPath(QPainter& p, const QPainterPath& path, const QColor& color, double sigma);

} // namespace tavrin::widgets
