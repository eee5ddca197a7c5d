/*
 * Turns day counts and weekly targets into short labels, such as 1 to "Daily" and 3 to "3 days",
 * and holds the one PendingSteps its callers share.
 */
#include "widgets/toolbar/scheduling_controls.h"

namespace tavrin::widgets {

QString repeatLabel(qint64 days)
{
    if (days < 1)
        return QStringLiteral("Never");
    if (days == 1)
        return QStringLiteral("Daily");
    if (days == 7)
        return QStringLiteral("Weekly");
    return QString::number(days) + QStringLiteral(" days");
}

QString weeklyTargetLabel(qint64 target)
{
    if (target < 1)
        return QStringLiteral("no goal");
    return QString::number(target) + QStringLiteral("× / wk");
}

PendingSteps& PendingSteps::shared()
{
    // Built on the first call and kept until exit.
    static PendingSteps steps;
    return steps;
}

} // namespace tavrin::widgets
