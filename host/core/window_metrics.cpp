/*
 * Scales logical pixels by the ratio of a dpi to the base, and turns the theme setting into an
 * optional flag that ApplyTitleBarRule passes on.
 */
#include "core/window_metrics.h"

namespace host {

namespace {
int scaled(int value, double factor) { return static_cast<int>(value * factor); }
} // namespace

WindowBounds ScaleToDpi(const WindowBounds& logical, unsigned dpi)
{
    // The cast avoids whole-number division: 144 dpi gives 1.5 rather than 1, so a width of 1280
    // becomes 1920.
    const double factor = dpi / static_cast<double>(kBaseDpi);
    return {scaled(logical.x, factor), scaled(logical.y, factor), scaled(logical.width, factor),
            scaled(logical.height, factor)};
}

int MinimumTrackSize(unsigned dpi) { return static_cast<int>(dpi / static_cast<double>(kBaseDpi) * 500.0); }

std::optional<std::int32_t> DarkTitleBarFlag(const ThemeSetting& setting)
{
    if (setting.kind != ThemeSetting::Kind::dword)
        return std::nullopt;
    return setting.value == 0 ? 1 : 0;
}

void ApplyTitleBarRule(const ThemeSetting& setting,
                       const std::function<void(unsigned attribute, std::int32_t flag)>& setAttribute)
{
    if (const auto flag = DarkTitleBarFlag(setting))
        setAttribute(kDarkModeAttribute, *flag);
}

} // namespace host
