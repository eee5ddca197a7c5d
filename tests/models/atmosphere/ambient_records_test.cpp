/*
 * Checks how ambient settings, sounds, scenes, generated tracks and chip music are stored as text
 * or looked up by id. The JSON cases build their input through q(), decode it and compare fields,
 * or encode a value, compare the exact text and decode it again, so key order and number format
 * count as part of the stored form. Reading is expected to be tolerant: a bad value falls back to
 * a default or drops its own entry without spoiling its neighbours. The colour cases push colours
 * through apply() to compare what matrices do. No state passes between tests.
 */
#include "models/atmosphere/ambient_records.h"
#include "models/atmosphere/ambient_sound.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to stand in the
// global namespace, where QString lives. Inside the anonymous namespace below it would not be
// found, and failures would print the string in a less readable form.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

AmbientTuning tuned(const char* jsonText) { return decodeAmbientTuning(q(jsonText)); }

// Applies a 4 x 5 colour matrix to an RGBA colour in 0..1.
std::array<double, 4> apply(const std::array<double, 20>& m, std::array<double, 4> c)
{
    // The matrix is stored row by row, five numbers to a row, so output channel 1 uses entries 5
    // to 9. The fifth entry is a constant added after the products. Results are not clamped, which
    // lets the tests compare exact arithmetic.
    std::array<double, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[std::size_t(i)] = m[std::size_t(i * 5)] * c[0] + m[std::size_t(i * 5 + 1)] * c[1] +
                              m[std::size_t(i * 5 + 2)] * c[2] + m[std::size_t(i * 5 + 3)] * c[3] +
                              m[std::size_t(i * 5 + 4)];
    return out;
}

} // namespace

// ---- tuning ----

TEST(AmbientTuning, DefaultsAndTheirText)
{
    // Broken JSON, an empty text and valid JSON of the wrong top-level type must give plain
    // defaults instead of an error.
    for (const char* text : {"", "{}", "[]", "null", "not json", "\"text\""})
        EXPECT_TRUE(tuned(text).isDefault()) << text;
    EXPECT_TRUE(decodeAmbientTuning(std::nullopt).isDefault());
    const QString text = encodeAmbientTuning(AmbientTuning{});
    // These five keys are written even at their default values, and whole reals keep their ".0".
    // The remaining settings are absent because they still have their defaults.
    EXPECT_EQ(text, q(R"({"opacity":1.0,"hue":0.0,"saturation":1.0,"waveSpeed":1.0,"mono":true})"));
    EXPECT_TRUE(decodeAmbientTuning(text).isDefault());
}

TEST(AmbientTuning, NormalisesEachKeyOnItsOwn)
{
    // One object mixes good and bad values, to show that a bad key does not disturb the others:
    // waveSpeed keeps 2.5 although its neighbour saturation is a string and falls back to 1.0.
    const AmbientTuning t = tuned(R"({"opacity":7,"hue":-20,"saturation":"1.5","waveSpeed":2.5,
        "mono":"no","particleOverride":"","soundOverride":"rain","clockStyle":"Bold","bunny":false,
        "useThemeBackground":0,"idleClockTimeoutSeconds":12.6})");
    EXPECT_EQ(t.opacity, 1.0);
    EXPECT_EQ(t.hue, 0.0);
    EXPECT_EQ(t.saturation, 1.0);
    EXPECT_EQ(t.waveSpeed, 2.5);
    // Neither the string "no" nor the number 0 is taken as false; both keys keep their default of
    // true.
    EXPECT_TRUE(t.mono);
    EXPECT_TRUE(t.useThemeBackground);
    EXPECT_EQ(t.particleOverride, std::nullopt);
    EXPECT_EQ(t.soundOverride, q("rain"));
    // Style names match by exact case, so "Bold" falls back to "glass", while "bold" is accepted
    // further down.
    EXPECT_EQ(t.clockStyle, q("glass"));
    EXPECT_EQ(t.bunny, false);
    EXPECT_EQ(t.idleClockTimeoutSeconds, 13);

    // Numbers are rounded and held within 10 to 3600, so 12.5 gives 13 and 4 gives 10. 1e300 is
    // far beyond qint64 and must still end at 3600. A value that is not a number gives the default
    // 60, even a quoted "30".
    const std::pair<const char*, qint64> timeouts[] = {
        {"4", 10}, {"12.5", 13}, {"-12.5", 10}, {"99999", 3600}, {"1e300", 3600}, {"\"30\"", 60}, {"null", 60}};
    for (const auto& [value, expected] : timeouts) {
        const QString text = q(R"({"idleClockTimeoutSeconds":)") + q(value) + q("}");
        EXPECT_EQ(decodeAmbientTuning(text).idleClockTimeoutSeconds, expected) << value;
    }
    EXPECT_EQ(tuned(R"({"clockStyle":"bold"})").clockStyle, q("bold"));
    EXPECT_FALSE(tuned(R"({"mono":false})").mono);
}

