#pragma once

// Gaussian blur on the CPU, for the glows and shadows QPainter lacks.
//
// Blurred shapes are drawn from cached sprites: a sprite is made once per
// shape, size, blur and colour (opacity is the painter's, so it is not part
// of the key) and reused on every later paint. Large blurs are worked at a
// reduced scale and drawn scaled up, which a blur that wide cannot show.
//
//   drawBlurredCircle(p, centre, 6.0, 3.5, tint);            // a glow
//   drawBlurredRoundedRect(p, blockRect, 8.0, 6.0, shadow);   // a drop shadow
//   QImage soft = blurredImage(photo, 18.0);                   // a backdrop

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace tavrin::theme {

// How far a blur of sigma spreads a shape, in pixels (3 sigma, rounded up).
int blurSpread(double sigma);

// Blurs a premultiplied ARGB32 image in place (three box passes each way,
// which is within a few per cent of a true Gaussian); what lies outside the
// image counts as transparent. Sigma below 0.5 leaves it as it is.
void blurImageInPlace(QImage& image, double sigma);

// A blurred copy at the same size (any format in, premultiplied ARGB32
// out). Sigma above 8 is worked on a reduced copy and scaled back up.
QImage blurredImage(const QImage& source, double sigma);

// A filled circle in `color`, blurred with sigma; the painter's opacity
// applies on top of the colour's own alpha.
void drawBlurredCircle(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color);

// How drawBlurredCircle draws a circle of `radius` and `sigma`: the radius
// its sprite rounds it to, and half the side of the square it covers, in
// the painter's units.
struct BlurredCircleExtent {
    double radius = 0;
    double half = 0;
};
BlurredCircleExtent blurredCircleExtent(double radius, double sigma);

// A filled rounded rectangle in `color`, blurred with sigma. Wide and tall
// rectangles are drawn as nine stretched slices of one small cached sprite,
// so every block size shares the same few sprites.
void drawBlurredRoundedRect(QPainter& painter, const QRectF& rect, double cornerRadius, double sigma,
                            const QColor& color);

// Drops every cached sprite (tests, and when memory is short).
void clearBlurCache();

} // namespace tavrin::theme
