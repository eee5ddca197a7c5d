#pragma once

// Which shared space the timeline shows. Until shared spaces can be joined
// the app stays on the personal timeline: no space, clan mode off.

#include "platform/reactive/reactive.h"

#include <QString>

#include <optional>

namespace tavrin::state {

extern const StateProvider<std::optional<QString>> activeCospaceIdProvider;
extern const StateProvider<bool> inClanModeProvider;

} // namespace tavrin::state
