#pragma once

// The dashboard's media queue: the controller holder (its state is the
// queue), its one player with the player's streams and picture, and the
// display look. The queue is not stored; it starts empty on every launch.

#include "platform/base/async.h"
#include "platform/media/video_player.h"
#include "platform/reactive/reactive.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
class QWidget;

#include <functional>
#include <memory>

namespace tavrin::state {

struct MediaQueueItem {
    QString path;
    bool isAudio = false;

    // isAudio from the path's extension.
    static MediaQueueItem of(const QString& path);
    bool operator==(const MediaQueueItem&) const = default;
};

// The picker's extensions, without the dot: the video ones (mp4, mov, mkv,
// avi, webm, m4v), then the audio ones.
QStringList mediaPickerExtensions();

// Off, the current item again, the whole queue again.
enum class MediaLoopMode { none, single, loop };
// none → loop → single → none.
MediaLoopMode nextLoopMode(MediaLoopMode mode);

enum class MediaDisplayMode { normal, imax, blur, pixelated, crt, blackAndWhite, sepia, audioOnly };
inline constexpr int kMediaDisplayModeCount = 8;
// The next look in order, audioOnly back to normal.
MediaDisplayMode nextDisplayMode(MediaDisplayMode mode);

// The queue's player: its latest values and their streams (milliseconds,
// volume 0..100, the queue index it plays, whether it is still loading
// that item) and its seek.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool playing() const = 0;
    virtual int volume() const = 0;
    virtual int index() const = 0;
    virtual bool buffering() const = 0;
    virtual Stream<qint64> positions() const = 0;
    virtual Stream<qint64> durations() const = 0;
    virtual Stream<bool> playingChanges() const = 0;
    virtual Stream<int> volumes() const = 0;
    virtual Stream<int> indexes() const = 0;
    virtual Stream<bool> bufferingChanges() const = 0;
    virtual void seek(qint64 positionMs) = 0;
};

// The picture of the item being played, for a view that paints it.
class MediaPicture {
public:
    virtual ~MediaPicture() = default;

    // Null before the first frame and for an item that cannot be shown.
    virtual QImage frame() const = 0;
    // The subtitle line over it; empty when there is none.
    virtual QString subtitle() const = 0;
    // Steps with every new picture or subtitle.
    virtual Stream<quint64> frames() const = 0;
};

class MediaPlaylist;

// The queue with its one player, made on first use. The overrides are for
// tests that stand in for the whole controller.
class MediaPlayerController : public Notifier<QList<MediaQueueItem>> {
public:
    MediaPlayerController();
    ~MediaPlayerController() override;

    QList<MediaQueueItem> build(Ref& ref) override;

    // Read by the tool bar's loop button; the whole queue at start.
    virtual MediaLoopMode loopMode() const { return m_loopMode; }
    // The one player, made on first use with the current loop mode; none
    // when no player can be made.
    virtual std::shared_ptr<MediaPlayer> ensurePlayer();
    // The player's picture (made with the player).
    virtual std::shared_ptr<MediaPicture> controller();
    // Replaces the queue with these files and plays them from the first;
    // an empty list changes nothing.
    virtual Task<void> openFiles(QStringList paths);
    virtual void previous();
    virtual void playPause();
    virtual void next();
    // To 0, remembering the volume; back to it (100 when it was 0).
    virtual void toggleMute();
    // The whole queue, the current item, off, and round again.
    virtual void cycleLoop();
    // Empties the queue and stops the player.
    virtual void clear();

private:
    MediaPlaylist* playlist();

    media::VideoPlayerFactory m_make;
    std::shared_ptr<MediaPlaylist> m_player;
    MediaLoopMode m_loopMode = MediaLoopMode::loop;
    int m_lastVolume = 100;
};

// How the controller makes the video player under its queue; tests put
// their own in.
extern const Provider<media::VideoPlayerFactory> mediaVideoPlayerFactoryProvider;
extern const NotifierProvider<MediaPlayerController> mediaPlayerControllerProvider;
extern const StateProvider<MediaDisplayMode> mediaDisplayModeProvider;

// Asks for audio and video files ("Add media to play") and opens them in
// the queue. Nothing until a picker is installed (installMediaPicker).
using MediaPicker = std::function<void(ProviderContainer& container, QWidget* context)>;
MediaPicker setMediaPicker(MediaPicker picker);
void pickAndOpenMedia(ProviderContainer& container, QWidget* context);

} // namespace tavrin::state
