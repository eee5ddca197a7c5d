/*
 * Draws the timeline's background, decorations and playhead, and works out the playhead's label
 * text. The ruler and the gridlines derive their ticks from the same calls on the viewport, so for
 * equal viewports a gridline stands under each major dot. The struct painters change pen, brush,
 * hints and clip between save and restore, with any early return placed before the save. The
 * playhead's glow can be painted directly, or painted once into an image for a bar of
 * playheadGlowCore() height and then stretched by drawPlayheadGlow to the bar's real height. The
 * label functions draw nothing; playheadLabelFor picks which text applies.
 */
#include "widgets/timeline/timeline_painters.h"

#include "models/time/formatting.h"
#include "models/time/tick_step.h"
#include "platform/text/laid_out_text.h"
#include "theme/app_theme.h"
#include "widgets/timeline/timeline_blur.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using theme::withOpacity;

QFont timelineFont(double px, int weight)
{
    QFont f = theme::AppTheme::bodyFont(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont tabularFont(double px, int weight)
{
    // Qt 6.4 cannot switch a face's tabular figures on, so the label takes
    // a face whose digits are one width already.
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("JetBrains Mono"), QStringLiteral("Consolas")});
    // QFont refuses a pixel size of 0 or less, so a size such as 0.3, which rounds to 0, becomes
    // 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A day is 86400 seconds, so the 26 px limit is crossed at about 0.0003 px per second; a day of
// exactly 26 px does not count.
bool showsDensity(double pixelsPerSecond) { return pixelsPerSecond * 86400 < kDensityBelowDayWidth; }

// ---- ruler and gridlines ----

namespace {

// Leaves its pen and brush set on the painter, so the caller has to save and restore around it and
// set a pen again before drawing text or lines.
void dot(QPainter& p, double x, double y, double r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(x, y), r, r);
}

// Compares exactly, without a tolerance, so even a pan or zoom by a fraction of a pixel counts as
// a new window.
bool sameWindow(const state::TimelineViewport& a, const state::TimelineViewport& b)
{
    return a.viewStart == b.viewStart && a.pixelsPerSecond == b.pixelsPerSecond && a.viewportWidth == b.viewportWidth;
}

} // namespace

void RulerPainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width(), h = size.height();
    p.save();
    p.fillRect(QRectF(0, 0, w, h), theme::color(colors.surface));
    p.setRenderHint(QPainter::Antialiasing);
    const models::TickStep& step = models::pickTickStep(viewport.pixelsPerSecond);
    const QList<DateTime> ticks = models::generateTicks(viewport.viewStart, viewport.viewEnd(), step);
    const QFont font = timelineFont(11, 500);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const QColor major = withOpacity(colors.textMuted, 0.9), minor = withOpacity(colors.textFaint, 0.45);
    const QColor label = theme::color(colors.textMuted);
    for (int i = 0; i < ticks.size(); ++i) {
        const double x = viewport.xFor(ticks[i]);
        // A label is centred on its tick, so a tick up to 40 px outside the box can still have
        // part of its text inside.
        if (x >= -40 && x <= w + 40) {
            dot(p, x, h - 3, 2.6, major);
            const QString text = models::formatTickLabel(ticks[i], step);
            // The labels stay while the ruler repaints (under a moving
            // backdrop, or as the playhead moves): they are laid out once.
            const double tw = laidOutAdvance(font, text);
            // Set for each label, because dot() has just switched the pen off.
            p.setPen(label);
            drawLaidOutText(p, QPointF(x - tw / 2, 6 + metrics.ascent()), text);
        }
        // Stands outside the check on the major tick: a tick far off the left edge can still have
        // minor dots in view.
        if (i + 1 < ticks.size()) {
            const std::int64_t span = (ticks[i + 1] - ticks[i]).inMilliseconds();
            for (int j = 1; j <= 4; ++j) {
                // Four dots cut the real span between two ticks into fifths: ticks an hour apart,
                // 3600000 ms, get one every 720000 ms, or 12 minutes. Working from the span and
                // not from the step keeps the dots even when two ticks lie unusually far apart.
                const DateTime at = ticks[i] + Duration::fromMilliseconds(std::llround(double(span) * j / 5));
                const double mx = viewport.xFor(at);
                if (mx >= -10 && mx <= w + 10)
                    dot(p, mx, h - 3, 1.2, minor);
            }
        }
    }
    // Without antialiasing the border stays one crisp row; h - 0.5 is the middle of the box's last
    // pixel row.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(theme::color(colors.border), 1));
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    p.restore();
}

