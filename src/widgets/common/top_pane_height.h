#pragma once

// The height of the home screen's upper pane, kept inside limits that always
// leave the workspace room for the tool bar, the ruler and one lane.

#include "platform/reactive/reactive.h"
#include "theme/ui_metrics.h"

#include <optional>

namespace tavrin::widgets {

class TopPaneHeightNotifier : public Notifier<double> {
public:
    static constexpr double kStartHeight = 360;
    static constexpr double kLaneStrip = 58;
    static constexpr double kBottomPaneMin = kLaneStrip + 116;

    double build(Ref& ref) override;

    // H is the height of the whole pane area; no preset: kBottomPaneMin.
    static double reserveFor(const theme::UiMetrics* preset);
    static double maxFor(const theme::UiMetrics* preset, double H);
    static double minFor(const theme::UiMetrics* preset, double H);
    static double clampFor(const theme::UiMetrics* preset, double value, double H);
    static double defaultFor(const theme::UiMetrics* preset, double H);

    void dragBy(const theme::UiMetrics* preset, double dy, double H);
    // To half, or to the largest height when already within 24 px of half.
    void snapToHalf(double H, const theme::UiMetrics* preset = nullptr);
    // Follows the window: the user's height or the default, clamped; moves
    // of 0.5 px or less publish nothing.
    void fitTo(const theme::UiMetrics* preset, double H);
    double setCompact();

    std::optional<double> userHeight() const { return m_userHeight; }

private:
    std::optional<double> m_userHeight;
};

extern const NotifierProvider<TopPaneHeightNotifier> topPaneHeightProvider;

} // namespace tavrin::widgets
