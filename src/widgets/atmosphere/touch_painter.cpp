/*
 * Draws what a touch leaves behind, bursts, ripples, flashes and floating bubbles, and works out
 * the rectangles they cover. Each effect is a template that sends its pieces to a sink: one sink
 * paints them, the other records their boxes, so both come from the same geometry. Nothing is
 * stepped from frame to frame: positions and fades follow from the clock less the effect's birth,
 * and from its seed. Painting puts bubbles first and effects over them, dropping whole effects by
 * their reach and then single pieces by the clip. The state kept between calls is a per-thread
 * cache of glow pictures.
 */
#include "widgets/atmosphere/touch_painter.h"

#include "theme/soft_blur.h"
#include "theme/tavrix_colors.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tavrin::widgets {

namespace {

constexpr double kPi = std::numbers::pi;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// A quick start that settles gently. Traced through the solver, v = 0.3425 is met at s = 0.5,
// where y is 0.375 + 0.125, so the result is 0.5.
double easeOut(double v)
{
    return cubicBezierEase(0.0, 0.0, 0.58, 1.0, v);
}

double easeOutCubic(double v)
{
    return cubicBezierEase(0.215, 0.61, 0.355, 1.0, v);
}

// The per-effect hash, in [0, 1).
struct Hash {
    int seed;
    // The same seed and n give the same value on every call, which keeps a piece on its own path
    // from frame to frame and makes the boxes agree with the painting.
    double operator()(int n) const
    {
        const double v = std::sin(n * 311.7 + seed * 127.1) * 43758.5453;
        // Taking off the floor keeps negative values in range too: -0.3 becomes 0.7.
        return v - std::floor(v);
    }
};

QColor at(quint32 color, double alpha)
{
    return theme::withOpacity(color, clamp01(alpha));
}

// The glow's blurred disc at full strength and screen scale, one per radius
// step and colour: drawn unscaled at a whole pixel, it costs a plain blend
// where the blurred sprite scaled up to the screen costs a filtered one.
struct Glow {
    QPoint topLeft;
    int side = 0;
    double radius = 0; // as the blurred sprite's step rounds it
    quint64 key = 0;
};

Glow glowAt(QPointF centre, double radius, double sigma, quint32 rgb)
{
    // The blurred sprite's own steps, so the disc is the one it draws.
    const theme::BlurredCircleExtent extent = theme::blurredCircleExtent(radius, sigma);
    Glow g;
    // Rounded up, with a spare pixel on each side: a half extent of 20.3 gives 41 + 2 = 43.
    g.side = int(std::ceil(2 * extent.half)) + 2;
    // The picture lands on a whole pixel, so it can sit up to half a pixel off the true centre:
    // centre 100 with side 43 gives 78.5, which rounds to 79.
    g.topLeft = QPoint(int(std::lround(centre.x() - g.side / 2.0)), int(std::lround(centre.y() - g.side / 2.0)));
    g.radius = extent.radius;
    // Steps of at least a quarter pixel: 256ths tell every radius apart.
    const auto radiusKey = quint64(std::lround(extent.radius * 256)), sigmaKey = quint64(std::lround(sigma * 64));
    // Colour takes the top 24 bits, radius and sigma 20 bits each. The masks hold radii below 4096
    // and sigmas below 16384 without wrapping into one another's keys. Alpha is left out because
    // it is applied when the picture is drawn.
    g.key = (quint64(rgb & 0xFFFFFFu) << 40) | ((radiusKey & 0xFFFFF) << 20) | (sigmaKey & 0xFFFFF);
    return g;
}

// The key is read from g alone, so g must have been made with this same sigma and colour;
// otherwise a wrong picture would be stored under its key.
QImage glowSprite(const Glow& g, double sigma, quint32 rgb)
{
    // A live effect walks its radius down once; a few colours of that fit.
    thread_local QCache<quint64, QImage> cache(12 * 1024);
    // The cache owns the object and may drop it at a later insert; the copy returned shares the
    // pixels and keeps them alive.
    if (const QImage* hit = cache.object(g.key))
        return *hit;
    QImage image(g.side, g.side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is copied into the cache.
        QPainter q(&image);
        theme::drawBlurredCircle(q, QPointF(g.side / 2.0, g.side / 2.0), g.radius, sigma,
                                 QColor::fromRgb(rgb | 0xFF000000u));
    }
    // Costs are counted in KB against the 12 MB limit, at least 1 each: a side of 43 is 7396 bytes
    // and costs 7. The cache takes ownership and may delete an entry too big for it at once, which
    // is why the local image is what gets returned.
    cache.insert(g.key, new QImage(image), std::max(1, int(image.sizeInBytes() / 1024)));
    return image;
}

void drawGlow(QPainter& p, const Glow& g, double sigma, const QColor& color)
{
    const double opacity = p.opacity();
    // The colour's alpha goes in as opacity, multiplied with the caller's own and put back
    // afterwards, so one cached picture serves a whole fade.
    p.setOpacity(opacity * color.alphaF());
    p.drawImage(g.topLeft, glowSprite(g, sigma, color.rgb()));
    p.setOpacity(opacity);
}

QRectF dotBox(QPointF c, double radius)
{
    // The antialiasing reaches a pixel past the rim.
    const double r = radius + 1.5;
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

// The pieces an effect is drawn of; those that fade to nothing, or lie
// wholly outside the painter's clip, are left out.
struct Draw {
    QPainter& p;
    // Null means that nothing is left out. The region is compared with the pieces' own
    // coordinates, so it must be given in those.
    const QRegion* clip = nullptr;

    bool wanted(const QRectF& box) const { return !clip || clip->intersects(box.toAlignedRect()); }

    void glow(QPointF c, double radius, double sigma, const QColor& color)
    {
        // Written as a negation so that a NaN radius is turned away as well.
        if (!(radius > 0) || color.alpha() == 0)
            return;
        const Glow g = glowAt(c, radius, sigma, color.rgb());
        if (!clip || clip->intersects(QRect(g.topLeft, QSize(g.side, g.side))))
            drawGlow(p, g, sigma, color);
    }
    void dot(QPointF c, double radius, const QColor& color)
    {
        if (!(radius > 0) || color.alpha() == 0 || !wanted(dotBox(c, radius)))
            return;
        // Pen and brush are left changed here and in the ring; the save and restore around the
        // painting undo them.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c, radius, radius);
    }
    void star(QPointF c, double s, const QColor& color)
    {
        if (color.alpha() == 0 || !wanted(dotBox(c, 1.6 * s)))
            return;
        const double cx = c.x(), cy = c.y();
        QPainterPath star;
        // Four points at 1.6 s with notches at 0.4 s between them. The points reach farthest, so
        // the box is built from 1.6 s.
        star.moveTo(cx, cy - 1.6 * s);
        star.lineTo(cx + 0.4 * s, cy - 0.4 * s);
        star.lineTo(cx + 1.6 * s, cy);
        star.lineTo(cx + 0.4 * s, cy + 0.4 * s);
        star.lineTo(cx, cy + 1.6 * s);
        star.lineTo(cx - 0.4 * s, cy + 0.4 * s);
        star.lineTo(cx - 1.6 * s, cy);
        star.lineTo(cx - 0.4 * s, cy - 0.4 * s);
        star.closeSubpath();
        p.fillPath(star, color);
    }
    void ring(const QRectF& ellipse, const QColor& color, double width)
    {
        // Half the pen lies outside the ellipse, and 1.5 more allows for antialiasing: a width of
        // 1.4 gives a margin of 2.2.
        const double m = width / 2 + 1.5;
        if (color.alpha() == 0 || !wanted(ellipse.adjusted(-m, -m, m, m)))
            return;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, width));
        p.drawEllipse(ellipse);
    }
    void flash(const QSizeF& size, const QColor& color)
    {
        if (color.alpha() > 0)
            p.fillRect(QRectF(QPointF(0, 0), size), color);
    }
};

