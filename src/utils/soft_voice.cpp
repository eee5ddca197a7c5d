/*
 * Renders a song as a soft pad. Each note outside channel 9 becomes three sines shaped by one
 * envelope and is added to a shared float buffer, which is then mastered and packed as a WAV. The
 * buffer runs past the song's end, so voice can write a release tail there, and only the song's
 * own samples reach the output.
 */
#include "utils/soft_voice.h"

#include "utils/wav_image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::utils {
namespace {

constexpr double kAttack = 0.09;
constexpr double kRelease = 0.45;
// 0.45 s of slack (9922.5 samples, rounded up) so release tails never run out.
constexpr std::int64_t kSlack = 9923;

double envelope(double t, double held)
{
    if (t < 0)
        return 0;
    if (t < kAttack)
        return raisedCosine(t, kAttack);
    // The sustain has fallen to 0.7 by t = held, so the release starts at that level: halfway
    // through, at r = 0.5, it gives 0.35.
    if (t >= held) {
        const double r = (t - held) / kRelease;
        return r < 1 ? 0.7 * (0.5 + 0.5 * std::cos(3.141592653589793 * r)) : 0.0;
    }
    return 1 - 0.3 * (t - kAttack) / std::max(held - kAttack, 0.001);
}

void voice(std::vector<float>& buffer, const ChipNote& note)
{
    if (!std::isfinite(note.start) || !std::isfinite(note.end))
        return;
    const auto length = std::int64_t(buffer.size());
    const std::int64_t s = sampleAt(note.start, -1, length);
    const std::int64_t e = sampleAt(note.end + kRelease, -1, length);
    if (s < 0 || s >= e)
        return;

    // Folds the pitch by octaves into 33 to 55, keeping the note name: 60 becomes 48 and 30
    // becomes 42. The range is wider than an octave, so neither loop can overshoot the other's
    // limit.
    int n = note.note;
    while (n > 55)
        n -= 12;
    while (n < 33)
        n += 12;
    const double f = 440.0 * std::pow(2.0, (n - 69) / 12.0);
    const double held = std::max(note.end - note.start, 0.05);
    const double gain = (note.velocity / 127.0 * 0.45 + 0.55) * 0.062;
    const double d1 = kTwoPi * f / kSampleRate;
    const double d2 = kTwoPi * 1.0015 * f / kSampleRate;
    const double d3 = kTwoPi * 0.5 * f / kSampleRate;

    double p1 = 0, p2 = 0, p3 = 0;
    for (std::int64_t i = s; i < e; ++i) {
        const double t = double(i - s) / kSampleRate;
        const double a = envelope(t, held);
        if (a > 0)
            mixInto(buffer[std::size_t(i)], (std::sin(p1) + 0.75 * std::sin(p2) + 0.35 * std::sin(p3)) * a * gain);
        p1 += d1;
        p2 += d2;
        p3 += d3;
    }
}

} // namespace

QByteArray renderSoft(const ChipSong& song)
{
    // NaN and negative lengths render nothing.
    const double seconds = song.seconds > 0 ? std::min(song.seconds, kSoftVoiceMaxSeconds) : 0.0;
    const auto n = std::int64_t(std::ceil(kSampleRate * seconds));
    std::vector<float> buffer(std::size_t(n + kSlack), 0.0f);
    for (const ChipNote& note : song.notes) {
        // Written as a negation so that a NaN start is skipped too.
        if (note.channel == 9 || !(note.start < seconds))
            continue;
        voice(buffer, note);
    }
    return wavImage(master(std::span<const float>(buffer.data(), std::size_t(n)), 520.0));
}

} // namespace tavrin::utils
