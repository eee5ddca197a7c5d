/*
 * Converts between times and pixels, holds the stretch of time the timeline shows, and runs the
 * clock behind it. The view either follows the present, with followViewport working out its start
 * and zoom, or is free. Pans, zooms and jumps to a given time compute a new start and hand it to
 * publishFree, which applies the history floor and ends the following; follow takes it up again. A
 * start that cannot be represented leaves the view as it was. The clock stream ticks through a
 * Ticker, and the running task is worked out again from each tick.
 */
#include "state/workspace/timeline_viewport.h"

#include "models/time/gaps.h"
#include "models/time/magnets.h"
#include "models/time/time_scale.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/time/clock.h"
#include "state/workspace/stream_steps.h"
#include "state/workspace/task_streams.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tavrin::state {

using data::TaskBlock;
using models::clampZoom;
using models::kMaxTouchZoom;
using models::kMaxZoom;
using models::kMinZoom;

namespace {

constexpr double kDaySeconds = 86400;

// t moved by amount × unit microseconds (amount rounded to a whole count);
// none for an amount that is not finite or leaves the range of times.
std::optional<DateTime> shifted(const DateTime& t, double amount, std::int64_t unitUs)
{
    // Also catches a division by a zero zoom in the callers, which arrives here as infinity or
    // NaN.
    if (!std::isfinite(amount))
        return std::nullopt;
    const double units = std::round(amount);
    const double us = units * double(unitUs);
    // Tested in double before the integer product below, which would overflow past about 9.22e18;
    // the limit leaves room for rounding.
    if (!(std::fabs(us) < 9.0e18))
        return std::nullopt;
    try {
        return t + Duration::fromMicroseconds(std::int64_t(units) * unitUs);
    } catch (const InvalidArgument&) {
        return std::nullopt;
    }
}

// Units for shifted, in microseconds; a caller that passes 1 works to the microsecond.
constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kSecond = 1000000;

// The time comes from the installed clock, so replacing that clock moves the view, the ticks and
// the running task together.
DateTime nowTime()
{
    return Clock::current().now();
}

} // namespace

// ---- the value ----

double TimelineViewport::xFor(const DateTime& time) const
{
    // A time 90 s after the start at 0.5 px per second lies at x = 45; earlier times give a
    // negative x.
    return double((time - viewStart).inMilliseconds()) / 1000.0 * pixelsPerSecond;
}

// The inverse of xFor. With a zoom of zero, or an x too far out to be a time, it answers the view
// start.
DateTime TimelineViewport::timeForX(double x) const
{
    return shifted(viewStart, x / pixelsPerSecond * 1000, kMs).value_or(viewStart);
}

DateTime TimelineViewport::centerTime() const
{
    return shifted(viewStart, viewportWidth / pixelsPerSecond / 2, kSecond).value_or(viewStart);
}

DateTime TimelineViewport::viewEnd() const
{
    return shifted(viewStart, viewportWidth / pixelsPerSecond, kSecond).value_or(viewStart);
}

// ---- the holder ----

TimelineViewport TimelineViewportNotifier::followViewport(bool hasBlocks, double width, bool touch, const DateTime& now)
{
    TimelineViewport v;
    v.viewportWidth = width;
    v.autoFollow = true;
    if (!touch && width >= 600) {
        // Two days fill the width, within the zoom limits: 1200 px gives 600 / 86400, about 0.0069
        // px per second. The 288 minutes are a tenth of two days, so with blocks today's midnight
        // stands a tenth of the way in; without blocks, now does.
        v.pixelsPerSecond = clampZoom(0.5 * width / kDaySeconds);
        if (hasBlocks)
            v.viewStart = now.dateOnly() - Duration::fromMinutes(288);
        else
            v.viewStart = shifted(now, -0.1 * width / v.pixelsPerSecond, kSecond).value_or(now);
        return v;
    }
    // 56 px to the hour, but no fewer than 4 hours and no more than 12: 392 px shows 7 hours,
    // while 1200 px stops at 12, which is 100 px to the hour. Now stands a quarter of the way in.
    const double span = std::clamp(width / 56 * 3600, 14400.0, 43200.0);
    v.pixelsPerSecond = clampZoom(width / span);
    const DateTime start = shifted(now, -0.25 * span, kSecond).value_or(now);
    const DateTime::Fields f = start.fields();
    // Dropping the seconds keeps the start equal from one call to the next within a minute, so
    // recheckAutoFollow has nothing to publish until the minute turns.
    v.viewStart = DateTime::local(f.year, f.month, f.day, f.hour, f.minute);
    return v;
}

TimelineViewport TimelineViewportNotifier::build(Ref&)
{
    return followViewport(m_hasBlocks, kDefaultViewportWidth, m_touch, nowTime());
}

double TimelineViewportNotifier::clampPps(double pps) const
{
    return m_touch ? models::clampZoomTouch(pps) : clampZoom(pps);
}

// Without a floor the start passes unchanged.
DateTime TimelineViewportNotifier::clampStart(const DateTime& start) const
{
    return m_historyFloor && start < *m_historyFloor ? *m_historyFloor : start;
}

