#include "widgets/companion/chiptune_driver.h"

#include "state/atmosphere/chiptune_player.h"
#include "state/settings/companion_settings_provider.h"

#include <QTimer>

namespace tavrin::widgets {

ChiptuneDriver::Music ChiptuneDriver::runPlayer()
{
    using state::ChiptunePlayer;
    return Music{
        [](double volume) { ChiptunePlayer::instance().setVolume(volume); },
        [](models::ChipTrack track, double volume) { return ChiptunePlayer::instance().play(track, volume); },
        [] { return ChiptunePlayer::instance().playMood(); },
        [] { ChiptunePlayer::instance().stop(); },
    };
}

ChiptuneDriver::ChiptuneDriver(QWidget* parent, Music music) : ConsumerWidget(parent), m_music(std::move(music))
{
    setObjectName(QStringLiteral("ChiptuneDriver"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

ChiptuneDriver::~ChiptuneDriver()
{
    // Only music it started: a player nobody used stays unmade at exit.
    if (m_playing == true && m_music.stop)
        m_music.stop();
}

void ChiptuneDriver::rebuild()
{
    const models::CompanionSettings settings = watch(state::companionSettingsProvider);
    // After the frame, as the rest of the build has settled.
    QTimer::singleShot(0, this, [this, on = settings.music, track = settings.track, volume = settings.musicVolume] {
        _sync(on, track, volume);
    });
}

void ChiptuneDriver::_sync(bool on, std::optional<QString> id, double volume)
{
    if (!on) {
        // The first off after start stops too: the player may be playing
        // what an earlier driver started.
        if (m_playing != false)
            m_music.stop();
        m_playing = false;
        m_track.reset();
        m_volume = volume;
        return;
    }
    if (m_volume != volume) {
        m_music.setVolume(volume);
        m_volume = volume;
    }
    if (m_playing == true && m_track == id)
        return;
    m_playing = true;
    m_track = id;
    const std::optional<models::ChipTrack> track = models::ChipTrack::byId(id);
    if (track)
        fireAndLog(QStringLiteral("playing the companion's music"), m_music.play(*track, volume));
    else
        fireAndLog(QStringLiteral("playing a calm track"), m_music.playMood());
}

} // namespace tavrin::widgets
