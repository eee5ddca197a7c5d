/*
 * Holds the chosen space and the clan mode switch as two independent states; setting one leaves
 * the other unchanged.
 */
#include "state/cospace_provider.h"

namespace tavrin::state {

const StateProvider<std::optional<QString>> activeCospaceIdProvider(std::optional<QString>(),
                                                                    QStringLiteral("activeCospaceId"));
const StateProvider<bool> inClanModeProvider(false, QStringLiteral("inClanMode"));

} // namespace tavrin::state
