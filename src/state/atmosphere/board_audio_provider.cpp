/*
 * Lets at most one audio item sound at a time through a single shared player. The published state
 * is the id of the playing item; a second press, a missing file or the player's finished signal
 * clears it. The player is built on the first toggle, reused by later ones and dropped when the
 * provider is disposed.
 */
#include "state/atmosphere/board_audio_provider.h"

#include <QFileInfo>

#include <array>

namespace tavrin::state {

bool isPlayableAudio(const QString& path)
{
    static const std::array<QLatin1StringView, 7> kExtensions = {
        QLatin1StringView(".mp3"), QLatin1StringView(".wav"), QLatin1StringView(".m4a"), QLatin1StringView(".aac"),
        QLatin1StringView(".ogg"), QLatin1StringView(".flac"), QLatin1StringView(".wma")};
    const QString lower = path.toLower();
    for (QLatin1StringView extension : kExtensions)
        if (lower.endsWith(extension))
            return true;
    return false;
}

std::optional<QString> BoardAudioController::build(Ref& ref)
{
    m_makePlayer = ref.read(clipPlayerFactoryProvider);
    ref.onDispose([this] {
        // Cut before the player is destroyed, so that a signal sent while it closes cannot reach
        // finish during disposal.
        if (m_audio)
            QObject::disconnect(m_audio.get(), nullptr, nullptr, nullptr);
        m_audio.reset();
    });
    return std::nullopt;
}

media::ClipPlayer* BoardAudioController::audio()
{
    // Made on the first press: opening the sound output can take a while,
    // and a board that plays nothing should not wait for it.
    if (!m_audio && m_makePlayer) {
        m_audio = m_makePlayer();
        if (m_audio)
            QObject::connect(m_audio.get(), &media::ClipPlayer::finished, m_audio.get(), [this] { finish(); });
    }
    return m_audio.get();
}

void BoardAudioController::toggle(const QString& itemId, const QString& path)
{
    media::ClipPlayer* player = audio();
    if (!player)
        return;
    // Compared by item id, not by path: two cards with the same file count as different, and
    // pressing the second one plays the file from a fresh load.
    if (state() == itemId) {
        player->stop();
        setState(std::nullopt);
        return;
    }
    // Also when the file is gone: nothing may play on unshown.
    player->stop();
    if (!QFileInfo(path).isFile()) {
        setState(std::nullopt);
        return;
    }
    player->load(path);
    player->play();
    setState(itemId);
}

void BoardAudioController::finish()
{
    if (m_audio)
        setState(std::nullopt);
}

const Provider<media::ClipPlayerFactory> clipPlayerFactoryProvider(
    [](Ref&) -> media::ClipPlayerFactory { return media::makeClipPlayer; }, QStringLiteral("clipPlayerFactory"));

const NotifierProvider<BoardAudioController> boardAudioProvider(QStringLiteral("boardAudio"));

} // namespace tavrin::state
