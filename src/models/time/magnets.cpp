/*
 * Holds the arithmetic behind zooming, snapping and flinging on a timeline. Zoom is handled as a
 * logarithm, so equal steps multiply it by equal factors. A dragged edge goes to a magnet if one
 * is near enough in position and to the time grid otherwise; moving and creating ranges build on
 * that rule. A fling is a glide whose speed decays exponentially, with closed formulas for place,
 * speed and length. No state is shared between calls.
 */
#include "models/time/magnets.h"

#include "models/time/time_scale.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::models {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

void requireMaxZoom(double maxZoom)
{
    // The greatest zoom must lie strictly above the least, because the slider functions divide by
    // or scale with the difference of their logarithms.
    if (!std::isfinite(maxZoom) || !(maxZoom > kMinZoom))
        throw InvalidArgument(QStringLiteral("The greatest zoom must be a finite number above the least zoom"));
}

double clampZoomTo(double zoom, double maxZoom)
{
    // NaN has to go first: std::clamp would hand it back unchanged.
    if (std::isnan(zoom))
        return kMinZoom;
    return std::clamp(zoom, kMinZoom, maxZoom);
}

} // namespace

// ---- zoom scale ----

double zoomSliderValue(double zoom, double maxZoom)
{
    requireMaxZoom(maxZoom);
    const double lo = std::log(kMinZoom);
    const double hi = std::log(maxZoom);
    const double position = (std::log(clampZoomTo(zoom, maxZoom)) - lo) / (hi - lo);
    // Rounding in the logarithms can land just outside the range at either end.
    return std::clamp(position, 0.0, 1.0);
}

double zoomFromSlider(double position, double maxZoom)
{
    requireMaxZoom(maxZoom);
    const double lo = std::log(kMinZoom);
    const double hi = std::log(maxZoom);
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    // The inverse of zoomSliderValue. The middle of the slider gives the geometric mean of the two
    // limits, not their average.
    return std::exp(lo + (hi - lo) * p);
}

// Applies a zoom factor with growing resistance near the limits. The logarithm of the factor is
// spent in small steps, because the resistance depends on the zoom reached so far.
double weightedZoomPps(double zoom, double factor, double maxZoom)
{
    requireMaxZoom(maxZoom);
    if (!(factor > 0) || factor == 1 || !(zoom > 0))
        return clampZoomTo(zoom, maxZoom);
    const double c = clampZoomTo(zoom, maxZoom);
    if ((factor > 1 && c >= maxZoom) || (factor < 1 && c <= kMinZoom))
        return c;

    const double lo = std::log(kMinZoom);
    const double hi = std::log(maxZoom);
    // 1000 px per 90 days and 1000 px per hour.
    const double lowKnee = std::log(std::max(1.0 / 7776, kMinZoom));
    const double highKnee = std::log(std::min(1000.0 / 3600, maxZoom));

    double v = std::log(c);
    double w = std::log(factor);
    while (std::abs(w) > 1e-9) {
        // A factor of 2 has a logarithm of about 0.693: 34 steps of 0.02 and one of about 0.013.
        // copysign makes the steps negative when zooming out.
        const double g = std::abs(w) < 0.02 ? w : std::copysign(0.02, w);
        w -= g;
        double d = 1;
        if (g < 0 && v < lowKnee && lowKnee > lo) {
            const double f = std::clamp((lowKnee - v) / (lowKnee - lo), 0.0, 1.0);
            // The divisor grows from 1 at the knee to 6 at the least zoom; a quarter of the way it
            // is 1 + 5 * 0.125 = 1.625. Moving back toward the middle meets no resistance.
            d = 1 + 5 * std::pow(f, 1.5);
        } else if (g > 0 && v > highKnee && hi > highKnee) {
            const double f = std::clamp((v - highKnee) / (hi - highKnee), 0.0, 1.0);
            d = 1 + 3 * std::pow(f, 1.5);
        }
        v = std::clamp(v + g / d, lo, hi);
        // Pinned at the end it moves toward: further steps change nothing,
        // and a huge or infinite factor must not keep the loop going.
        if ((g > 0 && v >= hi) || (g < 0 && v <= lo))
            break;
    }
    // Returns the limit itself, since exp of a logarithm may miss it by a rounding error and the
    // early exit above compares with it.
    if (v >= hi)
        return maxZoom;
    if (v <= lo)
        return kMinZoom;
    return clampZoomTo(std::exp(v), maxZoom);
}

// ---- snapping and magnets ----

