#pragma once

// The dashboard's media queue as the tool bar's media controls use it: the
// controller holder (its state is the queue), its one player with the
// player's streams, and the display look. Until the queue's own service
// lands the holder is an empty queue with no player.

#include "platform/reactive/reactive.h"

#include <QList>
#include <QString>
class QWidget;

#include <functional>
#include <memory>

namespace tavrin::state {

struct MediaQueueItem {
    QString path;
    bool isAudio = false;

    bool operator==(const MediaQueueItem&) const = default;
};

enum class MediaLoopMode { none, single, loop };
// none → loop → single → none.
MediaLoopMode nextLoopMode(MediaLoopMode mode);

enum class MediaDisplayMode { normal, imax, blur, pixelated, crt, blackAndWhite, sepia, audioOnly };
inline constexpr int kMediaDisplayModeCount = 8;
// The next look in order, audioOnly back to normal.
MediaDisplayMode nextDisplayMode(MediaDisplayMode mode);

// The video player: its latest values and their streams (milliseconds,
// volume 0..100) and its seek.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool playing() const = 0;
    virtual int volume() const = 0;
    virtual Stream<qint64> positions() const = 0;
    virtual Stream<qint64> durations() const = 0;
    virtual Stream<bool> playingChanges() const = 0;
    virtual Stream<int> volumes() const = 0;
    virtual void seek(qint64 positionMs) = 0;
};

// The queue with its player. This base holds an empty queue and makes no
// player; the media service derives from it.
class MediaPlayerController : public Notifier<QList<MediaQueueItem>> {
public:
    QList<MediaQueueItem> build(Ref& ref) override;

    virtual MediaLoopMode loopMode() const { return MediaLoopMode::none; }
    // The one player, made on first use with the current loop mode; none
    // when this controller plays nothing.
    virtual std::shared_ptr<MediaPlayer> ensurePlayer() { return nullptr; }
    virtual void previous() {}
    virtual void playPause() {}
    virtual void next() {}
    virtual void toggleMute() {}
    virtual void cycleLoop() {}
    // Empties the queue and stops the player.
    virtual void clear();
};

extern const NotifierProvider<MediaPlayerController> mediaPlayerControllerProvider;
extern const StateProvider<MediaDisplayMode> mediaDisplayModeProvider;

// Asks for audio and video files ("Add media to play") and opens them in
// the queue. Nothing until the media service installs its picker.
using MediaPicker = std::function<void(ProviderContainer& container, QWidget* context)>;
MediaPicker setMediaPicker(MediaPicker picker);
void pickAndOpenMedia(ProviderContainer& container, QWidget* context);

} // namespace tavrin::state
