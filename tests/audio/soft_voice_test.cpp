#include "audio/soft_voice.h"
#include "audio/wav_image.h"
#include "support/wav_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::audio;
using tavrin::test::wavSamples;
using tavrin::test::wavU32;

namespace {

ChipSong oneNote(double seconds, ChipNote note)
{
    return ChipSong{{note}, seconds};
}

bool silent(const std::vector<std::int16_t>& samples)
{
    for (const auto s : samples) {
        if (s != 0)
            return false;
    }
    return true;
}

} // namespace

TEST(WavImage, HeaderIsTheBare44ByteForm)
{
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768};
    const QByteArray wav = wavImage(samples);
    ASSERT_EQ(wav.size(), 44 + 10);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wavU32(wav, 4), 36u + 10u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(wavU32(wav, 16), 16u);
    EXPECT_EQ(wavU32(wav, 20), 1u | 1u << 16); // PCM, one channel
    EXPECT_EQ(wavU32(wav, 24), 22050u);
    EXPECT_EQ(wavU32(wav, 28), 44100u);
    EXPECT_EQ(wavU32(wav, 32), 2u | 16u << 16); // frame of 2 bytes, 16 bits
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(wavU32(wav, 40), 10u);
    EXPECT_EQ(wavSamples(wav), samples);
    EXPECT_EQ(wav.mid(44, 4), QByteArray("\x00\x00\x01\x00", 4)); // little-endian

    EXPECT_EQ(wavImage({}).size(), 44);
}

TEST(Mastering, ShapesClampsAndFiltersToTheExpectedSamples)
{
    struct Case {
        float level;
        std::int16_t first, last;
    };
    // k = 1 - exp(-2 pi 520 / 22050): the second low-pass reaches k^2 after one sample.
    const Case cases[] = {
        {1.5f, 621, 32766},   // over 1 clamps to exactly 1
        {-1.5f, -621, -32766},
        {1.0f, 414, 21844},   // exactly 1 is still shaped: 2/3
        {0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<float> mix(22050, c.level);
        const auto out = wavSamples(masteredWav(mix, 520));
        ASSERT_EQ(out.size(), mix.size());
        EXPECT_EQ(out.front(), c.first) << c.level;
        EXPECT_EQ(out.back(), c.last) << c.level;
    }
    // The curve jumps at 1: just inside is soft, just outside is full scale.
    EXPECT_LT(wavSamples(masteredWav(std::vector<float>(22050, 0.999f), 520)).back(), 21900);
    EXPECT_EQ(wavSamples(masteredWav(std::vector<float>(22050, 1.001f), 520)).back(), 32766);

    // A warm-up pass starts the output with the state the first pass left.
    const auto warm = wavSamples(masteredWav(std::vector<float>(22050, 1.5f), 520, true));
    EXPECT_EQ(warm.front(), 32766);
}

TEST(SoftVoice, LengthIsClampedBeforeAllocating)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::uint32_t> cases[] = {
        {250, 4410000}, {200, 4410000}, {inf, 4410000}, {1.00001, 22051}, {1, 22050},
        {0, 0},         {-3, 0},        {std::nan(""), 0},
    };
    for (const auto& [seconds, samples] : cases) {
        const QByteArray wav = renderSoft(ChipSong{{}, seconds});
        EXPECT_EQ(wav.size(), 44 + 2 * qsizetype(samples)) << seconds;
        EXPECT_EQ(wavU32(wav, 40), 2 * samples) << seconds;
        EXPECT_TRUE(silent(wavSamples(wav))) << seconds;
    }
}

TEST(SoftVoice, NotesFoldIntoTheLowOctaves)
{
    const auto render = [](int note) { return renderSoft(oneNote(2, {0.1, 1.0, note, 0, 100})); };
    const QByteArray c3 = render(48);
    EXPECT_FALSE(silent(wavSamples(c3)));
    EXPECT_EQ(render(60), c3);
    EXPECT_EQ(render(96), c3);
    EXPECT_EQ(render(20), render(44));
    EXPECT_EQ(render(56), render(44));
    EXPECT_EQ(render(32), render(44));
    EXPECT_NE(render(33), render(45)); // both inside A1..G3: an octave apart
}

