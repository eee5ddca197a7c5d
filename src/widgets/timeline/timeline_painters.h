#pragma once

// The timeline's painters: the ruler, gridlines, day density strip, past
// shading, drafting grid, the playhead bar and teardrop, and the strike,
// dog-ear and overrun decorations of task blocks. Each paints into a box of
// the given size at the painter's origin and keeps no state between paints;
// shouldRepaint says whether a new painter draws differently from an old one.

#include "models/time/day_planning.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/tavrix_colors.h"

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace tavrin::widgets {

// Type at a pixel size (rounded), in the app's body face.
QFont timelineFont(double px, int weight);
// A face whose digits are all one width, for labels that tick.
QFont tabularFont(double px, int weight);

// Days narrower than this get the density strip.
inline constexpr double kDensityBelowDayWidth = 26;
bool showsDensity(double pixelsPerSecond);

struct RulerPainter {
    state::TimelineViewport viewport;
    theme::TavrixColors colors;
    bool twelveHour = false;

    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const RulerPainter& old) const;
};

struct GridlinesPainter {
    state::TimelineViewport viewport;
    theme::TavrixColors colors;

    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const GridlinesPainter& old) const;
};

struct DensityPainter {
    state::TimelineViewport viewport;
    QList<models::DayDensity> days;
    quint32 base = 0;
    quint32 done = 0;

    struct Day {
        double x = 0, width = 0;
        double glowOpacity = 0, barOpacity = 0;
        quint32 barColor = 0;
    };
    // What paint draws for each day in view.
    QList<Day> layout(double width) const;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const DensityPainter& old) const;
};

struct PastTimeOverlayPainter {
    quint32 color = 0;
    double strength = 1;

    // The background at 0.7 in a light theme, black at 1.0 in a dark one.
    static PastTimeOverlayPainter forTheme(const theme::TavrixColors& colors);
    void paint(QPainter& p, const QSizeF& size) const;
    // The same picture, only its rows from top to bottom: the hatch's lines
    // that cross no row there are not drawn.
    void paint(QPainter& p, const QSizeF& size, double top, double bottom) const;
    bool shouldRepaint(const PastTimeOverlayPainter& old) const;
};

struct DraftingGridPainter {
    quint32 line = 0;
    quint32 major = 0;

    static constexpr double kSpacing = 16;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const DraftingGridPainter& old) const;
};

struct StrikePainter {
    quint32 color = 0;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const StrikePainter& old) const { return old.color != color; }
};

struct DogEarPainter {
    quint32 fill = 0;
    quint32 line = 0;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const DogEarPainter& old) const { return old.fill != fill || old.line != line; }
};

struct TeardropPainter {
    quint32 color = 0;
    bool glow = false;

    // A circle of radius r at (r, r) joined with a point 3 px below the box.
    static QPainterPath teardropPath(const QSizeF& size, double radius);
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const TeardropPainter& old) const { return old.color != color || old.glow != glow; }
};

// The overrun of an active task past its planned end, at pulse value v
// (0..1): a diagonal gradient with a line on its left edge.
void paintEmergencyStretch(QPainter& p, const QRectF& box, quint32 priorityColor, quint32 edgeColor, double v);

// ---- playhead ----

inline constexpr double kPlayheadWidth = 2.5;
// Whether the bar shows for now at x in a view of that width.
bool playheadVisible(double x, double viewWidth);
// The bar over the lanes area; it glows while a task runs.
void paintPlayheadBar(QPainter& p, double x, double height, quint32 color, bool glowing);
// The glow of a bar at x while a task runs, alone; it reaches no further
// from the bar than boxShadowReach(kPlayheadGlowBlur, {}, 0).
inline constexpr double kPlayheadGlowBlur = 6;
void paintPlayheadGlow(QPainter& p, double x, double height, quint32 color);
// The bar height a kept glow is painted for. Away from the bar's ends by
// more than the blur reaches, every row of the glow is the same, so a
// taller bar's glow is this one with a middle row drawn over the rest.
int playheadGlowCore();
// Draws `glow` (paintPlayheadGlow of a bar of playheadGlowCore() px, with
// the reach all round) for a bar of `height` px from y = 0, its left edge at
// `left`.
void drawPlayheadGlow(QPainter& p, const QImage& glow, double left, double height);
// The handle in the ruler: the teardrop head, drawn at `scale`, and the line below it.
void paintPlayheadHandle(QPainter& p, double x, double rulerHeight, double headWidth, quint32 color, bool glowing,
                         double scale);
// The head's scale `elapsedMs` into its 220 ms move from `from` towards 1.08
// (the clock open) or 1, overshooting a little on the way.
double playheadHandleScale(double from, bool open, qint64 elapsedMs);
inline constexpr int kPlayheadHandleGrowMs = 220;

// The time with seconds, and above 2 px/s the tenths of the second.
QString playheadPreciseLabel(const DateTime& now, double pixelsPerSecond);
// The time with seconds, and for a task of positive length how much of it
// has passed: "14:20:00 · 33%".
QString playheadOpenLabel(const DateTime& now, const std::optional<data::TaskBlock>& task);

struct PlayheadLabel {
    QString key; // "held", "open" or "nudge"
    QString text;
};
// The label on show, or none (nothing held, open or noted, or now more
// than 30 px outside the view).
std::optional<PlayheadLabel> playheadLabelFor(bool held, bool open, const std::optional<QString>& note,
                                              const DateTime& now, const state::TimelineViewport& viewport,
                                              const std::optional<data::TaskBlock>& running);

} // namespace tavrin::widgets
