// The companion's music and the generated music over fake audio players:
// the versioned cache files (rendered once, stubs again, old versions swept,
// nothing outside the folder), the last play winning, and the library
// controller's states through a real repository.
#include "state/atmosphere/chiptune_player.h"
#include "state/atmosphere/generated_music_player.h"
#include "state/atmosphere/music_library_provider.h"

#include "audio/midi_writer.h"
#include "platform/files/app_assets.h"
#include "state/repository/database_provider.h"
#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"
#include "support/fake_clip_player.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using state::ChiptunePlayer;
using state::GeneratedMusicPlayer;
using state::MusicLibraryController;
using state::MusicPlaybackMode;
using test::FakeClipPlayer;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Replaces the whole content of the file. Its folder must exist already, because QFile does not
// create one. A failed open leaves only this helper: the failure is recorded, but the calling test
// runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Fake players the test can read, made on demand.
struct Players {
    // The returned function holds a pointer to this struct, so the struct must outlive each player
    // object that was given the factory.
    media::ClipPlayerFactory factory()
    {
        return [this] {
            auto p = std::make_unique<FakeClipPlayer>();
            made.append(p.get());
            return std::unique_ptr<media::ClipPlayer>(std::move(p));
        };
    }
    // Plain pointers without ownership. The clips belong to whoever called the factory, so an
    // entry dangles once that owner is gone.
    QList<FakeClipPlayer*> made;
};

// Gives each test a fresh home folder and a temporary asset folder that holds the MIDI file of
// each companion track. A test can therefore delete an asset or plant a cache file without
// touching the next test.
class ChiptuneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(assets.path()).mkpath(s("companion/music")));
        for (const QString& id : audio::companionTrackIds())
            writeBytes(QDir(assets.path()).filePath(s("companion/music/") + id + s(".mid")),
                       audio::companionTrackMidi(id));
        // The folder is set through a free function and not on the player, so it would still point
        // at the deleted temporary folder after the test if TearDown did not empty it.
        files::setAppAssetFolder(assets.path());
    }
    void TearDown() override { files::setAppAssetFolder({}); }
    QString folder() const { return QDir(home.appSupport()).filePath(s("chiptune")); }
    // The lookup result is dereferenced unchecked, so the id must be one that ChipTrack knows.
    static models::ChipTrack track(const char* id) { return *models::ChipTrack::byId(s(id)); }

    test::TempHome home;
    QTemporaryDir assets;
    Players players;
};

// Plants two leftovers before the player exists: a file of an older version, and a file with the
// current name that is too short to be a render. One play has to remove the first and replace the
// second.
TEST_F(ChiptuneTest, ATrackRendersOnceUnderItsVersionedNameAndPlaysLooped)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    writeBytes(QDir(folder()).filePath(s("east_town.v2.s2.wav")), QByteArray(100, 'x'));
    writeBytes(QDir(folder()).filePath(s("east_town.v3.s2.wav")), QByteArray(44, 'x'));
    ChiptunePlayer player(players.factory());
    test::await(player.play(track("east_town"), 0.3), 60000);
    // The old version went at the folder's first use; the stub was made again.
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(s("east_town.v2.s2.wav"))));
    const QString file = QDir(folder()).filePath(s("east_town.v3.s2.wav"));
    // The bound is 44 + 220,500 = 220,544 bytes. The planted stub had 44, so passing shows that
    // the file was rendered again and not merely found.
    EXPECT_GT(QFileInfo(file).size(), 44 + 22050 * 10);
    ASSERT_EQ(players.made.size(), 1);
    FakeClipPlayer* audio = players.made[0];
    EXPECT_TRUE(audio->looping);
    EXPECT_TRUE(audio->playing());
    EXPECT_DOUBLE_EQ(audio->volume, 0.3);
    EXPECT_TRUE(audio->calls.contains(s("load ") + file));
    ASSERT_TRUE(player.current());
    EXPECT_EQ(player.current()->id, s("east_town"));
    // The stored volume is not clamped; setVolume is.
    test::await(player.play(track("east_town"), 1.5));
    EXPECT_DOUBLE_EQ(player.volume(), 1.5);
    // The same 1.5 that play() stored as it was now reaches the clip as 1.0, which is the
    // difference between the two ways of setting the volume.
    player.setVolume(1.5);
    EXPECT_DOUBLE_EQ(audio->volume, 1.0);
    player.stop();
    EXPECT_FALSE(player.current());
    EXPECT_FALSE(audio->playing());
}