// The way every deliberate move of the view ends. The width is carried over from the current
// state, and following stops until follow runs again.
void TimelineViewportNotifier::publishFree(double pps, DateTime start)
{
    TimelineViewport next = state();
    next.pixelsPerSecond = pps;
    next.viewStart = clampStart(start);
    next.autoFollow = false;
    setState(next);
}

void TimelineViewportNotifier::follow()
{
    setState(followViewport(m_hasBlocks, state().viewportWidth, m_touch, nowTime()));
}

// Moves delta places along the presets from the one nearest the current zoom, stopping at either
// end of the list. A zoom between two presets therefore lands on a preset.
void TimelineViewportNotifier::stepZoom(int delta)
{
    const TimelineViewport& v = state();
    const DateTime now = nowTime();
    double anchorX = v.xFor(now);
    DateTime anchorT = now;
    if (!(anchorX >= 0 && anchorX <= v.viewportWidth)) {
        anchorX = v.viewportWidth / 2;
        anchorT = v.centerTime();
    }
    const int count = int(models::zoomPresets().size());
    const int i = std::clamp(models::nearestZoomPresetIndex(v.pixelsPerSecond) + delta, 0, count - 1);
    const double pps = clampPps(models::zoomPresets()[i].pixelsPerSecond);
    // Puts the anchor back under the same pixel: at x = 600 and 0.01 px per second the view starts
    // 60000 s before it.
    if (const auto start = shifted(anchorT, -anchorX / pps * 1000, kMs))
        publishFree(pps, *start);
}

// Anchors as stepZoom does, but takes any zoom within the limits instead of a preset and places
// the start to the microsecond.
void TimelineViewportNotifier::zoomToPps(double value)
{
    if (!std::isfinite(value))
        return;
    const TimelineViewport& v = state();
    const DateTime now = nowTime();
    double anchorX = v.xFor(now);
    DateTime anchorT = now;
    if (!(anchorX >= 0 && anchorX <= v.viewportWidth)) {
        anchorX = v.viewportWidth / 2;
        anchorT = v.centerTime();
    }
    const double pps = std::clamp(value, kMinZoom, m_touch ? kMaxTouchZoom : kMaxZoom);
    if (const auto start = shifted(anchorT, -anchorX / pps * 1e6, 1))
        publishFree(pps, *start);
}

void TimelineViewportNotifier::pinchStep(double focalBefore, double focalAfter, double scale)
{
    if (!std::isfinite(focalBefore) || !std::isfinite(focalAfter) || !std::isfinite(scale))
        return;
    const TimelineViewport& v = state();
    // Read at the old zoom, before the new one is worked out; this is the moment that has to end
    // up under focalAfter.
    const DateTime t = v.timeForX(focalBefore);
    const double pps = models::weightedZoomPps(v.pixelsPerSecond, scale, m_touch ? kMaxTouchZoom : kMaxZoom);
    if (!std::isfinite(pps) || pps <= 0)
        return;
    if (const auto start = shifted(t, -focalAfter / pps * 1e6, 1))
        publishFree(pps, *start);
}

void TimelineViewportNotifier::panByPixels(double dx)
{
    const TimelineViewport& v = state();
    // At 0.01 px per second a dx of 50 moves the start 5000 s earlier.
    if (const auto start = shifted(v.viewStart, -dx / v.pixelsPerSecond * 1000, kMs))
        publishFree(v.pixelsPerSecond, *start);
}

void TimelineViewportNotifier::panByDuration(Duration d)
{
    const TimelineViewport& v = state();
    try {
        // Adds the duration directly, without shifted, so the range error is caught here and the
        // view stays put.
        publishFree(v.pixelsPerSecond, v.viewStart + d);
    } catch (const InvalidArgument&) {
    }
}

void TimelineViewportNotifier::centerOn(const DateTime& time)
{
    const TimelineViewport& v = state();
    // Half the view's length before the time: 60000 s for 1200 px at 0.01 px per second.
    if (const auto start = shifted(time, -v.viewportWidth / v.pixelsPerSecond / 2 * 1000, kMs))
        publishFree(v.pixelsPerSecond, *start);
}

void TimelineViewportNotifier::setVisibleRange(const DateTime& start, const DateTime& end)
{
    const double span = double((end - start).inMicroseconds()) / 1e6;
    const double width = state().viewportWidth;
    // An empty or reversed range is ignored, which also keeps the division below from a zero or
    // negative span.
    if (!(span > 0) || !(width > 0) || !std::isfinite(width))
        return;
    // A day across 1200 px asks for about 0.0139 px per second. Where a limit changes the zoom,
    // the view ends earlier or later than the range does.
    const double pps = std::clamp(width / span, kMinZoom, m_touch ? kMaxTouchZoom : kMaxZoom);
    publishFree(pps, start);
}

void TimelineViewportNotifier::jumpToToday()
{
    follow();
}

