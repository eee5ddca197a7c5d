#pragma once

// The one player of the ambient video scene, shared by every video layer on
// screen: a second layer on the same file costs no second decoder. Layers
// count themselves in with show and out with hide; the last one out only
// pauses it. The holder lets go of it when the active scene stops being a
// video, or the theme pack changes while none is active.
//
//   auto scene = container.read(ambientScenePlayerProvider);
//   auto video = scene->show(path, muted);   // plays, looping
//   ...
//   scene->hide();                            // pauses once nobody shows it

#include "platform/media/video_player.h"
#include "platform/reactive/reactive.h"

#include <QString>

#include <functional>

#include <memory>
#include <optional>

namespace tavrin::widgets {

class AmbientScenePlayer {
public:
    explicit AmbientScenePlayer(media::VideoPlayerFactory make);
    ~AmbientScenePlayer();
    AmbientScenePlayer(const AmbientScenePlayer&) = delete;
    AmbientScenePlayer& operator=(const AmbientScenePlayer&) = delete;

    // One more layer shows the video at `path`: opens it when it is not the
    // open one, sets the volume and plays. The controller to draw from.
    std::shared_ptr<media::VideoPlayer> show(const QString& path, bool muted);
    // The same without counting a layer in: the path or mute flag of a
    // shown layer changed. Only the volume changes for the same path.
    std::shared_ptr<media::VideoPlayer> open(const QString& path, bool muted);
    // One layer fewer; with none left the player pauses.
    void hide();
    // Lets go of the player and the file.
    void release();
    // Told the path of a file that would not open, while it is the open one.
    void setUnplayable(std::function<void(const QString&)> tell) { m_unplayable = std::move(tell); }

    const std::shared_ptr<media::VideoPlayer>& player() const { return m_player; }
    const std::shared_ptr<media::VideoPlayer>& controller() const { return m_player; }
    const std::optional<QString>& openPath() const { return m_openPath; }
    int users() const { return m_life->users; }

private:
    // Shared with an open still loading: whether its player is still the
    // one (the generation) and whether anybody shows it.
    struct Life {
        quint64 generation = 0;
        int users = 0;
    };
    media::VideoPlayerFactory m_make;
    std::function<void(const QString&)> m_unplayable;
    std::shared_ptr<media::VideoPlayer> m_player;
    std::optional<QString> m_openPath;
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
};

// How the holder makes its players; tests put their own in.
extern const Provider<media::VideoPlayerFactory> ambientVideoPlayerFactoryProvider;
extern const Provider<std::shared_ptr<AmbientScenePlayer>> ambientScenePlayerProvider;

} // namespace tavrin::widgets
