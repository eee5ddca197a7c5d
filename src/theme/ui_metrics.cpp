/*
 * Picks a size preset from window width and touch, and derives from it how text is scaled.
 * textScaleOf joins the two: the system scale comes from the window's property or its DPI, and the
 * preset is passed on when it lifts small text.
 */
#include "theme/ui_metrics.h"

#include "state/workspace/input_kind.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace tavrin::theme {

namespace {
constexpr char kSystemScaleProperty[] = "tavrinSystemTextScale";
}

const UiMetrics& UiMetrics::desktop()
{
    static const UiMetrics value;
    return value;
}

const UiMetrics& UiMetrics::compactPreset()
{
    static const UiMetrics value{true, 44, 46, 36, 20, 44, 56, 32, 72, 26, 16, 26, true};
    return value;
}

const UiMetrics& UiMetrics::forViewport(bool touch, double width)
{
    return (touch || width < kCompactBelow) ? compactPreset() : desktop();
}

const UiMetrics& metricsOf(const QWidget* widget)
{
    // A null widget counts as exactly 700 wide, which is not below the limit, so it gives the
    // desktop preset unless touch is in use.
    return UiMetrics::forViewport(state::usingTouch(), widget ? widget->window()->width() : kCompactBelow);
}

bool isCompact(const QWidget* widget)
{
    return widget && widget->window()->width() < kCompactBelow;
}

double LiftedTextScaler::scale(double size) const
{
    double s = size;
    // 13 becomes 13 + 4 * 0.3 = 14.2, while 17 gains nothing, so the lift fades out without a
    // jump.
    if (m_preset && m_preset->liftSmallText && (std::isnan(s) || s < 17))
        s = s + (17 - s) * 0.3;
    return s * m_underlying;
}

double TextScale::px(double size) const
{
    if (lifted())
        return LiftedTextScaler(system, preset).scale(size);
    return size * system;
}

void setSystemTextScale(QWidget* window, double scale)
{
    window->setProperty(kSystemScaleProperty, scale);
}

double systemTextScaleOf(const QWidget* widget)
{
    if (!widget)
        return 1.0;
    const QWidget* window = widget->window();
    const QVariant fixed = window->property(kSystemScaleProperty);
    if (fixed.isValid())
        return fixed.toDouble();
    const int dpi = window->logicalDpiY();
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

TextScale textScaleOf(const QWidget* widget)
{
    const UiMetrics& preset = metricsOf(widget);
    return TextScale{systemTextScaleOf(widget), preset.liftSmallText ? &preset : nullptr};
}

} // namespace tavrin::theme
