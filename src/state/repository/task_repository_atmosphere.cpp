/*
 * Stores the ambient settings, the user's scenes and the generated tracks in the settings row. A
 * setter first turns its argument into a column value, then hands _writeSettings a function that
 * gets the stored row, or nothing when there is none, and returns a companion with the columns to
 * change. Scenes and tracks are lists kept as JSON in one column each, so they are decoded,
 * changed and encoded again inside that function, starting from the row it is given and not from
 * an earlier copy.
 */
#include "state/repository/task_repository_settings.h"

#include "models/atmosphere/ambient_records.h"
#include "models/atmosphere/ambient_sound.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::state {

using data::AppStat;
using data::AppStatsCompanion;
using models::AmbientScene;
using models::GeneratedTrack;

// ---- plain setters ----

Task<void> TaskRepository::setAmbientVolume(double volume)
{
    // Stays in the coroutine frame until the body ends, so what _self() returned is still held
    // while the write is suspended.
    const auto keep = _self();
    // NaN would pass the clamp and could not be stored in the column.
    if (std::isnan(volume))
        throw InvalidArgument(QStringLiteral("The ambient volume must be a number"));
    // A volume of 1.4 is stored as 1.0 and -0.2 as 0.0; infinities land on the bounds too.
    const double clamped = std::clamp(volume, 0.0, 1.0);
    co_await _writeSettings([clamped](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.ambientVolume = clamped;
        return c;
    });
}

Task<void> TaskRepository::setAmbientSound(std::optional<models::AmbientSound> sound)
{
    const auto keep = _self();
    // No sound becomes an empty optional, and the column field is assigned in both cases, so
    // clearing the sound takes the same path as choosing one.
    const std::optional<QString> name = sound ? std::optional<QString>(models::toName(*sound)) : std::nullopt;
    co_await _writeSettings([name](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.ambientSoundId = name;
        return c;
    });
}

Task<void> TaskRepository::setAmbientTuning(models::AmbientTuning tuning)
{
    const auto keep = _self();
    const QString text = models::encodeAmbientTuning(tuning);
    co_await _writeSettings([text](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.ambientTuningJson = std::optional<QString>(text);
        return c;
    });
}

Task<void> TaskRepository::setActiveAmbientScene(std::optional<QString> path)
{
    const auto keep = _self();
    co_await _writeSettings([path](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        // Written as given, without a lookup in the stored scene list.
        c.ambientActiveScenePath = path;
        return c;
    });
}

Task<void> TaskRepository::setAmbientBackgroundMuted(bool muted)
{
    const auto keep = _self();
    co_await _writeSettings([muted](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.ambientBackgroundMuted = muted;
        return c;
    });
}

Task<void> TaskRepository::setAmbientGlowEnabled(bool enabled)
{
    const auto keep = _self();
    co_await _writeSettings([enabled](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.ambientGlowEnabled = enabled;
        return c;
    });
}

// ---- user scenes ----

Task<void> TaskRepository::addAmbientScene(QString kind, QString path, bool makeActive,
                                           std::optional<QString> thumbPath)
{
    const auto keep = _self();
    AmbientScene scene;
    scene.path = path;
    // An exact, case-sensitive match: any other text, "Video" included, makes the scene an image.
    scene.kind = kind == QLatin1String("video") ? models::AmbientSceneKind::video : models::AmbientSceneKind::image;
    scene.thumbPath = thumbPath;
    co_await _writeSettings([scene, makeActive](const std::optional<AppStat>& row) {
        QList<AmbientScene> scenes = models::decodeAmbientScenes(row ? row->ambientScenesJson : std::nullopt);
        // Appended without looking for the same path, so a path added twice is listed twice.
        scenes.append(scene);
        AppStatsCompanion c;
        c.ambientScenesJson = std::optional<QString>(models::encodeAmbientScenes(scenes));
        // Without makeActive the field stays unset in the companion, and this write does not name
        // another active scene.
        if (makeActive)
            c.ambientActiveScenePath = std::optional<QString>(scene.path);
        return c;
    });
}

// Takes out every scene with this path and, in the same write, clears the active scene if it was
// that one.
Task<void> TaskRepository::removeAmbientScene(QString path)
{
    const auto keep = _self();
    co_await _writeSettings([path](const std::optional<AppStat>& row) {
        QList<AmbientScene> scenes = models::decodeAmbientScenes(row ? row->ambientScenesJson : std::nullopt);
        scenes.removeIf([&path](const AmbientScene& s) { return s.path == path; });
        // With "a.png" active, removing "a.png" clears the column, while removing "b.png" writes
        // "a.png" back. An empty optional equals no path, so having no active scene needs no case
        // of its own.
        std::optional<QString> active = row ? row->ambientActiveScenePath : std::nullopt;
        if (active == path)
            active.reset();
        AppStatsCompanion c;
        c.ambientScenesJson = std::optional<QString>(models::encodeAmbientScenes(scenes));
        c.ambientActiveScenePath = active;
        return c;
    });
}

// ---- generated music ----

namespace {

// The stored list changed by fn, as the column to write.
template <typename Fn>
AppStatsCompanion changedTracks(const std::optional<AppStat>& row, Fn fn)
{
    QList<GeneratedTrack> tracks = models::decodeGeneratedTracks(row ? row->generatedTracksJson : std::nullopt);
    // Changes the list in place and has to run before the encoding below. It is called before this
    // function returns, which is why the callers' lambdas may capture by reference.
    fn(tracks);
    AppStatsCompanion c;
    c.generatedTracksJson = std::optional<QString>(models::encodeGeneratedTracks(tracks));
    return c;
}

} // namespace

Task<void> TaskRepository::addGeneratedTrack(GeneratedTrack track)
{
    const auto keep = _self();
    co_await _writeSettings([track](const std::optional<AppStat>& row) {
        return changedTracks(row, [&track](QList<GeneratedTrack>& tracks) { tracks.append(track); });
    });
}

// Adds one to the play count of each track with this id. An id that is not in the list leaves the
// counts alone, though the column is still written.
Task<void> TaskRepository::markGeneratedTrackPlayed(QString id)
{
    const auto keep = _self();
    co_await _writeSettings([id](const std::optional<AppStat>& row) {
        return changedTracks(row, [&id](QList<GeneratedTrack>& tracks) {
            for (GeneratedTrack& t : tracks) {
                if (t.id == id)
                    ++t.played;
            }
        });
    });
}

Task<void> TaskRepository::removeGeneratedTrack(QString id)
{
    const auto keep = _self();
    co_await _writeSettings([id](const std::optional<AppStat>& row) {
        return changedTracks(row, [&id](QList<GeneratedTrack>& tracks) {
            tracks.removeIf([&id](const GeneratedTrack& t) { return t.id == id; });
        });
    });
}

} // namespace tavrin::state
