#pragma once

// The part the companion's music and the generated music share: one audio
// player made at the first play, a stored volume, and the rule that only the
// last play starts (a render that finishes after a newer play or a stop is
// not played). Failures end in silence.

#include "platform/base/async.h"
#include "platform/media/clip_player.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

class RenderedTrackPlayer : public QObject {
    Q_OBJECT

public:
    using Render = std::function<Task<std::optional<QString>>()>;

    RenderedTrackPlayer(media::ClipPlayerFactory makePlayer, double volume, QObject* parent = nullptr);
    ~RenderedTrackPlayer() override;

    // Makes `id` current, then plays the file `render` gives, looped or
    // once. True when playback started.
    Task<bool> play(QString id, Render render, bool loop);
    // No track is current; the player stops.
    void stop();
    void pause();
    void resume();
    // Clamped to 0..1 and applied.
    void setVolume(double volume);
    // Stored as given; applied at the next play.
    void storeVolume(double volume) { m_volume = volume; }

    double volume() const { return m_volume; }
    const std::optional<QString>& currentId() const { return m_current; }
    void clearCurrent();
    media::ClipPlayer* player() const { return m_player.get(); }
    // Stops and drops the audio player (made again at the next play).
    void releasePlayer();

signals:
    // The player played a track to its end while that track was current;
    // it is no longer current.
    void completed();

private:
    media::ClipPlayerFactory m_makePlayer;
    std::unique_ptr<media::ClipPlayer> m_player;
    std::optional<QString> m_current;
    double m_volume;
    std::uint64_t m_generation = 0;
};

// The render caches' rule for ids that come from stored rows: an id that
// would name a file outside its folder gets none.
bool isSafeCacheId(const QString& id);

} // namespace tavrin::state
