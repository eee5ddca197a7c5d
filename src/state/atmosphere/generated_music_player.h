#pragma once

// The player of the music library's tracks: each composed from its seed and
// length and rendered with the soft voice on a worker, cached in the
// "generated_music" folder of the application-support folder, played looped
// or once. One player for the run.

#include "audio/render_cache.h"
#include "models/atmosphere/ambient_records.h"
#include "platform/reactive/reactive.h"
#include "state/atmosphere/rendered_track_player.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

class GeneratedMusicPlayer : public QObject {
    Q_OBJECT

public:
    static constexpr double kDefaultVolume = 0.16;

    explicit GeneratedMusicPlayer(media::ClipPlayerFactory makePlayer = media::makeClipPlayer,
                                  QObject* parent = nullptr);
    ~GeneratedMusicPlayer() override;

    // Made at first use and never disposed.
    static std::shared_ptr<GeneratedMusicPlayer> instance();

    // Makes the track current, stores the volume (unclamped) and plays its
    // render, looped or once; nothing plays when the render is unavailable
    // or a newer play or a stop came meanwhile.
    Task<void> play(models::GeneratedTrack track, bool loop, double volume);
    void stop();
    void setVolume(double volume) { m_player.setVolume(volume); }
    void pause() { m_player.pause(); }
    void resume() { m_player.resume(); }
    // Removes every cached file named with the id and a dot.
    void deleteCache(const QString& id);

    // Runs when a track plays to its end (it is then no longer current).
    std::function<void()> onComplete;

    std::optional<models::GeneratedTrack> current() const { return m_current; }
    double volume() const { return m_player.volume(); }
    media::ClipPlayer* audioPlayer() const { return m_player.player(); }

    // "<id>.c1.v2.s2.wav".
    static QString _nameFor(const QString& id);
    // The cache file of the track, rendered when missing; none on failure
    // and for an id that could name a file outside the folder.
    Task<std::optional<QString>> _fileFor(models::GeneratedTrack track);
    // The worker's part: the composed track's WAV image, empty without notes.
    static QByteArray _composeAndRenderIsolate(int seed, double seconds);
    static bool _isOldRender(const QString& fileName);

private:
    RenderedTrackPlayer m_player;
    audio::RenderCache m_cache;
    std::optional<models::GeneratedTrack> m_current;
};

// The player the music library drives; tests put their own in its place.
extern const Provider<std::shared_ptr<GeneratedMusicPlayer>> generatedMusicPlayerProvider;

} // namespace tavrin::state
