/*
 * Plays a rendered file through one audio player. play() takes a new generation number, waits for
 * the render and goes on only if that number is still current; stop() raises the same number, so
 * it also cancels a start that is still waiting. m_current names the track from the moment of the
 * request, and a failure, a stop or the end of the clip empties it.
 */
#include "state/atmosphere/rendered_track_player.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavrin::state {

RenderedTrackPlayer::RenderedTrackPlayer(media::ClipPlayerFactory makePlayer, double volume, QObject* parent)
    : QObject(parent), m_makePlayer(std::move(makePlayer)), m_volume(volume)
{
}

RenderedTrackPlayer::~RenderedTrackPlayer() = default;

Task<bool> RenderedTrackPlayer::play(QString id, Render render, bool loop)
{
    const std::uint64_t generation = ++m_generation;
    m_current = id;
    const QPointer<RenderedTrackPlayer> self(this);
    std::optional<QString> file;
    try {
        file = co_await render();
    } catch (...) {
        file.reset();
    }
    // The object may be gone or a newer call may have come during the render. With play A at
    // generation 1 and play B at 2, A returns false and leaves m_current to B.
    if (!self || generation != m_generation)
        co_return false;
    if (!file) {
        m_current.reset();
        co_return false;
    }
    try {
        if (!m_player) {
            m_player = m_makePlayer ? m_makePlayer() : nullptr;
            if (!m_player) {
                m_current.reset();
                co_return false;
            }
            connect(m_player.get(), &media::ClipPlayer::finished, this, [this] {
                if (!m_current)
                    return;
                // Emptied before the signal, so a listener that starts another track from it keeps
                // the new id.
                m_current.reset();
                emit completed();
            });
        }
        m_player->setLooping(loop);
        m_player->setVolume(m_volume);
        m_player->load(*file);
        m_player->play();
    } catch (...) {
        m_current.reset();
        co_return false;
    }
    co_return true;
}

void RenderedTrackPlayer::stop()
{
    ++m_generation;
    m_current.reset();
    if (m_player)
        m_player->stop();
}

void RenderedTrackPlayer::pause()
{
    if (m_current && m_player)
        m_player->pause();
}

void RenderedTrackPlayer::resume()
{
    if (m_current && m_player)
        m_player->play();
}

void RenderedTrackPlayer::setVolume(double volume)
{
    m_volume = media::unitVolume(volume);
    if (m_player)
        m_player->setVolume(m_volume);
}

void RenderedTrackPlayer::clearCurrent()
{
    // The sound goes on, but its end then emits nothing.
    m_current.reset();
}

void RenderedTrackPlayer::releasePlayer()
{
    stop();
    m_player.reset();
}

bool isSafeCacheId(const QString& id)
{
    return !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

} // namespace tavrin::state
