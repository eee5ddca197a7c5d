#include "audio/calm_song.h"

#include "audio/wav_image.h"
#include "platform/base/random.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::audio {
namespace {

constexpr double kBeatSeconds = 1.15;
// 0.6 s of tail, folded back onto the start of the loop.
constexpr std::int64_t kTail = 13230;
constexpr double kCalmGain = 0.26;
constexpr double kMeditationGain = 0.15;
constexpr std::int64_t kMeditationSamples = 2028600;

// The span [s, e) a pulse of the given length writes, or an empty one when it
// would start before the buffer (or at a non-finite time).
struct Span {
    std::int64_t s = 0, e = 0;
};

Span pulseSpan(const std::vector<float>& buffer, double at, double length)
{
    const auto size = std::int64_t(buffer.size());
    if (!std::isfinite(at))
        return {};
    const std::int64_t s = sampleAt(at, -1, size);
    if (s < 0)
        return {};
    return {s, sampleAt(at + length, -1, size)};
}

void thump(std::vector<float>& buffer, double at, double gain, double f0, double f1)
{
    const Span span = pulseSpan(buffer, at, 0.42);
    double phase = 0;
    for (std::int64_t i = span.s; i < span.e; ++i) {
        const double t = double(i - span.s) / kSampleRate;
        const double g = std::exp(-t / 0.07);
        const double f = f1 + (f0 - f1) * g;
        const double a = t < 0.009 ? raisedCosine(t, 0.009) : std::exp(-(t - 0.009) / 0.105);
        phase += kTwoPi * f / kSampleRate;
        mixInto(buffer[std::size_t(i)], std::sin(phase) * a * gain);
    }
}

void bubble(std::vector<float>& buffer, double at, double gain)
{
    const Span span = pulseSpan(buffer, at, 0.2);
    double phase = 0;
    for (std::int64_t i = span.s; i < span.e; ++i) {
        const double t = double(i - span.s) / kSampleRate;
        const double f = 118 + 150 * (1 - std::exp(-t / 0.055));
        const double a = t < 0.012 ? raisedCosine(t, 0.012) : std::exp(-(t - 0.012) / 0.05);
        phase += kTwoPi * f / kSampleRate;
        mixInto(buffer[std::size_t(i)], std::sin(phase) * a * gain);
    }
}

// Mixes the pulses into a buffer of n samples plus the tail, then folds the
// tail onto the start.
std::vector<float> pulseLoop(const CalmBeat& beat, std::int64_t n, double scale)
{
    std::vector<float> buffer(std::size_t(n + kTail), 0.0f);
    for (const Pulse& p : beat.pulses) {
        switch (p.kind) {
        case PulseKind::lub: thump(buffer, p.at, p.gain * scale, 110, 58); break;
        case PulseKind::dub: thump(buffer, p.at, p.gain * scale, 88, 49); break;
        case PulseKind::bubble: bubble(buffer, p.at, p.gain * scale); break;
        }
    }
    for (std::int64_t j = 0; j < kTail; ++j)
        mixInto(buffer[std::size_t(j)], buffer[std::size_t(n + j)]);
    return buffer;
}

// Band-limited noise of unit RMS: white noise, high-passed at 60 Hz, then two
// low-passes at 300 Hz; the second of two passes over the same noise is kept,
// so the bed loops with its own filter state.
std::vector<double> breathBed(std::int64_t n, int seed)
{
    const auto noiseSeed = std::uint64_t(std::int64_t(seed) * 7919 + 17);
    std::vector<double> out(static_cast<std::size_t>(n));
    OnePole low(60);
    OnePole first(300);
    OnePole second(300);
    for (int pass = 0; pass < 2; ++pass) {
        // The same draws each pass: reseeding replays the noise without storing it.
        SeededRandom r(noiseSeed);
        for (std::int64_t j = 0; j < n; ++j) {
            const double w = 2 * r.nextDouble() - 1;
            const double high = w - low.step(w);
            const double y = second.step(first.step(high));
            if (pass == 1)
                out[std::size_t(j)] = y;
        }
    }
    double sum = 0;
    for (const double y : out)
        sum += y * y;
    const double rms = n > 0 ? std::sqrt(sum / double(n)) : 0.0;
    if (rms > 0) {
        for (double& y : out)
            y /= rms;
    }
    return out;
}

} // namespace

CalmBeat composeCalm(int seed, int beats)
{
    beats = std::clamp(beats, 0, kMaxCalmBeats);
    SeededRandom r(static_cast<std::uint64_t>(seed));
    CalmBeat out;
    out.pulses.reserve(beats * 3);
    for (int i = 0; i < beats; ++i) {
        const double t = kBeatSeconds * i;
        const double jitter = (r.nextDouble() - 0.5) * 0.02;
        const double strength = 0.92 + 0.08 * r.nextDouble();
        out.pulses.append({t + jitter, PulseKind::lub, strength});
        out.pulses.append({t + 0.29 + jitter, PulseKind::dub, 0.62 * strength});
        if (r.nextDouble() < 0.28) {
            const double at = t + 0.55 + 0.35 * r.nextDouble();
            out.pulses.append({at, PulseKind::bubble, 0.22 + 0.16 * r.nextDouble()});
        }
    }
    out.seconds = kBeatSeconds * beats;
    return out;
}

QByteArray renderCalm(const CalmBeat& beat)
{
    const double seconds = beat.seconds > 0 ? std::min(beat.seconds, kMaxCalmSeconds) : 0.0;
    const std::int64_t n = sampleAt(seconds, 0, std::int64_t(kMaxCalmSeconds * kSampleRate));
    const std::vector<float> buffer = pulseLoop(beat, n, kCalmGain);
    return masteredWav(std::span<const float>(buffer.data(), std::size_t(n)), 420);
}

QByteArray renderMeditation(int seed)
{
    const std::int64_t n = kMeditationSamples;
    std::vector<float> buffer = pulseLoop(composeCalm(seed, kCalmBeats), n, kMeditationGain);
    const std::vector<double> bed = breathBed(n, seed);
    const double period = 9.2 * kSampleRate;
    for (std::int64_t j = 0; j < n; ++j) {
        const double swell = 0.5 - 0.5 * std::cos(kTwoPi * std::fmod(double(j), period) / period);
        mixInto(buffer[std::size_t(j)], bed[std::size_t(j)] * 0.05 * (0.4 + 0.6 * swell));
    }
    return masteredWav(std::span<const float>(buffer.data(), std::size_t(n)), 420, true);
}

} // namespace tavrin::audio
