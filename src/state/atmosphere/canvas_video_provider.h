#pragma once

// The one open canvas video: its item's id and its player. Video views ask
// for their own with ensure, which closes whatever was open; a canvas that
// closes lets go of a paused one (a playing one goes on playing).

#include "platform/base/async.h"
#include "platform/media/video_player.h"
#include "platform/reactive/reactive.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrin::state {

struct ActiveCanvasVideo {
    QString id;
    std::shared_ptr<media::VideoPlayer> player;

    bool operator==(const ActiveCanvasVideo&) const = default;
};

// Its state is the open video, none at start. Disposing the holder
// disposes the open player.
class ActiveCanvasVideoNotifier : public Notifier<std::optional<ActiveCanvasVideo>> {
public:
    std::optional<ActiveCanvasVideo> build(Ref& ref) override;

    // The open video when it has this id. Otherwise closes the open one,
    // opens the file paused in a new player, seeks to the position when it
    // is above zero and publishes it. A call overtaken by a newer one, or
    // one whose holder went away meanwhile, disposes its own player instead
    // of publishing; either way its video is returned. An open that fails
    // throws to the caller.
    Task<ActiveCanvasVideo> ensure(QString id, QString path, qint64 positionMs);
    // Closes the open video unless it plays.
    void releaseIfPaused();

private:
    struct Life {
        bool alive = true;
        quint64 generation = 0;
    };
    media::VideoPlayerFactory m_make;
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
};

// How the holder makes its players; tests put their own in.
extern const Provider<media::VideoPlayerFactory> canvasVideoPlayerFactoryProvider;
extern const NotifierProvider<ActiveCanvasVideoNotifier> activeCanvasVideoProvider;

} // namespace tavrin::state
