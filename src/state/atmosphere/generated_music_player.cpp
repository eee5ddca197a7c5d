/*
 * Turns a track's seed and length into a WAV file and plays it. A play records the track as
 * current and gives the shared rendered-track player a callback; that callback checks the id and
 * asks the cache for the file, with composing and rendering sent to a worker thread. The end of a
 * track, a stop, or a start that leaves the player without an id clears the current track again.
 * File names end in a version suffix, which is how older renders are told apart.
 */
#include "state/atmosphere/generated_music_player.h"

#include "audio/music_composer.h"
#include "audio/soft_voice.h"
#include "platform/base/off_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace tavrin::state {

namespace {
// Ends every cache name. Changing it turns all .wav files written before into old renders.
const QString kVersion = QStringLiteral(".c1.v2.s2.wav");
} // namespace

GeneratedMusicPlayer::GeneratedMusicPlayer(media::ClipPlayerFactory makePlayer, QObject* parent)
    : QObject(parent), m_player(std::move(makePlayer), kDefaultVolume),
      m_cache({QStringLiteral("generated_music"), &GeneratedMusicPlayer::_isOldRender, true})
{
    // The track is cleared before the hook runs, so a hook that starts another play does not see
    // its new track wiped afterwards.
    connect(&m_player, &RenderedTrackPlayer::completed, this, [this] {
        m_current.reset();
        if (onComplete)
            onComplete();
    });
}

GeneratedMusicPlayer::~GeneratedMusicPlayer() = default;

std::shared_ptr<GeneratedMusicPlayer> GeneratedMusicPlayer::instance()
{
    static auto* const player = [] {
        // The shared pointer lives on the heap and is never deleted, so no destructor runs during
        // static destruction; the clip player is released at aboutToQuit instead, while Qt is
        // still up.
        auto* made = new std::shared_ptr<GeneratedMusicPlayer>(std::make_shared<GeneratedMusicPlayer>());
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made->get(),
                             [p = made->get()] { p->m_player.releasePlayer(); });
        return made;
    }();
    return *player;
}

QString GeneratedMusicPlayer::_nameFor(const QString& id)
{
    return id + kVersion;
}

bool GeneratedMusicPlayer::_isOldRender(const QString& fileName)
{
    // "a.c1.v1.s2.wav" is old, "a.c1.v2.s2.wav" is not, and a name without .wav is left alone.
    return fileName.endsWith(QLatin1String(".wav")) && !fileName.endsWith(kVersion);
}

QByteArray GeneratedMusicPlayer::_composeAndRenderIsolate(int seed, double seconds)
{
    try {
        const audio::ComposedTrack composed = audio::composeTrack(seed, seconds);
        return composed.song.notes.isEmpty() ? QByteArray() : audio::renderSoft(composed.song);
    } catch (...) {
        // A failure on the worker looks the same as a song without notes: an empty array.
        return {};
    }
}

Task<std::optional<QString>> GeneratedMusicPlayer::_fileFor(models::GeneratedTrack track)
{
    // The row may come from a restored backup: nothing is written outside
    // the folder.
    if (!isSafeCacheId(track.id))
        co_return std::nullopt;
    // Only these two numbers go to the worker, so it touches neither the track nor this object.
    const int seed = int(track.seed);
    const double seconds = track.seconds;
    co_return co_await m_cache.file(_nameFor(track.id), 44, [seed, seconds] {
        return offThread([seed, seconds] { return _composeAndRenderIsolate(seed, seconds); });
    });
}

Task<void> GeneratedMusicPlayer::play(models::GeneratedTrack track, bool loop, double volume)
{
    m_current = track;
    m_player.storeVolume(volume);
    const QPointer<GeneratedMusicPlayer> self(this);
    const bool started = co_await m_player.play(track.id, [this, track] { return _fileFor(track); }, loop);
    // If a newer play has taken over, the player has an id and the newer track must stay current.
    // The QPointer covers this object being destroyed during the wait.
    if (self && !started && !m_player.currentId())
        m_current.reset();
}

void GeneratedMusicPlayer::stop()
{
    m_current.reset();
    m_player.stop();
}

void GeneratedMusicPlayer::deleteCache(const QString& id)
{
    // An empty id would make the prefix a lone dot, which matches every hidden file.
    if (id.isEmpty() || !isSafeCacheId(id))
        return;
    const std::optional<QString> folder = m_cache.folder();
    if (!folder)
        return;
    const QDir dir(*folder);
    // With the dot, id "7" matches "7.c1.v2.s2.wav" but not "71.c1.v2.s2.wav".
    const QString prefix = id + QLatin1Char('.');
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.startsWith(prefix) && !QFile::remove(dir.filePath(name)))
            return;
    }
}

const Provider<std::shared_ptr<GeneratedMusicPlayer>> generatedMusicPlayerProvider(
    [](Ref&) { return GeneratedMusicPlayer::instance(); }, QStringLiteral("generatedMusicPlayer"));

} // namespace tavrin::state
