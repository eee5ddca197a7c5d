#pragma once

// The time ruler's tick table: the steps a ruler may label at, finest first.

#include "platform/time/date_time.h"

#include <QList>
#include <QString>

namespace tavrin::models {

struct TickStep {
    QString unit; // "second", "minute", "hour", "day", "week", "month" or "year"
    int count = 1;
    double seconds = 1; // months and years use the mean Gregorian lengths

    bool operator==(const TickStep&) const = default;
};

// Labels stand at least this far apart.
inline constexpr double kMinTickSpacing = 96;

// All 26 steps in table order.
const QList<TickStep>& tickSteps();

// The first step at least kMinTickSpacing pixels long at the zoom (pixels
// per second); the last step (100 years) when none is, also for a zero,
// negative or NaN zoom.
const TickStep& pickTickStep(double pixelsPerSecond);

// The tick at or before the time: the step's boundary in local calendar
// fields (weeks start on Monday; day and week counts floor to the day or
// the Monday). An unknown unit gives the time unchanged.
DateTime floorToStep(const DateTime& time, const TickStep& step);
// The tick after a tick. Seconds, minutes and hours add exact durations;
// days and weeks move by calendar days, so a tick stays on local midnight
// across a daylight-saving change; months and years by calendar fields.
DateTime nextTick(const DateTime& tick, const TickStep& step);

inline constexpr int kMaxTicks = 4000;
// From the tick at or before `from` while before `to` (at most kMaxTicks),
// then the next one as well when it is not after `to`.
QList<DateTime> generateTicks(const DateTime& from, const DateTime& to, const TickStep& step);
// "14:05", "Mar 8", "Jan 1, 2027", "Jan 2027", "2027" by the unit.
QString formatTickLabel(const DateTime& tick, const TickStep& step);

} // namespace tavrin::models
