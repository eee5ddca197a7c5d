#pragma once

// The one moodboard card whose audio file plays: a second press on it stops
// it, a press on another cuts the first off. The file views show the
// playing card; the selection tools play and stop.

#include "platform/media/clip_player.h"
#include "platform/reactive/reactive.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrin::state {

// The extension, lower-cased, is one the players read: .mp3, .wav, .m4a,
// .aac, .ogg, .flac or .wma.
bool isPlayableAudio(const QString& path);

// Its state is the id of the card that plays, or none.
class BoardAudioController : public Notifier<std::optional<QString>> {
public:
    std::optional<QString> build(Ref& ref) override;

    // The playing card stops; another card's file plays from its start, or,
    // when the file is gone, nothing plays any more.
    void toggle(const QString& itemId, const QString& path);

private:
    media::ClipPlayer* audio();
    void finish();

    media::ClipPlayerFactory m_makePlayer;
    std::unique_ptr<media::ClipPlayer> m_audio;
};

// How the controller makes its player; tests put their own in.
extern const Provider<media::ClipPlayerFactory> clipPlayerFactoryProvider;
extern const NotifierProvider<BoardAudioController> boardAudioProvider;

} // namespace tavrin::state
