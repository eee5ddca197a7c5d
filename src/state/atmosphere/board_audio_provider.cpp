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
    if (!m_audio) {
        m_audio = ref.read(clipPlayerFactoryProvider)();
        QObject::connect(m_audio.get(), &media::ClipPlayer::finished, m_audio.get(), [this] { finish(); });
        ref.onDispose([this] {
            QObject::disconnect(m_audio.get(), nullptr, nullptr, nullptr);
            m_audio.reset();
        });
    }
    return std::nullopt;
}

void BoardAudioController::toggle(const QString& itemId, const QString& path)
{
    if (!m_audio)
        return;
    if (state() == itemId) {
        m_audio->stop();
        setState(std::nullopt);
        return;
    }
    // Also when the file is gone: nothing may play on unshown.
    m_audio->stop();
    if (!QFileInfo(path).isFile()) {
        setState(std::nullopt);
        return;
    }
    m_audio->load(path);
    m_audio->play();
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
