/*
 * Defines the shell's flags with their starting values, and asks for a new product tour by raising
 * a counter.
 */
#include "state/workspace/shell_flags.h"

namespace tavrin::state {

const StateProvider<bool> tourRunningProvider(false, QStringLiteral("tourRunning"));
const StateProvider<bool> introOnScreenProvider(false, QStringLiteral("introOnScreen"));
const StateProvider<int> proTourRequestProvider(0, QStringLiteral("proTourRequest"));
const StateProvider<bool> reducedMotionProvider(false, QStringLiteral("reducedMotion"));

void startProTour(ProviderContainer& container)
{
    auto& requests = container.read(proTourRequestProvider.notifier());
    // With a counter, nothing has to be set back between two requests.
    requests.set(requests.state() + 1);
}

} // namespace tavrin::state
