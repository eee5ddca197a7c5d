#pragma once

// The companion's coat colour tinting the accent tokens.

#include "theme/tavrix_colors.h"

#include <optional>

namespace tavrin::theme {

inline constexpr quint32 kIvoryCoat = 0xFFF6ECD4;

// Not the default ivory, and an HSL saturation of at least 0.12.
bool coatHasHue(quint32 coat);
// The coat with its saturation clamped to 0.35..0.85 and lightness 0.45;
// none for a coat without a hue.
std::optional<quint32> coatAccent(quint32 coat);
// accent, playhead and highlight (the accent of focus, hover, active tools
// and the wordmark): the coat's accent; accentAlt: the coat at lightness
// 0.8. Unchanged for a coat without a hue.
TavrixColors coatTinted(const TavrixColors& colors, quint32 coat);

} // namespace tavrin::theme
