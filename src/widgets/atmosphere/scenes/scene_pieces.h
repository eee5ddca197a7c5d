#pragma once

// Small pieces the scene painters share: the floored modulo, plain and
// blurred discs and ovals, whole-canvas gradients and a painter state that
// is restored on leaving. Internal to the scene painters.

#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace tavrin::widgets::scene {

inline double fmod0(double x, double m) { return x - m * std::floor(x / m); }

inline double h(int a, int b) { return LiveScenePainter::hash(a, b); }

// Saves the painter, turns antialiasing on, and restores it at scope end.
class Saved {
public:
    explicit Saved(QPainter& p) : m_p(p)
    {
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing);
    }
    ~Saved() { m_p.restore(); }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

private:
    QPainter& m_p;
};

inline void disc(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    LiveScenePainter::dot(p, centre, radius, colour);
}

// A disc of argb at alpha a; nothing when a is not above 0.
inline void disc(QPainter& p, QPointF centre, double radius, quint32 argb, double a)
{
    if (a > 0 && radius > 0)
        disc(p, centre, radius, sceneColour(argb, a));
}

// A blurred disc of argb at alpha a; nothing when a is not above 0.
inline void softDisc(QPainter& p, QPointF centre, double radius, double sigma, quint32 argb, double a)
{
    if (a > 0)
        LiveScenePainter::blurredDisc(p, centre, radius, sigma, sceneColour(argb, a));
}

// A glow (blurred) then a core (sharp) at the same centre.
inline void glowPair(QPainter& p, QPointF centre, double glowRadius, quint32 glowColour, double glowAlpha, double sigma,
                     double coreRadius, quint32 coreColour, double coreAlpha)
{
    softDisc(p, centre, glowRadius, sigma, glowColour, glowAlpha);
    disc(p, centre, coreRadius, coreColour, coreAlpha);
}

// An unrotated oval w wide and ht high, blurred with sigma on the CPU.
inline void blurredOval(QPainter& p, QPointF centre, double w, double ht, double sigma, const QColor& colour)
{
    LiveScenePainter::blurredOval(p, centre, w, ht, sigma, colour);
}

using Stops = std::initializer_list<std::pair<double, quint32>>;

inline void setStops(QGradient& g, Stops stops)
{
    for (const auto& [at, argb] : stops)
        g.setColorAt(at, QColor::fromRgba(argb));
}

// Evenly spaced colours, for gradients whose stops are not given.
inline void setEvenStops(QGradient& g, std::initializer_list<quint32> colours)
{
    const int n = static_cast<int>(colours.size());
    int i = 0;
    for (const quint32 argb : colours)
        g.setColorAt(double(i++) / std::max(1, n - 1), QColor::fromRgba(argb));
}

// The whole canvas in a gradient from `from` to `to`.
inline void fillCanvas(QPainter& p, QSizeF size, QPointF from, QPointF to, Stops stops)
{
    QLinearGradient g(from, to);
    setStops(g, stops);
    p.fillRect(QRectF(QPointF(0, 0), size), g);
}

inline void fillVertical(QPainter& p, QSizeF size, Stops stops)
{
    fillCanvas(p, size, QPointF(0, 0), QPointF(0, size.height()), stops);
}

inline void fillDiagonal(QPainter& p, QSizeF size, Stops stops)
{
    fillCanvas(p, size, QPointF(0, 0), QPointF(size.width(), size.height()), stops);
}

inline void fillDiagonal(QPainter& p, QSizeF size, std::initializer_list<quint32> colours)
{
    QLinearGradient g(QPointF(0, 0), QPointF(size.width(), size.height()));
    setEvenStops(g, colours);
    p.fillRect(QRectF(QPointF(0, 0), size), g);
}

inline QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// The square of half-side `half` around a centre, for a moving piece's box.
inline QRectF around(QPointF centre, double half)
{
    return QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half);
}

} // namespace tavrin::widgets::scene
