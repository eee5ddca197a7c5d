/*
 * Plays one looping background sound through a pair of players. The engine turns a sound into a
 * file path asynchronously and hands it to the pair; a generation counter discards a path that
 * arrives after a newer start or stop. A WAV file loops within the first player, while other files
 * are polled until near their end and then faded into a second copy on the other player. One
 * ticker watches the position, the other steps the fade, and stop cancels both, which is why play
 * begins with it.
 */
#include "state/atmosphere/ambient_sound_engine.h"

#include "audio/focus_sounds.h"
#include "models/atmosphere/ambient_sound.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace tavrin::state {

RealAmbientPlayer::RealAmbientPlayer(media::ClipPlayerFactory makePlayer, std::shared_ptr<Ticker> pollTicker,
                                     std::shared_ptr<Ticker> fadeTicker)
    : m_makePlayer(std::move(makePlayer)), m_pollTicker(std::move(pollTicker)), m_fadeTicker(std::move(fadeTicker))
{
}

RealAmbientPlayer::~RealAmbientPlayer()
{
    m_poll.cancel();
    m_fade.cancel();
}

bool RealAmbientPlayer::_isWav(const QString& path)
{
    return audio::FocusSounds::mimeFor(path) == QLatin1String("audio/wav") || path.endsWith(QLatin1String(".wav"));
}

// A player that exists is kept, so the pair is built on the first play and again after
// releasePlayers. Without a factory the slots stay null, which is why play tests what it gets.
void RealAmbientPlayer::ensurePlayers()
{
    for (auto& player : m_players) {
        if (!player && m_makePlayer)
            player = m_makePlayer();
    }
}

void RealAmbientPlayer::play(const QString& path, double volume)
{
    // Ends a running fade and forgets the length of the previous file; a stale length would start
    // the next crossfade at the wrong moment.
    stop();
    ensurePlayers();
    m_volume = volume;
    m_paused = false;
    m_source = path;
    m_crossfading = !_isWav(path);
    m_front = 0;
    media::ClipPlayer* a = player(0);
    if (!a)
        return;
    // The poll can notice the fade point up to 150 ms late, so the old copy may reach its end
    // before the fade does; native looping would then let it start again under the new one.
    a->setLooping(!m_crossfading);
    a->setVolume(volume);
    a->load(path);
    a->play();
    if (m_crossfading) {
        // A length of zero or less counts as not yet known, and _tick asks again.
        if (const qint64 length = a->duration(); length > 0)
            m_duration = length;
        m_poll = m_pollTicker->every(std::chrono::milliseconds(kPollMs), [this] { _tick(); });
    }
}

void RealAmbientPlayer::stop()
{
    m_poll.cancel();
    m_fade.cancel();
    m_fading = false;
    m_duration.reset();
    for (auto& player : m_players) {
        if (player)
            player->stop();
    }
}

void RealAmbientPlayer::releasePlayers()
{
    // Both subscriptions must be cancelled before the players go, since their callbacks reach into
    // the pair.
    stop();
    for (auto& player : m_players)
        player.reset();
}

void RealAmbientPlayer::pause()
{
    // The tickers keep running while paused. _tick and stepFade return early on this flag, so a
    // fade holds its step and goes on from there after resume.
    m_paused = true;
    for (auto& player : m_players) {
        if (player)
            player->pause();
    }
}

void RealAmbientPlayer::resume()
{
    m_paused = false;
    if (media::ClipPlayer* f = front())
        f->play();
    // In mid-fade the outgoing player still sounds as well, so both have to start again.
    if (m_fading) {
        if (media::ClipPlayer* b = back())
            b->play();
    }
}

void RealAmbientPlayer::setVolume(double volume)
{
    m_volume = volume;
    // During a crossfade the next step applies it.
    if (!m_fading) {
        if (media::ClipPlayer* f = front())
            f->setVolume(volume);
    }
}

void RealAmbientPlayer::_tick()
{
    if (m_paused || m_fading)
        return;
    media::ClipPlayer* f = front();
    if (!f)
        return;
    if (!m_duration) {
        if (const qint64 length = f->duration(); length > 0)
            m_duration = length;
        // The media backend tells the length a while after playback has
        // begun (seconds, on a busy machine): it counts as unknown only once
        // the shortest file worth a crossfade has played, or the file ended.
        else if (f->playing() && f->position() < 2 * kFadeMs)
            return;
    }
    // A file must last longer than 6400 ms, so that the fade-in at its head and the fade-out at
    // its tail do not overlap. A file of 10000 ms starts its fade at the first poll at or after
    // 6800 ms.
    if (m_duration && *m_duration > 2 * kFadeMs) {
        if (f->position() >= *m_duration - kFadeMs)
            _crossfade();
        return;
    }
    // Too short to fade into itself, or of unknown length: a plain loop.
    m_poll.cancel();
    f->setLooping(true);
    if (!f->playing())
        f->play(); // it ended before telling its length
}