TEST(AmbientTuning, WritesOnlyWhatDiffersAndRoundTrips)
{
    // Saturation, waveSpeed and mono are left out on purpose: copyWith keeps their defaults, yet
    // the expected text below still contains them. Designated initialisers must follow the order
    // in which the fields are declared.
    const AmbientTuning t = AmbientTuning{}.copyWith({
        .opacity = 0.5,
        .hue = 90.0,
        .useThemeBackground = false,
        .staticWallpaper = true,
        .particleOverride = q("fireflies"),
        .useThemeSound = true,
        .idleClockTimeoutSeconds = 120,
        .clockStyle = q("editorial"),
        .clock24h = true,
        .bunny = true,
    });
    EXPECT_EQ(encodeAmbientTuning(t),
              q(R"({"opacity":0.5,"hue":90.0,"saturation":1.0,"waveSpeed":1.0,"mono":true,)"
                R"("useThemeBackground":false,"staticWallpaper":true,"particleOverride":"fireflies",)"
                R"("useThemeSound":true,"idleClockTimeoutSeconds":120,"clockStyle":"editorial",)"
                R"("clock24h":true,"bunny":true})"));
    EXPECT_EQ(decodeAmbientTuning(encodeAmbientTuning(t)), t);
    EXPECT_FALSE(t.isDefault());

    // A clear flag wins over a value given in the same call.
    const AmbientTuning cleared = t.copyWith({.soundOverride = q("rain"), .clearSoundOverride = true});
    EXPECT_EQ(cleared.soundOverride, std::nullopt);
    // t holds "fireflies" here, so the flag has to remove a stored value, not merely cancel an
    // argument.
    EXPECT_EQ(t.copyWith({.clearParticleOverride = true}).particleOverride, std::nullopt);

    // A non-finite real that copyWith let through is written as its default.
    const AmbientTuning odd = AmbientTuning{}.copyWith({.opacity = std::nan("")});
    EXPECT_TRUE(decodeAmbientTuning(encodeAmbientTuning(odd)).isDefault());
}

