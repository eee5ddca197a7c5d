#pragma once

// The time ruler's tick table: the steps a ruler may label at, finest first.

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

} // namespace tavrin::models