// Both plays are started before either is awaited, so the first is still pending when the second
// replaces it. The replaced play must still finish, or the second await here would run into its
// limit.
TEST_F(ChiptuneTest, OnlyTheLastPlayStartsAndAMissingAssetLeavesNoTrack)
{
    ChiptunePlayer player(players.factory());
    auto first = player.play(track("holy_sanctuary"));
    auto second = player.play(track("dark_factory"));
    test::await(std::move(second), 60000);
    test::await(std::move(first), 60000);
    ASSERT_EQ(players.made.size(), 1);
    // The fake logs each load with its path. One entry, ending in the second track's file, proves
    // that the first track was never handed to the clip, not even for a moment.
    const QStringList loads = players.made[0]->calls.filter(s("load "));
    ASSERT_EQ(loads.size(), 1);
    EXPECT_TRUE(loads[0].endsWith(s("dark_factory.v3.s2.wav")));
    EXPECT_EQ(player.current()->id, s("dark_factory"));

    // A stop while the render runs: nothing starts.
    auto late = player.play(track("east_town"));
    // Comes before the await on purpose: the play is already under way, and the stop has to win
    // over it. The load count below stays at 1, which is the load of dark_factory from before.
    player.stop();
    test::await(std::move(late), 60000);
    EXPECT_EQ(players.made[0]->calls.filter(s("load ")).size(), 1);
    EXPECT_FALSE(player.current());

    // This track has not been played in this test, so no cached render can stand in for the
    // deleted asset. The failed play must leave neither a current track nor a file under the final
    // name.
    QFile::remove(QDir(assets.path()).filePath(s("companion/music/forest_town.mid")));
    test::await(player.play(track("forest_town")));
    EXPECT_FALSE(player.current());
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(s("forest_town.v3.s2.wav"))));
}

// Tempo, length and creation time are fixed, so tracks in these tests differ by id, name and seed
// alone. The play count keeps its default, from which the tests count up.
models::GeneratedTrack generated(const QString& id, const QString& name, int seed)
{
    models::GeneratedTrack t;
    t.id = id;
    t.name = name;
    t.seed = seed;
    t.bpm = 100;
    t.seconds = 20;
    t.createdAt = DateTime::local(2025, 3, 10, 8);
    return t;
}

// Runs the real controller and repository in a provider container. The database comes from
// RepoTest and the player writes to fake clips, so a test can follow a call from the controller to
// the clip and back through the library.
class MusicLibraryTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        // Must come first, because the override below passes on the db that the base fixture
        // provides.
        RepoTest::SetUp();
        player = std::make_shared<GeneratedMusicPlayer>(players.factory());
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            state::databaseProvider.overrideWithValue(db),
            state::generatedMusicPlayerProvider.overrideWithValue(player)});
        // Keeps a listener on the library for the whole test, so the list is being watched while
        // tests poll it.
        keep = container->listen(state::musicLibraryProvider, [](const auto&) {});
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: first the listener, then the container that holds
        // the db, and last the base fixture with the database itself.
        keep.cancel();
        container->dispose();
        RepoTest::TearDown();
    }
    MusicLibraryController& controller() { return container->read(state::musicLibraryControllerProvider.notifier()); }
    state::MusicPlayerState musicState() { return container->read(state::musicLibraryControllerProvider); }
    QList<models::GeneratedTrack> library() { return container->read(state::musicLibraryProvider); }
    QString folder() const { return QDir(home.appSupport()).filePath(s("generated_music")); }
    // Storing the track and seeing it in the library are two steps, since the list is updated from
    // the database later. The helper returns once the id shows up, so a following shuffle does not
    // meet a library that still looks empty.
    void add(const models::GeneratedTrack& t)
    {
        test::await(container->read(state::taskRepositoryProvider)->addGeneratedTrack(t));
        ASSERT_TRUE(test::waitUntil([&] {
            const auto all = library();
            return std::any_of(all.begin(), all.end(), [&](const auto& x) { return x.id == t.id; });
        }));
    }

    test::TempHome home;
    Players players;
    std::shared_ptr<GeneratedMusicPlayer> player;
    std::unique_ptr<ProviderContainer> container;
    Subscription keep;
};

// Follows the volume through a stop: 0.5 set before any play reaches the clip, the stop resets the
// whole state to its default, and the next play of the same track uses 0.16.
TEST_F(MusicLibraryTest, PlayTrackLoopsAndStopGoesBackToTheInitialVolume)
{
    const auto one = generated(s("t1"), s("Ember"), 5);
    add(one);
    controller().setVolume(0.5);
    test::await(controller().playTrack(one), 60000);
    EXPECT_EQ(musicState().mode, MusicPlaybackMode::single);
    ASSERT_EQ(players.made.size(), 1);
    EXPECT_TRUE(players.made[0]->looping);
    EXPECT_DOUBLE_EQ(players.made[0]->volume, 0.5);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(s("t1.c1.v2.s2.wav"))));
    // The play count travels through the database and back into the list, so it is polled and not
    // read right after the play.
    ASSERT_TRUE(test::waitUntil([&] { return !library().isEmpty() && library()[0].played == 1; }));

    controller().togglePause();
    EXPECT_TRUE(musicState().paused);
    EXPECT_FALSE(players.made[0]->playing());
    controller().togglePause();
    EXPECT_TRUE(players.made[0]->playing());

    controller().stop();
    EXPECT_EQ(musicState(), state::MusicPlayerState{});
    EXPECT_DOUBLE_EQ(musicState().volume, 0.16);
    EXPECT_FALSE(players.made[0]->playing());
    test::await(controller().playTrack(one), 60000);
    EXPECT_DOUBLE_EQ(players.made[0]->volume, 0.16);
}