TEST(AmbientTuning, ColourFilter)
{
    // Opacity alone needs no colour matrix; with hue and saturation at their defaults there is no
    // filter at all.
    EXPECT_EQ(AmbientTuning{}.copyWith({.opacity = 0.5}).colorFilter(), std::nullopt);

    // hue 180 after saturation 0: grey stays grey, colours become grey.
    const auto grey = AmbientTuning{}.copyWith({.hue = 180.0, .saturation = 0.0}).colorFilter();
    // Stops the test here when there is no filter, since the next lines dereference it.
    ASSERT_TRUE(grey);
    const auto red = apply(*grey, {1, 0, 0, 1});
    EXPECT_NEAR(red[0], red[1], 1e-9);
    EXPECT_NEAR(red[1], red[2], 1e-9);
    // At saturation 0 pure red leaves its luminance weight, 0.213, in each colour channel, and the
    // hue turn then has no colour left to rotate.
    EXPECT_NEAR(red[0], 0.213, 1e-9);
    EXPECT_NEAR(red[3], 1.0, 1e-12);

    // Saturation alone is the feColorMatrix saturate matrix.
    const auto half = AmbientTuning{}.copyWith({.saturation = 0.5}).colorFilter();
    // Halfway to grey, the red diagonal entry is 0.213 + 0.3935 = 0.6065 and the green share of
    // red is 0.3575.
    EXPECT_NEAR((*half)[0], 0.213 + 0.787 * 0.5, 1e-12);
    EXPECT_NEAR((*half)[1], 0.715 - 0.715 * 0.5, 1e-12);
    // Hue alone: 360 degrees is (nearly) the identity, rows summing to 1.
    const auto full = AmbientTuning{}.copyWith({.hue = 360.0}).colorFilter();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_NEAR((*full)[std::size_t(i * 5 + j)], i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;

    // The saturation is applied first: the product is hue x saturation.
    const auto h = AmbientTuning::_hueMatrix(1.0);
    const auto s = AmbientTuning::_saturationMatrix(0.3);
    // Matrix products do not commute. The right-hand factor acts on the colour first, so swapping
    // h and s here would no longer match the two-step result below.
    const auto c = AmbientTuning::_compose(h, s);
    const std::array<double, 4> colour{0.2, 0.6, 0.9, 1};
    const auto twoSteps = apply(h, apply(s, colour));
    const auto oneStep = apply(c, colour);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(oneStep[std::size_t(i)], twoSteps[std::size_t(i)], 1e-12);
}

// ---- sounds ----

TEST(AmbientSound, CatalogueLookupsAndPaths)
{
    EXPECT_EQ(AmbientSoundX::fromId(q("rain")), AmbientSound::rain);
    // Ids are compared exactly: no case folding, no trimming.
    for (const char* id : {"Rain", "rain ", ""})
        EXPECT_EQ(AmbientSoundX::fromId(q(id)), std::nullopt) << id;
    EXPECT_EQ(AmbientSoundX::fromId(std::nullopt), std::nullopt);

    // Extension, ".v2" suffix and even the base name vary between sounds (calm is stored as
    // calm_pad.wav), so a path cannot be derived from the id by one rule.
    EXPECT_EQ(AmbientSoundX::assetPath(AmbientSound::lofiRain), q("audio/lofi_rain.v2.wav"));
    EXPECT_EQ(AmbientSoundX::assetPath(AmbientSound::rain), q("audio/rain.v2.mp3"));
    EXPECT_EQ(AmbientSoundX::assetPath(AmbientSound::koiPond), q("audio/koi_pond.mp3"));
    EXPECT_EQ(AmbientSoundX::assetPath(AmbientSound::calm), q("audio/calm_pad.wav"));
    EXPECT_EQ(AmbientSoundX::assetPath(AmbientSound::brown), q("audio/brown_noise.v2.mp3"));
    EXPECT_EQ(AmbientSoundX::assetPath(AmbientSound::realLofiHipHop), q("audio/real_lofi_hiphop.v2.mp3"));
    EXPECT_EQ(AmbientSoundX::label(AmbientSound::calm), q("Heartbeat"));
    EXPECT_EQ(AmbientSoundX::label(AmbientSound::nightCrickets), q("Night owl"));
    EXPECT_EQ(AmbientSoundX::label(AmbientSound::cafeMurmur), q("Cozy café"));

    // The sizes add up to 5 + 4 + 8 + 6 + 5 = 28. A sound listed in two groups would be inserted
    // once, leaving the set smaller than 28, so the final count proves that the groups do not
    // overlap.
    QSet<int> seen;
    const std::pair<SoundGroup, int> sizes[] = {
        {SoundGroup::focus, 5}, {SoundGroup::weather, 4}, {SoundGroup::nature, 8}, {SoundGroup::beats, 6},
        {SoundGroup::music, 5}};
    for (const auto& [group, size] : sizes) {
        const QList<AmbientSound> members = AmbientSoundX::inGroup(group);
        EXPECT_EQ(members.size(), size) << toName(group).toStdString();
        for (AmbientSound s : members)
            seen.insert(int(s));
    }
    EXPECT_EQ(seen.size(), 28);
    for (AmbientSound s : AmbientSoundX::all()) {
        EXPECT_EQ(AmbientSoundX::fromId(AmbientSoundX::id(s)), s);
        EXPECT_FALSE(AmbientSoundX::label(s).isEmpty());
    }
}

// ---- scenes ----

TEST(AmbientScene, StoredListIsTolerant)
{
    const QList<AmbientScene> scenes{{q("/v.mp4"), AmbientSceneKind::video, q("/v.png")},
                                     {q("/p.jpg"), AmbientSceneKind::image, std::nullopt}};
    const QString text = encodeAmbientScenes(scenes);
    // A scene without a thumbnail omits the key instead of writing null.
    EXPECT_EQ(text, q(R"([{"path":"/v.mp4","kind":"video","thumbPath":"/v.png"},{"path":"/p.jpg","kind":"image"}])"));
    EXPECT_EQ(decodeAmbientScenes(text), scenes);

    // Entries with an empty or missing path, and the bare number, are dropped. A wrong kind or
    // thumbPath costs just that field: "Video" reads as image and the numeric thumbnail as none.
    const QList<AmbientScene> read = decodeAmbientScenes(q(R"([
        {"path":"/a.mp4","kind":"Video"},
        {"path":"","kind":"video"},
        {"kind":"video"},
        7,
        {"path":"/b.mp4","kind":"video","thumbPath":12}
    ])"));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].kind, AmbientSceneKind::image);
    EXPECT_EQ(read[1].kind, AmbientSceneKind::video);
    EXPECT_EQ(read[1].thumbPath, std::nullopt);
    for (const char* bad : {"", "{", "{}", "null"})
        EXPECT_TRUE(decodeAmbientScenes(q(bad)).isEmpty()) << bad;
}

// ---- generated tracks ----

TEST(GeneratedTrack, ReadingRulesAndRoundTrip)
{
    // Entry b, with bpm written as 90.0, and entry c, with a createdAt that is no date, are
    // dropped. Softer mistakes keep the entry: the string "3" for played reads as 0, and the
    // string "true" for major reads as false.
    const QList<GeneratedTrack> read = decodeGeneratedTracks(q(R"([
        {"id":"a","name":"Dawn","seed":7,"bpm":90,"major":true,"seconds":95,"createdAt":"2024-05-01T10:00:00.000","played":"3"},
        {"id":"b","name":"Dusk","seed":7,"bpm":90.0,"seconds":95,"createdAt":"2024-05-01T10:00:00.000"},
        {"id":"c","name":"Noon","seed":1,"bpm":100,"seconds":30.5,"createdAt":"yesterday"},
        {"id":"d","name":"Night","seed":-2,"bpm":70,"major":"true","seconds":12.25,"createdAt":"2024-05-01 10:00:00Z","played":4}
    ])"));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].seconds, 95.0);
    EXPECT_EQ(read[0].played, 0);
    EXPECT_TRUE(read[0].major);
    EXPECT_EQ(read[1].id, q("d"));
    EXPECT_FALSE(read[1].major);
    EXPECT_EQ(read[1].played, 4);
    // A time with a zone reads as the local time of that instant, as it is written back.
    EXPECT_EQ(read[1].createdAt, DateTime::utc(2024, 5, 1, 10).toLocal());
    // The bad values were already replaced on reading, so writing and reading again must change
    // nothing more.
    EXPECT_EQ(decodeGeneratedTracks(encodeGeneratedTracks(read)), read);

    GeneratedTrack t;
    t.id = q("x");
    t.name = q("Piece");
    // Larger than 32 bits, so a narrower integer anywhere on the way to text and back would show.
    t.seed = 123456789012;
    t.bpm = 84;
    t.major = false;
    t.seconds = 61.0;
    // 123 milliseconds and 456 microseconds become the fraction .123456; a local time is written
    // without a zone suffix.
    t.createdAt = DateTime::local(2024, 6, 1, 9, 15, 30, 123, 456);
    t.played = 2;
    const QString text = encodeGeneratedTracks({t});
    EXPECT_EQ(text, q(R"([{"id":"x","name":"Piece","seed":123456789012,"bpm":84,"major":false,"seconds":61.0,)"
                      R"("createdAt":"2024-06-01T09:15:30.123456","played":2}])"));
    EXPECT_EQ(decodeGeneratedTracks(text), QList<GeneratedTrack>{t});
    EXPECT_TRUE(decodeGeneratedTracks(q("{}")).isEmpty());
}

// ---- companion music ----

TEST(ChipTrack, Table)
{
    ASSERT_EQ(ChipTrack::all().size(), 9);
    EXPECT_EQ(ChipTrack::byId(q("east_town"))->title, q("East Town"));
    // The lookup goes by id; a title finds nothing.
    EXPECT_EQ(ChipTrack::byId(q("East Town")), std::nullopt);
    EXPECT_EQ(ChipTrack::byId(std::nullopt), std::nullopt);
    EXPECT_EQ(ChipTrack::byId(q("old_magician"))->asset(), q("assets/companion/music/old_magician.mid"));
    QStringList calm;
    for (const ChipTrack& t : ChipTrack::withMood(ChipMood::calm))
        calm.append(t.id);
    // QStringList equality includes order, so this fixes the sequence that withMood returns as
    // well as its members.
    EXPECT_EQ(calm, (QStringList{q("holy_sanctuary"), q("hidden_cavern"), q("old_magician")}));
}