// The same pieces, as the boxes they draw within.
struct Boxes {
    // Belongs to the caller and is only appended to. The methods must keep the signatures, skip
    // rules and margins of the painting sink, or an effect would paint outside the boxes reported
    // for it.
    QList<QRect>& boxes;

    void glow(QPointF c, double radius, double sigma, const QColor& color)
    {
        if (!(radius > 0) || color.alpha() == 0)
            return;
        const Glow g = glowAt(c, radius, sigma, color.rgb());
        // The same placement as the painted picture, rounding included, so this box is exact.
        boxes.append(QRect(g.topLeft, QSize(g.side, g.side)));
    }
    void dot(QPointF c, double radius, const QColor& color)
    {
        if (radius > 0 && color.alpha() > 0)
            boxes.append(dotBox(c, radius).toAlignedRect());
    }
    void star(QPointF c, double s, const QColor& color)
    {
        if (color.alpha() > 0)
            boxes.append(dotBox(c, 1.6 * s).toAlignedRect());
    }
    void ring(const QRectF& ellipse, const QColor& color, double width)
    {
        const double m = width / 2 + 1.5;
        if (color.alpha() > 0)
            boxes.append(ellipse.adjusted(-m, -m, m, m).toAlignedRect());
    }
    void flash(const QSizeF& size, const QColor& color)
    {
        if (color.alpha() > 0)
            boxes.append(QRectF(QPointF(0, 0), size).toAlignedRect());
    }
};

