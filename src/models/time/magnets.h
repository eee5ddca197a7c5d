#pragma once

// Timeline gesture arithmetic: the zoom slider's logarithmic scale, pinch
// and wheel zoom in small weighted steps that slow down near both ends of
// the range, snapping a dragged time to a unit, pulling a dragged block edge
// onto a nearby magnet, and the friction glide of a released pan.
// Zooms are in pixels per second; the least zoom is kMinZoom (time_scale.h),
// the greatest is the caller's (kMaxZoom, or kMaxTouchZoom in touch mode).

#include "platform/time/date_time.h"

#include <QList>
#include <QPointF>

#include <functional>
#include <optional>
#include <utility>

namespace tavrin::models {

// Screen x in pixels of a time in the current viewport.
using TimeToX = std::function<double(const DateTime&)>;
using SnapTime = std::function<DateTime(const DateTime&)>;

// ---- zoom scale ----
// These take the greatest zoom and throw InvalidArgument unless it is
// finite and above kMinZoom.

// Slider position 0..1 of a zoom; a NaN zoom counts as the least.
double zoomSliderValue(double zoom, double maxZoom);
// The zoom at a slider position (kept within 0..1; NaN counts as 0).
double zoomFromSlider(double position, double maxZoom);
// The zoom after a pinch scale or wheel factor, applied in log steps of at
// most 0.02 and slowed beyond 1000 px per hour (zooming in) and below 1000
// px per 90 days (zooming out). A factor that is not above 0, or exactly 1,
// only keeps the zoom in range.
double weightedZoomPps(double zoom, double factor, double maxZoom);

// ---- snapping and magnets ----

// The nearest multiple of the unit (whole seconds) counted from the local
// midnight of the time's own day, halves rounding up. Units under one
// second leave the time unchanged.
DateTime snapDateTime(const DateTime& time, Duration unit);

// Magnets pull from at most this far, in pixels.
inline constexpr double kMagnetReach = 8;

struct MagnetHit {
    double distance = 0; // on screen, pixels
    DateTime time;

    bool operator==(const MagnetHit&) const = default;
};

// The magnet nearest on screen to the time within kMagnetReach, the earlier
// one in the list on a tie; nothing when none is that close.
std::optional<MagnetHit> nearestMagnet(const QList<DateTime>& magnets, const DateTime& time, const TimeToX& xFor);
// The nearest magnet's time, else snap(time).
DateTime resolveDragEdge(const QList<DateTime>& magnets, const DateTime& time, const SnapTime& snap,
                         const TimeToX& xFor);

// The start of a block moved to candidateStart, keeping its duration: its
// start goes to the start's magnet when the end has none or the start's is
// not farther; else to the end's magnet less the duration; with no magnet at
// either end the start is snapped to the unit. `guide` is the magnet used.
struct MovedRange {
    DateTime start;
    std::optional<DateTime> guide;

    bool operator==(const MovedRange&) const = default;
};
MovedRange resolveMovedStart(const QList<DateTime>& magnets, const DateTime& candidateStart, Duration duration,
                             Duration unit, const TimeToX& xFor);

// The range a drawn-out creation stores, or nothing: the ends put in order
// (with their magnet flags), ends not on a magnet snapped to the unit, at
// least one unit long; nothing unless it ends after now; a start before now
// becomes now.
struct CreationEnd {
    DateTime time;
    bool onMagnet = false;
};
std::optional<std::pair<DateTime, DateTime>> finishCreatedRange(CreationEnd start, CreationEnd end, Duration unit,
                                                                const DateTime& now);

// ---- fling ----

// A friction glide along one axis: starts at position 0 with `velocity`
// (px/s), whose speed decays by `drag` per second.
struct FrictionGlide {
    double velocity = 0;
    double drag = 0.135;

    bool operator==(const FrictionGlide&) const = default;

    // Below this speed (px/s) the glide counts as finished.
    static constexpr double kStopSpeed = 1;

    double positionAt(double seconds) const;
    double velocityAt(double seconds) const;
    // Where the glide comes to rest.
    double finalPosition() const;
    // When the speed falls below kStopSpeed; 0 when it starts below it.
    double duration() const;
    bool isDoneAt(double seconds) const;
};

class TimelineFling {
public:
    static constexpr double kMaxVelocity = 8000;
    static constexpr double kMinVelocity = 50;

    // Within ±kMaxVelocity; NaN gives 0.
    static double clampVelocity(double velocity);
    // A glide from the clamped velocity; nothing below kMinVelocity.
    static std::optional<FrictionGlide> glide(double velocity);
    // The release velocity is at least kMinVelocity long.
    static bool shouldFling(QPointF velocity);
};

} // namespace tavrin::models