void TimelineViewportNotifier::recheckAutoFollow()
{
    const TimelineViewport& v = state();
    if (!v.autoFollow)
        return;
    const TimelineViewport next = followViewport(m_hasBlocks, v.viewportWidth, m_touch, nowTime());
    // The width and the following flag are the same in both, so these two fields decide; an
    // unchanged view is not published again.
    if (next.viewStart == v.viewStart && next.pixelsPerSecond == v.pixelsPerSecond)
        return;
    setState(next);
}

void TimelineViewportNotifier::setViewportWidth(double width)
{
    const TimelineViewport& v = state();
    if (!std::isfinite(width) || width <= 0 || width == v.viewportWidth)
        return;
    // A following view is laid out anew because its zoom depends on the width. A free one keeps
    // its start and zoom, and only its end moves.
    if (v.autoFollow) {
        setState(followViewport(m_hasBlocks, width, m_touch, nowTime()));
        return;
    }
    TimelineViewport next = v;
    next.viewportWidth = width;
    setState(next);
}

void TimelineViewportNotifier::setHasBlocks(bool hasBlocks)
{
    if (hasBlocks == m_hasBlocks)
        return;
    // Stored even for a free view, and before follow, which reads it; a later return to the
    // present then uses the right layout.
    m_hasBlocks = hasBlocks;
    if (state().autoFollow)
        follow();
}

void TimelineViewportNotifier::setTouch(bool touch)
{
    if (touch == m_touch)
        return;
    m_touch = touch;
    // A free view keeps its zoom here; the new limits apply from the next zoom on.
    if (state().autoFollow)
        follow();
}

void TimelineViewportNotifier::setHistoryFloor(std::optional<DateTime> floor)
{
    if (floor == m_historyFloor)
        return;
    m_historyFloor = floor;
    const TimelineViewport& v = state();
    // A raised floor pushes the view forward at once, while a lowered or removed one leaves it in
    // place. Zoom and following are untouched.
    const DateTime start = clampStart(v.viewStart);
    if (start == v.viewStart)
        return;
    TimelineViewport next = v;
    next.viewStart = start;
    setState(next);
}

const NotifierProvider<TimelineViewportNotifier> timelineViewportProvider(QStringLiteral("timelineViewport"));

// ---- the clock ----

Subscription AlignedTicker::every(std::chrono::milliseconds period, std::function<void()> onTick)
{
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    const std::int64_t periodMs = std::max<std::int64_t>(1, period.count());
    // Holds the bare pointer: a shared one, kept by the timer's own connection, would keep the
    // timer alive for ever.
    auto arm = [t = timer.get(), periodMs] {
        const std::int64_t ms = nowTime().microsecondsSinceEpoch() / 1000;
        // The second modulo keeps the remainder positive for times before the epoch. With a period
        // of 1000 and 250 ms into the second, the wait is 751 ms.
        const std::int64_t into = ((ms % periodMs) + periodMs) % periodMs;
        // A millisecond past the turn, so the tick never reads the second
        // before it.
        t->start(int(periodMs - into + 1));
    };
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [arm, onTick = std::move(onTick)] {
        // Armed afresh from the clock each time, so a late tick does not delay those after it. It
        // comes before onTick so that a cancel made inside onTick still stops the timer.
        arm();
        onTick();
    });
    arm();
    // The subscription's callback owns the timer, which lives as long as that callback does.
    return Subscription([timer] { timer->stop(); });
}

const Provider<std::shared_ptr<Ticker>> clockTickerProvider(
    [](Ref&) -> std::shared_ptr<Ticker> { return std::make_shared<AlignedTicker>(); }, QStringLiteral("clockTicker"));

const StreamProvider<DateTime> clockProvider(
    [](Ref& ref) {
        StreamController<DateTime> controller;
        // Gives watchers a time without waiting for the first tick.
        controller.add(nowTime());
        auto ticks = std::make_shared<Subscription>(ref.watch(clockTickerProvider)->every(
            std::chrono::seconds(1), [controller]() mutable { controller.add(nowTime()); }));
        ref.onDispose([ticks] { ticks->cancel(); });
        return controller.stream();
    },
    QStringLiteral("clock"));

const Provider<std::optional<TaskBlock>> activeTaskProvider(
    [](Ref& ref) -> std::optional<TaskBlock> {
        // Watching the clock makes this run again every second; before the clock has a value, the
        // time is read directly.
        const DateTime now = ref.watch(clockProvider).valueOr(nowTime());
        // Each tick looks at the tasks around now alone, found by start.
        const auto timed = ref.watch(timedRowsProvider).valueOr(nullptr);
        if (!timed)
            return std::nullopt;
        const QList<TaskBlock> active = models::currentlyActiveBlocks(timed->overlapping(now, now), now);
        if (active.isEmpty())
            return std::nullopt;
        return active.first();
    },
    QStringLiteral("activeTask"));

const StateProvider<bool> playheadOpenProvider(false, QStringLiteral("playheadOpen"));
const StateProvider<bool> playheadHeldProvider(false, QStringLiteral("playheadHeld"));

} // namespace tavrin::state
