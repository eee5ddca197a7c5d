#include "state/workspace/shell_flags.h"

namespace tavrin::state {

const StateProvider<bool> tourRunningProvider(false, QStringLiteral("tourRunning"));
const StateProvider<bool> introOnScreenProvider(false, QStringLiteral("introOnScreen"));

} // namespace tavrin::state
