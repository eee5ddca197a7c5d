/*
 * Keeps the media queue as notifier state and drives a single playlist player that is made lazily.
 * Opening files publishes the new queue and then hands the same paths to the player. The transport
 * commands go through the same lazy getter, while changing the loop mode or clearing touches only
 * a player that already exists. The loop mode is held here, so it can be chosen before there is a
 * player.
 */
#include "state/atmosphere/media_player.h"

#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/media_playlist.h"

#include <utility>

namespace tavrin::state {

namespace {

MediaPicker& installedPicker()
{
    // A function-local static is built on the first call, so a picker can be installed from any
    // point of startup. It is empty until then.
    static MediaPicker picker;
    return picker;
}

} // namespace

MediaLoopMode nextLoopMode(MediaLoopMode mode)
{
    switch (mode) {
    case MediaLoopMode::none:
        return MediaLoopMode::loop;
    case MediaLoopMode::loop:
        return MediaLoopMode::single;
    case MediaLoopMode::single:
        break;
    }
    return MediaLoopMode::none;
}

MediaDisplayMode nextDisplayMode(MediaDisplayMode mode)
{
    // Needs the enumerators to run from 0 without gaps and the count to match them: audioOnly is
    // 7, and (7 + 1) % 8 gives 0, normal. A new look must raise the count.
    return MediaDisplayMode((int(mode) + 1) % kMediaDisplayModeCount);
}

MediaQueueItem MediaQueueItem::of(const QString& path) { return {path, isPlayableAudio(path)}; }

QStringList mediaPickerExtensions()
{
    return {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"), QStringLiteral("avi"),
            QStringLiteral("webm"), QStringLiteral("m4v"), QStringLiteral("mp3"), QStringLiteral("wav"),
            QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("flac"),
            QStringLiteral("wma")};
}

MediaPlayerController::MediaPlayerController() = default;

MediaPlayerController::~MediaPlayerController()
{
    // Callers of ensurePlayer() may still hold the player, so dropping this reference alone would
    // not end playback.
    if (m_player)
        m_player->dispose();
}

QList<MediaQueueItem> MediaPlayerController::build(Ref& ref)
{
    m_make = ref.read(mediaVideoPlayerFactoryProvider);
    return {};
}

MediaPlaylist* MediaPlayerController::playlist()
{
    // Before build() there is no factory and the result is null. When the factory yields nothing,
    // m_player stays null and the next call tries again.
    if (!m_player && m_make) {
        std::unique_ptr<media::VideoPlayer> video = m_make();
        if (!video)
            return nullptr;
        m_player = std::make_shared<MediaPlaylist>(std::shared_ptr<media::VideoPlayer>(std::move(video)));
        m_player->setLoopMode(m_loopMode);
    }
    return m_player.get();
}

std::shared_ptr<MediaPlayer> MediaPlayerController::ensurePlayer()
{
    playlist();
    return m_player;
}

std::shared_ptr<MediaPicture> MediaPlayerController::controller()
{
    // The playlist implements both interfaces, so this is the same object that ensurePlayer()
    // returns.
    playlist();
    return m_player;
}

Task<void> MediaPlayerController::openFiles(QStringList paths)
{
    if (paths.isEmpty())
        co_return;
    QList<MediaQueueItem> queue;
    queue.reserve(paths.size());
    for (const QString& path : paths)
        queue.push_back(MediaQueueItem::of(path));
    // Published before the player opens anything, so watchers see the new items while the first is
    // still loading, or when no player can be made.
    setState(std::move(queue));
    // The player outlives a controller disposed meanwhile.
    if (const std::shared_ptr<MediaPlaylist> player = playlist() ? m_player : nullptr)
        co_await player->open(std::move(paths), 0);
}

void MediaPlayerController::previous()
{
    if (MediaPlaylist* p = playlist())
        p->previous();
}

void MediaPlayerController::playPause()
{
    MediaPlaylist* p = playlist();
    if (!p)
        return;
    if (p->playing())
        p->pause();
    else
        p->play();
}

void MediaPlayerController::next()
{
    if (MediaPlaylist* p = playlist())
        p->next();
}

void MediaPlayerController::toggleMute()
{
    MediaPlaylist* p = playlist();
    if (!p)
        return;
    // At volume 40 the first call remembers 40 and sets 0, and the second restores 40. If the
    // volume was 0 from the start, the initial 100 is used.
    if (p->volume() > 0) {
        m_lastVolume = p->volume();
        p->setVolume(0);
    } else {
        p->setVolume(m_lastVolume == 0 ? 100 : m_lastVolume);
    }
}

void MediaPlayerController::cycleLoop()
{
    m_loopMode = nextLoopMode(m_loopMode);
    // No player is made just for this; playlist() applies the stored mode when it makes one.
    if (m_player)
        m_player->setLoopMode(m_loopMode);
    // The mode is not part of the queue: the same queue again tells the
    // watchers to look.
    setStateAndNotify(state());
}

void MediaPlayerController::clear()
{
    setState({});
    if (m_player)
        m_player->stop();
}

const Provider<media::VideoPlayerFactory> mediaVideoPlayerFactoryProvider(
    [](Ref&) -> media::VideoPlayerFactory { return media::makeVideoPlayer; },
    QStringLiteral("mediaVideoPlayerFactory"));

const NotifierProvider<MediaPlayerController> mediaPlayerControllerProvider(QStringLiteral("mediaPlayerController"));
const StateProvider<MediaDisplayMode> mediaDisplayModeProvider(MediaDisplayMode::normal,
                                                               QStringLiteral("mediaDisplayMode"));

MediaPicker setMediaPicker(MediaPicker picker)
{
    // The previous picker is returned, so a caller can put it back later.
    return std::exchange(installedPicker(), std::move(picker));
}

void pickAndOpenMedia(ProviderContainer& container, QWidget* context)
{
    if (const MediaPicker& picker = installedPicker())
        picker(container, context);
}

} // namespace tavrin::state