void RealAmbientPlayer::_crossfade()
{
    m_fading = true;
    media::ClipPlayer* next = back();
    next->setLooping(false);
    next->setVolume(0);
    next->load(m_source);
    next->play();
    // The roles swap before the first step: from here front is the incoming copy, and the next
    // polls watch its position. The known length stays valid because both players hold the same
    // file.
    m_front = 1 - m_front;
    m_step = 0;
    m_fade.cancel();
    m_fade = m_fadeTicker->every(std::chrono::milliseconds(kFadeMs / kFadeSteps), [this] { stepFade(); });
}

void RealAmbientPlayer::stepFade()
{
    if (m_paused)
        return;
    ++m_step;
    // Sine and cosine keep the sum of the squared volumes constant, so the loudness does not dip
    // midway: at step 16 of 32 the angle is a quarter of pi and both players stand at about 0.71
    // of the volume. At step 32 the old one has come down to zero and is stopped.
    const double p = std::min(double(m_step) / kFadeSteps, 1.0);
    const double angle = p * std::numbers::pi / 2;
    media::ClipPlayer* now = front();
    media::ClipPlayer* old = back();
    now->setVolume(m_volume * std::sin(angle));
    old->setVolume(m_volume * std::cos(angle));
    if (m_step > kFadeSteps - 1) {
        m_fade.cancel();
        old->stop();
        m_fading = false;
    }
}

RealAmbientSoundEngine::RealAmbientSoundEngine(media::ClipPlayerFactory makePlayer, std::shared_ptr<Ticker> pollTicker,
                                               std::shared_ptr<Ticker> fadeTicker, FileFor fileFor)
    : m_player(std::move(makePlayer), std::move(pollTicker), std::move(fadeTicker)), m_fileFor(std::move(fileFor))
{
}

Task<std::optional<QString>> RealAmbientSoundEngine::focusFileFor(models::AmbientSound sound)
{
    return audio::FocusSounds::fileFor(models::AmbientSoundX::id(sound), models::AmbientSoundX::assetPath(sound));
}

Task<void> RealAmbientSoundEngine::start(std::optional<models::AmbientSound> sound, double volume)
{
    // If one start holds 1 and another raises the counter to 2 during the wait, the first returns
    // without touching the player. The earlier sound goes on during the wait, because it is
    // replaced or stopped only afterwards.
    const std::uint64_t generation = ++m_generation;
    std::optional<QString> path;
    if (sound && m_fileFor) {
        // Keeps the engine while the file is made (the app's never goes).
        const auto self = shared_from_this();
        path = co_await m_fileFor(*sound);
        if (generation != m_generation)
            co_return;
    }
    if (!path) {
        if (m_active) {
            m_active = false;
            m_player.stop();
        }
        co_return;
    }
    m_player.play(*path, media::unitVolume(volume));
    m_active = true;
}

void RealAmbientSoundEngine::stop()
{
    // Raised even when nothing plays, so that a start still waiting for its file is dropped too.
    ++m_generation;
    if (!m_active)
        return;
    m_active = false;
    m_player.stop();
}

void RealAmbientSoundEngine::pause()
{
    if (m_active)
        m_player.pause();
}

void RealAmbientSoundEngine::resume()
{
    // Without this check a resume after a stop would call play on the front player again.
    if (m_active)
        m_player.resume();
}

void RealAmbientSoundEngine::setVolume(double volume)
{
    m_player.setVolume(media::unitVolume(volume));
}

std::shared_ptr<AmbientSoundEngine> AmbientSoundEngine::instance()
{
    // Never disposed; its players go when the event loop ends, while the
    // media backend can still close them.
    static auto* const engine = [] {
        // The engine needs a shared_ptr owner because start calls shared_from_this, which throws
        // without one.
        auto* made = new std::shared_ptr<RealAmbientSoundEngine>(std::make_shared<RealAmbientSoundEngine>(
            media::makeClipPlayer, std::make_shared<TimerTicker>(), std::make_shared<TimerTicker>()));
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [made] {
                (*made)->stop();
                (*made)->players().releasePlayers();
            });
        return made;
    }();
    return *engine;
}

} // namespace tavrin::state
