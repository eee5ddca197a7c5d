#pragma once

// The queue's player: a list of files played one after the other by one
// video player, with the three loop modes. The video player opens one file
// at a time, so this layer keeps the list, the index and the rules for the
// ends of the list. A file that cannot be opened stays in the list and
// shows nothing; the list does not move on by itself.

#include "platform/media/video_player.h"
#include "state/atmosphere/media_player.h"

#include <QStringList>
class QObject;

#include <memory>

namespace tavrin::state {

class MediaPlaylist final : public MediaPlayer, public MediaPicture, public std::enable_shared_from_this<MediaPlaylist> {
public:
    explicit MediaPlaylist(std::shared_ptr<media::VideoPlayer> video);
    ~MediaPlaylist() override;

    qint64 position() const override;
    qint64 duration() const override;
    bool playing() const override;
    int volume() const override;
    int index() const override { return m_index; }
    bool buffering() const override { return m_buffering; }
    Stream<qint64> positions() const override { return m_positions.stream(); }
    Stream<qint64> durations() const override { return m_durations.stream(); }
    Stream<bool> playingChanges() const override { return m_playing.stream(); }
    Stream<int> volumes() const override { return m_volumes.stream(); }
    Stream<int> indexes() const override { return m_indexes.stream(); }
    Stream<bool> bufferingChanges() const override { return m_bufferings.stream(); }
    void seek(qint64 positionMs) override;

    QImage frame() const override;
    QString subtitle() const override;
    Stream<quint64> frames() const override { return m_frames.stream(); }

    // Replaces the list and plays it from `start`; finishes once that item
    // opened or failed to.
    Task<void> open(QStringList paths, int start = 0);
    const QStringList& paths() const { return m_paths; }
    void play();
    void pause();
    // Pauses at the start of the item.
    void stop();
    // On the last item (first, for previous) these wrap only while the
    // whole queue loops; otherwise they do nothing.
    void next();
    void previous();
    void setLoopMode(MediaLoopMode mode);
    MediaLoopMode loopMode() const { return m_loop; }
    void setVolume(int volume);
    // Lets go of the video player; afterwards nothing plays or reports.
    void dispose();

private:
    static Task<void> openItem(std::weak_ptr<MediaPlaylist> weak, std::shared_ptr<media::VideoPlayer> video, QString path,
                               quint64 generation);
    Task<void> go(int index);
    void ended();
    void setBuffering(bool on);

    std::shared_ptr<media::VideoPlayer> m_video;
    // The receiver of the video player's signals: dropped, they stop.
    std::unique_ptr<QObject> m_context;
    QStringList m_paths;
    int m_index = 0;
    bool m_buffering = false;
    bool m_failed = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    quint64 m_frameCount = 0;
    MediaLoopMode m_loop = MediaLoopMode::loop;
    StreamController<qint64> m_positions;
    StreamController<qint64> m_durations;
    StreamController<bool> m_playing;
    StreamController<int> m_volumes;
    StreamController<int> m_indexes;
    StreamController<bool> m_bufferings;
    StreamController<quint64> m_frames;
};

} // namespace tavrin::state
