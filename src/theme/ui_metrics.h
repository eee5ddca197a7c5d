#pragma once

// The two size presets, chosen from the window width, and the small-text
// lift that the compact one brings with it.

class QWidget;

namespace tavrin::theme {

struct UiMetrics {
    bool compact = false;
    int topBarHeight = 30;
    int toolbarHeight = 36;
    int toolButtonSize = 26;
    int toolIconSize = 16;
    int hitTarget = 26;
    int laneHeight = 58;
    int rulerHeight = 34;
    int gutterWidth = 116;
    int gutterCollapsedWidth = 22;
    int edgeGrab = 9;
    int playheadHeadWidth = 16;
    bool liftSmallText = false;

    static const UiMetrics& desktop();
    static const UiMetrics& compactPreset();
    // Compact with touch on or below 700 px (a NaN width is desktop).
    static const UiMetrics& forViewport(bool touch, double width);
};

inline constexpr double kCompactBelow = 700;

// The preset of the widget's window width and the present input kind.
const UiMetrics& metricsOf(const QWidget* widget);
bool isCompact(const QWidget* widget);

// The text scaler of the compact preset: sizes under 17 come up 30 % of the
// way to 17, then the underlying (system) scale applies.
class LiftedTextScaler {
public:
    LiftedTextScaler(double underlying, const UiMetrics* preset) : m_underlying(underlying), m_preset(preset) {}

    double scale(double size) const;
    // The scaled size of 13 over 13.
    double textScaleFactor() const { return scale(13) / 13; }

    // Equal underlying scales and the very same preset object.
    bool operator==(const LiftedTextScaler& o) const
    {
        return m_underlying == o.m_underlying && m_preset == o.m_preset;
    }

private:
    double m_underlying;
    const UiMetrics* m_preset;
};

// The text scaling that reaches a view: the lift when the window's preset
// asks for it, then the system's scale (logical DPI / 96).
struct TextScale {
    double system = 1.0;
    const UiMetrics* preset = nullptr; // a lifting preset, or none

    double px(double size) const;
    double factor() const { return px(13) / 13; }
    bool lifted() const { return preset != nullptr && preset->liftSmallText; }
};

// The scale of the widget's window. A window may fix its system scale with
// setSystemTextScale (tests; the app root reads its screen's DPI).
TextScale textScaleOf(const QWidget* widget);
void setSystemTextScale(QWidget* window, double scale);
double systemTextScaleOf(const QWidget* widget);

} // namespace tavrin::theme
