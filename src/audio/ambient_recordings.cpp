/*
 * Synthesises 26 sound loops from two tables of parameters and hands each out as a WAV image by
 * its asset path. A lookup finds the table row whose path matches, and the row's renderer mixes
 * everything into one buffer of doubles that runs past the loop's end. The shared last step folds
 * that overrun onto the start, normalises and converts to 16 bits. Random draws are seeded from
 * the row's stem, so their order in the renderers is part of the sound. The path list and the
 * lookup build their names separately and must agree.
 */
#include "audio/ambient_recordings.h"

#include "audio/wav_image.h"
#include "platform/base/random.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tavrin::audio {

namespace {

// How one texture is made: a filtered noise bed that swells slowly, a
// drone, and short events (drops, chirps, chimes) at random times.
struct Texture {
    // Both names the asset and seeds the random draws, so renaming a row also changes how it
    // sounds.
    const char* stem;
    double seconds;
    // A noiseLow of 30 or less switches the low cut off, as in brown_noise with 20.
    double noiseLevel, noiseLow, noiseHigh; // band of the bed, Hz
    double swellHz, swellDepth;
    double droneHz, droneLevel;
    // Zero means no events, and only then may eventDecay be zero, because the event loop divides
    // by it.
    double eventsPerSecond;
    double eventLow, eventHigh; // pitch range, Hz
    double eventDecay;          // seconds
    double eventLevel;
    double chirp; // pitch glide of an event, octaves over its decay
};

// Rows are filled by position, so a new field must go into each row at the same place. The count
// must match too: a missing row would be zero-filled and leave a null stem.
constexpr std::array<Texture, 20> kTextures{{
    {"rain", 14, 0.55, 300, 5200, 0.11, 0.2, 0, 0, 38, 1800, 4200, 0.012, 0.18, 0},
    {"ocean", 16, 0.7, 80, 1400, 0.09, 0.85, 0, 0, 0, 0, 0, 0, 0, 0},
    {"brown_noise", 12, 0.85, 20, 420, 0.05, 0.1, 0, 0, 0, 0, 0, 0, 0, 0},
    {"fireplace", 14, 0.35, 60, 900, 0.3, 0.4, 0, 0, 9, 1200, 5000, 0.006, 0.45, 0},
    {"forest", 16, 0.3, 200, 3000, 0.07, 0.6, 0, 0, 1.2, 2400, 4200, 0.09, 0.2, 0.6},
    {"night_crickets", 14, 0.12, 200, 1600, 0.05, 0.2, 0, 0, 14, 4300, 4700, 0.018, 0.16, 0},
    {"city_rain", 14, 0.55, 120, 2600, 0.06, 0.25, 55, 0.05, 22, 900, 2500, 0.02, 0.12, 0},
    {"space_hum", 16, 0.12, 40, 300, 0.04, 0.3, 55, 0.35, 0, 0, 0, 0, 0, 0},
    {"crystal_chimes", 16, 0.06, 800, 3000, 0.05, 0.2, 0, 0, 0.8, 880, 1760, 1.4, 0.3, 0},
    {"summer_cicadas", 14, 0.2, 3500, 7000, 0.7, 0.6, 0, 0, 0, 0, 0, 0, 0, 0},
    {"spring_stream", 14, 0.45, 400, 4500, 0.4, 0.3, 0, 0, 16, 500, 1400, 0.03, 0.15, 1.0},
    {"winter_wind", 16, 0.6, 150, 1200, 0.12, 0.8, 0, 0, 0, 0, 0, 0, 0, 0},
    {"thunderstorm", 16, 0.6, 200, 4800, 0.08, 0.3, 0, 0, 30, 1600, 4000, 0.012, 0.15, 0},
    {"cafe_murmur", 14, 0.4, 200, 1800, 0.9, 0.5, 0, 0, 2, 2500, 3600, 0.25, 0.08, 0},
    {"koi_pond", 16, 0.2, 300, 2200, 0.1, 0.4, 0, 0, 3, 350, 900, 0.08, 0.25, 1.2},
    {"real_tokyo_lofi", 16, 0.05, 1000, 6000, 0.5, 0.2, 110, 0.1, 2, 220, 440, 0.8, 0.25, 0},
    {"real_lamp_light", 16, 0.05, 1000, 6000, 0.5, 0.2, 98, 0.1, 1.6, 196, 392, 1.0, 0.25, 0},
    {"real_lofi_hiphop", 16, 0.05, 1000, 6000, 0.5, 0.2, 87, 0.12, 2.4, 174, 349, 0.7, 0.25, 0},
    {"real_lofi_relax", 16, 0.05, 1000, 6000, 0.5, 0.2, 82, 0.1, 1.2, 165, 330, 1.2, 0.25, 0},
    {"real_chill", 16, 0.05, 1000, 6000, 0.5, 0.2, 73, 0.1, 1.8, 147, 294, 0.9, 0.25, 0},
}};

// A lo-fi loop: four chords of two bars with kick, snare, hats and crackle.
struct Beat {
    const char* stem;
    int bpm;
    int root; // MIDI note of the first chord's root
    // An odd number also makes that chord minor, an even one major; see renderBeat.
    std::array<int, 4> degrees; // semitones above the root per chord
};

constexpr std::array<Beat, 6> kBeats{{
    {"lofi_study", 80, 57, {0, 5, 3, 7}},
    {"lofi_midnight", 72, 53, {0, 8, 3, 10}},
    {"lofi_sakura", 84, 60, {0, 9, 5, 7}},
    {"lofi_pixel", 90, 62, {0, 7, 9, 5}},
    {"lofi_rain", 76, 55, {0, 3, 8, 10}},
    {"lofi_drive", 88, 52, {0, 10, 8, 7}},
}};

constexpr double kTail = 2.0; // seconds rendered past the loop and folded back

// Packs the first eight hash bytes into the seed, highest byte first. The cast to an unsigned byte
// matters where char is signed: a byte of 0x80 or more would otherwise sign-extend and overwrite
// the bits already shifted in.
std::uint64_t seedOf(const char* stem)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray(stem), QCryptographicHash::Sha256);
    std::uint64_t seed = 0;
    for (int i = 0; i < 8; ++i)
        seed = (seed << 8) | std::uint8_t(hash[i]);
    return seed;
}

