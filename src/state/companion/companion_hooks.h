#pragma once

// What the task store tells the companion: the store only calls the tutor
// and the learning counters. A store built without hooks gets fresh ones of
// its own (tests, tools); the app installs the process-wide pair through
// companionHooksProvider.

#include "state/companion/companion_learning.h"
#include "state/companion/companion_tutor.h"

#include <memory>

namespace tavrin::state {

struct CompanionHooks {
    std::shared_ptr<CompanionLearning> learning = std::make_shared<CompanionLearning>();
    std::shared_ptr<CompanionTutor> tutor = std::make_shared<CompanionTutor>();
};

} // namespace tavrin::state
