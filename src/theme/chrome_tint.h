#pragma once

// The pack's own accents on the chrome, which follow the companion's coat
// as the accent tokens do: the tint of themed icons and the wordmark's
// colour.

#include "platform/reactive/reactive.h"

#include <optional>

namespace tavrin::theme {

// The coat's accent while the coat tints the accents, else none.
extern const Provider<std::optional<quint32>> coatAccentProvider;
// The tint of themed icons: the pack's, none when the pack has none.
extern const Provider<std::optional<quint32>> iconTintProvider;
// The wordmark's colour: the pack's, else the highlight token.
extern const Provider<quint32> wordmarkColorProvider;

} // namespace tavrin::theme
