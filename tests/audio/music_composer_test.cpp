/*
 * Pins down the music composer and the list of track names by exact values, so a change in the
 * order or number of random draws makes a test fail. The composer tests read a finished song back
 * note by note, with one bass note per chord on channel 1 and the melody on channel 0. Expected
 * values come from a second generator of the same seed, which repeats the draws of the code under
 * test.
 */
#include "audio/music_composer.h"
#include "audio/soft_voice.h"
#include "audio/track_names.h"
#include "platform/base/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::audio;

namespace {

constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};

// Gives the semitones from the key's root to a scale degree counted from 0, for degrees below 0
// and above 6 too. In major, degree 8 is 12 + 2 = 14 and degree -1 is -12 + 11 = -1.
int degreePitch(bool major, int degree)
{
    const auto& scale = major ? kMajor : kMinor;
    // C++ division truncates toward zero, so -1 / 7 would be 0 and leave -1 as the index. The
    // second form rounds down: degree -7 gives octave -1 and index 0, degree -8 gives octave -2
    // and index 6.
    const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    return 12 * octave + scale[std::size_t(degree - 7 * octave)];
}

int chordCount(const ComposedTrack& t)
{
    int n = 0;
    for (const ChipNote& note : t.song.notes)
        n += note.channel == 1 ? 1 : 0;
    return n;
}

} // namespace

TEST(ComposeTrack, KnownSeedsReplay)
{
    const ComposedTrack t = composeTrack(12345, 180);
    EXPECT_EQ(t.bpm, 115);
    EXPECT_FALSE(t.major);
    EXPECT_EQ(chordCount(t), 43);
    EXPECT_EQ(t.song.notes.size(), 346);
    // A chord lasts eight beats, about 4.17 s at 115 BPM, so 180 s holds 43.1 chords and becomes
    // 43, or about 179.5 s.
    EXPECT_DOUBLE_EQ(t.seconds, 43 * 60.0 / 115 * 8);
    EXPECT_EQ(t.song.seconds, t.seconds);
    // Key 8 (A flat) minor: every note is in A flat natural minor.
    for (const ChipNote& n : t.song.notes) {
        const int pc = ((n.note - 8) % 12 + 12) % 12;
        EXPECT_NE(std::find(kMinor.begin(), kMinor.end(), pc), kMinor.end()) << n.note;
    }
    // A 44-byte header, then two bytes per sample: 179.478 s at 22050 Hz is 3957495.65 samples,
    // rounded up.
    EXPECT_EQ(renderSoft(t.song).size(), 44 + 2 * 3957496);

    const ComposedTrack slow = composeTrack(147, 60);
    EXPECT_EQ(slow.bpm, 78);
    EXPECT_EQ(chordCount(slow), 10);
    EXPECT_DOUBLE_EQ(slow.seconds, 10 * 60.0 / 78 * 8); // about 61.5 s

    EXPECT_EQ(composeTrack(12345, 180), t);
    EXPECT_NE(composeTrack(12346, 180), t);
}

TEST(ComposeTrack, WishedLengthIsClampedToWholeChords)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int> cases[] = {{0, 4}, {-50, 4}, {nan, 4}, {-inf, 4}, {10000, 400}, {inf, 400}};
    for (const auto& [seconds, chords] : cases) {
        const ComposedTrack t = composeTrack(147, seconds);
        EXPECT_EQ(chordCount(t), chords) << seconds;
        EXPECT_DOUBLE_EQ(t.seconds, chords * 60.0 / 78 * 8) << seconds; // seed 147: 78 BPM
    }
}

