#include "state/settings/atmosphere_providers.h"

#include "state/settings/app_stats_provider.h"
#include "state/settings/companion_settings_provider.h"

namespace tavrin::state {

namespace {

// What a user who has not seen the guide yet gets: a still wallpaper and no
// theme particles.
const models::AmbientTuning& staticDefault()
{
    static const models::AmbientTuning tuning = [] {
        models::AmbientTuning t;
        t.staticWallpaper = true;
        t.useThemeParticles = false;
        return t;
    }();
    return tuning;
}

constexpr qint64 kLiveGuideVersion = 10;

} // namespace

const Provider<std::optional<AmbientBackground>> ambientBackgroundProvider(
    [](Ref&) { return std::optional<AmbientBackground>(); }, QStringLiteral("ambientBackground"));

const Provider<models::AmbientTuning> ambientTuningProvider(
    [](Ref& ref) {
        const std::optional<QString> text = ref.watch(appStatsColumn(&data::AppStat::ambientTuningJson));
        if (text && !text->isEmpty())
            return models::decodeAmbientTuning(text);
        const qint64 seen = ref.watch(
            companionSettingsProvider.select([](const models::CompanionSettings& s) { return s.guideSeenVersion; }));
        return seen == kLiveGuideVersion ? models::AmbientTuning::defaults() : staticDefault();
    },
    QStringLiteral("ambientTuning"));

const Provider<bool> ambientVideoPlayingProvider([](Ref&) { return false; }, QStringLiteral("ambientVideoPlaying"));

} // namespace tavrin::state
