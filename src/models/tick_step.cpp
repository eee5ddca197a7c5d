/*
 * Builds the ruler's step table once, on first use, and picks from it the finest step that is wide
 * enough at a zoom. pickTickStep() scans in table order, so makeTable() must keep the lengths
 * ascending.
 */
#include "models/tick_step.h"

namespace tavrin::models {

namespace {

// Twelve of these months make exactly one kYear.
constexpr double kMonth = 2629746;
constexpr double kYear = 31556952;

QList<TickStep> makeTable()
{
    const QString second = QStringLiteral("second"), minute = QStringLiteral("minute"),
                  hour = QStringLiteral("hour"), day = QStringLiteral("day"), week = QStringLiteral("week"),
                  month = QStringLiteral("month"), year = QStringLiteral("year");
    QList<TickStep> table;
    for (int n : {1, 5, 15, 30})
        table.append({second, n, double(n)});
    for (int n : {1, 5, 15, 30})
        table.append({minute, n, n * 60.0});
    for (int n : {1, 3, 6, 12})
        table.append({hour, n, n * 3600.0});
    for (int n : {1, 2})
        table.append({day, n, n * 86400.0});
    for (int n : {1, 2})
        table.append({week, n, n * 604800.0});
    for (int n : {1, 3, 6})
        table.append({month, n, n * kMonth});
    for (int n : {1, 2, 5, 10, 25, 50, 100})
        table.append({year, n, n * kYear});
    return table;
}

} // namespace

const QList<TickStep>& tickSteps()
{
    static const QList<TickStep> table = makeTable();
    return table;
}

const TickStep& pickTickStep(double pixelsPerSecond)
{
    const QList<TickStep>& table = tickSteps();
    // At 0.01 pixels per second an hour is 36 pixels and 3 hours are 108, so 3 hours is picked. A
    // NaN zoom fails each comparison and falls through to the last step.
    for (const TickStep& step : table) {
        if (step.seconds * pixelsPerSecond >= kMinTickSpacing)
            return step;
    }
    return table.last();
}

} // namespace tavrin::models
