/*
 * Paints a decorative background in layers: a gradient ground with soft glows, a faint ornament
 * and grain, then a vignette and a sheen where the combo asks for them. Painting holds the state
 * of a single paint. Its glows and ornament take numbers in turn from one seeded generator, so the
 * order of those calls is part of the picture, while the grain has a generator of its own.
 * luxeCombos() holds the table of looks, and luxeComboAt() turns any integer into one of them.
 */
#include "widgets/share/luxe_background.h"

#include "theme/soft_blur.h"
#include "widgets/share/card_paint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavrin::widgets {

namespace {

constexpr quint32 kZeroStateSeed = 0x9e3779b9u;
constexpr quint32 kGrainSalt = 0x1b873593u;
// Ceiling for the ornament's opacity, applied again where a motif raises its own: micro dots at
// 0.07 would reach 0.105 and are held at 0.07.
constexpr double kMaxMotifAlpha = 0.07;
constexpr double kPi = std::numbers::pi;

QString s(const char* text) { return QString::fromUtf8(text); }

// Colours are written 0xAARRGGBB, as QColor::fromRgba() reads them, so the leading FF is needed to
// keep them opaque.
const LuxePalette kNoirRose{s("Noir Rose"), 0xFF0A0709, 0xFF17090F, 0xFF2B0E1C, 0xFFE7A3B6, 0xFFB76E79, 0xFFF6EDEF};
const LuxePalette kOnyx{s("Onyx Champagne"), 0xFF08090A, 0xFF111214, 0xFF1B1C20, 0xFFEBDAB0, 0xFFC69B3C, 0xFFF5F2EA};
const LuxePalette kMidnight{s("Midnight Platinum"), 0xFF05070E, 0xFF0F172A, 0xFF1A2440,
                            0xFFC3CAD6,           0xFFDDE3E8, 0xFFF2F5F9};
const LuxePalette kOxblood{s("Oxblood Atelier"), 0xFF0E0507, 0xFF26090F, 0xFF3E1014, 0xFFE4C49A, 0xFFA8763E, 0xFFF3E9E2};
const LuxePalette kEmerald{s("Cellar Emerald"), 0xFF040F0C, 0xFF0A2019, 0xFF12362B, 0xFFD8C9A3, 0xFFC0A15A, 0xFFEFF3EE};
const LuxePalette kPlum{s("Vesper Plum"), 0xFF09060F, 0xFF180C28, 0xFF2C1946, 0xFFC9B6E4, 0xFF9A86C4, 0xFFF0ECF6};
const LuxePalette kEspresso{s("Espresso Taupe"), 0xFF0C0A08, 0xFF1B1613, 0xFF2D2420, 0xFFC8B39B, 0xFF8A7968, 0xFFF2EDE6};
const LuxePalette kDecoTeal{s("Deco Ink Teal"), 0xFF030B0D, 0xFF0A1E22, 0xFF123138, 0xFFA9D6D0, 0xFFB87333, 0xFFEDF4F3};

QColor mix(quint32 from, quint32 to, double t) { return mixedColor(from, to, t); }
QColor at(quint32 rgb, double opacity) { return atOpacity(QColor::fromRgba(rgb), opacity); }
// Starts a new stretch of path at t = 0 and extends it by centre + r(t)
// (cos t, sin t) for t = step, 2 step, ... while keep(t).
template <typename Keep, typename Radius>
void tracePolar(QPainterPath& path, QPointF centre, double step, Keep keep, Radius radiusAt)
{
    for (int n = 0;; ++n) {
        // Multiplying instead of adding up steps keeps rounding errors from growing along the
        // thousands of points of a guilloche band.
        const double t = n * step;
        if (!keep(t))
            break;
        const QPointF point = centre + radiusAt(t) * QPointF(std::cos(t), std::sin(t));
        if (n == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
}

// The horizontal scale of what the painter draws onto, pixel ratio included.
double deviceScale(const QPainter& p) { return std::abs(p.deviceTransform().m11()); }

// Keeps references to the painter and the combo, so it must not outlive the paint() call that
// creates it.
class Painting {
public:
    Painting(QPainter& p, const LuxeCombo& combo, qint64 seed, double w, double h)
        : p(p), combo(combo), seed(seed), w(w), h(h), shortest(std::min(w, h)), longest(std::max(w, h)), rng(seed)
    {
    }

    void run()
    {
        // field() takes nine numbers from rng and motif() the next two. Swapping them, or adding a
        // draw, changes the picture that a seed gives.
        field();
        motif();
        grain();
        if (combo.finish.vignette > 0)
            vignette();
        if (combo.finish.sheen)
            sheen();
    }

private:
    void field()
    {
        const LuxePalette& c = combo.palette;
        QLinearGradient ground(0, 0, w, h);
        ground.setColorAt(0.0, QColor::fromRgba(c.base));
        ground.setColorAt(0.22, mix(c.base, c.middle, 0.5));
        ground.setColorAt(0.44, QColor::fromRgba(c.middle));
        ground.setColorAt(0.63, mix(c.middle, c.lift, 0.55));
        ground.setColorAt(0.82, QColor::fromRgba(c.lift));
        ground.setColorAt(1.0, mix(c.lift, c.base, 0.35));
        p.fillRect(QRectF(0, 0, w, h), ground);

        double g[6];
        // All six position numbers are drawn before the three radii below. The first glow's
        // centre, for instance, lies between 0.18 and 0.30 of the width.
        for (double& each : g)
            each = rng.unit();
        const struct {
            QPointF centre;
            QColor color;
        } glows[3] = {
            {{(0.18 + 0.12 * g[0]) * w, (0.12 + 0.10 * g[1]) * h}, at(c.lift, 0.2)},
            {{(0.82 + 0.12 * g[2]) * w, (0.44 + 0.14 * g[3]) * h}, at(c.metal, 0.12)},
            {{(0.34 + 0.16 * g[4]) * w, (0.88 + 0.08 * g[5]) * h}, at(c.ornament, 0.1)},
        };
        for (const auto& glow : glows) {
            // Between 0.62 and 0.86 of the width, whatever the height. At width 1000 and a draw of
            // 0.5 the radii are 740 and 458.8.
            const double r = (0.62 + 0.24 * rng.unit()) * w;
            theme::drawBlurredCircle(p, glow.centre, r, 0.62 * r, glow.color);
        }
    }

    void motif()
    {
        const double a = std::min(combo.motifAlpha, kMaxMotifAlpha);
        const QPointF centre(combo.anchor.x() * w, combo.anchor.y() * h);
        // Separate statements fix which draw goes where. The first varies the scale by up to 5
        // percent, the second the angle by up to 6 degrees, so 15 becomes 9 to 21; a draw of 0.5
        // changes nothing.
        const double j1 = rng.unit();
        const double j2 = rng.unit();
        const double scale = combo.scale * (0.95 + 0.1 * j1);
        const double degrees = combo.angle + (12 * j2 - 6);

        // The ornament and its fade go to a layer of their own, so the fade
        // never reaches the ground beneath.
        // Worked at no more than one device pixel per stroke width: a wider
        // hairline leaves Qt's fast thin-line path and costs a hundred times
        // more at the saved image's ratio; the faint strokes are then scaled up.
        const double stroke = strokeWidth(combo.motif) * scale;
        // For a guilloche at scale 0.92 the stroke is 0.552, so k stops at about 1.81 even on a
        // painter of scale 3. Dots have no stroke and stop at 8. The 0.01 floor keeps the layer
        // from vanishing when the horizontal scale is zero, as after a quarter turn.
        const double k = std::max(std::min(deviceScale(p), stroke > 0 ? 1.0 / stroke : 8.0), 0.01);
        QImage layer(QSize(int(std::ceil(w * k)), int(std::ceil(h * k))), QImage::Format_ARGB32_Premultiplied);
        // Without a layer only the ornament is left out; the later steps take nothing from rng and
        // look the same.
        if (layer.isNull())
            return;
        // Lets the layer be painted in the same w by h coordinates as the target.
        layer.setDevicePixelRatio(k);
        layer.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the layer is drawn onto p.
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.save();
            // Moving to the centre and back makes it the fixed point of the turn and the scaling.
            // The anchor may lie outside the picture, as at (1.12, -0.18).
            lp.translate(centre);
            lp.rotate(degrees);
            lp.scale(scale, scale);
            lp.translate(-centre);
            drawMotif(lp, centre, a);
            lp.restore();
            // Drawn after restore(), so the fade is not scaled with the ornament. DestinationIn
            // multiplies the layer by the fade's alpha: with a shorter side of 1000 the ornament
            // is gone 1150 units from its centre.
            QRadialGradient fade(centre, 1.15 * shortest);
            fade.setColorAt(0.08, Qt::white);
            fade.setColorAt(1.0, QColor(255, 255, 255, 0));
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.fillRect(QRectF(0, 0, w, h), fade);
        }
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, w, h), layer);
        p.restore();
    }

