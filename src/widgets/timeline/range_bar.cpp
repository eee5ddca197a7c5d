/*
 * Draws the viewport as a thumb on a bar and turns mouse drags on it back into viewport changes.
 * rebuild() takes copies of the watched state, and picture() derives range, thumb and colours from
 * them for painting and hit testing alike, so a grip is found where it is drawn. A drag runs
 * through startDrag(), dragBy() and endDrag(), and in between the range is frozen, because it
 * otherwise follows the window being dragged. Changes go to the viewport's notifier, not to the
 * copy held here.
 */
#include "widgets/timeline/range_bar.h"

#include "theme/app_colors.h"
#include "theme/ui_metrics.h"
#include "widgets/timeline/chrome_support.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

// Rounds to the nearest microsecond, halves away from zero, so equal moves left and right give
// opposite durations.
std::int64_t wholeMicroseconds(double seconds) { return std::llround(seconds * 1e6); }

// A press that moves less than this is still a tap.
int tapSlop() { return QGuiApplication::styleHints()->startDragDistance(); }

} // namespace

// An x outside the bar gives a time outside the range; a bar without width gives the start.
DateTime NavigatorRange::timeAt(double x, double width) const
{
    const double seconds = width > 0 ? x / width * spanSeconds : 0;
    return start + Duration::fromMicroseconds(wholeMicroseconds(seconds));
}

// The inverse of timeAt(), not clamped: times outside the range land below 0 or past the width,
// and callers clamp where they need to.
double NavigatorRange::xFor(const DateTime& time, double width) const
{
    if (spanSeconds <= 0)
        return 0;
    return double((time - start).inMicroseconds()) / 1e6 / spanSeconds * width;
}

NavigatorRange navigatorRange(const state::TimelineViewport& viewport, const DateTime& now)
{
    const double visible = viewport.pixelsPerSecond > 0 ? viewport.viewportWidth / viewport.pixelsPerSecond : 0;
    const double d = std::abs(double((viewport.centerTime() - now).inMicroseconds()) / 1e6);
    // With 100 s visible and the window centred 200 s from now, half is max(350, 300) = 350 s. The
    // window's far edge lies at 250 s, which leaves one visible span of 100 s beyond it. Centred
    // on now, half is 300 s.
    const double half = std::max(d + 1.5 * visible, 3 * visible);
    return {2 * half, now - Duration::fromMicroseconds(wholeMicroseconds(half))};
}

Duration rangeDuration(double dx, double width, const NavigatorRange& range)
{
    if (width <= 0)
        return Duration();
    return Duration::fromMicroseconds(wholeMicroseconds(dx / width * range.spanSeconds));
}

RangeBarSizes RangeBarSizes::of(bool compact)
{
    // In member order: least thumb, grip, grip mark. Both sets leave 8 px of body between the
    // grips of the smallest thumb: 32 - 2 * 12 and 22 - 2 * 7.
    return compact ? RangeBarSizes{32, 12, 8} : RangeBarSizes{22, 7, 6};
}

ThumbEdges thumbEdges(const NavigatorRange& range, const DateTime& viewStart, const DateTime& viewEnd, double width,
                      double minThumb)
{
    if (width < minThumb)
        return {0, std::max(width, 0.0)};
    double left = range.xFor(viewStart, width);
    double right = range.xFor(viewEnd, width);
    // Edges at 95 and 105 with a minimum of 22 become 89 and 111.
    if (right - left < minThumb) {
        const double middle = (left + right) / 2;
        left = middle - minThumb / 2;
        right = middle + minThumb / 2;
    }
    // Left is settled first and right then keeps the minimum from it, so a window beyond the left
    // end shows as a thumb from 0 to minThumb. The early return for narrow bars keeps the bounds
    // of both clamps in order.
    left = std::clamp(left, 0.0, std::max(width - minThumb, 0.0));
    right = std::clamp(right, left + minThumb, width);
    return {left, right};
}

void paintRangeBar(QPainter& p, const RangeBarPicture& pic)
{
    const double w = pic.size.width(), h = pic.size.height();
    if (w <= 0 || h <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double radius = std::min(h / 2, 4.0);
    p.setBrush(theme::withOpacity(pic.ink, 0.06));
    p.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);

    if (pic.showNow) {
        const double x = std::clamp(pic.range.xFor(pic.now, w), 0.0, w);
        p.fillRect(QRectF(x - 1, 0, 2, h), theme::withOpacity(pic.accent, 0.8));
    }
    if (pic.showThumb) {
        const QRectF thumb(pic.thumb.left, 0, pic.thumb.right - pic.thumb.left, h);
        p.setBrush(theme::withOpacity(pic.ink, pic.dragging ? 0.30 : 0.18));
        p.setPen(QPen(theme::withOpacity(pic.ink, 0.35), 1));
        // Half a pixel inwards on each side keeps the 1 px outline inside the thumb.
        p.drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(pic.ink, 0.70));
        const double markH = std::min(pic.sizes.gripMark, h);
        for (const double gripLeft : {thumb.left(), thumb.right() - pic.sizes.grip}) {
            // The mark is 2 px wide, so 1 px is taken off the grip's middle to centre it.
            const QRectF mark(gripLeft + pic.sizes.grip / 2 - 1, (h - markH) / 2, 2, markH);
            p.drawRoundedRect(mark, 1, 1);
        }
    }
    p.restore();
}

