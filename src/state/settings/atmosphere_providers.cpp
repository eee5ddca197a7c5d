#include "state/settings/atmosphere_providers.h"

namespace tavrin::state {

const Provider<std::optional<AmbientBackground>> ambientBackgroundProvider(
    [](Ref&) { return std::optional<AmbientBackground>(); }, QStringLiteral("ambientBackground"));

const Provider<models::AmbientTuning> ambientTuningProvider([](Ref&) { return models::AmbientTuning::defaults(); },
                                                            QStringLiteral("ambientTuning"));

const Provider<bool> ambientVideoPlayingProvider([](Ref&) { return false; }, QStringLiteral("ambientVideoPlaying"));

} // namespace tavrin::state
