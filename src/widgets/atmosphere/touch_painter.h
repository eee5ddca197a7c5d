#pragma once

// What the touch effects layer draws: its running effects (star bursts,
// snow puffs, sparks, rain ripples, lightning, bubble pops) and floating
// bubbles, each from its own fields and age alone, so a frame is a pure
// function of the clock.
//
//   TouchPainter{clock, AsmrTouch::rain, &effects, &bubbles, accent}.paint(p, QSizeF(size()));

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRegion>
#include <QSizeF>

class QPainter;

namespace tavrin::widgets {

// The five touch kinds; the order is the dispatch order.
enum class AsmrTouch { bubble, rain, fire, snow, sparkle };

inline constexpr quint32 kTouchWhite = 0xFFFFFFFF;

// One running effect.
struct TouchEffect {
    QPointF pos;
    double born = 0;   // layer seconds; may lie ahead of the clock
    int seed = 0;      // 20 bits, for the per-effect hash
    bool thunder = false;
    quint32 color = kTouchWhite; // white asks for the kind's own colours
    double scale = 1;
    bool rings = true; // rain ripples only
    bool operator==(const TouchEffect&) const = default;
};

// One floating bubble, moved in place every tick.
struct TouchBubble {
    double x = 0, y = 0, radius = 0, speed = 0, phase = 0;
    double popAt = 0; // it pops once y <= popAt
    bool operator==(const TouchBubble&) const = default;
};

// How long an effect lives, in seconds.
double touchEffectLife(const TouchEffect& effect);
// How far from its place an effect of this kind draws at any age, in
// pixels; a thunder flash draws everywhere (infinity).
double touchEffectReach(const TouchEffect& effect, AsmrTouch kind);
// The boxes an effect's pieces draw within at the clock, far less than its
// reach; none before it is born or once its pieces fade to nothing.
QList<QRect> touchEffectBoxes(const TouchEffect& effect, AsmrTouch kind, double clock, const QSizeF& size,
                              quint32 accent = kTouchWhite);
// The square a floating bubble draws within.
QRect touchBubbleBounds(const TouchBubble& bubble);

// A blurred circle as theme::drawBlurredCircle draws it, within a level or
// two, blended from an unscaled copy kept per radius step and colour.
void drawTouchGlow(QPainter& p, QPointF centre, double radius, double sigma, const QColor& color);

// The cubic Bezier easing with control points (x1, y1) and (x2, y2); v and
// the result in 0..1.
double cubicBezierEase(double x1, double y1, double x2, double y2, double v);

struct TouchPainter {
    double clock = 0;
    AsmrTouch kind = AsmrTouch::sparkle;
    const QList<TouchEffect>* effects = nullptr;
    const QList<TouchBubble>* bubbles = nullptr;
    quint32 accent = kTouchWhite;
    // When set, only what may draw within it is drawn (the painter clipped
    // to it shows what a whole paint does).
    const QRegion* within = nullptr;

    void paint(QPainter& p, const QSizeF& size) const;
};

} // namespace tavrin::widgets
