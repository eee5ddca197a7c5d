/*
 * Defines the zoom range's limits in use, the named zoom presets and the unit that dragged times
 * snap to. Both clamp functions share clampInto and differ just in their upper limit.
 * snapUnitForZoom relies on pickTickStep, so snapping follows the unit the ruler shows.
 */
#include "models/time/time_scale.h"

#include "models/time/tick_step.h"

#include <algorithm>
#include <cmath>

namespace tavrin::models {

namespace {

double clampInto(double zoom, double high)
{
    // A NaN zoom would leave the viewport without a scale; fall back to the
    // widest view.
    if (std::isnan(zoom))
        return kMinZoom;
    return std::clamp(zoom, kMinZoom, high);
}

} // namespace

const QList<ZoomPreset>& zoomPresets()
{
    // Each rate is pixels per named unit divided by its seconds, with a month of 30 days and a
    // year of 365. The order runs from closest to widest.
    static const QList<ZoomPreset> presets = {
        {QStringLiteral("Seconds"), 40.0},
        {QStringLiteral("Minutes"), 40.0 / 60},
        {QStringLiteral("Hours"), 70.0 / 3600},
        {QStringLiteral("Days"), 90.0 / 86400},
        {QStringLiteral("Weeks"), 130.0 / 604800},
        {QStringLiteral("Months"), 140.0 / 2592000},
        {QStringLiteral("Years"), 180.0 / 31536000},
    };
    return presets;
}

double clampZoom(double zoom)
{
    return clampInto(zoom, kMaxZoom);
}

double clampZoomTouch(double zoom)
{
    return clampInto(zoom, kMaxTouchZoom);
}

int nearestZoomPresetIndex(double zoom)
{
    if (std::isnan(zoom))
        return 0;
    const QList<ZoomPreset>& presets = zoomPresets();
    int best = 0;
    double bestDiff = std::abs(presets[0].pixelsPerSecond - zoom);
    for (int i = 1; i < presets.size(); ++i) {
        const double diff = std::abs(presets[i].pixelsPerSecond - zoom);
        // Distance is plain pixels per second, not a ratio: zoom 20 is 20 from Seconds but about
        // 19.3 from Minutes, so Minutes wins. On a tie the earlier preset stays.
        if (diff < bestDiff) {
            best = i;
            bestDiff = diff;
        }
    }
    return best;
}

Duration snapUnitForZoom(double zoom)
{
    // The step's count is ignored: at 70 px per hour the ruler uses 3-hour ticks, yet times snap
    // to single hours.
    const QString& unit = pickTickStep(zoom).unit;
    if (unit == QLatin1String("second"))
        return Duration::fromSeconds(1);
    if (unit == QLatin1String("minute"))
        return Duration::fromMinutes(1);
    if (unit == QLatin1String("hour"))
        return Duration::fromHours(1);
    if (unit == QLatin1String("day"))
        return Duration::fromDays(1);
    if (unit == QLatin1String("week"))
        return Duration::fromDays(7);
    if (unit == QLatin1String("month"))
        return Duration::fromDays(30);
    return Duration::fromDays(365);
}

} // namespace tavrin::models