bool RulerPainter::shouldRepaint(const RulerPainter& old) const
{
    return !sameWindow(viewport, old.viewport) || twelveHour != old.twelveHour;
}

void GridlinesPainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width(), h = size.height();
    const models::TickStep& step = models::pickTickStep(viewport.pixelsPerSecond);
    p.save();
    p.setPen(QPen(theme::color(colors.gridMinor), 1));
    for (const DateTime& tick : models::generateTicks(viewport.viewStart, viewport.viewEnd(), step)) {
        const double x = viewport.xFor(tick);
        // The 2 px margin keeps a line whose centre lies just outside the box but whose width may
        // still touch it.
        if (x >= -2 && x <= w + 2)
            p.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    p.restore();
}

bool GridlinesPainter::shouldRepaint(const GridlinesPainter& old) const { return !sameWindow(viewport, old.viewport); }

// ---- density ----

QList<DensityPainter::Day> DensityPainter::layout(double w) const
{
    QList<Day> out;
    const double pps = viewport.pixelsPerSecond;
    // Only the drawn width is clamped, not the position: at 0.0002 px/s a day is 17.28 px wide, at
    // 0.000005 px/s it would be 0.43 and is drawn 1 px wide, and above 40 px the marks stand apart
    // with gaps between them.
    const double dayWidth = std::clamp(86400 * pps, 1.0, 40.0);
    for (const models::DayDensity& day : days) {
        const double x = double((day.day - viewport.viewStart).inMilliseconds()) / 1000 * pps;
        // Days are skipped only once they lie a full mark's width outside, so those cut by an edge
        // are still drawn.
        if (x < -dayWidth || x > w + dayWidth)
            continue;
        const double intensity = day.intensity();
        quint32 bar = base;
        // Three of four tasks completed blends with a fraction of 0.75. The count check keeps the
        // division from a zero, and the clamp holds the fraction at 1 if completed exceeds count.
        if (day.completed > 0 && day.count > 0)
            bar = theme::blend(base, done, std::clamp(double(day.completed) / day.count, 0.0, 1.0));
        // Even an intensity of 0 leaves a faint mark, with the glow at 0.08 and the bar at 0.28;
        // an intensity of 1 gives 0.24 and 0.73.
        out.append({x, dayWidth, intensity * 0.16 + 0.08, intensity * 0.45 + 0.28, bar});
    }
    return out;
}

void DensityPainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double glowTop = std::clamp(h - 20, 0.0, h);
    for (const Day& day : layout(w)) {
        const QRectF glow(day.x, glowTop, day.width, 20);
        // The gradient runs upwards, strongest at the bottom edge behind the bar and fully
        // transparent 20 px above it.
        QLinearGradient g(glow.bottomLeft(), glow.topLeft());
        g.setColorAt(0, withOpacity(base, day.glowOpacity));
        g.setColorAt(1, withOpacity(base, 0));
        p.fillRect(glow, g);
        p.setBrush(withOpacity(day.barColor, day.barOpacity));
        p.drawRoundedRect(QRectF(day.x, h - 4, day.width, 4), 2, 2);
    }
    p.restore();
}

bool DensityPainter::shouldRepaint(const DensityPainter& old) const
{
    return viewport.viewStart != old.viewport.viewStart || viewport.pixelsPerSecond != old.viewport.pixelsPerSecond ||
           days.size() != old.days.size() || base != old.base;
}

// ---- past time, grid, strike, dog-ear ----

