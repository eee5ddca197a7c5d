/*
 * Exercises the repository's ambience settings, namely volume, sound, tuning, the scene list and
 * the generated tracks, which share one stored stats row. The tests write through the repository,
 * then read the row back from the database and decode its JSON columns. List changes are checked
 * for order, repeated paths, unknown keys and their effect on the active scene path. One test
 * plants unreadable JSON past the repository to see what the next change makes of it.
 */
#include "repository_fixture.h"

#include "models/atmosphere/ambient_records.h"
#include "models/atmosphere/ambient_sound.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_settings.h"

#include <cmath>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::AmbientScene;
using models::AmbientSceneKind;
using models::GeneratedTrack;

namespace {

class AtmosphereTest : public RepoTest {
protected:
    // Reads the row anew on each call. A missing row fails the test but still yields a default
    // AppStat, so callers can go on without touching an empty optional.
    data::AppStat stats()
    {
        auto row = wait(db->getAppStats());
        EXPECT_TRUE(row);
        return row.value_or(data::AppStat{});
    }
    QList<AmbientScene> scenes() { return models::decodeAmbientScenes(stats().ambientScenesJson); }
    QList<GeneratedTrack> tracks() { return models::decodeGeneratedTracks(stats().generatedTracksJson); }

    // Writes both texts unparsed under the id singleton, setting no other column in the companion.
    void storeRaw(const QString& scenesJson, const QString& tracksJson)
    {
        data::AppStatsCompanion c;
        c.id = QStringLiteral("singleton");
        c.ambientScenesJson = std::optional<QString>(scenesJson);
        c.generatedTracksJson = std::optional<QString>(tracksJson);
        wait(db->upsertAppStats(c));
    }

    // Tests build expected values by calling this again with the same id, so each field must come
    // out the same every time.
    static GeneratedTrack track(const char* id)
    {
        GeneratedTrack t;
        t.id = QString::fromUtf8(id);
        t.name = QStringLiteral("Piece ") + t.id;
        t.seed = 42;
        t.bpm = 90;
        t.seconds = 120.5;
        t.createdAt = at(7);
        return t;
    }
};

TEST_F(AtmosphereTest, VolumeIsClampedAndNaNRefused)
{
    // Values are cut to the range 0 to 1, so 1.7 is stored as 1.0 and -0.2 as 0.0. Infinity comes
    // last and leaves 1.0 behind for the NaN check.
    const struct {
        double given;
        double stored;
    } cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.35, 0.35}, {INFINITY, 1.0}};
    for (const auto& c : cases) {
        wait(repo->setAmbientVolume(c.given));
        EXPECT_DOUBLE_EQ(stats().ambientVolume, c.stored) << c.given;
    }
    // NaN has no nearest bound, so it is refused with an exception and the 1.0 from the last case
    // must remain. None of these volume writes leaves an undo step.
    EXPECT_THROW(wait(repo->setAmbientVolume(std::nan(""))), InvalidArgument);
    EXPECT_DOUBLE_EQ(stats().ambientVolume, 1.0);
    EXPECT_FALSE(undo->state().canUndo);
}

TEST_F(AtmosphereTest, PlainSettersWriteTheirColumnOnly)
{
    wait(repo->setAmbientSound(models::AmbientSound::nightCrickets));
    EXPECT_EQ(stats().ambientSoundId, QStringLiteral("nightCrickets"));
    wait(repo->setAmbientSound(std::nullopt));
    EXPECT_EQ(stats().ambientSoundId, std::nullopt);

    models::AmbientTuning tuning;
    tuning.hue = 120;
    tuning.clock24h = true;
    wait(repo->setAmbientTuning(tuning));
    EXPECT_EQ(models::decodeAmbientTuning(stats().ambientTuningJson), tuning);

    wait(repo->setAmbientBackgroundMuted(false));
    wait(repo->setAmbientGlowEnabled(false));
    wait(repo->setActiveAmbientScene(QStringLiteral("/a.png")));
    // One reading after three more setters. The tuning saved earlier must still be there, and the
    // volume, which this test never sets, must still read 0.5.
    auto row = stats();
    EXPECT_FALSE(row.ambientBackgroundMuted);
    EXPECT_FALSE(row.ambientGlowEnabled);
    EXPECT_EQ(row.ambientActiveScenePath, QStringLiteral("/a.png"));
    EXPECT_EQ(models::decodeAmbientTuning(row.ambientTuningJson), tuning);
    EXPECT_DOUBLE_EQ(row.ambientVolume, 0.5);

    wait(repo->setActiveAmbientScene(std::nullopt));
    EXPECT_EQ(stats().ambientActiveScenePath, std::nullopt);
}

