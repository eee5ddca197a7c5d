#pragma once

// The colour tokens the app draws with now: the active theme pack's, tinted
// by the companion's coat while the bunny is on.

#include "platform/reactive/reactive.h"
#include "theme/tavrix_colors.h"

#include <optional>

namespace tavrin::theme {

// The coat colour (the dialog's preview included) that tints the accents,
// or none while the bunny is off.
extern const Provider<std::optional<quint32>> coatTintSourceProvider;
// The active theme pack's tokens (the dark default for packs without
// their own); tinted by the coat when it has a hue.
extern const Provider<TavrixColors> appColorsProvider;

} // namespace tavrin::theme