PastTimeOverlayPainter PastTimeOverlayPainter::forTheme(const theme::TavrixColors& colors)
{
    // The strength scales both the tint and the hatch: the flat tint comes to 0.5 * 0.7 = 0.35 in
    // a light theme and 0.5 in a dark one.
    if (colors.brightness == theme::Brightness::light)
        return {colors.background, 0.7};
    return {0xFF000000, 1.0};
}

void PastTimeOverlayPainter::paint(QPainter& p, const QSizeF& size) const
{
    paint(p, size, 0, size.height());
}

void PastTimeOverlayPainter::paint(QPainter& p, const QSizeF& size, double top, double bottom) const
{
    const double w = size.width(), h = size.height();
    top = std::max(top, 0.0);
    bottom = std::min(bottom, h);
    // Also guards the division by w in the fade below.
    if (w <= 0 || h <= 0 || bottom <= top)
        return;
    p.save();
    p.fillRect(QRectF(0, top, w, bottom - top), withOpacity(color, 0.5 * strength));
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(QRectF(0, top, w, bottom - top));
    // A line from (d, h) to (d + h, 0) crosses the rows from top to bottom
    // between x = d + h - bottom and d + h - top; a pixel's margin each side
    // keeps the antialiased edges. The lines stay on their grid from -h.
    const double first = -h + 10 * std::max(0.0, std::floor((top - 1) / 10));
    const double last = std::min(w + h, w + bottom - h + 1);
    for (double d = first; d < last; d += 10) {
        // The fade is taken where the line crosses the middle of the full height, not of the rows
        // asked for, so that a line has the same opacity in partial and full paints. With w = 200,
        // h = 100 and d = 50 the middle is at x = 100, the fade is 0.5 and the opacity 0.07 times
        // the strength.
        const double mid = std::clamp(d + h / 2, 0.0, w);
        const double fade = 1 - mid / w;
        if (fade <= 0)
            continue;
        p.setPen(QPen(withOpacity(color, fade * 0.14 * strength), 1));
        p.drawLine(QPointF(d, h), QPointF(d + h, 0));
    }
    p.restore();
}

bool PastTimeOverlayPainter::shouldRepaint(const PastTimeOverlayPainter& old) const
{
    return old.color != color || old.strength != strength;
}

void DraftingGridPainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPen minorPen(theme::color(line), 0.6), majorPen(withOpacity(major, 0.5), 0.9);
    // Counts lines so that every fifth is a major one, beginning with the edge: at a spacing of 16
    // the major lines fall at 0, 80, 160 and so on. The count starts again for the rows.
    int n = 0;
    for (double x = 0; x <= w; x += kSpacing, ++n) {
        p.setPen(n % 5 == 0 ? majorPen : minorPen);
        p.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    n = 0;
    for (double y = 0; y <= h; y += kSpacing, ++n) {
        p.setPen(n % 5 == 0 ? majorPen : minorPen);
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    p.restore();
}

bool DraftingGridPainter::shouldRepaint(const DraftingGridPainter& old) const
{
    return old.line != line || old.major != major;
}

void StrikePainter::paint(QPainter& p, const QSizeF& size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(color, 0.45), 1.4));
    p.drawLine(QPointF(6, size.height() / 2), QPointF(size.width() - 6, size.height() / 2));
    p.restore();
}

void DogEarPainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Fills the half of the box below the diagonal from top left to bottom right; the line drawn
    // afterwards marks the fold along that diagonal.
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(w, h);
    triangle.lineTo(0, h);
    triangle.closeSubpath();
    p.fillPath(triangle, theme::color(fill));
    p.setPen(QPen(theme::color(line), 0.8));
    p.drawLine(QPointF(0, 0), QPointF(w, h));
    p.restore();
}

// ---- teardrop and overrun ----

QPainterPath TeardropPainter::teardropPath(const QSizeF& size, double r)
{
    const double w = size.width(), h = size.height();
    QPainterPath circle;
    circle.addEllipse(QPointF(r, r), r, r);
    QPainterPath point;
    point.moveTo(0, r);
    point.lineTo(w, r);
    point.lineTo(r, h + 3);
    point.closeSubpath();
    // United into one outline, because two overlapping subpaths under the path's default odd-even
    // fill would leave the shared area empty.
    return circle.united(point);
}