    void drawMotif(QPainter& lp, QPointF centre, double a)
    {
        const QColor ink = QColor::fromRgba(combo.palette.ornament);
        switch (combo.motif) {
        case LuxeMotif::guilloche: {
            QPainterPath path;
            // The three bands run from 0.22 to 0.34, 0.39 to 0.51 and 0.56 to 0.68 of the shorter
            // side, so they never touch.
            for (int i = 0; i < 3; ++i) {
                const double inner = (0.22 + 0.17 * i) * shortest;
                const double outer = (0.34 + 0.17 * i) * shortest;
                const double mean = (inner + outer) / 2;
                const double amplitude = 0.06 * shortest;
                // Eleven turns hold exactly 142 waves. As 142 is not a multiple of 11, each turn
                // is shifted against the last, which makes the weave, and the curve ends where it
                // began.
                tracePolar(path, centre, 0.02, [](double t) { return t < 22 * kPi; },
                           [&](double t) { return mean + amplitude * std::sin(142 * t / 11); });
            }
            stroke(lp, path, 0.6, a);
            break;
        }
        case LuxeMotif::quilted: {
            // The layer's painter is scaled as well, so combo.scale counts twice in the spacing:
            // at 1.12 the step is 31.36 here and about 35 in the picture.
            const double c = 28 * combo.scale;
            QPainterPath lines;
            // Starting a full height to the left lets the slanted lines reach the lower left
            // corner too.
            for (double b = -h; b < w + h; b += c) {
                lines.moveTo(b, 0);
                lines.lineTo(b + h, h);
                lines.moveTo(b + h, 0);
                lines.lineTo(b, h);
            }
            lp.strokePath(lines, pen(at(ink.rgba(), a), 0.7));
            QPainterPath dots;
            for (double y = 0; y < h + c; y += c) {
                const bool odd = qint64(std::floor(y / c)) % 2 != 0;
                for (double x = -c; x < w + c; x += c)
                    dots.addEllipse(QPointF(odd ? x + c / 2 : x, y), 1.1, 1.1);
            }
            lp.fillPath(dots, at(ink.rgba(), std::min(1.6 * a, kMaxMotifAlpha)));
            break;
        }
        case LuxeMotif::microDot: {
            const double d = 7 * combo.scale;
            const double peak = std::min(1.5 * a, kMaxMotifAlpha);
            lp.setPen(Qt::NoPen);
            int row = 0;
            for (double y = 0; y < h + d; y += d, ++row) {
                for (double x = -d; x < w + d; x += d) {
                    const QPointF dot(row % 2 != 0 ? x + d / 2 : x, y);
                    const QPointF off = dot - centre;
                    const double e = std::clamp(std::hypot(off.x(), off.y()) / longest, 0.0, 1.0);
                    // With distance the dots shrink from 1.1 to 0.25 and fade to nothing. Halfway,
                    // at e = 0.5, the radius is 0.8875 and the opacity three quarters of the peak.
                    const double r = 1.1 - 0.85 * e * e;
                    lp.setBrush(at(ink.rgba(), (1 - e * e) * peak));
                    lp.drawEllipse(dot, r, r);
                }
            }
            break;
        }
        case LuxeMotif::contour: {
            // A longer side of 1000 gives 56 rings.
            const int rings = int(std::lround(longest / 11 * 0.62));
            QPainterPath path;
            for (int i = 0; i < rings; ++i) {
                tracePolar(path, centre, 0.05, [](double t) { return t <= 2 * kPi + 0.05; }, [&](double t) {
                    // Neighbouring rings lie 11 apart while the shifted waves bring them at most
                    // about 2.5 closer, so rings do not cross.
                    return 24 + 11 * i + 3 * std::sin(3 * t + 0.4 * i) + 1.5 * std::sin(7 * t + 0.9 * i);
                });
                path.closeSubpath();
            }
            stroke(lp, path, 0.7, a);
            break;
        }
        case LuxeMotif::lattice: {
            const double c = 22 * combo.scale;
            const double r = 0.32 * c;
            QPainterPath arcs;
            int row = 0;
            for (double y = -c; y < h + c; y += c, ++row) {
                for (double x = -c; x < w + c; x += c) {
                    const double gx = row % 2 != 0 ? x + c / 2 : x;
                    for (double side : {-0.18 * c, 0.18 * c}) {
                        // Screen angles run clockwise, Qt's the other way.
                        const QRectF box(gx + side - r, y - r, 2 * r, 2 * r);
                        // arcMoveTo() starts a new stretch, so no line joins one arc to the next.
                        // The sweep of 240 degrees goes over the top and leaves 120 degrees open
                        // at the bottom.
                        arcs.arcMoveTo(box, -150);
                        arcs.arcTo(box, -150, -240);
                    }
                }
            }
            QPen line = pen(at(ink.rgba(), a), 0.8);
            line.setCapStyle(Qt::RoundCap);
            lp.strokePath(arcs, line);
            break;
        }
        }
    }