template <typename Out>
void starBurst(Out& out, const TouchEffect& e, double age, quint32 accent)
{
    const double t = clamp01(age / 1.3);
    if (t >= 1)
        return;
    const Hash h{e.seed};
    // White stands for an effect with no colour of its own, which then takes the accent.
    const quint32 base = e.color == kTouchWhite ? accent : e.color;
    out.glow(e.pos, 22 * (1 - t) + 4, 10, at(base, 0.25 * (1 - t)));
    const QColor fill = at(theme::blend(kTouchWhite, base, 0.55), 0.9 * (1 - t));
    const double s = 3.2 * (1 - t) + 0.6;
    for (int i = 0; i < 10; ++i) {
        // Ten even steps of about 0.63 radians, each turned by up to one radian more, so
        // neighbours may bunch up or change places.
        const double a = 2 * kPi * i / 10 + h(i);
        // The hash term runs from 0.5 to 1.5, so a star ends between 25 and 75 times the scale
        // away. The reach below relies on that 75.
        const double d = e.scale * 50 * easeOutCubic(t) * (h(i + 5) + 0.5);
        out.star(QPointF(e.pos.x() + std::cos(a) * d, e.pos.y() + std::sin(a) * d + 18 * t * t), s, fill);
    }
}

template <typename Out>
void snowPuff(Out& out, const TouchEffect& e, double age)
{
    const double t = clamp01(age / 1.6);
    if (t >= 1)
        return;
    const Hash h{e.seed};
    // The puff opens within the first 0.4 s, while the fall and the fade go on for the full 1.6 s.
    const double spread = easeOut(clamp01(age / 0.4));
    const QColor fill = at(e.color, 0.85 * (1 - t));
    for (int i = 0; i < 16; ++i) {
        const double a = 2 * kPi * h(i);
        const double d = 30 * spread * (h(i + 10) + 0.4);
        // Adding i to the phase keeps the flakes from swaying in step.
        const QPointF c(e.pos.x() + std::cos(a) * d + 5 * std::sin(i + 2 * age),
                        e.pos.y() + 0.6 * std::sin(a) * d + 26 * age);
        out.dot(c, 1.5 + 2 * h(i + 40), fill);
    }
}

