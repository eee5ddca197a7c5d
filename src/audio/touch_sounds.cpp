/*
 * Synthesizes short effects by adding bells, pitch glides and noise grains into a buffer of
 * samples, which masteredWav turns into a WAV image. One table, built by makers, pairs each stem
 * with the function that renders it; both the list of stems and the lookup by stem read it, so
 * they agree. The companion's blip stands outside that table and has its own entry point. Nothing
 * rendered is kept, so each request computes its sound again.
 */
#include "audio/touch_sounds.h"

#include "audio/wav_image.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace tavrin::audio {

namespace {

using Mix = std::vector<float>;

Mix silence(double seconds)
{
    // This length is also where bells and glides stop, as they run to the end of the buffer; a
    // shorter one cuts their tails.
    return Mix(std::size_t(seconds * kSampleRate), 0.0f);
}

// A struck bell at `at` seconds: three inharmonic partials, the higher ones
// dying sooner.
void bell(Mix& mix, double at, double freq, double gain, double decay)
{
    struct Partial {
        double ratio, level, decayScale;
    };
    // The last column scales the decay time: with a decay of 0.38 s the top partial fades with a
    // time constant of 0.38 * 0.25 = 0.095 s.
    constexpr Partial partials[] = {{1.0, 1.0, 1.0}, {2.76, 0.35, 0.45}, {5.4, 0.12, 0.25}};
    const auto start = std::size_t(at * kSampleRate);
    for (std::size_t i = start; i < mix.size(); ++i) {
        const double t = double(i - start) / kSampleRate;
        const double attack = t < 0.004 ? raisedCosine(t, 0.004) : 1.0;
        double v = 0;
        for (const Partial& p : partials)
            v += p.level * std::exp(-t / (decay * p.decayScale)) * std::sin(kTwoPi * freq * p.ratio * t);
        mixInto(mix[i], gain * attack * v);
    }
}

// A tone whose pitch glides exponentially from `from` to `to` Hz over
// `glide` seconds, fading with time constant `decay`.
void sweep(Mix& mix, double at, double from, double to, double glide, double decay, double gain)
{
    const auto start = std::size_t(at * kSampleRate);
    double phase = 0;
    for (std::size_t i = start; i < mix.size(); ++i) {
        const double t = double(i - start) / kSampleRate;
        // Stops at 1, so the pitch stays at `to` once the glide is over. Halfway from 620 to 1426
        // Hz it is at their geometric mean, about 940 Hz.
        const double k = std::min(t / glide, 1.0);
        const double freq = from * std::pow(to / from, k);
        // The phase is summed sample by sample because the frequency changes; computing it as
        // frequency times time would bend the pitch wrongly.
        phase += kTwoPi * freq / kSampleRate;
        const double attack = t < 0.002 ? raisedCosine(t, 0.002) : 1.0;
        mixInto(mix[i], gain * attack * std::exp(-t / decay) * std::sin(phase));
    }
}

// A burst of low-passed noise, a short bump of `length` seconds.
void grain(Mix& mix, std::mt19937& rng, double at, double length, double cutoff, double gain)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // The filter keeps state between samples, so each grain starts with a new one and hears
    // nothing of the grain before.
    OnePole lowPass(cutoff);
    const auto start = std::size_t(at * kSampleRate);
    const auto n = std::size_t(length * kSampleRate);
    for (std::size_t j = 0; j < n && start + j < mix.size(); ++j) {
        const double t = double(j) / double(n);
        // Zero at the start and falling back to zero at the end, with its peak about a third of
        // the way in; at the middle it is 1 * 0.5.
        const double envelope = std::sin(kPi * t) * (1 - t);
        mixInto(mix[start + j], gain * envelope * lowPass.step(noise(rng)) * 2.0);
    }
}

QByteArray chime(int n)
{
    // n indexes this array unchecked, so the count given in makers must not exceed its size. The
    // same holds for drip and pop.
    constexpr double notes[] = {1318.51, 1567.98, 1760.0, 2093.0};
    Mix mix = silence(1.3);
    bell(mix, 0.0, notes[n], 0.32, 0.38);
    bell(mix, 0.0, notes[n] * 2.0, 0.06, 0.2);
    return masteredWav(mix, 9000);
}

QByteArray crunch(int n)
{
    std::mt19937 rng(1100u + unsigned(n));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Mix mix = silence(0.32);
    double at = 0.0;
    // Grains start 8 to 28 ms apart and last at most 10 ms, so the last one ends by 0.25 s, inside
    // the 0.32 s buffer.
    while (at < 0.24) {
        grain(mix, rng, at, 0.004 + 0.006 * u(rng), 1800 + 1800 * u(rng), 0.35 + 0.45 * u(rng));
        at += 0.008 + 0.02 * u(rng);
    }
    return masteredWav(mix, 7000);
}