// ---- the widget ----

RangeBar::RangeBar(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("RangeBar"));
    setMouseTracking(true);
}

void RangeBar::rebuild()
{
    m_viewport = watch(state::timelineViewportProvider);
    m_colors = watch(theme::appColorsProvider);
    m_now = chromeNow(container());
    m_compact = theme::metricsOf(this).compact;
    update();
}

NavigatorRange RangeBar::currentRange() const { return m_frozen ? *m_frozen : navigatorRange(m_viewport, m_now); }

RangeBarPicture RangeBar::picture() const
{
    RangeBarPicture pic;
    pic.size = QSizeF(size());
    pic.range = currentRange();
    pic.now = m_now;
    pic.sizes = RangeBarSizes::of(m_compact);
    pic.thumb = thumbEdges(pic.range, m_viewport.viewStart, m_viewport.viewEnd(), pic.size.width(), pic.sizes.minThumb);
    pic.dragging = dragging();
    pic.ink = m_colors.text;
    pic.accent = m_colors.accent;
    return pic;
}

std::optional<RangeBar::Grip> RangeBar::gripAt(double x) const
{
    const RangeBarPicture pic = picture();
    if (x < pic.thumb.left || x > pic.thumb.right)
        return std::nullopt;
    // The start grip is tested first and wins where a very narrow thumb makes the two grips
    // overlap.
    if (x < pic.thumb.left + pic.sizes.grip)
        return Grip::start;
    if (x > pic.thumb.right - pic.sizes.grip)
        return Grip::end;
    return Grip::body;
}

void RangeBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintRangeBar(p, picture());
}

void RangeBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        ConsumerWidget::mousePressEvent(event);
        return;
    }
    m_pressX = event->position().x();
    m_lastX = *m_pressX;
    // The grip is settled at the press, so a quick first move that leaves it still drags what was
    // pressed.
    m_pressGrip = gripAt(*m_pressX);
    event->accept();
}

void RangeBar::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (!m_pressX) {
        updateCursorAt(x);
        return;
    }
    // A drag counts from where the pointer went down.
    if (!m_grip && m_pressGrip && std::abs(x - *m_pressX) >= 1)
        startDrag(*m_pressGrip);
    if (m_grip) {
        dragBy(x - m_lastX);
        m_lastX = x;
    }
}

void RangeBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressX) {
        ConsumerWidget::mouseReleaseEvent(event);
        return;
    }
    const double pressX = *m_pressX;
    m_pressX.reset();
    m_pressGrip.reset();
    // On the thumb a move of 1 px already makes a drag, so the tap slop matters for presses beside
    // it. A longer move from there does nothing.
    if (m_grip) {
        endDrag();
    } else if (std::abs(event->position().x() - pressX) < tapSlop()) {
        const DateTime at = currentRange().timeAt(pressX, width());
        container().read(state::timelineViewportProvider.notifier()).centerOn(at);
    }
    updateCursorAt(event->position().x());
}

void RangeBar::startDrag(Grip grip)
{
    // Without the frozen range each pan would change the bar's scale, and the same pixels would
    // mean a different time at every step.
    m_frozen = currentRange();
    m_grip = grip;
    // The window's edges are summed up here over the drag instead of being read back from the
    // viewport after each step.
    m_workStart = m_viewport.viewStart;
    m_workEnd = m_viewport.viewEnd();
    update();
}

void RangeBar::dragBy(double dx)
{
    if (dx == 0)
        return;
    // On a bar 300 px wide showing 600 s, 3 px move the window by 6 s.
    const Duration d = rangeDuration(dx, width(), currentRange());
    auto& viewport = container().read(state::timelineViewportProvider.notifier());
    switch (*m_grip) {
    case Grip::body:
        viewport.panByDuration(d);
        break;
    case Grip::start:
        m_workStart = m_workStart + d;
        viewport.setVisibleRange(m_workStart, m_workEnd);
        break;
    case Grip::end:
        m_workEnd = m_workEnd + d;
        viewport.setVisibleRange(m_workStart, m_workEnd);
        break;
    }
}

void RangeBar::endDrag()
{
    // Dropping the frozen range lets the bar centre on now again, with the time read afresh below.
    m_frozen.reset();
    m_grip.reset();
    m_now = chromeNow(container());
    update();
}

void RangeBar::updateCursorAt(double x)
{
    // A running drag keeps its cursor even when the pointer has left the thumb.
    const std::optional<Grip> grip = m_grip ? m_grip : gripAt(x);
    if (!grip)
        unsetCursor();
    else if (*grip == Grip::body)
        setCursor(m_grip ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        setCursor(Qt::SizeHorCursor);
}

bool RangeBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (gripAt(help->pos().x()))
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("Drag to move \u00B7 drag an end to show more or less"), this);
        else
            QToolTip::hideText();
        return true;
    }
    return ConsumerWidget::event(event);
}

} // namespace tavrin::widgets