template <typename Out>
void sparks(Out& out, const TouchEffect& e, double age)
{
    const double t = clamp01(age / 1.4);
    if (t >= 1)
        return;
    const Hash h{e.seed};
    out.glow(e.pos, 30 * (1 - t), 12, at(0xFFFFA040, 0.25 * (1 - t)));
    const quint32 color = e.color == kTouchWhite ? theme::blend(0xFFFFE08A, 0xFFFF6A2A, t) : e.color;
    for (int i = 0; i < 14; ++i) {
        // Up to 0.8 radians either side of straight up, as y grows downwards.
        const double a = (h(i) - 0.5) * 1.6 - kPi / 2;
        const double v = 60 + 90 * h(i + 30);
        // Steady flight plus a fall growing with the square of the age: 40 px after 1 s, 78.4 px
        // at 1.4 s.
        const QPointF c(e.pos.x() + std::cos(a) * v * age + 6 * std::sin(i + 6 * age),
                        e.pos.y() + std::sin(a) * v * age + 40 * age * age);
        out.dot(c, 1.6 + 1.2 * h(i + 90), at(color, (0.5 + 0.5 * h(i + 60)) * (1 - t)));
    }
}

template <typename Out>
void ripple(Out& out, const TouchEffect& e, double age)
{
    const double T = clamp01(age / 1.4);
    const Hash h{e.seed};
    if (e.rings) {
        for (int i = 0; i < 3; ++i) {
            // Each ring starts 0.12 of 1.4 s after the one before, so the third appears at 0.336
            // s. Until then its f is 0 and it is skipped.
            const double f = clamp01(T - 0.12 * i);
            if (f <= 0 || f >= 1)
                continue;
            const double r = (60 * easeOut(f) + 6) * e.scale;
            out.ring(QRectF(e.pos.x() - r, e.pos.y() - 0.45 * r, 2 * r, 0.9 * r), at(e.color, 0.55 * (1 - f)),
                     1.4 * (1 - f));
        }
    }
    if (age >= 0.5)
        return;
    const double u = clamp01(age / 0.5);
    // Equals the age in seconds here, so the drops leave at 2k, or 80 to 140 px a second, and fall
    // 160 v², which is 40 px at the end.
    const double v = 0.5 * u;
    const QColor fill = at(e.color, 0.7 * (1 - u));
    for (int i = 0; i < 7; ++i) {
        const double k = 40 + 30 * h(i);
        // A fan from 0.15 to 0.85 of a half turn, all upwards; the middle drop, i = 3, goes
        // straight up.
        const double theta = -kPi * (0.15 + 0.7 * i / 6.0);
        const QPointF c(e.pos.x() + 2 * std::cos(theta) * k * v, e.pos.y() + 2 * std::sin(theta) * k * v + 160 * v * v);
        out.dot(c, 1.8, fill);
    }
}

template <typename Out>
void thunderFlash(Out& out, double age, const QSizeF& size)
{
    // Two flashes, the second weaker, with a dark gap from 0.12 to 0.22 s. At 0.28 s the second is
    // half gone: a = 0.3, for an alpha of 0.066.
    double a = 0;
    if (age < 0.12)
        a = 1 - age / 0.12;
    else if (age > 0.22 && age < 0.34)
        a = 0.6 * (1 - (age - 0.22) / 0.12);
    if (a > 0)
        out.flash(size, at(0xFFDCE8FF, 0.22 * a));
}

