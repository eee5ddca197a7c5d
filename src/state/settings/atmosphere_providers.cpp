/*
 * Derives the scene list, the active background and the tuning from columns of the settings row,
 * so a newly stored row updates them. The background joins the row's active path and mute flag
 * with the decoded scenes and the paths found unplayable in this run. That path list and the two
 * video player holders are plain state, set from elsewhere.
 */
#include "state/settings/atmosphere_providers.h"

#include "state/settings/app_stats_provider.h"
#include "state/settings/companion_settings_provider.h"

namespace tavrin::state {

namespace {

// Matched exactly: a seen version of 9 or 11 gets the static defaults.
constexpr qint64 kLiveGuideVersion = 10;

// The two columns the background takes from the row, compared by value so that writes of other
// columns do not rebuild it.
struct ActiveScene {
    std::optional<QString> path;
    bool muted = true;

    bool operator==(const ActiveScene&) const = default;
};

} // namespace

std::optional<QString> AmbientBackground::stillPath() const
{
    // Tested before the kind, because a web scene marked as an image would otherwise return its
    // key as a file path.
    if (path.startsWith(QStringLiteral("web:")))
        return std::nullopt;
    if (kind == models::AmbientSceneKind::image)
        return path;
    return thumbPath;
}

const Provider<QList<models::AmbientScene>> ambientScenesProvider(
    [](Ref& ref) { return models::decodeAmbientScenes(ref.watch(appStatsColumn(&data::AppStat::ambientScenesJson))); },
    QStringLiteral("ambientScenes"));

const StateProvider<QStringList> unplayableAmbientScenesProvider(QStringList(),
                                                                  QStringLiteral("unplayableAmbientScenes"));

const Provider<std::optional<QString>> storedActiveScenePathProvider(
    [](Ref& ref) { return ref.watch(appStatsColumn(&data::AppStat::ambientActiveScenePath)); },
    QStringLiteral("storedActiveScenePath"));

const Provider<std::optional<AmbientBackground>> ambientBackgroundProvider(
    [](Ref& ref) -> std::optional<AmbientBackground> {
        const ActiveScene active = ref.watch(appStatsProvider.select([](const AppStatsValue& value) {
            const data::AppStat* stat = appStatsRow(value);
            return stat ? ActiveScene{stat->ambientActiveScenePath, stat->ambientBackgroundMuted} : ActiveScene{};
        }));
        // Without an active path neither list is watched.
        if (!active.path || ref.watch(unplayableAmbientScenesProvider).contains(*active.path))
            return std::nullopt;
        for (const models::AmbientScene& scene : ref.watch(ambientScenesProvider))
            if (scene.path == *active.path)
                return AmbientBackground{scene.path, scene.kind, active.muted, scene.thumbPath};
        // Reached when the stored path matches no scene.
        return std::nullopt;
    },
    QStringLiteral("ambientBackground"));

const Provider<models::AmbientTuning> ambientTuningProvider(
    [](Ref& ref) {
        const std::optional<QString> text = ref.watch(appStatsColumn(&data::AppStat::ambientTuningJson));
        // Empty text counts as no stored tuning. Once there is text, the guide version is not
        // consulted.
        if (text && !text->isEmpty())
            return models::decodeAmbientTuning(text);
        const qint64 seen = ref.watch(
            companionSettingsProvider.select([](const models::CompanionSettings& s) { return s.guideSeenVersion; }));
        return seen == kLiveGuideVersion ? models::AmbientTuning::defaults() : models::AmbientTuning::staticDefaults();
    },
    QStringLiteral("ambientTuning"));

// Both holders start with a null pointer. Whoever copies the shared pointer keeps the player alive
// after the holder lets go of it.
const StateProvider<std::shared_ptr<media::VideoPlayer>> ambientVideoPlayerProvider(
    std::shared_ptr<media::VideoPlayer>(), QStringLiteral("ambientVideoPlayer"));
const StateProvider<std::shared_ptr<media::VideoPlayer>> ambientVideoControllerProvider(
    std::shared_ptr<media::VideoPlayer>(), QStringLiteral("ambientVideoController"));

} // namespace tavrin::state