// Rebuilds each chord's frame from the first draws (key, mode, tempo,
// progression) and checks the bass and the melody walk against it.
TEST(ComposeTrack, BassAndMelodyFollowTheChords)
{
    constexpr std::array<std::array<int, 4>, 4> progressions = {{{0, 4, 5, 3}, {0, 3, 4, 0}, {5, 3, 0, 4}, {0, 5, 3, 4}}};
    bool sawCMajorRoot = false, sawAMinorVi = false;
    for (int seed = 0; seed < 300; ++seed) {
        // The draws below must keep this order, since each one moves the generator on for those
        // after it.
        SeededRandom r(static_cast<std::uint64_t>(seed));
        const int key = int(r.nextInt(12));
        const bool major = r.nextBool();
        const int bpm = 78 + int(r.nextInt(53));
        const auto& progression = progressions[std::size_t(r.nextInt(4))];
        const ComposedTrack t = composeTrack(seed, 90);
        ASSERT_EQ(t.bpm, bpm);
        ASSERT_EQ(t.major, major);
        const double beat = 60.0 / bpm;
        const double c = beat * 8;

        int chord = -1;
        int g = 0;
        bool first = false;
        double beats = 0;
        for (const ChipNote& n : t.song.notes) {
            // The loop needs each chord's bass note to come ahead of its melody notes in the list,
            // as it sets the frame they are checked against.
            if (n.channel == 1) {
                    ++chord;
                g = progression[std::size_t(chord % 4)];
                ASSERT_EQ(n.note, 36 + key + degreePitch(major, g)) << seed;
                EXPECT_DOUBLE_EQ(n.start, chord * c);
                EXPECT_DOUBLE_EQ(n.end, chord * c + 0.92 * c);
                EXPECT_EQ(n.velocity, 88);
                first = true;
                beats = 0;
                if (key == 0 && major && g == 0)
                    sawCMajorRoot = true;
                if (key == 9 && !major && g == 5) {
                    // 36 + 9 + 8: the sixth degree of A minor lies 8 semitones above the root.
                    EXPECT_EQ(n.note, 53);
                    sawAMinorVi = true;
                }
                continue;
            }
            ASSERT_EQ(n.channel, 0);
            const int low = 60 + key + degreePitch(major, g - 1);
            const int high = 60 + key + degreePitch(major, g + 8);
            EXPECT_GE(n.note, low) << seed;
            EXPECT_LE(n.note, high) << seed;
            if (first) {
                // The walk starts on g + 2 and steps before its first note.
                std::vector<int> allowed;
                // One or two scale steps either way from g + 2; staying on it is not allowed.
                for (const int d : {g, g + 1, g + 3, g + 4})
                    allowed.push_back(60 + key + degreePitch(major, d));
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), n.note), allowed.end()) << seed;
                first = false;
            }
            EXPECT_GE(n.velocity, 66);
            EXPECT_LE(n.velocity, 95);
            EXPECT_GE(n.start, chord * c - 1e-9);
            EXPECT_LT(n.end, (chord + 1) * c);
            // Half, one or two beats, or what is left of the eight.
            const double length = (n.end - n.start) / (beat * 0.85);
            EXPECT_NEAR(length * 2, std::round(length * 2), 1e-9) << length;
            EXPECT_GE(length, 0.5 - 1e-9);
            EXPECT_LE(length, 2 + 1e-9);
            beats = (n.start - chord * c) / beat + length;
            EXPECT_LE(beats, 8 + 1e-9);
        }
    }
    // Without these two flags the seeds might never reach the cases and the test would still pass.
    EXPECT_TRUE(sawCMajorRoot);
    EXPECT_TRUE(sawAMinorVi);
}

TEST(TrackNames, FixedListOf120)
{
    const auto& names = trackNames();
    ASSERT_EQ(names.size(), 120);
    EXPECT_EQ(names.front(), QStringLiteral("Ember"));
    EXPECT_EQ(names[60], QStringLiteral("Undertow"));
    EXPECT_EQ(names.back(), QStringLiteral("Knot"));
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 120);
}

TEST(TrackNames, PicksAnUnusedNameFromTheCallersGenerator)
{
    const auto& names = trackNames();
    QSet<QString> allButKnot(names.begin(), names.end() - 1);
    SeededRandom r(3);
    EXPECT_EQ(pickTrackName(allButKnot, r), QStringLiteral("Knot"));

    // Nothing used: one draw below 120 indexes the list.
    SeededRandom a(11), b(11);
    EXPECT_EQ(pickTrackName({}, a), names[qsizetype(b.nextInt(120))]);
    // Equal next values show that the pick took as much from its generator as the one nextInt(120)
    // did.
    EXPECT_EQ(a.nextU64(), b.nextU64());

    // Used names drop out and the rest keep their order.
    const QSet<QString> used = {names[0], names[1], names[2]};
    SeededRandom c(11), d(11);
    // 120 - 3 = 117 names are left, and index 0 among them is names[3].
    EXPECT_EQ(pickTrackName(used, c), names[3 + qsizetype(d.nextInt(117))]);

    // All in use: names repeat, drawn from the whole list.
    const QSet<QString> all(names.begin(), names.end());
    SeededRandom e(5), f(5);
    EXPECT_EQ(pickTrackName(all, e), names[qsizetype(f.nextInt(120))]);
    // Names the list does not hold change nothing.
    SeededRandom g(5), h(5);
    EXPECT_EQ(pickTrackName({QStringLiteral("Mine")}, g), pickTrackName({}, h));
}
