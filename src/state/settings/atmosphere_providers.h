#pragma once

// What is drawn behind the dashboard and the rest of the app, as the
// settings row holds it: the user's photo and video scenes, the active one,
// and the atmosphere tuning. Read-only: every change goes through the
// repository and comes back as a new row.

#include "models/atmosphere/ambient_records.h"
#include "platform/media/video_player.h"
#include "platform/reactive/reactive.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavrin::state {

// The active scene as shown.
struct AmbientBackground {
    QString path; // a file path, or a key beginning with "web:"
    models::AmbientSceneKind kind = models::AmbientSceneKind::image;
    bool muted = true; // a video plays without sound
    std::optional<QString> thumbPath;

    // The picture that stands for the scene when it cannot move: none for a
    // web scene, the image itself, or a video's thumbnail (none without one).
    std::optional<QString> stillPath() const;

    bool operator==(const AmbientBackground&) const = default;
};

// The user's scenes in stored order; none without a row.
extern const Provider<QList<models::AmbientScene>> ambientScenesProvider;
// The first scene whose path is the stored active path; none when nothing
// is active, no scene matches (a stale path is left as it is) or its file
// is unplayable.
extern const Provider<std::optional<AmbientBackground>> ambientBackgroundProvider;
// Scene files that would not play or decode in this run. While the active
// scene's file is one of them, ambientBackgroundProvider gives none, so
// every view falls back to the theme's backdrop; the stored scenes and the
// active path stay as they are.
extern const StateProvider<QStringList> unplayableAmbientScenesProvider;
// Through a container or a Ref.
template <typename Reader>
void markAmbientSceneUnplayable(Reader& reader, const QString& path)
{
    QStringList paths = reader.read(unplayableAmbientScenesProvider);
    if (paths.contains(path))
        return;
    paths.append(path);
    reader.read(unplayableAmbientScenesProvider.notifier()).set(paths);
}
// Lets the file be tried again (the user picked the scene anew).
template <typename Reader>
void forgetAmbientSceneUnplayable(Reader& reader, const QString& path)
{
    QStringList paths = reader.read(unplayableAmbientScenesProvider);
    if (paths.removeAll(path) > 0)
        reader.read(unplayableAmbientScenesProvider.notifier()).set(paths);
}
// The stored active scene path, shown or not.
extern const Provider<std::optional<QString>> storedActiveScenePathProvider;
// The stored tuning; without one, the live default once the guide of
// version 10 has been seen, else a still wallpaper without particles.
extern const Provider<models::AmbientTuning> ambientTuningProvider;
// The shared player of the ambient video while a video layer is on screen,
// and what a surface draws its frames from (the same player: it hands out
// its own frames); none otherwise. Set only by the video layer, after the
// frame that showed or hid it.
extern const StateProvider<std::shared_ptr<media::VideoPlayer>> ambientVideoPlayerProvider;
extern const StateProvider<std::shared_ptr<media::VideoPlayer>> ambientVideoControllerProvider;

} // namespace tavrin::state