template <typename Out>
void bubblePop(Out& out, const TouchEffect& e, double age)
{
    const double t = clamp01(age / 0.45);
    if (t >= 1)
        return;
    const Hash h{e.seed};
    const double eased = easeOut(t);
    const double ring = (14 + 26 * eased) * e.scale;
    out.ring(QRectF(e.pos.x() - ring, e.pos.y() - ring, 2 * ring, 2 * ring), at(e.color, 0.7 * (1 - t)), 1.5 * (1 - t));
    const QColor fill = at(e.color, 0.8 * (1 - t));
    for (int i = 0; i < 9; ++i) {
        const double a = 2 * kPi * i / 9 + h(i);
        // At most 10 + 34 × 1.2 = 50.8 times the scale, the figure the reach below uses.
        const double d = (10 + 34 * eased * (0.6 + 0.6 * h(i + 20))) * e.scale;
        out.dot(QPointF(e.pos.x() + std::cos(a) * d, e.pos.y() + std::sin(a) * d + 30 * t * t),
                0.4 + 2.2 * (1 - t) * e.scale, fill);
    }
}

template <typename Out>
void effect(Out& out, const TouchEffect& e, AsmrTouch kind, double age, quint32 accent, const QSizeF& size)
{
    // Painting and box gathering both pass through this switch. The thunder flag counts only for
    // rain, where it replaces the ripple.
    switch (kind) {
    case AsmrTouch::sparkle:
        starBurst(out, e, age, accent);
        break;
    case AsmrTouch::snow:
        snowPuff(out, e, age);
        break;
    case AsmrTouch::fire:
        sparks(out, e, age);
        break;
    case AsmrTouch::rain:
        if (e.thunder)
            thunderFlash(out, age, size);
        else
            ripple(out, e, age);
        break;
    case AsmrTouch::bubble:
        bubblePop(out, e, age);
        break;
    }
}

void drawBubble(QPainter& p, const TouchBubble& b, quint32 accent)
{
    const double R = b.radius;
    if (!(R > 0))
        return;
    const QPointF c(b.x, b.y);
    // The gradient's centre sits up and to the left, so the far rim lies about 1.46 R from it; the
    // pad spread holds the last stop's colour out there.
    QRadialGradient body(c + QPointF(-0.3 * R, -0.35 * R), R);
    body.setColorAt(0, at(kTouchWhite, 0.05));
    body.setColorAt(0.75, at(accent, 0.10));
    body.setColorAt(1, at(kTouchWhite, 0.32));
    body.setSpread(QGradient::PadSpread);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(c, R, R);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(at(kTouchWhite, 0.45), 1));
    p.drawEllipse(c, R, R);
    // Drawn last, over body and rim. It stays within about 0.71 R of the centre, inside the
    // bubble.
    Draw{p}.dot(c + QPointF(-0.35 * R, -0.4 * R), 0.18 * R, at(kTouchWhite, 0.7));
}

} // namespace

double touchEffectLife(const TouchEffect& effect)
{
    // The shorter life matches snow, the longest fade above. Thunder is given 3.2 s though its
    // light is over by 0.34 s.
    return effect.thunder ? 3.2 : 1.6;
}

// These figures mirror the numbers in the effects above and must change with them: too small a
// reach makes the painter skip an effect that is still partly in view.
double touchEffectReach(const TouchEffect& e, AsmrTouch kind)
{
    const double scale = std::isfinite(e.scale) ? std::max(e.scale, 0.0) : 1.0;
    // The farthest each drawing above reaches over its life, with a few
    // pixels for the soft edges of the antialiasing.
    constexpr double kEdge = 3;
    switch (kind) {
    // The glow does not grow with the scale, so it decides for small ones: scale 1 gives 99 + 3 =
    // 102, scale 0 gives 58 + 3 = 61.
    case AsmrTouch::sparkle:
        // Stars out to 75 x scale, falling 18, 6 px wide; the glow 26 with its blur.
        return std::max(75 * scale + 18 + 6, 26.0 + 3 * 10 + 2) + kEdge;
    case AsmrTouch::snow:
        // Flakes out to 42 (and 5 of sway), falling 26 a second for 1.6 s.
        return 42 + 5 + 26 * 1.6 + 3.5 + kEdge;
    case AsmrTouch::fire:
        // Sparks at up to 150 px a second for 1.4 s, then their fall; the glow.
        return std::max(150 * 1.4 + 6 + 40 * 1.4 * 1.4, 30.0 + 3 * 12 + 2) + 2.8 + kEdge;
    case AsmrTouch::rain:
        // The flash covers the whole canvas, wherever the touch was.
        if (e.thunder)
            return std::numeric_limits<double>::infinity();
        // Rings out to 66 x scale; drops thrown up to 70 out and up (their
        // fall of 40 stays within that).
        return std::max(66 * scale + 1.4, 2 * 70 * 0.5 + 1.8) + kEdge;
    case AsmrTouch::bubble:
        // The ring out to 40 x scale, droplets to 50.8 x scale and falling 30.
        return std::max(40 * scale + 1.5, 50.8 * scale + 30 + 2.6 * scale) + kEdge;
    }
    return std::numeric_limits<double>::infinity();
}

