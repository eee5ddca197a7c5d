#include "platform/media/speech_engine.h"

namespace tavrin::media {

namespace {

// No recogniser: unavailable, and listening does nothing.
class AbsentSpeechEngine final : public SpeechEngine {
public:
    Task<bool> initialize() override { co_return false; }
    Task<void> listen(SpeechListenOptions, std::function<void(QString)>) override { co_return; }
    Task<void> stop() override { co_return; }
    bool listening() const override { return false; }
};

} // namespace

std::unique_ptr<SpeechEngine> makeSpeechEngine() { return std::make_unique<AbsentSpeechEngine>(); }

} // namespace tavrin::media
