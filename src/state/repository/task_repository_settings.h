#pragma once

// The settings row: companion settings, the hero, the second clock, the
// account, theme and atmosphere. Points, rewards and quotes need only
// task_repository.h.

#include "models/atmosphere/ambient_records.h"
#include "models/atmosphere/ambient_sound.h"
#include "models/companion/companion_settings.h"
#include "models/dashboard/hero_layout.h"
#include "models/online/online_records.h"
#include "state/repository/task_repository.h"

namespace tavrin::state {

struct TaskRepository::Cache {
    // Filled by the row's stream and every setCompanionSettings; reset by the wipe.
    std::optional<models::CompanionSettings> companionSettings;
};

} // namespace tavrin::state