// Shares the effects' cached pictures, but makes no clip test of its own.
void drawTouchGlow(QPainter& p, QPointF centre, double radius, double sigma, const QColor& color)
{
    if (radius > 0 && color.alpha() > 0)
        drawGlow(p, glowAt(centre, radius, sigma, color.rgb()), sigma, color);
}

QList<QRect> touchEffectBoxes(const TouchEffect& e, AsmrTouch kind, double clock, const QSizeF& size, quint32 accent)
{
    QList<QRect> boxes;
    const double age = clock - e.born;
    // An effect not yet born gives an empty list, as does one that has faded out. The boxes hold
    // for this clock only, so a repaint must also cover those of the frame being replaced.
    if (age >= 0) {
        Boxes out{boxes};
        effect(out, e, kind, age, accent, size);
    }
    return boxes;
}

QRect touchBubbleBounds(const TouchBubble& b)
{
    // The body and its ring out to the radius and half the pen; twice that
    // leaves room for the antialiasing.
    return QRectF(b.x - 2 * b.radius - 2, b.y - 2 * b.radius - 2, 4 * b.radius + 4, 4 * b.radius + 4).toAlignedRect();
}

double cubicBezierEase(double x1, double y1, double x2, double y2, double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 1;
    const auto curve = [](double a, double b, double s) {
        const double u = 1 - s;
        // The curve starts at 0 and ends at 1, so the first control term drops out and the last
        // has weight one.
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // Bisection on x(s) = v: x grows with s for control points in 0..1.
    double lo = 0, hi = 1, s = v;
    // Forty halvings bring the interval down to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        s = 0.5 * (lo + hi);
        if (curve(x1, x2, s) < v)
            lo = s;
        else
            hi = s;
    }
    return curve(y1, y2, 0.5 * (lo + hi));
}

void TouchPainter::paint(QPainter& p, const QSizeF& size) const
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (bubbles) {
        for (const TouchBubble& b : *bubbles)
            if (!within || within->intersects(touchBubbleBounds(b)))
                drawBubble(p, b, accent);
    }
    const auto reaches = [&](const TouchEffect& e) {
        if (!within)
            return true;
        const double reach = touchEffectReach(e, kind);
        // Infinity is tested first because it could not be turned into a rectangle of whole
        // pixels.
        return !std::isfinite(reach) ||
               within->intersects(QRectF(e.pos.x() - reach, e.pos.y() - reach, 2 * reach, 2 * reach).toAlignedRect());
    };
    if (effects) {
        // Repainted in part, a piece beyond the clip would only be clipped away.
        const QRegion clip = p.hasClipping() && p.transform().isIdentity() ? p.clipRegion() : QRegion();
        // An empty region here means no clip usable for the test, and null then lets every piece
        // through. The region must outlive the sink, which keeps only its address.
        Draw out{p, clip.isEmpty() ? nullptr : &clip};
        for (const TouchEffect& e : *effects) {
            const double age = clock - e.born;
            if (age >= 0 && reaches(e))
                effect(out, e, kind, age, accent, size);
        }
    }
    p.restore();
}

} // namespace tavrin::widgets
