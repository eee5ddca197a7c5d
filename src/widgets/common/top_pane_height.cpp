/*
 * Works out how tall the upper pane may be in an area of height H and publishes the result as the
 * notifier's state. The static methods build on each other: the reserve gives the maximum, the
 * maximum picks the minimum, and both bound the clamp. Dragging and snapping also record the
 * user's height, which fitTo clamps afresh for a new H.
 */
#include "widgets/common/top_pane_height.h"

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

double TopPaneHeightNotifier::build(Ref&)
{
    return kStartHeight;
}

double TopPaneHeightNotifier::reserveFor(const theme::UiMetrics* p)
{
    if (!p)
        return kBottomPaneMin;
    const double divider = p->compact ? p->hitTarget : 28;
    return divider + p->toolbarHeight + 8 + 10 + p->rulerHeight + p->laneHeight;
}

double TopPaneHeightNotifier::maxFor(const theme::UiMetrics* p, double H)
{
    return std::max(0.0, H - reserveFor(p));
}

// The floor drops as room runs out and never exceeds the maximum, as std::clamp requires. With no
// preset the reserve is 174, so H = 300 gives a maximum of 126 and a floor of 64.
double TopPaneHeightNotifier::minFor(const theme::UiMetrics* p, double H)
{
    const double max = maxFor(p, H);
    if (max >= 200)
        return 200;
    if (max >= 64)
        return 64;
    return max;
}

double TopPaneHeightNotifier::clampFor(const theme::UiMetrics* p, double value, double H)
{
    return std::clamp(value, minFor(p, H), maxFor(p, H));
}

double TopPaneHeightNotifier::defaultFor(const theme::UiMetrics* p, double H)
{
    return clampFor(p, std::min(0.45 * H, 360.0), H);
}

void TopPaneHeightNotifier::dragBy(const theme::UiMetrics* p, double dy, double H)
{
    const double next = clampFor(p, state() + dy, H);
    m_userHeight = next;
    setState(next);
}

void TopPaneHeightNotifier::snapToHalf(double H, const theme::UiMetrics* p)
{
    const double target = std::abs(state() - H / 2) >= 24 ? H / 2 : maxFor(p, H);
    const double next = clampFor(p, target, H);
    m_userHeight = next;
    setState(next);
}

void TopPaneHeightNotifier::fitTo(const theme::UiMetrics* p, double H)
{
    // m_userHeight stays unchanged, so a height squeezed by a small window comes back when the
    // window grows.
    const double target = m_userHeight ? clampFor(p, *m_userHeight, H) : defaultFor(p, H);
    if (std::abs(target - state()) > 0.5)
        setState(target);
}

double TopPaneHeightNotifier::setCompact()
{
    m_userHeight = 280;
    setState(280);
    return 280;
}

const NotifierProvider<TopPaneHeightNotifier> topPaneHeightProvider(QStringLiteral("topPaneHeight"));

} // namespace tavrin::widgets