// Goes through shuffle with one track, then a plain play, then shuffle on an empty library. The
// order matters, because the last part needs the track removed first.
TEST_F(MusicLibraryTest, ShuffleOfOneTrackReplaysItAtEachEndAndOfNoneComposesOne)
{
    const auto one = generated(s("solo"), s("Drift"), 9);
    add(one);
    test::await(controller().startShuffle(), 60000);
    EXPECT_EQ(musicState().mode, MusicPlaybackMode::shuffle);
    ASSERT_EQ(players.made.size(), 1);
    FakeClipPlayer* audio = players.made[0];
    EXPECT_FALSE(audio->looping);
    for (int round = 0; round < 2; ++round) {
        audio->finishClip();
        // The first play made one load, so round 0 waits for the second and round 1 for the third.
        // The same track is loaded again each time because the library offers no other.
        ASSERT_TRUE(test::waitUntil([&] { return audio->calls.filter(s("load ")).size() == round + 2; }, 20000));
        EXPECT_EQ(musicState().current->id, s("solo"));
        EXPECT_EQ(musicState().mode, MusicPlaybackMode::shuffle);
    }
    // Outside shuffle a track's end stops the player's state.
    test::await(controller().playTrack(one));
    // A plain play loops its clip, so looping is switched off here before the clip is made to end.
    audio->setLooping(false);
    audio->finishClip();
    EXPECT_EQ(musicState().mode, MusicPlaybackMode::stopped);
    EXPECT_FALSE(musicState().current);

    test::await(controller().remove(one));
    ASSERT_TRUE(test::waitUntil([&] { return library().isEmpty(); }));
    test::await(controller().startShuffle(), 60000);
    ASSERT_TRUE(test::waitUntil([&] { return library().size() == 1; }));
    // With nothing to choose from, shuffle composes a track, stores it and plays it, so the one
    // library entry and the current track must share an id.
    EXPECT_EQ(musicState().current->id, library()[0].id);
}

// Three files are in the folder before the removal: the render that the play just made, one with
// an older version number, and abcx.wav, whose name merely begins with the same letters. The id
// has to match as a whole, so the last one stays.
TEST_F(MusicLibraryTest, RemoveDeletesEveryRenderOfTheIdOnly)
{
    const auto one = generated(s("abc"), s("Halo"), 3);
    add(one);
    test::await(controller().playTrack(one), 60000);
    ASSERT_TRUE(QDir().mkpath(folder()));
    writeBytes(QDir(folder()).filePath(s("abc.c1.v1.s2.wav")), "old");
    writeBytes(QDir(folder()).filePath(s("abcx.wav")), "other");
    test::await(controller().remove(one));
    EXPECT_EQ(musicState().mode, MusicPlaybackMode::stopped);
    EXPECT_FALSE(players.made[0]->playing());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{s("abcx.wav")});
    ASSERT_TRUE(test::waitUntil([&] { return library().isEmpty(); }));
}

// Calls the player directly with ids that hold path separators of both kinds. Each play must
// finish without a current track, without making a clip and without writing a file.
TEST_F(MusicLibraryTest, AnIdThatClimbsOutOfTheFolderWritesNothing)
{
    for (const char* id : {"../up", "..\\up", "a/b"}) {
        const auto bad = generated(s(id), s("Nova"), 4);
        test::await(player->play(bad, true, 0.5), 60000);
        EXPECT_FALSE(player->current()) << id;
    }
    EXPECT_TRUE(players.made.isEmpty());
    // This is where the first id would lead if it were simply joined to the folder:
    // generated_music/../up plus the suffix is a file next to the folder.
    EXPECT_FALSE(QFile::exists(QDir(home.appSupport()).filePath(s("up.c1.v2.s2.wav"))));
    // Hidden files are listed too, so a leftover whose name starts with a dot would also fail the
    // test.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    player->deleteCache(s("../generated_music/x"));
}

TEST_F(MusicLibraryTest, DiscoverStoresANamedTrackAndPlaysIt)
{
    // Must come before discover(), which makes its choices from the controller's random source.
    controller()._seed(42);
    bool sawGenerating = false;
    // isGenerating is true just while discover() runs and is false again once the await returns.
    // The listener therefore notes each state as it passes and keeps a true once it has seen one.
    auto sub = container->listen(state::musicLibraryControllerProvider,
                                 [&](const state::MusicPlayerState& st) { sawGenerating |= st.isGenerating; });
    const models::GeneratedTrack made = test::await(controller().discover(), 60000);
    EXPECT_TRUE(sawGenerating);
    EXPECT_FALSE(musicState().isGenerating);
    EXPECT_EQ(musicState().mode, MusicPlaybackMode::single);
    EXPECT_EQ(musicState().current->id, made.id);
    EXPECT_GE(made.seconds, 55);
    EXPECT_LE(made.seconds, 190);
    EXPECT_FALSE(made.name.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return library().size() == 1; }));
    EXPECT_EQ(library()[0].seed, made.seed);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(made.id + s(".c1.v2.s2.wav"))));
}

} // namespace
