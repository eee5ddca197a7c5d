#include "state/atmosphere/media_player.h"

#include <utility>

namespace tavrin::state {

namespace {

MediaPicker& installedPicker()
{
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
    return MediaDisplayMode((int(mode) + 1) % kMediaDisplayModeCount);
}

QList<MediaQueueItem> MediaPlayerController::build(Ref&)
{
    return {};
}

void MediaPlayerController::clear()
{
    setState({});
}

const NotifierProvider<MediaPlayerController> mediaPlayerControllerProvider(QStringLiteral("mediaPlayerController"));
const StateProvider<MediaDisplayMode> mediaDisplayModeProvider(MediaDisplayMode::normal,
                                                               QStringLiteral("mediaDisplayMode"));

MediaPicker setMediaPicker(MediaPicker picker)
{
    return std::exchange(installedPicker(), std::move(picker));
}

void pickAndOpenMedia(ProviderContainer& container, QWidget* context)
{
    if (const MediaPicker& picker = installedPicker())
        picker(container, context);
}

} // namespace tavrin::state