    // The widest stroke of a motif, in its own units; none for the dots.
    static double strokeWidth(LuxeMotif motif)
    {
        // These widths must match the ones drawMotif() uses, because motif() picks the layer's
        // resolution from them.
        switch (motif) {
        case LuxeMotif::guilloche:
            return 0.6;
        case LuxeMotif::quilted:
        case LuxeMotif::contour:
            return 0.7;
        case LuxeMotif::lattice:
            return 0.8;
        case LuxeMotif::microDot:
            break;
        }
        return 0;
    }

    static QPen pen(const QColor& color, double width)
    {
        QPen line(color, width);
        line.setCapStyle(Qt::FlatCap);
        line.setJoinStyle(Qt::RoundJoin);
        return line;
    }

    void stroke(QPainter& lp, const QPainterPath& path, double width, double a) const
    {
        // A dark copy half a unit to one side and a light one to the other, both under the ink,
        // make the line look raised. Only guilloche and contour are drawn through here, so emboss
        // does not touch the other motifs.
        if (combo.finish.emboss) {
            lp.strokePath(path.translated(0.5, 0.5), pen(QColor(0, 0, 0, int(std::lround(0.8 * a * 255))), width));
            lp.strokePath(path.translated(-0.5, -0.5),
                          pen(QColor(255, 255, 255, int(std::lround(0.5 * a * 255))), width));
        }
        lp.strokePath(path, pen(at(combo.palette.ornament, a), width));
    }

