/*
 * Ends a lesson without a routine; the optional needs CompanionRoutine's complete type.
 */
#include "state/companion_hooks.h"

#include "models/companion_episodes.h"

namespace tavrin::state {

std::optional<models::CompanionRoutine> CompanionTutor::finish()
{
    return std::nullopt;
}

} // namespace tavrin::state