TEST(SoftVoice, SilentNotes)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const ChipNote cases[] = {
        {0.5, 1.0, 60, 9, 100},   // percussion
        {2.0, 2.5, 60, 0, 100},   // starts at the song's end
        {-0.1, 1.0, 60, 0, 100},  // first sample before 0
        {nan, 1.0, 60, 0, 100},
        {0.5, nan, 60, 0, 100},
        {0.5, inf, 60, 0, 100},
        {-inf, 1.0, 60, 0, 100},
        {0.5, -1.0, 60, 0, 100},  // ends (with its release) before it starts
    };
    for (const ChipNote& note : cases)
        EXPECT_TRUE(silent(wavSamples(renderSoft(oneNote(2, note))))) << note.start << " " << note.end;
    // Half a sample before 0 still rounds to sample 0 and sounds.
    EXPECT_FALSE(silent(wavSamples(renderSoft(oneNote(2, {-0.00002, 1.0, 60, 0, 100})))));
}

TEST(SoftVoice, ZeroLengthNoteRingsForItsReleaseOnly)
{
    const auto samples = wavSamples(renderSoft(oneNote(3, {1.0, 1.0, 57, 0, 127})));
    const int start = 22050;
    const int cut = start + 9923; // 0.45 s later, rounded
    int first = -1, last = -1;
    for (int i = 0; i < int(samples.size()); ++i) {
        if (samples[std::size_t(i)] != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    EXPECT_GE(first, start);
    EXPECT_LT(first, start + 200); // the attack opens within a few milliseconds
    // Release of a 0.05 s hold, cut at 0.45 s; the filters ring out briefly.
    EXPECT_GT(last, cut - 2000);
    EXPECT_LT(last, cut + 300);
}

// Notes of one pitch share their partials; a long note must ring on without
// a jump in phase, and another note of that pitch changes nothing of it.
TEST(SoftVoice, LongNotesRingOnSmoothly)
{
    const ChipNote longNote{0.0, 10.0, 45, 0, 100};
    const auto alone = wavSamples(renderSoft(ChipSong{{longNote}, 14}));
    const auto shared = wavSamples(renderSoft(ChipSong{{{12.0, 12.5, 45, 0, 100}, longNote}, 14}));
    ASSERT_EQ(alone.size(), shared.size());
    EXPECT_TRUE(std::equal(alone.begin(), alone.begin() + 11 * 22050, shared.begin()));

    const auto largestStep = [&](int from, int to) {
        int step = 0;
        for (int i = from + 1; i < to; ++i)
            step = std::max(step, std::abs(alone[std::size_t(i)] - alone[std::size_t(i - 1)]));
        return step;
    };
    const int early = largestStep(22050, 2 * 22050);
    EXPECT_GT(early, 0);
    EXPECT_LE(largestStep(22050, 9 * 22050), early * 21 / 20);
}

TEST(SoftVoice, LongSongsAreCutAt200Seconds)
{
    ChipSong song{{{199.5, 205, 50, 0, 90}, {200, 201, 50, 0, 90}}, 260};
    const auto samples = wavSamples(renderSoft(song));
    ASSERT_EQ(samples.size(), 4410000u);
    EXPECT_NE(samples.back(), 0); // still sounding when cut
    ChipSong later{{{200, 201, 50, 0, 90}}, 260};
    EXPECT_TRUE(silent(wavSamples(renderSoft(later))));
}

TEST(SoftVoice, LouderVelocityAndNotesMixTogether)
{
    const auto peak = [](const ChipSong& song) {
        int p = 0;
        for (const auto s : wavSamples(renderSoft(song)))
            p = std::max(p, std::abs(int(s)));
        return p;
    };
    const int soft = peak(oneNote(2, {0.1, 1.0, 45, 0, 0}));
    const int loud = peak(oneNote(2, {0.1, 1.0, 45, 0, 127}));
    EXPECT_GT(soft, 0);
    EXPECT_GT(loud, soft);
    EXPECT_LT(loud, 32767);
    // Gains scale as 0.55 : 1 before the gentle shaper.
    EXPECT_NEAR(double(soft) / loud, 0.55, 0.03);
    const int chord = peak(ChipSong{{{0.1, 1.0, 45, 0, 127}, {0.1, 1.0, 52, 0, 127}}, 2});
    EXPECT_GT(chord, loud);
}