    void grain()
    {
        const double g = combo.finish.grain;
        // A separate generator keeps the grain independent of how many numbers the earlier layers
        // took.
        Xorshift noise(qint64(quint32(quint64(seed) & 0xFFFFFFFFu) ^ kGrainSalt));
        // Must be the same clamp as in grainPointsPerPass(). A pen of 1 / k then makes each point
        // about one device pixel within that range.
        const double k = std::clamp(deviceScale(p), 0.5, 8.0);
        const int n = LuxeBackgroundPainter::grainPointsPerPass(p, QSizeF(w, h));
        std::vector<QPointF> points(std::size_t(std::max(n, 0)));
        const struct {
            QColor color;
        } passes[3] = {{at(0xFFFFFFFF, 0.55 * g)}, {at(0xFF000000, 0.75 * g)}, {at(0xFFFFFFFF, 0.55 * g)}};
        p.save();
        for (const auto& pass : passes) {
            // The generator runs on from pass to pass, so each pass gets new positions rather than
            // covering the one before.
            for (QPointF& point : points) {
                const double x = noise.unit() * w;
                const double y = noise.unit() * h;
                point = QPointF(x, y);
            }
            QPen dot(pass.color, 1 / k);
            dot.setCapStyle(Qt::SquareCap);
            p.setPen(dot);
            p.drawPoints(points.data(), int(points.size()));
        }
        p.restore();
    }

