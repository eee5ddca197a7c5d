/*
 * Hands out media::makeVoiceRecorder as the factory, so readers of the provider need not name it.
 */
#include "state/atmosphere/voice_recorder_provider.h"

namespace tavrin::state {

const Provider<media::VoiceRecorderFactory> voiceRecorderFactoryProvider(
    [](Ref&) -> media::VoiceRecorderFactory { return media::makeVoiceRecorder; }, QStringLiteral("voiceRecorderFactory"));

} // namespace tavrin::state
