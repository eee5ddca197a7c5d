#pragma once

// The port of speech to text: one engine per process, initialised once,
// that listens to the microphone and reports the whole text recognised so
// far. The engine made here is pocketsphinx's English model on the default
// input; without the model or an input it does not initialise, and voice
// capture goes on without a transcript.

#include "platform/base/async.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavrin::media {

// What every listening session asks of the engine.
struct SpeechListenOptions {
    bool partialResults = true;   // each report carries the whole text so far
    bool onDeviceOnly = false;
    bool confirmationMode = true; // short phrases rather than dictation
    int sampleRate = 0;           // 0: the engine's own
    bool autoPunctuation = false;
    bool haptics = false;
    bool cancelOnError = false;
    QString locale;               // empty: the system's
    int pauseForMs = 30'000;      // stops after this much silence
    int listenForMs = 600'000;    // and after this long in all

    bool operator==(const SpeechListenOptions&) const = default;
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // Whether recognition can be used; false or a throw when it cannot.
    virtual Task<bool> initialize() = 0;
    // Starts a session; each report replaces the text so far.
    virtual Task<void> listen(SpeechListenOptions options, std::function<void(QString text)> onText) = 0;
    virtual Task<void> stop() = 0;
    virtual bool listening() const = 0;
};

// The engine of this machine (pocketsphinx; unavailable without its model).
std::unique_ptr<SpeechEngine> makeSpeechEngine();

} // namespace tavrin::media