    void vignette()
    {
        // The centre sits up and to the left, so the lower right corner darkens most. The middle
        // stays clear out to 0.39 of the longer side, and full strength comes at 0.78.
        QRadialGradient rim(QPointF(0.42 * w, 0.42 * h), 0.78 * longest);
        rim.setColorAt(0.0, QColor(0, 0, 0, 0));
        rim.setColorAt(0.5, QColor(0, 0, 0, 0));
        rim.setColorAt(1.0, at(0xFF000000, combo.finish.vignette));
        p.fillRect(QRectF(0, 0, w, h), rim);
        theme::drawBlurredCircle(p, QPointF(0.88 * w, 0.12 * h), 0.5 * w, 0.4 * w, at(0xFFFFFFFF, 0.05));
    }

    void sheen()
    {
        const struct {
            double centre, opacity, half;
        } bands[2] = {{0.36, 0.14, 0.1}, {0.72, 0.05, 0.16}};
        p.save();
        // Plus adds light to what is already there instead of covering it.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (const auto& band : bands) {
            QLinearGradient light(QPointF(0, 0.2 * h), QPointF(w, 0.8 * h));
            const auto stop = [&](double position, double opacity) {
                light.setColorAt(std::clamp(position, 0.0, 1.0), at(0xFFFFFFFF, opacity));
            };
            // The first band rises from 0.26, passes 0.049 opacity at 0.325, peaks with 0.14 at
            // 0.36 and is gone at 0.46. The clamp only matters if a band is moved near an edge,
            // where setColorAt() would reject the position.
            stop(band.centre - band.half, 0);
            stop(band.centre - 0.35 * band.half, 0.35 * band.opacity);
            light.setColorAt(band.centre, at(0xFFFFFFFF, band.opacity));
            stop(band.centre + 0.35 * band.half, 0.35 * band.opacity);
            stop(band.centre + band.half, 0);
            p.fillRect(QRectF(0, 0, w, h), light);
        }
        p.restore();
    }

    QPainter& p;
    const LuxeCombo& combo;
    qint64 seed;
    double w, h, shortest, longest;
    Xorshift rng;
};

} // namespace

