#pragma once

// How the app makes its voice recorders (the voice note and the voice
// capture sheet); tests put their own in.

#include "platform/media/voice_recorder.h"
#include "platform/reactive/reactive.h"

namespace tavrin::state {

extern const Provider<media::VoiceRecorderFactory> voiceRecorderFactoryProvider;

} // namespace tavrin::state
