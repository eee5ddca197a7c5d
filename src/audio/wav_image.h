#pragma once

// The shared ground of every sound the app renders itself: mono 16-bit PCM at
// 22050 Hz, a float mix buffer, the one-pole low-pass, the mastering chain
// that turns the mix into samples, and the bare 44-byte WAV image.

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <span>

namespace tavrin::audio {

inline constexpr int kSampleRate = 22050;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 2 * kPi;

// One-pole low-pass: y follows x by y += (x - y) * k.
class OnePole {
public:
    explicit OnePole(double cutoffHz) : m_k(1.0 - std::exp(-kTwoPi * cutoffHz / kSampleRate)) {}
    double step(double x) { return m_y += (x - m_y) * m_k; }

private:
    double m_k;
    double m_y = 0.0;
};

// 0.5 - 0.5 cos(pi t / T), the rising half of a cosine.
inline double raisedCosine(double t, double attack)
{
    return 0.5 - 0.5 * std::cos(kPi * t / attack);
}

// Adds in double precision and stores the sum back as a float.
inline void mixInto(float& slot, double value)
{
    slot = float(double(slot) + value);
}

// A sample index for a time in seconds, rounded half away from zero; the time
// is first clamped to [lo, hi] so that no huge or non-finite value reaches the
// integer conversion. NaN gives -1, which every caller treats as "before 0".
std::int64_t sampleAt(double seconds, std::int64_t lo, std::int64_t hi);

// The 44-byte RIFF/WAVE header and the samples, little-endian.
QByteArray wavImage(std::span<const std::int16_t> samples);

// The WAV image of the mastered mix: a saturating shaper, two low-passes in
// cascade at cutoffHz, scaling to 16 bits with truncation. With warmUp the
// chain first runs once over the mix without output, so a loop starts with
// the filter state of its own end.
QByteArray masteredWav(std::span<const float> mix, double cutoffHz, bool warmUp = false);

} // namespace tavrin::audio