// Equal temperament around note 69 at 440 Hz; twelve notes down, 57 gives 220 Hz.
double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

// Folds the tail onto the start and scales to 16 bits at the given peak.
QByteArray loopImage(std::vector<double>& mix, std::size_t length, double peak)
{
    for (std::size_t j = length; j < mix.size(); ++j)
        mix[j - length] += mix[j];
    mix.resize(length);
    // Starts just above zero so that a silent mix does not divide by zero below.
    double top = 1e-9;
    for (double v : mix)
        top = std::max(top, std::abs(v));
    // The loudest sample lands exactly on the peak and quieter ones are lifted by the tanh curve:
    // at half the top value, tanh(0.6) / tanh(1.2) gives about 0.64 of the peak. The result stays
    // in 16 bits as long as the peak is at most 1.
    std::vector<std::int16_t> samples(length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = std::int16_t(std::lround(std::tanh(mix[i] / top * 1.2) / std::tanh(1.2) * peak * 32767));
    return wavImage(samples);
}

QByteArray renderTexture(const Texture& t)
{
    SeededRandom random(seedOf(t.stem));
    const std::size_t length = std::size_t(t.seconds * kSampleRate);
    std::vector<double> mix(length + std::size_t(kTail * kSampleRate), 0.0);
    // The bed: noise between two one-pole filters, swelling slowly. The
    // swell completes whole cycles over the loop so the wrap does not jump.
    OnePole low(t.noiseHigh), bass(t.noiseLow);
    // For rain, 0.11 Hz over 14 s is 1.54 cycles, which rounds to 2 and gives 2/14 Hz. The lower
    // bound of 1 keeps a very slow swell from rounding to none.
    const double swell = std::max(1.0, std::round(t.swellHz * t.seconds)) / t.seconds;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const double w = 2 * random.nextDouble() - 1;
        const double lp = low.step(w);
        const double band = t.noiseLow > 30 ? lp - bass.step(lp) : lp;
        const double time = double(i) / kSampleRate;
        // Moves between 1 and 1 - swellDepth, starting at full level.
        const double gain = 1 - t.swellDepth * (0.5 - 0.5 * std::cos(kTwoPi * swell * time));
        mix[i] += band * t.noiseLevel * gain;
        // The drone is a sine with a quieter one at 1.5 times its pitch, a fifth above.
        if (t.droneLevel > 0)
            mix[i] += t.droneLevel *
                      (std::sin(kTwoPi * t.droneHz * time) + 0.4 * std::sin(kTwoPi * t.droneHz * 1.5 * time));
    }
    // The events, inside the loop (their tails fold back over the start).
    const int events = int(std::round(t.eventsPerSecond * t.seconds));
    // Each event takes three draws in a fixed order: time, pitch, loudness. Adding or moving one
    // changes all later events of the texture.
    for (int e = 0; e < events; ++e) {
        const double at = random.nextDouble() * t.seconds;
        const double f0 = t.eventLow + (t.eventHigh - t.eventLow) * random.nextDouble();
        const double level = t.eventLevel * (0.5 + 0.5 * random.nextDouble());
        const std::size_t start = std::size_t(at * kSampleRate);
        // Six decay times bring the level down to about 0.25 percent. The cap at kTail lets even
        // an event that starts at the very end of the loop fit into the buffer; crystal_chimes, at
        // 1.4 s of decay, meets it.
        const std::size_t span = std::size_t(std::min(kTail, t.eventDecay * 6) * kSampleRate);
        // Summed sample by sample because the pitch may glide; computing the sine from the current
        // pitch times the elapsed time would bend the glide.
        double phase = 0;
        for (std::size_t k = 0; k < span && start + k < mix.size(); ++k) {
            const double time = double(k) / kSampleRate;
            const double f = f0 * std::pow(2.0, t.chirp * std::min(time / t.eventDecay, 1.0));
            phase += kTwoPi * f / kSampleRate;
            // A 2 ms ramp from zero, so that an event does not start with a click.
            const double attack = std::min(1.0, time / 0.002);
            mix[start + k] += std::sin(phase) * level * attack * std::exp(-time / t.eventDecay);
        }
    }
    return loopImage(mix, length, 0.5);
}

