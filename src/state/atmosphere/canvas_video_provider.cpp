/*
 * Keeps at most one video open and publishes it as state. Opening takes time, so ensure first
 * closes the current video and clears the state, then waits, and publishes only if no newer open
 * or disposal came in between. The shared life record carries that knowledge across the wait, even
 * when the notifier itself is gone.
 */
#include "state/atmosphere/canvas_video_provider.h"

namespace tavrin::state {

std::optional<ActiveCanvasVideo> ActiveCanvasVideoNotifier::build(Ref& ref)
{
    m_make = ref.read(canvasVideoPlayerFactoryProvider);
    // A rebuild makes the holder alive again, but the generation is not reset. Disposal raised it,
    // so an open begun before then still fails the check in ensure.
    m_life->alive = true;
    const std::shared_ptr<Life> life = m_life;
    ref.onDispose([this, life] {
        life->alive = false;
        ++life->generation;
        try {
            if (const std::optional<ActiveCanvasVideo>& open = state(); open && open->player)
                open->player->dispose();
        } catch (const BadState&) {
        }
    });
    return std::nullopt;
}

Task<ActiveCanvasVideo> ActiveCanvasVideoNotifier::ensure(QString id, QString path, qint64 positionMs)
{
    const std::shared_ptr<Life> life = m_life;
    if (const std::optional<ActiveCanvasVideo>& open = state(); open && open->id == id)
        co_return *open;
    // If one call takes 1 and another raises it to 2 while the first waits for its file, the first
    // disposes its own player and leaves the state alone.
    const quint64 generation = ++life->generation;
    if (const std::optional<ActiveCanvasVideo> open = state(); open) {
        if (open->player)
            open->player->dispose();
        setState(std::nullopt);
    }
    ActiveCanvasVideo video{id, m_make ? std::shared_ptr<media::VideoPlayer>(m_make()) : nullptr};
    if (!video.player)
        throw Error(QStringLiteral("no video player"));
    try {
        co_await video.player->open(path);
    } catch (...) {
        video.player->dispose();
        throw;
    }
    // `this` is touched only while the holder lives.
    if (!life->alive || life->generation != generation) {
        video.player->dispose();
        co_return video;
    }
    if (positionMs > 0)
        video.player->seek(positionMs);
    setState(video);
    co_return video;
}

void ActiveCanvasVideoNotifier::releaseIfPaused()
{
    // A video still being opened is not in the state yet, so it is left alone here.
    const std::optional<ActiveCanvasVideo> open = state();
    if (!open || (open->player && open->player->playing()))
        return;
    if (open->player)
        open->player->dispose();
    setState(std::nullopt);
}

const Provider<media::VideoPlayerFactory> canvasVideoPlayerFactoryProvider(
    [](Ref&) -> media::VideoPlayerFactory { return media::makeVideoPlayer; },
    QStringLiteral("canvasVideoPlayerFactory"));

const NotifierProvider<ActiveCanvasVideoNotifier> activeCanvasVideoProvider(QStringLiteral("activeCanvasVideo"));

} // namespace tavrin::state