DateTime snapDateTime(const DateTime& time, Duration unit)
{
    const std::int64_t u = unit.inSeconds();
    if (u < 1)
        return time;
    const DateTime midnight = time.dateOnly();
    if (u % kSecondsPerDay == 0) {
        // Whole days land on calendar midnights, also on the 23- and 25-hour
        // days of a daylight-saving change, so count wall-clock seconds.
        const DateTime::Fields f = time.fields();
        const std::int64_t s = f.hour * 3600 + f.minute * 60 + f.second;
        // With a unit of one day, 12:00 gives 2 * 43200 >= 86400 and goes to the next midnight,
        // 11:59 to the one before.
        const std::int64_t days = 2 * s >= u ? u / kSecondsPerDay : 0;
        return days == 0 ? midnight : time.addDays(static_cast<int>(days)).dateOnly();
    }
    const std::int64_t s = (time - midnight).inSeconds();
    std::int64_t steps = s / u;
    // Halves round up, in whole numbers: with a 15-minute unit 10:07:30 leaves 450 seconds, and
    // twice that reaches 900, giving 10:15.
    if (2 * (s % u) >= u)
        ++steps;
    return midnight + Duration::fromSeconds(u) * steps;
}

std::optional<MagnetHit> nearestMagnet(const QList<DateTime>& magnets, const DateTime& time, const TimeToX& xFor)
{
    if (!xFor)
        throw InvalidArgument(QStringLiteral("nearestMagnet needs a position function"));
    const double tx = xFor(time);
    std::optional<MagnetHit> best;
    for (const DateTime& magnet : magnets) {
        const double distance = std::abs(xFor(magnet) - tx);
        // NaN distances fail both tests and never win.
        if (distance <= kMagnetReach && (!best || distance < best->distance))
            best = MagnetHit{distance, magnet};
    }
    return best;
}

DateTime resolveDragEdge(const QList<DateTime>& magnets, const DateTime& time, const SnapTime& snap,
                         const TimeToX& xFor)
{
    if (!snap)
        throw InvalidArgument(QStringLiteral("resolveDragEdge needs a snapping function"));
    if (const std::optional<MagnetHit> hit = nearestMagnet(magnets, time, xFor))
        return hit->time;
    return snap(time);
}

MovedRange resolveMovedStart(const QList<DateTime>& magnets, const DateTime& candidateStart, Duration duration,
                             Duration unit, const TimeToX& xFor)
{
    const std::optional<MagnetHit> atStart = nearestMagnet(magnets, candidateStart, xFor);
    const std::optional<MagnetHit> atEnd = nearestMagnet(magnets, candidateStart + duration, xFor);
    // Either edge may catch a magnet; the nearer one wins and a tie goes to the start.
    if (atStart && (!atEnd || atStart->distance <= atEnd->distance))
        return {atStart->time, atStart->time};
    if (!atEnd)
        return {snapDateTime(candidateStart, unit), std::nullopt};
    // The start is worked back from the caught end, so the length is kept even if the start leaves
    // the grid.
    return {atEnd->time - duration, atEnd->time};
}

std::optional<std::pair<DateTime, DateTime>> finishCreatedRange(CreationEnd start, CreationEnd end, Duration unit,
                                                                const DateTime& now)
{
    if (end.time.isBefore(start.time))
        std::swap(start, end);
    DateTime from = start.onMagnet ? start.time : snapDateTime(start.time, unit);
    DateTime to = end.onMagnet ? end.time : snapDateTime(end.time, unit);
    // Both ends may snap to the same point; the range then grows to one unit.
    if ((to - from).inSeconds() < unit.inSeconds())
        to = from + unit;
    if (!to.isAfter(now))
        return std::nullopt;
    // Comes after the minimum length, so the result may be shorter than a unit: 10:00–10:15 at
    // 10:10 becomes 10:10–10:15.
    if (from.isBefore(now))
        from = now;
    return std::make_pair(from, to);
}

// ---- fling ----

double FrictionGlide::positionAt(double seconds) const
{
    // The integral of velocityAt from 0 to seconds; finalPosition is its limit for a drag between
    // 0 and 1.
    return velocity * (std::pow(drag, seconds) - 1) / std::log(drag);
}

double FrictionGlide::velocityAt(double seconds) const { return velocity * std::pow(drag, seconds); }

double FrictionGlide::finalPosition() const { return -velocity / std::log(drag); }

double FrictionGlide::duration() const
{
    const double speed = std::abs(velocity);
    if (!(speed >= kStopSpeed))
        return 0;
    // Solves speed * drag^t = kStopSpeed for t.
    return std::log(kStopSpeed / speed) / std::log(drag);
}

bool FrictionGlide::isDoneAt(double seconds) const { return seconds >= duration(); }

double TimelineFling::clampVelocity(double velocity)
{
    if (std::isnan(velocity))
        return 0;
    return std::clamp(velocity, -kMaxVelocity, kMaxVelocity);
}

std::optional<FrictionGlide> TimelineFling::glide(double velocity)
{
    const double v = clampVelocity(velocity);
    if (v == 0 || std::abs(v) < kMinVelocity)
        return std::nullopt;
    return FrictionGlide{v};
}

bool TimelineFling::shouldFling(QPointF velocity)
{
    // Judges the speed across both axes, so a diagonal move may pass here while glide turns down
    // one of its components.
    return std::hypot(velocity.x(), velocity.y()) >= kMinVelocity;
}

} // namespace tavrin::models