TEST_F(AtmosphereTest, AddedScenesKeepTheirOrderAndOnlyTheFirstPickIsActive)
{
    // Only this call asks to become active. The later ones pass false and must leave /1.png as the
    // active path.
    wait(repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/1.png"), true));
    wait(repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/2.png"), false));
    wait(repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/3.png"), false));
    wait(repo->addAmbientScene(QStringLiteral("video"), QStringLiteral("/v.mp4"), false, QStringLiteral("/v.jpg")));
    // The kind movie is stored as image, as the expected list shows.
    wait(repo->addAmbientScene(QStringLiteral("movie"), QStringLiteral("/m.mov"), false));
    // A path already in the list is appended again, not merged, so six adds give six scenes.
    wait(repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/1.png"), false));

    const QList<AmbientScene> expected{
        {QStringLiteral("/1.png"), AmbientSceneKind::image, std::nullopt},
        {QStringLiteral("/2.png"), AmbientSceneKind::image, std::nullopt},
        {QStringLiteral("/3.png"), AmbientSceneKind::image, std::nullopt},
        {QStringLiteral("/v.mp4"), AmbientSceneKind::video, QStringLiteral("/v.jpg")},
        {QStringLiteral("/m.mov"), AmbientSceneKind::image, std::nullopt},
        {QStringLiteral("/1.png"), AmbientSceneKind::image, std::nullopt},
    };
    EXPECT_EQ(scenes(), expected);
    EXPECT_EQ(stats().ambientActiveScenePath, QStringLiteral("/1.png"));
}

TEST_F(AtmosphereTest, RemovingTheActiveSceneClearsTheActivePath)
{
    wait(repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/a.png"), false));
    wait(repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/b.png"), true));

    wait(repo->removeAmbientScene(QStringLiteral("/a.png")));
    EXPECT_EQ(scenes().size(), 1);
    EXPECT_EQ(stats().ambientActiveScenePath, QStringLiteral("/b.png"));

    // Removing an unknown path completes without an error and changes neither the list nor the
    // active path.
    wait(repo->removeAmbientScene(QStringLiteral("/nowhere.png")));
    EXPECT_EQ(scenes().size(), 1);
    EXPECT_EQ(stats().ambientActiveScenePath, QStringLiteral("/b.png"));

    wait(repo->removeAmbientScene(QStringLiteral("/b.png")));
    EXPECT_TRUE(scenes().isEmpty());
    EXPECT_EQ(stats().ambientActiveScenePath, std::nullopt);
}

TEST_F(AtmosphereTest, OverlappingSceneAddsAllLand)
{
    // All three adds are started before any is waited for. The scenes share one JSON column, so
    // two adds working from the same old list would overwrite each other and leave fewer than
    // three.
    auto a = repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/1.png"), true);
    auto b = repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/2.png"), false);
    auto c = repo->addAmbientScene(QStringLiteral("image"), QStringLiteral("/3.png"), false);
    wait(std::move(a));
    wait(std::move(b));
    wait(std::move(c));
    EXPECT_EQ(scenes().size(), 3);
}

TEST_F(AtmosphereTest, TracksArePlayedAndRemovedInPlace)
{
    for (const char* id : {"a", "b", "c"})
        wait(repo->addGeneratedTrack(track(id)));
    wait(repo->markGeneratedTrackPlayed(QStringLiteral("b")));
    // Two plays of b bring its count to 2, while the unknown zzz is ignored. The neighbours a and
    // c are compared whole, so a stray change to either would show.
    wait(repo->markGeneratedTrackPlayed(QStringLiteral("b")));
    wait(repo->markGeneratedTrackPlayed(QStringLiteral("zzz")));
    QList<GeneratedTrack> list = tracks();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], track("a"));
    EXPECT_EQ(list[1].id, QStringLiteral("b"));
    EXPECT_EQ(list[1].played, 2);
    EXPECT_EQ(list[2], track("c"));

    wait(repo->removeGeneratedTrack(QStringLiteral("b")));
    list = tracks();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].id, QStringLiteral("c"));
}

TEST_F(AtmosphereTest, UnreadableListsAreReplacedByWhatTheNextChangeBuilds)
{
    storeRaw(QStringLiteral("[{broken"), QStringLiteral("not json"));
    // The unreadable track text counts as an empty list, so the new track ends up alone in it.
    wait(repo->addGeneratedTrack(track("new")));
    EXPECT_EQ(tracks(), QList<GeneratedTrack>{track("new")});

    // No scene can match here, yet the remove still writes the list back, turning the broken text
    // into an empty array.
    wait(repo->removeAmbientScene(QStringLiteral("/x.png")));
    EXPECT_EQ(stats().ambientScenesJson, QStringLiteral("[]"));
}

} // namespace
