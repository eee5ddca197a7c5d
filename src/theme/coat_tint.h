#pragma once

// The companion's coat colour tinting the accent tokens.

#include "theme/tavrix_colors.h"

namespace tavrin::theme {

inline constexpr quint32 kIvoryCoat = 0xFFF6ECD4;

// Not the default ivory, and an HSL saturation of at least 0.12.
bool coatHasHue(quint32 coat);
// accent and playhead: the coat with its saturation clamped to 0.35..0.85
// and lightness 0.45; accentAlt: the coat at lightness 0.8. Unchanged for a
// coat without a hue.
TavrixColors coatTinted(const TavrixColors& colors, quint32 coat);

} // namespace tavrin::theme
