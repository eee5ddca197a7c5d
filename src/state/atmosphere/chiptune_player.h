#pragma once

// The companion's background music: the nine MIDI tracks, each rendered
// once with the soft voice on a worker, cached in the "chiptune" folder of
// the application-support folder and played looped. One player for the run.
//
//   fireAndLog(QStringLiteral("playing the companion's music"),
//              ChiptunePlayer::instance().play(*ChipTrack::byId(u"east_town"_s)));

#include "audio/render_cache.h"
#include "models/atmosphere/ambient_records.h"
#include "state/atmosphere/rendered_track_player.h"

#include <QObject>

#include <optional>

namespace tavrin::state {

class ChiptunePlayer : public QObject {
    Q_OBJECT

public:
    static constexpr double kDefaultVolume = 0.16;

    explicit ChiptunePlayer(media::ClipPlayerFactory makePlayer = media::makeClipPlayer, QObject* parent = nullptr);
    ~ChiptunePlayer() override;

    // Made at first use and never disposed.
    static ChiptunePlayer& instance();

    // Makes the track current (and stores the volume, unclamped, when
    // given), then plays its render looped; nothing plays when the render
    // is unavailable or a newer play or a stop came meanwhile.
    Task<void> play(models::ChipTrack track, std::optional<double> volume = std::nullopt);
    // A random calm track other than the current one (any, when none other).
    Task<void> playMood();
    void setVolume(double volume) { m_player.setVolume(volume); }
    void stop();

    std::optional<models::ChipTrack> current() const { return m_current; }
    double volume() const { return m_player.volume(); }
    media::ClipPlayer* audioPlayer() const { return m_player.player(); }

    // "east_town.v3.s2.wav".
    static QString _nameFor(const QString& id);
    // The cache file of the track, rendered when missing; none on failure.
    Task<std::optional<QString>> _fileFor(models::ChipTrack track);
    // The worker's part: the WAV image of the MIDI bytes, empty when they do
    // not read or hold no notes.
    static QByteArray _renderIsolate(const QByteArray& midi);
    static bool _isOldRender(const QString& fileName);

private:
    RenderedTrackPlayer m_player;
    audio::RenderCache m_cache;
    std::optional<models::ChipTrack> m_current;
};

} // namespace tavrin::state