const QList<LuxeCombo>& luxeCombos()
{
    using M = LuxeMotif;
    // Built on the first call from the palettes above, which are set up at program start, so
    // static initialisers in other files must not call this. Ids must stay unique because
    // shouldRepaint() compares nothing else of a combo.
    static const QList<LuxeCombo> combos = {
        {s("noir_rose_guilloche"), kNoirRose, M::guilloche, 0.92, 15, 0.055, {1.12, -0.18}, {0.062, 0.34, false, true}},
        {s("onyx_champagne_quilted"), kOnyx, M::quilted, 1.0, 0, 0.05, {-0.15, 1.05}, {0.055, 0.38, true, false}},
        {s("midnight_platinum_contour"), kMidnight, M::contour, 1.05, 8, 0.06, {-0.22, -0.1}, {0.05, 0.0, true, true}},
        {s("oxblood_lattice"), kOxblood, M::lattice, 0.95, 45, 0.045, {1.08, 0.9}, {0.065, 0.36, false, true}},
        {s("cellar_emerald_guilloche"), kEmerald, M::guilloche, 1.08, 30, 0.05, {-0.18, 1.14}, {0.058, 0.32, false, true}},
        {s("vesper_plum_microdot"), kPlum, M::microDot, 1.0, 0, 0.065, {0.92, 0.08}, {0.06, 0.35, true, false}},
        {s("espresso_quilted"), kEspresso, M::quilted, 1.12, 0, 0.05, {1.1, 1.1}, {0.07, 0.3, false, true}},
        {s("deco_teal_contour"), kDecoTeal, M::contour, 0.9, 60, 0.055, {1.15, 0.5}, {0.055, 0.34, true, false}},
        {s("noir_rose_lattice"), kNoirRose, M::lattice, 1.0, 0, 0.05, {-0.12, 0.95}, {0.06, 0.36, true, false}},
        {s("onyx_champagne_guilloche"), kOnyx, M::guilloche, 1.0, 8, 0.06, {0.5, 1.2}, {0.052, 0.4, false, true}},
        {s("midnight_platinum_microdot"), kMidnight, M::microDot, 0.95, 0, 0.07, {0.06, 0.94}, {0.048, 0.3, true, false}},
        {s("noir_rose_contour"), kNoirRose, M::contour, 1.0, 15, 0.05, {1.2, 1.05}, {0.064, 0.33, false, true}},
    };
    return combos;
}

const LuxeCombo& luxeComboAt(qint64 index)
{
    const QList<LuxeCombo>& combos = luxeCombos();
    const qint64 n = combos.size();
    // The second remainder brings negative indices into range: with twelve combos, -1 gives -1,
    // then 11, the last entry.
    return combos[qsizetype(((index % n) + n) % n)];
}

// Only the low 32 bits count, so seeds that differ by a multiple of 2^32 give the same numbers.
Xorshift::Xorshift(qint64 seed) : m_state(quint32(quint64(seed) & 0xFFFFFFFFu))
{
    // Shifts and xors turn zero into zero, so a zero state would repeat forever.
    if (m_state == 0)
        m_state = kZeroStateSeed;
}

quint32 Xorshift::next()
{
    quint32 x = m_state;
    // The order and the three distances define the sequence; changing any of them alters every
    // seeded picture.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_state = x;
    return x;
}

// Dividing by 2^32 keeps the result below 1, and as the state is never zero it is also above 0.
double Xorshift::unit() { return next() / 4294967296.0; }

LuxeBackgroundPainter::LuxeBackgroundPainter(LuxeCombo combo, qint64 seed) : m_combo(std::move(combo)), m_seed(seed) {}

bool LuxeBackgroundPainter::shouldRepaint(const LuxeBackgroundPainter& old) const
{
    // A combo edited under the same id does not count as a change.
    return old.m_combo.id != m_combo.id || old.m_seed != m_seed;
}

int LuxeBackgroundPainter::grainPointsPerPass(const QPainter& p, QSizeF size)
{
    const double k = std::clamp(deviceScale(p), 0.5, 8.0);
    // One point for every 42 device pixels: 400 x 300 at scale 2 gives 480000 / 42, rounded to
    // 11429. The clamp on k stops the number from growing beyond scale 8.
    return int(std::lround(size.width() * size.height() * k * k / 42));
}

void LuxeBackgroundPainter::paint(QPainter& p, const QRectF& rect) const
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Painting works from a corner at (0, 0), so the rectangle's position is handled here and
    // undone by restore().
    p.translate(rect.topLeft());
    Painting(p, m_combo, m_seed, rect.width(), rect.height()).run();
    p.restore();
}

} // namespace tavrin::widgets