QByteArray renderBeat(const Beat& b)
{
    SeededRandom random(seedOf(b.stem));
    // At 80 bpm a beat lasts 0.75 s, a bar 3 s and the loop 24 s.
    const double beat = 60.0 / b.bpm;
    const double bar = 4 * beat;
    const double seconds = 8 * bar; // two bars per chord
    const std::size_t length = std::size_t(std::lround(seconds * kSampleRate));
    std::vector<double> mix(length + std::size_t(kTail * kSampleRate), 0.0);
    // Mixes a voice in for dur seconds, cut at the buffer's end. The voice gets the time since its
    // own start and is called once per sample in order, which the filtered noise voices rely on.
    // It runs before add returns, so capturing locals by reference is fine.
    const auto add = [&](double at, double dur, auto voice) {
        const std::size_t s = std::size_t(std::lround(at * kSampleRate));
        const std::size_t n = std::size_t(dur * kSampleRate);
        for (std::size_t k = 0; k < n && s + k < mix.size(); ++k)
            mix[s + k] += voice(double(k) / kSampleRate);
    };
    for (int c = 0; c < 4; ++c) {
        const double at = c * 2 * bar;
        const int root = b.root + b.degrees[std::size_t(c)];
        // A soft seventh chord held over the two bars.
        for (int interval : {0, 4, 7, 11}) {
            // Odd degrees turn 0, 4, 7, 11 into the minor seventh 0, 3, 7, 10. In lofi_study the
            // first chord is major and the other three, on 5, 3 and 7, are minor.
            const int quality = (b.degrees[std::size_t(c)] % 2) ? (interval == 4 ? 3 : interval == 11 ? 10 : interval)
                                                                 : interval;
            const double f = midiHz(root + quality);
            add(at, 2 * bar, [f, len = 2 * bar](double t) {
                // Fades in over 80 ms and out over the last 300 ms, reaching zero as the next
                // chord begins.
                const double env = std::min(1.0, t / 0.08) * std::min(1.0, (len - t) / 0.3 + 0.0);
                return 0.08 * env * (std::sin(kTwoPi * f * t) + 0.25 * std::sin(kTwoPi * 2 * f * t));
            });
        }
        // The bass: the chord root an octave down, struck once per chord and dying away.
        add(at, 2 * bar, [f = midiHz(root - 12)](double t) { return 0.14 * std::sin(kTwoPi * f * t) * std::exp(-t / 1.8); });
    }
    for (int q = 0; q < 32; ++q) {
        const double at = q * beat;
        // Kick on the first and third beat of a bar, with an extra one on the last beat of each
        // second bar.
        if (q % 4 == 0 || q % 4 == 2 || (q % 8 == 7))
            add(at, 0.35, [](double t) {
                return 0.6 * std::sin(kTwoPi * (48 + 90 * std::exp(-t / 0.04)) * t) * std::exp(-t / 0.12);
            });
        if (q % 4 == 1 || q % 4 == 3) {
            // A fresh filter per hit, so no state carries over from the previous snare.
            OnePole tone(2400);
            add(at, 0.25, [&random, &tone](double t) {
                return 0.25 * tone.step(2 * random.nextDouble() - 1) * std::exp(-t / 0.06);
            });
        }
        for (int h = 0; h < 2; ++h) {
            OnePole body(7000);
            // The off-beat hat comes 20 ms late for a slight swing. Subtracting the low-passed
            // noise leaves only its bright part.
            add(at + h * beat / 2 + (h ? 0.02 : 0), 0.06, [&random, &body](double t) {
                const double w = 2 * random.nextDouble() - 1;
                return 0.08 * (w - body.step(w)) * std::exp(-t / 0.015);
            });
        }
    }
    // Vinyl crackle.
    const int pops = int(seconds * 6);
    // Each pop is a single sample of random sign and size, about six per second.
    for (int p = 0; p < pops; ++p) {
        const std::size_t at = std::size_t(random.nextDouble() * double(length));
        mix[at] += (random.nextBool() ? 1 : -1) * 0.15 * random.nextDouble();
    }
    return loopImage(mix, length, 0.6);
}

