#pragma once

// The companion settings as stored in the settings row, and whether the row
// has been read yet.

#include "models/companion/companion_settings.h"
#include "platform/reactive/reactive.h"

namespace tavrin::state {

// The decoded "companion_json"; the defaults while the row loads, with no
// row or a null column. After a failure of the row stream it keeps the last
// row; with none yet, it fails with the stream's error.
extern const Provider<models::CompanionSettings> companionSettingsProvider;
// True once the row stream has delivered a value, a row or no row.
extern const Provider<bool> companionSettingsLoadedProvider;

} // namespace tavrin::state
