/*
 * Plays a list of files through a video player that opens one file at a time. Moves within the
 * list go through go(), which takes a new generation number, announces the index and awaits the
 * open; the result counts only if that number is still the latest. Signals from the video player
 * are passed on to streams, and its end signal picks the next step by loop mode. After dispose()
 * the commands do nothing to the video player.
 */
#include "state/atmosphere/media_playlist.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"

#include <QObject>

#include <algorithm>

namespace tavrin::state {

MediaPlaylist::MediaPlaylist(std::shared_ptr<media::VideoPlayer> video)
    : m_video(std::move(video)), m_context(std::make_unique<QObject>())
{
    m_indexes.add(0);
    m_bufferings.add(false);
    m_playing.add(false);
    // The volume starts from the video player's own value; the other first values match an empty,
    // idle playlist.
    m_volumes.add(m_video->volume());
    m_positions.add(0);
    m_durations.add(0);
    QObject* context = m_context.get();
    media::VideoPlayer* v = m_video.get();
    // The playlist is not a QObject, so m_context is the receiver that ties these lambdas, which
    // capture this, to its lifetime.
    QObject::connect(v, &media::VideoPlayer::positionChanged, context, [this](qint64 ms) { m_positions.add(ms); });
    QObject::connect(v, &media::VideoPlayer::durationChanged, context, [this](qint64 ms) { m_durations.add(ms); });
    QObject::connect(v, &media::VideoPlayer::playingChanged, context, [this](bool on) { m_playing.add(on); });
    // Pictures and subtitles share one counter, so each report carries a new, higher number
    // whichever of them changed.
    QObject::connect(v, &media::VideoPlayer::frameChanged, context, [this] { m_frames.add(++m_frameCount); });
    QObject::connect(v, &media::VideoPlayer::subtitleChanged, context, [this] { m_frames.add(++m_frameCount); });
    QObject::connect(v, &media::VideoPlayer::ended, context, [this] { ended(); });
}

MediaPlaylist::~MediaPlaylist() { dispose(); }

qint64 MediaPlaylist::position() const { return m_disposed ? 0 : m_video->position(); }
qint64 MediaPlaylist::duration() const { return m_disposed ? 0 : m_video->duration(); }
bool MediaPlaylist::playing() const { return !m_disposed && m_video->playing(); }
int MediaPlaylist::volume() const { return m_video->volume(); }

void MediaPlaylist::seek(qint64 positionMs)
{
    // A negative position becomes 0, for example -500; there is no upper limit at this level.
    if (!m_disposed)
        m_video->seek(std::max<qint64>(0, positionMs));
}

QImage MediaPlaylist::frame() const
{
    // m_failed hides whatever picture the video player still holds from an earlier item.
    if (m_disposed || m_failed || m_paths.isEmpty())
        return {};
    return m_video->frame();
}

QString MediaPlaylist::subtitle() const
{
    if (m_disposed || m_failed || m_paths.isEmpty())
        return {};
    return m_video->subtitle();
}

Task<void> MediaPlaylist::open(QStringList paths, int start)
{
    if (m_disposed)
        co_return;
    m_paths = std::move(paths);
    if (m_paths.isEmpty()) {
        stop();
        co_return;
    }
    // With three files, a start of 7 plays index 2 and a start of -1 plays index 0.
    co_await go(std::clamp(start, 0, int(m_paths.size()) - 1));
}

void MediaPlaylist::play()
{
    if (m_disposed || m_paths.isEmpty())
        return;
    m_video->play();
}

void MediaPlaylist::pause()
{
    if (!m_disposed)
        m_video->pause();
}

void MediaPlaylist::stop()
{
    if (m_disposed)
        return;
    // An open still running must not start playing afterwards.
    ++m_generation;
    // The overtaken open returns before it reaches its own setBuffering(false), so the loading
    // flag has to be cleared here.
    setBuffering(false);
    m_video->pause();
    m_video->seek(0);
}

void MediaPlaylist::next()
{
    if (m_disposed || m_paths.isEmpty())
        return;
    // The loop mode matters only at the end of the list: even in single mode this moves on to a
    // following item.
    if (m_index + 1 < m_paths.size())
        fireAndLog(QStringLiteral("playing the next media"), go(m_index + 1));
    else if (m_loop == MediaLoopMode::loop)
        fireAndLog(QStringLiteral("playing the next media"), go(0));
}

void MediaPlaylist::previous()
{
    if (m_disposed || m_paths.isEmpty())
        return;
    if (m_index > 0)
        fireAndLog(QStringLiteral("playing the previous media"), go(m_index - 1));
    else if (m_loop == MediaLoopMode::loop)
        fireAndLog(QStringLiteral("playing the previous media"), go(int(m_paths.size()) - 1));
}

void MediaPlaylist::setLoopMode(MediaLoopMode mode)
{
    m_loop = mode;
    // Single mode is also passed down to the video player; ended() still handles it if an end is
    // reported.
    if (!m_disposed)
        m_video->setLooping(mode == MediaLoopMode::single);
}

void MediaPlaylist::setVolume(int volume)
{
    if (m_disposed)
        return;
    // A request for 130 is sent as 100, and the stream gets the value read back from the video
    // player.
    m_video->setVolume(std::clamp(volume, 0, 100));
    m_volumes.add(m_video->volume());
}

void MediaPlaylist::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_generation;
    m_context.reset(); // no more reports from the video player
    m_video->dispose();
    // The signals are already cut, so listeners get this last change by hand.
    m_playing.add(false);
    setBuffering(false);
}

