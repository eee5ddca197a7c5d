#pragma once

// The main window's arithmetic: DPI scaling of its place and size, the
// smallest size it can be dragged to, and the title-bar colour rule.

#include <cstdint>
#include <functional>
#include <optional>

namespace host {

struct WindowBounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowBounds&) const = default;
};

inline constexpr unsigned kBaseDpi = 96;

// Each value times dpi / 96, truncated toward zero.
WindowBounds ScaleToDpi(const WindowBounds& logical, unsigned dpi);

// Smallest tracking width and height (the same): 500 logical pixels.
int MinimumTrackSize(unsigned dpi);

// "AppsUseLightTheme" as read from the registry.
struct ThemeSetting {
    enum class Kind { dword, otherType, missing };
    Kind kind = Kind::missing;
    std::uint32_t value = 0;
};

// The window manager's attribute for a dark title bar.
inline constexpr unsigned kDarkModeAttribute = 20;

// The 4-byte boolean to give the dark-mode attribute: TRUE when apps use the
// dark theme (value 0); none when the setting is no DWORD, so the system's
// default stays.
std::optional<std::int32_t> DarkTitleBarFlag(const ThemeSetting& setting);

// Calls setAttribute(kDarkModeAttribute, flag) when the rule gives a flag.
void ApplyTitleBarRule(const ThemeSetting& setting,
                       const std::function<void(unsigned attribute, std::int32_t flag)>& setAttribute);

} // namespace host
