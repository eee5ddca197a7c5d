/*
 * Checks two generated loops, the calm pulse and the meditation sound, from composition down to
 * WAV bytes. composeCalm turns a seed and a beat count into timed pulses, which the first tests
 * inspect directly. renderCalm turns such pulses into a WAV, judged by size, header fields and
 * sample peaks, or compared with the render of a slightly altered beat. At 22050 samples a second
 * and two bytes each, 92 s give 4057200 bytes after the 44-byte header.
 */
#include "audio/calm_song.h"
#include "support/wav_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::audio;
using tavrin::test::wavSamples;
using tavrin::test::wavU32;

namespace {

int count(const CalmBeat& beat, PulseKind kind)
{
    int n = 0;
    for (const Pulse& p : beat.pulses)
        n += p.kind == kind ? 1 : 0;
    return n;
}

// The range is cut at the end of the data, so one that lies wholly past it gives 0. Samples widen
// to int first because the magnitude of -32768 does not fit in 16 bits.
int peakOf(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    int p = 0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i)
        p = std::max(p, std::abs(int(samples[i])));
    return p;
}

} // namespace

TEST(ComposeCalm, BeatsOfLubDubAndSometimesABubble)
{
    const CalmBeat beat = composeCalm(0);
    EXPECT_EQ(beat.seconds, 1.15 * 80);
    // 80 lubs, 80 dubs and 24 bubbles; with the two counts below, the number of dubs follows.
    EXPECT_EQ(beat.pulses.size(), 184);
    EXPECT_EQ(count(beat, PulseKind::bubble), 24);
    EXPECT_EQ(count(beat, PulseKind::lub), 80);

    int beatIndex = -1;
    double lubAt = 0, lubGain = 0;
    for (qsizetype i = 0; i < beat.pulses.size(); ++i) {
        const Pulse& p = beat.pulses[i];
        // Read before the switch raises beatIndex: right for a bubble, but one beat behind for a
        // lub, which works out its own time.
        const double t = 1.15 * beatIndex;
        switch (p.kind) {
        case PulseKind::lub:
            ++beatIndex;
            // A lub may stray 10 ms either side of its beat, so the first can fall before 0 s.
            EXPECT_NEAR(p.at, 1.15 * beatIndex, 0.01 + 1e-12);
            EXPECT_GE(p.gain, 0.92);
            EXPECT_LT(p.gain, 1.0);
            lubAt = p.at;
            lubGain = p.gain;
            break;
        case PulseKind::dub:
            ASSERT_EQ(beat.pulses[i - 1].kind, PulseKind::lub);
            // Timed from the lub as played, not from the beat, so both shift together.
            EXPECT_DOUBLE_EQ(p.at, lubAt + 0.29);
            EXPECT_DOUBLE_EQ(p.gain, 0.62 * lubGain);
            break;
        case PulseKind::bubble:
            ASSERT_EQ(beat.pulses[i - 1].kind, PulseKind::dub);
            // Timed from the beat itself; the window closes well before the next lub, due 1.14 s
            // in at the earliest.
            EXPECT_GE(p.at, t + 0.55);
            EXPECT_LT(p.at, t + 0.90);
            EXPECT_GE(p.gain, 0.22);
            EXPECT_LT(p.gain, 0.38);
            break;
        }
    }
    // With 80 beats every pulse has rung out before the loop ends.
    for (const Pulse& p : beat.pulses)
        EXPECT_LT(p.at + (p.kind == PulseKind::bubble ? 0.2 : 0.42), beat.seconds);

    EXPECT_EQ(composeCalm(0), beat);
    EXPECT_NE(composeCalm(1), beat);
}

TEST(ComposeCalm, BeatsAreClamped)
{
    // 575 s is 500 beats of 1.15 s, the most that any count gives.
    const std::pair<int, double> cases[] = {{0, 0}, {-4, 0}, {1, 1.15}, {500, 575}, {1 << 30, 575}};
    for (const auto& [beats, seconds] : cases) {
        const CalmBeat beat = composeCalm(7, beats);
        EXPECT_DOUBLE_EQ(beat.seconds, seconds) << beats;
        EXPECT_EQ(count(beat, PulseKind::lub), int(std::lround(seconds / 1.15))) << beats;
    }
}

