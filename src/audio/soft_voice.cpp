#include "audio/soft_voice.h"

#include "audio/wav_image.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tavrin::audio {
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
    if (t >= held) {
        const double r = (t - held) / kRelease;
        return r < 1 ? 0.7 * (0.5 + 0.5 * std::cos(kPi * r)) : 0.0;
    }
    return 1 - 0.3 * (t - kAttack) / std::max(held - kAttack, 0.001);
}

// Folded into 33..55 (A1 to G3) by octaves.
int foldNote(int n)
{
    while (n > 55)
        n -= 12;
    while (n < 33)
        n += 12;
    return n;
}

// The three partials of one pitch: a base tone, a slightly sharp one and one
// an octave below. The phases advance after each sample, so the first sample
// uses phase 0.
struct Oscillator {
    double d1 = 0, d2 = 0, d3 = 0;
    double p1 = 0, p2 = 0, p3 = 0;

    explicit Oscillator(int note)
    {
        const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        d1 = kTwoPi * f / kSampleRate;
        d2 = kTwoPi * 1.0015 * f / kSampleRate;
        d3 = kTwoPi * 0.5 * f / kSampleRate;
    }
    double sample() const { return std::sin(p1) + 0.75 * std::sin(p2) + 0.35 * std::sin(p3); }
    void advance()
    {
        p1 += d1;
        p2 += d2;
        p3 += d3;
    }
};

// Every note of one pitch starts its oscillator at phase 0, so the partial
// sums are computed once, for the longest such note (up to a cap), and shared;
// a longer note goes on from the phases at the end of the table. Each note
// gets the very values it would compute for itself.
class Partials {
public:
    static constexpr std::int64_t kMaxCached = 1 << 17; // about 5.9 s

    explicit Partials(int note) : m_end(note) {}

    void reserve(std::int64_t samples) { m_wanted = std::max(m_wanted, std::min(samples, kMaxCached)); }

    void fill()
    {
        m_sums.resize(std::size_t(m_wanted));
        for (double& sum : m_sums) {
            sum = m_end.sample();
            m_end.advance();
        }
    }

    // Adds the note over [s, e) with its envelope and gain.
    void play(std::vector<float>& buffer, std::int64_t s, std::int64_t e, double held, double gain) const
    {
        const auto cached = std::int64_t(m_sums.size());
        Oscillator rest = m_end;
        for (std::int64_t k = 0; k < e - s; ++k) {
            const double a = envelope(double(k) / kSampleRate, held);
            if (k < cached) {
                if (a > 0)
                    mixInto(buffer[std::size_t(s + k)], m_sums[std::size_t(k)] * a * gain);
                continue;
            }
            if (a > 0)
                mixInto(buffer[std::size_t(s + k)], rest.sample() * a * gain);
            rest.advance();
        }
    }

private:
    Oscillator m_end; // the phases after the table
    std::int64_t m_wanted = 0;
    std::vector<double> m_sums;
};

struct Voiced {
    std::int64_t s = 0, e = 0;
    int pitch = 0;
    double held = 0, gain = 0;
};

// Where and how a note sounds, or nothing for a note that starts before the
// buffer, ends (with its release) before it starts, or has a non-finite time.
std::optional<Voiced> place(const ChipNote& note, std::int64_t length)
{
    if (!std::isfinite(note.start) || !std::isfinite(note.end))
        return std::nullopt;
    const std::int64_t s = sampleAt(note.start, -1, length);
    const std::int64_t e = sampleAt(note.end + kRelease, -1, length);
    if (s < 0 || s >= e)
        return std::nullopt;
    return Voiced{s, e, foldNote(note.note), std::max(note.end - note.start, 0.05),
                  (note.velocity / 127.0 * 0.45 + 0.55) * 0.062};
}

} // namespace

QByteArray renderSoft(const ChipSong& song)
{
    // NaN and negative lengths render nothing.
    const double seconds = song.seconds > 0 ? std::min(song.seconds, kSoftVoiceMaxSeconds) : 0.0;
    const auto n = std::int64_t(std::ceil(kSampleRate * seconds));
    std::vector<float> buffer(std::size_t(n + kSlack), 0.0f);

    std::vector<Voiced> voiced;
    for (const ChipNote& note : song.notes) {
        if (note.channel == 9 || !(note.start < seconds))
            continue;
        if (const auto v = place(note, std::int64_t(buffer.size())))
            voiced.push_back(*v);
    }
    std::vector<Partials> partials;
    for (int pitch = 33; pitch <= 55; ++pitch)
        partials.emplace_back(pitch);
    for (const Voiced& v : voiced)
        partials[std::size_t(v.pitch - 33)].reserve(v.e - v.s);
    for (Partials& p : partials)
        p.fill();
    for (const Voiced& v : voiced)
        partials[std::size_t(v.pitch - 33)].play(buffer, v.s, v.e, v.held, v.gain);
    return masteredWav(std::span<const float>(buffer.data(), std::size_t(n)), 520.0);
}

} // namespace tavrin::audio