void TeardropPainter::paint(QPainter& p, const QSizeF& size) const
{
    const QPainterPath path = teardropPath(size, size.width() / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The blur goes down first, so that the solid drop covers its middle and only the halo shows
    // around it.
    if (glow)
        paintBlurredPath(p, path, withOpacity(color, 0.55), 4);
    p.fillPath(path, theme::color(color));
    p.restore();
}

void paintEmergencyStretch(QPainter& p, const QRectF& box, quint32 priorityColor, quint32 edgeColor, double v)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    QLinearGradient g(box.topLeft(), box.bottomRight());
    // A rising v strengthens all three stops together: from 0 to 1 the first goes from 0.36 to
    // 0.58, the middle from 0.16 to 0.34 and the last from 0.40 to 0.64. The middle stop keeps a
    // fixed colour whatever the priority.
    g.setColorAt(0, withOpacity(priorityColor, 0.36 + 0.22 * v));
    g.setColorAt(0.5, withOpacity(0xFFFF3D00, 0.16 + 0.18 * v));
    g.setColorAt(1, withOpacity(priorityColor, 0.40 + 0.24 * v));
    p.fillRect(box, g);
    p.fillRect(QRectF(box.left(), box.top(), 1.5, box.height()), withOpacity(edgeColor, 0.55 + 0.35 * v));
}

// ---- playhead ----

bool playheadVisible(double x, double viewWidth) { return x >= -2 && x <= viewWidth + 2; }

void paintPlayheadGlow(QPainter& p, double x, double height, quint32 color)
{
    // Replaces the colour's own alpha with 0x66, which is 40%: 0xFF3366CC becomes 0x663366CC.
    paintBoxShadow(p, QRectF(x - kPlayheadWidth / 2, 0, kPlayheadWidth, height), 0, (color & 0x00FFFFFF) | 0x66000000,
                   kPlayheadGlowBlur);
}

int playheadGlowCore()
{
    const QMargins reach = boxShadowReach(kPlayheadGlowBlur, {}, 0);
    // Each half is one row longer than both reaches together, so the rows next to the middle lie
    // beyond the blur of either end. If the blur reached 9 px up and down, the core would be 2 *
    // 18 + 2 = 38. The result is always even, so core / 2 splits it exactly.
    return 2 * (reach.top() + reach.bottom()) + 2;
}

void drawPlayheadGlow(QPainter& p, const QImage& glow, double left, double height)
{
    const QMargins reach = boxShadowReach(kPlayheadGlowBlur, {}, 0);
    const int core = playheadGlowCore();
    const double width = glow.width();
    // The top half with the glow over it, then its last row, which neither
    // end's blur reaches, drawn over the rest; then the bottom half.
    const int top = reach.top() + core / 2;
    const int bottom = glow.height() - top;
    // Continuing with a reach of 9, the image is 56 rows high and each half 28. For a bar of 100
    // px the top half covers -9 to 19, the repeated row 19 to 81 and the bottom half 81 to 109,
    // which is 9 px past the bar's end.
    const double stretch = std::max(0.0, height - core);
    p.drawImage(QRectF(left, -reach.top(), width, top), glow, QRectF(0, 0, width, top));
    if (stretch > 0)
        p.drawImage(QRectF(left, top - reach.top(), width, stretch), glow, QRectF(0, top - 1, width, 1));
    p.drawImage(QRectF(left, top - reach.top() + stretch, width, bottom), glow, QRectF(0, top, width, bottom));
}

void paintPlayheadBar(QPainter& p, double x, double height, quint32 color, bool glowing)
{
    // The glow is painted before the bar, which then lies over it with unsoftened edges.
    const QRectF bar(x - kPlayheadWidth / 2, 0, kPlayheadWidth, height);
    if (glowing)
        paintPlayheadGlow(p, x, height, color);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(bar, theme::color(color));
    p.restore();
}

