#pragma once

// Flags of the app shell that background duties wait on.

#include "platform/reactive/reactive.h"

namespace tavrin::state {

// True while the product tour runs.
extern const StateProvider<bool> tourRunningProvider;
// True while the companion's first-run guide shows its intro card.
extern const StateProvider<bool> introOnScreenProvider;
// Raised by one for each request to run the product tour again; the tour
// restarts on every change.
extern const StateProvider<int> proTourRequestProvider;

// True when motion should be kept to a minimum: pulses stand still and
// tours skip their animations. Off by default: Qt reads no such desktop
// setting here, so tests and the settings set it.
extern const StateProvider<bool> reducedMotionProvider;

void startProTour(ProviderContainer& container);

} // namespace tavrin::state