Task<void> MediaPlaylist::go(int index)
{
    // If two moves take generations 5 and 6, the open begun under 5 finds 6 on its return and
    // leaves without playing.
    const quint64 generation = ++m_generation;
    m_index = index;
    m_failed = false;
    m_indexes.add(index);
    setBuffering(true);
    // The playlist must be owned by a shared_ptr: otherwise weak_from_this() is empty and openItem
    // returns before it plays.
    co_await openItem(weak_from_this(), m_video, m_paths.at(index), generation);
}

// Static, with a weak reference to the playlist and its own share of the video player, so the
// playlist can be destroyed while a file loads and the open still has a live player.
Task<void> MediaPlaylist::openItem(std::weak_ptr<MediaPlaylist> weak, std::shared_ptr<media::VideoPlayer> video,
                                   QString path, quint64 generation)
{
    bool opened = true;
    try {
        co_await video->open(path);
    } catch (const Error& error) {
        // The queue keeps the file; it shows nothing and plays nothing.
        debugLine(QStringLiteral("opening a media file"), std::make_exception_ptr(error));
        opened = false;
    }
    const std::shared_ptr<MediaPlaylist> self = weak.lock();
    if (!self || self->m_disposed || self->m_generation != generation)
        co_return; // overtaken by a newer command, or gone
    // Set before the loading flag drops, so a listener that asks for the frame on that report
    // already gets the right answer.
    self->m_failed = !opened;
    self->setBuffering(false);
    if (opened)
        self->m_video->play();
    else
        self->m_frames.add(++self->m_frameCount); // the old picture goes
}

void MediaPlaylist::ended()
{
    if (m_disposed || m_paths.isEmpty())
        return;
    switch (m_loop) {
    case MediaLoopMode::single:
        m_video->seek(0);
        m_video->play();
        return;
    case MediaLoopMode::loop:
        // A single file is rewound rather than opened again. With three files, index 2 leads to (2
        // + 1) % 3 = 0.
        if (m_paths.size() == 1) {
            m_video->seek(0);
            m_video->play();
        } else {
            fireAndLog(QStringLiteral("playing the next media"), go((m_index + 1) % int(m_paths.size())));
        }
        return;
    case MediaLoopMode::none:
        if (m_index + 1 < m_paths.size())
            fireAndLog(QStringLiteral("playing the next media"), go(m_index + 1));
        return;
    }
}

void MediaPlaylist::setBuffering(bool on)
{
    // Repeats are dropped: moving on while an item is still loading does not report true a second
    // time.
    if (on == m_buffering)
        return;
    m_buffering = on;
    m_bufferings.add(on);
}

} // namespace tavrin::state
