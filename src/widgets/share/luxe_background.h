#pragma once

// The luxe ground of the share cards: a dark jewel-toned field with soft
// glows, one engraved ornament, film grain, a vignette and an optional
// sheen. Twelve fixed designs; a seed jitters the glows and the ornament and
// seeds the grain, so one design and seed always paint the same picture.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace tavrin::widgets {

struct LuxePalette {
    QString name;
    quint32 base;     // the darkest ground
    quint32 middle;
    quint32 lift;     // the third ground tone
    quint32 ornament; // the ornament's ink
    quint32 metal;
    quint32 pale; // carried, never painted

    bool operator==(const LuxePalette&) const = default;
};

struct LuxeFinish {
    double grain;
    double vignette; // 0: no vignette and no corner glow
    bool sheen;
    bool emboss;

    bool operator==(const LuxeFinish&) const = default;
};

enum class LuxeMotif { guilloche, quilted, microDot, contour, lattice };

struct LuxeCombo {
    QString id;
    LuxePalette palette;
    LuxeMotif motif;
    double scale;
    double angle; // degrees
    double motifAlpha;
    QPointF anchor; // fractions of the width and height; may lie beyond 0..1
    LuxeFinish finish;

    bool operator==(const LuxeCombo&) const = default;
};

// The twelve designs, in order.
const QList<LuxeCombo>& luxeCombos();
// The design at index modulo 12 (a non-negative remainder).
const LuxeCombo& luxeComboAt(qint64 index);

// The 32-bit xorshift (13, 17, 5). Only the seed's low 32 bits count; a zero
// state would draw zeros for ever, so it starts at 0x9e3779b9 instead.
class Xorshift {
public:
    explicit Xorshift(qint64 seed);
    quint32 next();
    // next() / 2^32, in [0, 1).
    double unit();
    quint32 state() const { return m_state; }

private:
    quint32 m_state;
};

class LuxeBackgroundPainter {
public:
    LuxeBackgroundPainter(LuxeCombo combo, qint64 seed);

    const LuxeCombo& combo() const { return m_combo; }
    qint64 seed() const { return m_seed; }

    // Paints the whole of rect (its top-left is the canvas origin).
    void paint(QPainter& p, const QRectF& rect) const;
    // Only a new design or seed changes the picture.
    bool shouldRepaint(const LuxeBackgroundPainter& old) const;

    // The grain's points per pass on a canvas of that size under the
    // painter's present transform (its horizontal scale counts, squared).
    static int grainPointsPerPass(const QPainter& p, QSizeF size);

private:
    LuxeCombo m_combo;
    qint64 m_seed;
};

} // namespace tavrin::widgets
