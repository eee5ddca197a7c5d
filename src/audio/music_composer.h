#pragma once

// Generated music: a looping chord progression with a bass note per chord and
// a random-walk melody, recomposed from its seed whenever it is rendered.

#include "audio/soft_voice.h"

namespace tavrin::audio {

struct ComposedTrack {
    ChipSong song;
    int bpm = 78;      // 78..130
    bool major = true;
    double seconds = 0; // the composed length, the song's seconds

    bool operator==(const ComposedTrack&) const = default;
};

// Deterministic in (seed, wished seconds): stored tracks keep only these two.
// The wished length becomes a whole number of two-bar chords, 4..400.
ComposedTrack composeTrack(int seed, double wishedSeconds);

} // namespace tavrin::audio
