#pragma once

// What the home screen's backdrop wash reads of the atmosphere: the stored
// tuning (no photo or video scene yet).

#include "models/atmosphere/ambient_records.h"
#include "platform/reactive/reactive.h"

#include <QString>

#include <optional>

namespace tavrin::state {

// The user's chosen photo or video scene.
struct AmbientBackground {
    std::optional<QString> stillPath; // the still image of the scene, or none

    bool operator==(const AmbientBackground&) const = default;
};

extern const Provider<std::optional<AmbientBackground>> ambientBackgroundProvider;
// The stored tuning; without one, the live default once the guide of
// version 10 has been seen, else a still wallpaper without particles.
extern const Provider<models::AmbientTuning> ambientTuningProvider;
// Whether an ambient video plays (none does yet).
extern const Provider<bool> ambientVideoPlayingProvider;

} // namespace tavrin::state
