#pragma once

// The zoom rules of the timeline: the allowed zoom range, the named presets
// and the snapping unit at a zoom. Zooms are in pixels per second.

#include "platform/time/date_time.h"

#include <QList>
#include <QString>

namespace tavrin::models {

struct ZoomPreset {
    QString label;
    double pixelsPerSecond = 0;

    bool operator==(const ZoomPreset&) const = default;
};

// 180 px per 365 days: the "Years" preset, the farthest one can zoom out.
inline constexpr double kMinZoom = 180.0 / 31536000.0;
inline constexpr double kMaxZoom = 80;
// Touch input never zooms in beyond a quarter pixel per second.
inline constexpr double kMaxTouchZoom = 0.25;

// "Seconds", "Minutes", "Hours", "Days", "Weeks", "Months", "Years".
const QList<ZoomPreset>& zoomPresets();

// Into [kMinZoom, kMaxZoom]; NaN gives kMinZoom.
double clampZoom(double zoom);
// Into [kMinZoom, kMaxTouchZoom]; NaN gives kMinZoom.
double clampZoomTouch(double zoom);
// The preset with the least absolute difference; ties go to the lower
// index; NaN gives 0.
int nearestZoomPresetIndex(double zoom);
// One whole unit of the ruler's tick step at that zoom: 1 s, 1 min, 1 h,
// 1 day, 1 week, 30 days or 365 days.
Duration snapUnitForZoom(double zoom);

} // namespace tavrin::models
