#pragma once

// The visible window of the timeline, the app's one-second clock, the task
// running now and the playhead's two flags. Nothing here is stored: every
// start follows the present moment at the default width.

#include "data/tables.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"
#include "platform/time/ticker.h"

#include <memory>
#include <optional>

namespace tavrin::state {

struct TimelineViewport {
    DateTime viewStart; // the moment at x = 0
    double pixelsPerSecond = 0;
    double viewportWidth = 0;
    bool autoFollow = true;

    bool operator==(const TimelineViewport&) const = default;

    // Whole milliseconds from the view start (truncated), in pixels.
    double xFor(const DateTime& time) const;
    // Rounded to the millisecond.
    DateTime timeForX(double x) const;
    // Both rounded to the second.
    DateTime centerTime() const;
    DateTime viewEnd() const;
};

inline constexpr double kDefaultViewportWidth = 1200;

class TimelineViewportNotifier : public Notifier<TimelineViewport> {
public:
    TimelineViewport build(Ref& ref) override;

    void zoomInStep() { stepZoom(-1); }
    void zoomOutStep() { stepZoom(+1); }
    // Keeps now (or, with now off screen, the centre) where it is.
    void zoomToPps(double pps);
    void zoomAtPixel(double x, double scale) { pinchStep(x, x, scale); }
    // The moment under focalBefore lands under focalAfter.
    void pinchStep(double focalBefore, double focalAfter, double scale);
    // A positive delta shows earlier times.
    void panByPixels(double dx);
    void panByDuration(Duration d);
    void centerOn(const DateTime& time);
    // The start is always honoured; the end only within the zoom limits.
    void setVisibleRange(const DateTime& start, const DateTime& end);
    void jumpToToday();
    void recheckAutoFollow();
    void setViewportWidth(double width);
    void setHasBlocks(bool hasBlocks);
    void setTouch(bool touch);
    void setHistoryFloor(std::optional<DateTime> floor);
    double clampPps(double pps) const;

    bool touch() const { return m_touch; }

    // The viewport that follows the present moment.
    static TimelineViewport followViewport(bool hasBlocks, double width, bool touch, const DateTime& now);

private:
    void stepZoom(int delta);
    void publishFree(double pps, DateTime start);
    DateTime clampStart(const DateTime& start) const;
    void follow();

    bool m_hasBlocks = true;
    std::optional<DateTime> m_historyFloor;
    bool m_touch = false;
};

extern const NotifierProvider<TimelineViewportNotifier> timelineViewportProvider;

// What drives the clock: ticks on whole seconds. Tests put a ManualTicker here.
extern const Provider<std::shared_ptr<Ticker>> clockTickerProvider;
// The current time at once, then every second. Kept.
extern const StreamProvider<DateTime> clockProvider;
// The running task that ends first, or none.
extern const Provider<std::optional<data::TaskBlock>> activeTaskProvider;
extern const StateProvider<bool> playheadOpenProvider;
extern const StateProvider<bool> playheadHeldProvider;

// A ticker whose ticks land just after the installed clock passes a whole
// multiple of the period, so a seconds label turns with the system clock.
class AlignedTicker final : public Ticker {
public:
    Subscription every(std::chrono::milliseconds period, std::function<void()> onTick) override;
};

} // namespace tavrin::state