QByteArray crackle(int n)
{
    std::mt19937 rng(1200u + unsigned(n));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Mix mix = silence(0.6);
    // A quiet, dull noise bed lies under 22 short, bright ticks scattered over the first half
    // second.
    grain(mix, rng, 0.0, 0.55, 500, 0.12);
    for (int i = 0; i < 22; ++i)
        grain(mix, rng, 0.5 * u(rng), 0.0015 + 0.003 * u(rng), 3000 + 4000 * u(rng), 0.25 + 0.55 * u(rng));
    return masteredWav(mix, 9000);
}

QByteArray drip(int n)
{
    constexpr double bases[] = {620.0, 760.0, 910.0};
    Mix mix = silence(0.28);
    sweep(mix, 0.0, bases[n], bases[n] * 2.3, 0.045, 0.035, 0.7);
    // A second, much quieter glide starts 60 ms in, after the main one has reached its top pitch
    // at 45 ms.
    sweep(mix, 0.06, bases[n] * 1.8, bases[n] * 2.6, 0.03, 0.02, 0.15);
    return masteredWav(mix, 8000);
}

QByteArray pop(int n)
{
    constexpr double starts[] = {430.0, 540.0, 660.0};
    std::mt19937 rng(1500u + unsigned(n));
    Mix mix = silence(0.18);
    // The pitch falls here, for n = 0 from 430 to 193.5 Hz, while the 3 ms of noise below sharpens
    // the onset.
    sweep(mix, 0.0, starts[n], starts[n] * 0.45, 0.06, 0.03, 0.75);
    grain(mix, rng, 0.0, 0.003, 5000, 0.4);
    return masteredWav(mix, 8000);
}

QByteArray thunder()
{
    std::mt19937 rng(1600u);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Mix mix = silence(3.0);
    // Declared outside the loop because each filter must carry its state from one sample to the
    // next.
    OnePole rumble(140), body(420), crack(2600);
    double brown = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const double t = double(i) / kSampleRate;
        // A leaky sum of noise, which favours low frequencies. The factor 0.985 keeps it bounded:
        // with noise within -1..1 it stays within 0.15 / 0.015 = 10.
        brown = 0.985 * brown + 0.15 * noise(rng);
        // Two slow sines multiplied together move the rumble's level between 0.5 and 1.
        const double roll = 0.75 + 0.25 * std::sin(kTwoPi * 1.7 * t) * std::sin(kTwoPi * 0.6 * t + 1.0);
        const double attack = t < 0.03 ? raisedCosine(t, 0.03) : 1.0;
        // The three layers fade at different rates, with time constants of 1 s, 0.35 s and 0.08 s,
        // so the bright crack goes first and the rumble is left.
        double v = 2.2 * rumble.step(brown) * roll * std::exp(-t / 1.0);
        v += 1.2 * body.step(noise(rng)) * std::exp(-t / 0.35);
        v += 0.5 * crack.step(noise(rng)) * std::exp(-t / 0.08);
        mixInto(mix[i], 0.45 * attack * v);
    }
    return masteredWav(mix, 5000);
}

QByteArray done()
{
    Mix mix = silence(0.9);
    bell(mix, 0.0, 880.0, 0.28, 0.3);
    // Starts 0.12 s later and a fifth higher, while the first bell still rings.
    bell(mix, 0.12, 1318.51, 0.3, 0.4);
    return masteredWav(mix, 9000);
}

// The companion's blip: a soft, short upward chirp with a quiet octave.
QByteArray blip()
{
    Mix mix = silence(0.16);
    sweep(mix, 0.0, 700.0, 1050.0, 0.03, 0.035, 0.6);
    // Both glides take 30 ms and keep a ratio of 2 at each end, so the upper tone stays an exact
    // octave above throughout.
    sweep(mix, 0.0, 1400.0, 2100.0, 0.03, 0.02, 0.12);
    return masteredWav(mix, 8000);
}

struct Maker {
    QString stem;
    std::function<QByteArray()> make;
};

const std::vector<Maker>& makers()
{
    static const std::vector<Maker> all = [] {
        std::vector<Maker> out;
        const auto variants = [&out](const char* prefix, int count, QByteArray (*make)(int)) {
            // The lambda copies make and n, since it is called long after this loop has ended.
            for (int n = 0; n < count; ++n)
                out.push_back({QString::fromUtf8(prefix) + QString::number(n), [make, n] { return make(n); }});
        };
        variants("chime_", 4, chime);
        variants("crunch_", 2, crunch);
        variants("crackle_", 3, crackle);
        variants("drip_", 3, drip);
        variants("pop_", 3, pop);
        out.push_back({QStringLiteral("thunder"), thunder});
        out.push_back({QStringLiteral("done"), done});
        return out;
    }();
    return all;
}

} // namespace

const QStringList& touchSoundStems()
{
    static const QStringList stems = [] {
        QStringList out;
        for (const Maker& m : makers())
            out.append(m.stem);
        return out;
    }();
    return stems;
}

QByteArray companionBlipWav()
{
    return blip();
}

QByteArray touchSoundWav(const QString& stem)
{
    for (const Maker& m : makers()) {
        if (m.stem == stem)
            return m.make();
    }
    return {};
}

} // namespace tavrin::audio
