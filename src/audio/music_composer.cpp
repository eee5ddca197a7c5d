/*
 * Composes a piece from a seeded random source, which first picks key, mode, tempo and one of four
 * progressions. Each chord then gets one long bass note on channel 1 and eight beats of melody on
 * channel 0, built from scale degrees that pitch turns into semitones.
 */
#include "audio/music_composer.h"

#include "platform/base/random.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin::audio {
namespace {

using Scale = std::array<int, 7>;
constexpr Scale kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr Scale kMinor = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<std::array<int, 4>, 4> kProgressions = {{
    {0, 4, 5, 3}, // I V vi IV
    {0, 3, 4, 0}, // I IV V I
    {5, 3, 0, 4}, // vi IV I V
    {0, 5, 3, 4}, // I vi IV V
}};
// Repeated entries weight the draw: one beat comes up half the time, half a beat a third, two
// beats a sixth.
constexpr std::array<double, 6> kLengths = {1, 1, 1, 0.5, 0.5, 2};
constexpr std::array<int, 6> kSteps = {-2, -1, -1, 1, 1, 2};

// Semitones above the root of a scale degree; negative degrees go down octaves.
int pitch(const Scale& scale, int degree)
{
    // The remainder of a negative number is negative in C++, hence the second one. Degree -1 in
    // major gives position 6 and octave -1, so -12 + 11 = -1 semitone.
    const int position = ((degree % 7) + 7) % 7;
    return 12 * ((degree - position) / 7) + scale[std::size_t(position)];
}

} // namespace

ComposedTrack composeTrack(int seed, double wishedSeconds)
{
    // The order of the draws is part of the result: adding, removing or moving one changes the
    // tune of existing seeds.
    SeededRandom r(static_cast<std::uint64_t>(seed));
    const int key = int(r.nextInt(12));
    const bool major = r.nextBool();
    const Scale& scale = major ? kMajor : kMinor;
    const int bpm = 78 + int(r.nextInt(53));
    const auto& progression = kProgressions[std::size_t(r.nextInt(4))];

    const double beat = 60.0 / bpm;
    const double chordSeconds = beat * 4 * 2;
    const double wished = wishedSeconds / chordSeconds;
    // NaN would pass through the clamp and has no int value, so it is caught first. At 120 bpm a
    // chord lasts 4 s, and 48 s gives 12 chords.
    const int chords = std::isnan(wished) ? 4 : int(std::round(std::clamp(wished, 4.0, 400.0)));

    ComposedTrack out;
    out.bpm = bpm;
    out.major = major;
    for (int i = 0; i < chords; ++i) {
        const double t = i * chordSeconds;
        const int g = progression[std::size_t(i % 4)];
        out.song.notes.append({t, t + 0.92 * chordSeconds, 36 + key + pitch(scale, g), 1, 88});

        int m = g + 2;
        double u = t;
        double remaining = 8;
        while (remaining > 0.001) {
            // The last length is cut to what remains, so the melody fills exactly the chord's
            // eight beats.
            const double length = std::min(kLengths[std::size_t(r.nextInt(6))], remaining);
            if (r.nextDouble() < 0.85) {
                m = std::clamp(m + kSteps[std::size_t(r.nextInt(6))], g - 1, g + 8);
                const int velocity = 66 + int(r.nextInt(30));
                out.song.notes.append({u, u + length * beat * 0.85, 60 + key + pitch(scale, m), 0, velocity});
            }
            u += length * beat;
            remaining -= length;
        }
    }
    out.seconds = chords * chordSeconds;
    out.song.seconds = out.seconds;
    return out;
}

} // namespace tavrin::audio