QString mp3Path(const char* stem) { return QStringLiteral("audio/") + QLatin1String(stem) + QStringLiteral(".v2.mp3"); }
QString wavPath(const char* stem) { return QStringLiteral("audio/") + QLatin1String(stem) + QStringLiteral(".v2.wav"); }

} // namespace

// Built once on first use, textures before beats, each in table order; the reference stays valid
// until the program exits.
const QStringList& recordingAssetPaths()
{
    static const QStringList paths = [] {
        QStringList out;
        for (const Texture& t : kTextures)
            out.append(QLatin1String(t.stem) == QLatin1String("koi_pond") ? QStringLiteral("audio/koi_pond.mp3")
                                                                         : mp3Path(t.stem));
        for (const Beat& b : kBeats)
            out.append(wavPath(b.stem));
        return out;
    }();
    return paths;
}

QByteArray recordingWav(const QString& assetPath)
{
    for (const Texture& t : kTextures) {
        // The same exception as in recordingAssetPaths: this one path has no ".v2". Change both
        // together, or a listed path would render as empty.
        const bool koi = QLatin1String(t.stem) == QLatin1String("koi_pond");
        if (assetPath == (koi ? QStringLiteral("audio/koi_pond.mp3") : mp3Path(t.stem)))
            return renderTexture(t);
    }
    for (const Beat& b : kBeats) {
        if (assetPath == wavPath(b.stem))
            return renderBeat(b);
    }
    return {};
}

} // namespace tavrin::audio
