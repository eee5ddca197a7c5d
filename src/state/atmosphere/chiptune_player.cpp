/*
 * Turns MIDI tracks into looped background music. play records the track as current and starts the
 * player, with _fileFor supplying the path; that goes through the render cache, whose callback
 * reads the asset and has the WAV bytes made off the calling thread. A render that fails comes
 * back as an empty byte array.
 */
#include "state/atmosphere/chiptune_player.h"

#include "audio/chiptune.h"
#include "audio/soft_voice.h"
#include "platform/base/off_thread.h"
#include "platform/files/app_assets.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>

namespace tavrin::state {

namespace {
// Part of each cache file name. Changing it gives the renders new names and makes files with the
// former ending count as old in _isOldRender.
const QString kVersion = QStringLiteral(".v3.s2.wav");
} // namespace

ChiptunePlayer::ChiptunePlayer(media::ClipPlayerFactory makePlayer, QObject* parent)
    : QObject(parent), m_player(std::move(makePlayer), kDefaultVolume),
      m_cache({QStringLiteral("chiptune"), &ChiptunePlayer::_isOldRender, true})
{
}

ChiptunePlayer::~ChiptunePlayer() = default;

ChiptunePlayer& ChiptunePlayer::instance()
{
    static auto* player = [] {
        auto* made = new ChiptunePlayer();
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->m_player.releasePlayer(); });
        return made;
    }();
    return *player;
}

QString ChiptunePlayer::_nameFor(const QString& id)
{
    return id + kVersion;
}

bool ChiptunePlayer::_isOldRender(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".wav")) && !fileName.endsWith(kVersion);
}

QByteArray ChiptunePlayer::_renderIsolate(const QByteArray& midi)
{
    // Exceptions become an empty result here, so unreadable MIDI bytes and a song without notes
    // look alike to the cache.
    try {
        const audio::ChipSong song = audio::parseMidi(midi);
        return song.notes.isEmpty() ? QByteArray() : audio::renderSoft(song);
    } catch (...) {
        return {};
    }
}

Task<std::optional<QString>> ChiptunePlayer::_fileFor(models::ChipTrack track)
{
    // The id becomes part of a file name, so one that fails the check is refused before a name is
    // formed.
    if (!isSafeCacheId(track.id))
        co_return std::nullopt;
    // The table's asset path is under the bundle's "assets/" folder.
    QString key = track.asset();
    if (key.startsWith(QLatin1String("assets/")))
        key.remove(0, 7);
    co_return co_await m_cache.file(_nameFor(track.id), 44, [key]() -> Task<QByteArray> {
        const std::optional<QByteArray> midi = files::readAppAsset(key);
        if (!midi)
            co_return QByteArray();
        co_return co_await offThread([bytes = *midi] { return _renderIsolate(bytes); });
    });
}

Task<void> ChiptunePlayer::play(models::ChipTrack track, std::optional<double> volume)
{
    m_current = track;
    if (volume)
        m_player.storeVolume(*volume);
    // The object may be destroyed during the wait; the guarded pointer is then null and m_current
    // is not touched. If the player has a current id by then, as after a newer play, this older
    // call leaves m_current as it is.
    const QPointer<ChiptunePlayer> self(this);
    const bool started = co_await m_player.play(track.id, [this, track] { return _fileFor(track); }, true);
    // A failed render (or a stop meanwhile) leaves no track current.
    if (self && !started && !m_player.currentId())
        m_current.reset();
}

Task<void> ChiptunePlayer::playMood()
{
    const QList<models::ChipTrack> calm = models::ChipTrack::withMood(models::ChipMood::calm);
    if (calm.isEmpty())
        co_return;
    // With three calm tracks, one of them current, the draw is between the other two. If the only
    // calm track is the current one, this list stays empty and that track is drawn again.
    QList<models::ChipTrack> others;
    for (const models::ChipTrack& t : calm) {
        if (!m_current || t.id != m_current->id)
            others.append(t);
    }
    const QList<models::ChipTrack>& pool = others.isEmpty() ? calm : others;
    QRandomGenerator random = QRandomGenerator::securelySeeded();
    co_await play(pool[int(random.bounded(int(pool.size())))]);
}

void ChiptunePlayer::stop()
{
    m_current.reset();
    m_player.stop();
}

} // namespace tavrin::state