void paintPlayheadHandle(QPainter& p, double x, double rulerHeight, double headWidth, quint32 color, bool glowing,
                         double scale)
{
    // A head 16 px wide is 20 px high; in a ruler of 30 px its top is at 5 and the line runs from
    // 25 to 30. The line is drawn before any scaling, so it keeps its place while the head grows
    // over its upper end.
    const double headHeight = headWidth * 1.25;
    const double top = (rulerHeight - headHeight) / 2;
    p.save();
    if (top + headHeight < rulerHeight) // a head as tall as the ruler has no line under it
        p.fillRect(QRectF(x - kPlayheadWidth / 2, top + headHeight, kPlayheadWidth, rulerHeight - top - headHeight),
                   theme::color(color));
    // The order of these transforms fixes the point the head grows from: scaling about (x, top)
    // and only then shifting by half the width keeps the top edge in place and the head centred on
    // x.
    p.translate(x, top);
    if (scale != 1)
        p.scale(scale, scale);
    p.translate(-headWidth / 2, 0);
    TeardropPainter{color, glowing}.paint(p, QSizeF(headWidth, headHeight));
    p.restore();
}

double playheadHandleScale(double from, bool open, qint64 elapsedMs)
{
    const double to = open ? 1.08 : 1.0;
    // Returns the exact target from the end of the move on, so the scale settles without rounding
    // leftovers.
    if (elapsedMs >= kPlayheadHandleGrowMs)
        return to;
    // A negative elapsed time counts as 0 and gives `from`. Halfway, at 110 ms, the curve is
    // already at about 1.088, so a move from 1 to 1.08 shows about 1.087 before it falls back.
    const double t = double(std::max<qint64>(elapsedMs, 0)) / kPlayheadHandleGrowMs;
    return from + (to - from) * QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
}

QString playheadPreciseLabel(const DateTime& now, double pixelsPerSecond)
{
    QString text = models::formatClock(now, true);
    // Integer division cuts the tenths off and does not round them: 987 ms shows as .9 and can't
    // become 10. At exactly 2 px/s there are no tenths yet.
    if (pixelsPerSecond > 2)
        text += QLatin1Char('.') + QString::number(now.millisecond() / 100);
    return text;
}

QString playheadOpenLabel(const DateTime& now, const std::optional<data::TaskBlock>& task)
{
    QString text = models::formatClock(now, true);
    if (!task)
        return text;
    const std::int64_t length = (task->end - task->start).inSeconds();
    // A task without positive length has no share to show, and a zero length would be divided by
    // below.
    if (length <= 0)
        return text;
    // A task from 14:00 to 15:00 at 14:20 gives 1200 / 3600, shown as 33%. The clamp shows 0%
    // before the start and 100% once the end has passed.
    const double done = std::clamp(double((now - task->start).inSeconds()) / double(length) * 100, 0.0, 100.0);
    return text + QStringLiteral(" \u00B7 ") + QString::number(std::lround(done)) + QLatin1Char('%');
}

std::optional<PlayheadLabel> playheadLabelFor(bool held, bool open, const std::optional<QString>& note,
                                              const DateTime& now, const state::TimelineViewport& viewport,
                                              const std::optional<data::TaskBlock>& running)
{
    if (!held && !open && !note)
        return std::nullopt;
    const double x = viewport.xFor(now);
    if (x < -30 || x > viewport.viewportWidth + 30)
        return std::nullopt;
    // Held wins over open, and open over a note, so at most one label is on show.
    if (held)
        return PlayheadLabel{QStringLiteral("held"), playheadPreciseLabel(now, viewport.pixelsPerSecond)};
    if (open)
        return PlayheadLabel{QStringLiteral("open"), playheadOpenLabel(now, running)};
    // The note is certain to have a value here: without held or open, the first check has already
    // returned when there is none.
    return PlayheadLabel{QStringLiteral("nudge"), *note};
}

} // namespace tavrin::widgets
