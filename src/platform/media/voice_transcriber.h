#pragma once

// The thin layer of voice capture over the speech engine: one check of
// availability per run, one listening session at a time with its running
// transcript, and the task title made from a transcript.

#include "platform/base/async.h"
#include "platform/media/speech_engine.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::media {

class VoiceTranscriber {
public:
    // The first call initialises the engine and records whether it can be
    // used (a throw counts as no); later calls return at once, even while
    // the first still waits.
    static Task<void> ensureChecked();
    static bool available();
    // Nothing when unavailable; otherwise clears the transcript and listens,
    // each report replacing it and going to the callback.
    static Task<void> startListening(std::function<void(QString text)> onText);
    // Stops a running session; the transcript trimmed, or none when empty,
    // and clears it.
    static Task<std::optional<QString>> stopListening();
    // The transcript made a title, or "Voice task " and one more than the
    // highest number of the existing titles "voice task <n>".
    static QString titleFor(const QStringList& existingTitles, const QString& text);
    // The first line, cut at 60 characters (back to a blank after position
    // 30) with "…", trailing points and blanks dropped, capitalised.
    static QString _asTitle(const QString& text);

    // Puts another engine in and forgets the check (tests; the app keeps
    // the one made on first use).
    static void installEngine(std::unique_ptr<SpeechEngine> engine);

private:
    static SpeechEngine& _engine();
};

} // namespace tavrin::media
