#pragma once

// Songs as notes in seconds (read from MIDI or composed) and the soft voice
// that renders them into a WAV image.

#include <QByteArray>
#include <QList>

namespace tavrin::audio {

struct ChipNote {
    double start = 0; // seconds from the start of the song
    double end = 0;
    int note = 60;    // MIDI note number, 60 = middle C
    int channel = 0;  // 0..15; 9 is percussion
    int velocity = 0; // 0..127

    bool operator==(const ChipNote&) const = default;
};

struct ChipSong {
    QList<ChipNote> notes;
    double seconds = 0;

    bool operator==(const ChipSong&) const = default;
};

// The longest song the soft voice renders; later notes are dropped, tails cut.
inline constexpr double kSoftVoiceMaxSeconds = 200.0;

// Every note folded into A1..G3 with two soft partials, mastered at 520 Hz.
// The length is ceil(22050 * seconds) samples, seconds clamped to 0..200.
QByteArray renderSoft(const ChipSong& song);

} // namespace tavrin::audio