TEST(RenderCalm, NinetyTwoSecondLoop)
{
    const QByteArray wav = renderCalm(composeCalm(0));
    EXPECT_EQ(wav.size(), 4057244);
    // The RIFF size leaves out the file's first 8 bytes: 4057244 - 8.
    EXPECT_EQ(wavU32(wav, 4), 4057236u);
    EXPECT_EQ(wavU32(wav, 40), 4057200u);
    const auto samples = wavSamples(wav);
    // The first lub sounds at about 7.7 ms, the dub 0.29 s later.
    EXPECT_GT(peakOf(samples, 0, 9000), 3000);
    EXPECT_GT(peakOf(samples, 6400, 15000), 2000);
    EXPECT_EQ(renderCalm(composeCalm(0)), wav);
}

TEST(RenderCalm, LubBeforeTheFirstSampleIsSkipped)
{
    CalmBeat beat = composeCalm(3);
    ASSERT_EQ(beat.pulses.front().kind, PulseKind::lub);
    ASSERT_NEAR(beat.pulses.front().at, -0.0077, 0.0001);
    CalmBeat without = beat;
    without.pulses.removeFirst();
    // The lub is dropped whole, even the part that would ring after 0 s.
    EXPECT_EQ(renderCalm(beat), renderCalm(without));
    // Moved to 0 s, the same lub does sound.
    CalmBeat moved = beat;
    moved.pulses.first().at = 0;
    EXPECT_NE(renderCalm(moved), renderCalm(without));
}

TEST(RenderCalm, TailRingsOnAtTheStartOfTheLoop)
{
    const auto startPeak = [](double at) {
        const CalmBeat beat{{{at, PulseKind::lub, 1.0}}, 10};
        return peakOf(wavSamples(renderCalm(beat)), 0, 2000);
    };
    // A lub at 5 s has died away long before the 10 s loop ends, so nothing wraps round.
    EXPECT_EQ(startPeak(5.0), 0);
    EXPECT_GT(startPeak(9.95), 1000); // 50 ms before the end: heard at the start
}

TEST(RenderCalm, LengthAndTimesAreClamped)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, qsizetype> lengths[] = {{nan, 44}, {-1, 44}, {0, 44}, {1, 44 + 44100}};
    for (const auto& [seconds, size] : lengths)
        EXPECT_EQ(renderCalm(CalmBeat{{{0.1, PulseKind::dub, 1}}, seconds}).size(), size) << seconds;
    // An endless length is cut to the same 575 s as the longest composition.
    EXPECT_EQ(renderCalm(CalmBeat{{}, inf}).size(), 44 + 2 * qsizetype(575 * 22050));

    const CalmBeat odd{{{nan, PulseKind::lub, 1}, {inf, PulseKind::dub, 1}, {-inf, PulseKind::bubble, 1},
                        {1e300, PulseKind::lub, 1}},
                       1};
    // Pulses at impossible times add nothing: the result equals a silent second.
    EXPECT_EQ(renderCalm(odd), renderCalm(CalmBeat{{}, 1}));
}

TEST(RenderMeditation, LoopsSeamlesslyAndVariesBySeed)
{
    const QByteArray wav = renderMeditation(0);
    EXPECT_EQ(wav.size(), 4057244);
    EXPECT_EQ(wavU32(wav, 40), 4057200u);
    const auto samples = wavSamples(wav);
    // The warm-up pass starts the filters where the loop ends, so the jump
    // from the last sample to the first is no bigger than any step inside.
    int largestStep = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
    EXPECT_LE(std::abs(samples.front() - samples.back()), largestStep);
    EXPECT_NE(samples.front(), 0);
    // The breath bed sounds between the beats (the dub of beat 0 has rung
    // out by 0.75 s and the lub of beat 1 comes at 1.15 s).
    EXPECT_GT(peakOf(samples, 22050 * 78 / 100, 22050 * 108 / 100), 30);

    EXPECT_EQ(renderMeditation(0), wav);
    EXPECT_NE(renderMeditation(1), wav);
    EXPECT_NE(renderCalm(composeCalm(0)), wav);
}
