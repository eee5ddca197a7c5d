// The dashboard's media queue: what opening builds and replaces, the loop
// modes at the ends of the list, mute, clear, a file that cannot be opened,
// and the picker that copies, opens and brings the media tile out.
#include "state/atmosphere/media_picker.h"
#include "state/atmosphere/media_player.h"
#include "state/atmosphere/media_playlist.h"

#include "exchange/fake_dialogs.h"
#include "platform/files/attachment_store.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/database_provider.h"
#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "support/fake_video_player.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

class MediaQueueTest : public ::testing::Test {
protected:
    MediaPlayerController& controller() { return container->read(mediaPlayerControllerProvider.notifier()); }
    QList<MediaQueueItem> queue() { return container->read(mediaPlayerControllerProvider); }
    // The newest player made, or null before the first one or after it was deleted.
    test::FakeVideoPlayer* video() const { return made.isEmpty() ? nullptr : made.last().data(); }
    void open(QStringList paths) { test::await(controller().openFiles(std::move(paths))); }
    // The video player's calls since the last look.
    QStringList calls()
    {
        // Copies the calls before clearing them, so the next look shows just what happened in
        // between.
        QStringList out = video() ? video()->calls : QStringList();
        if (video())
            video()->calls.clear();
        return out;
    }

    bool hold = false;
    QList<QPointer<test::FakeVideoPlayer>> made;
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(
        std::vector<Override>{mediaVideoPlayerFactoryProvider.overrideWithValue([this] {
            auto player = std::make_unique<test::FakeVideoPlayer>();
            // Takes the value of hold at the moment the player is made, so a test must set it
            // before the first open.
            player->holdOpen = hold;
            made.append(player.get());
            return std::unique_ptr<media::VideoPlayer>(std::move(player));
        })});
};

TEST_F(MediaQueueTest, OpeningBuildsItemsByExtensionAndReplacesTheQueue)
{
    open({});
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_TRUE(made.isEmpty()) << "an empty list makes no player";

    open({q("/m/Mix.FLAC"), q("/m/clip.M4V"), q("/m/notes"), q("/m/SONG.MP3")});
    // The bool marks audio and comes from the extension in any case. A name without an extension,
    // such as notes, is queued as not audio.
    EXPECT_EQ(queue(), (QList<MediaQueueItem>{{q("/m/Mix.FLAC"), true},
                                              {q("/m/clip.M4V"), false},
                                              {q("/m/notes"), false},
                                              {q("/m/SONG.MP3"), true}}));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(calls(), (QStringList{q("once"), q("open /m/Mix.FLAC"), q("play")}))
        << "made with the whole-queue loop (the file itself does not loop), opened and played";
    EXPECT_EQ(controller().ensurePlayer()->index(), 0);

    open({q("/m/b.mp4")});
    EXPECT_EQ(queue(), (QList<MediaQueueItem>{{q("/m/b.mp4"), false}})) << "opening never appends";
    EXPECT_EQ(made.size(), 1) << "one player for the whole run";
    // No "once" this time: the loop mode was given to the player when it was made and stays with
    // it when the queue is replaced.
    EXPECT_EQ(calls(), (QStringList{q("open /m/b.mp4"), q("play")}));
    // The order is compared too: the video extensions first, then the audio ones.
    EXPECT_EQ(mediaPickerExtensions(), (QStringList{q("mp4"), q("mov"), q("mkv"), q("avi"), q("webm"), q("m4v"), q("mp3"),
                                                    q("wav"), q("m4a"), q("aac"), q("ogg"), q("flac"), q("wma")}));
}

TEST_F(MediaQueueTest, LoopModesDecideWhatNextPreviousAndTheEndDo)
{
    open({q("/a.mp4"), q("/b.mp4"), q("/c.mp4")});
    const std::shared_ptr<MediaPlayer> player = controller().ensurePlayer();
    QList<int> indexes;
    // The subscription is kept in a named variable because listening lasts as long as it does.
    const Subscription sub = player->indexes().listen([&](int i) { indexes << i; });
    // Drops anything reported on subscribing, so that the list holds just the moves made below.
    indexes.clear();
    calls();

    // The whole queue: both ends wrap, and the end of the last starts the first.
    EXPECT_EQ(controller().loopMode(), MediaLoopMode::loop);
    // From index 0, previous wraps to 2, next wraps back to 0 and the second next goes to 1.
    controller().previous();
    controller().next();
    controller().next();
    test::drainEvents(5);
    EXPECT_EQ(indexes, (QList<int>{2, 0, 1}));
    // Moves from 1 to 2, the last item, so that the end reached next has to wrap to 0.
    controller().next();
    video()->reachEnd();
    test::drainEvents(5);
    EXPECT_EQ(player->index(), 0);
    EXPECT_TRUE(player->playing());

    // Each cycle tells the watchers, though the queue is the same.
    int heard = 0;
    // The queue's value does not change when the loop mode does, so a view that shows the mode
    // depends on being told anyway.
    const Subscription watch = container->listen(mediaPlayerControllerProvider, [&](const auto&) { ++heard; });
    calls();
    controller().cycleLoop();
    EXPECT_EQ(controller().loopMode(), MediaLoopMode::single);
    EXPECT_EQ(heard, 1);
    // In this mode the video player repeats the file itself, and the playlist's index does not
    // have to move.
    EXPECT_TRUE(video()->looping()) << "the current item loops in the player itself";
    controller().previous(); // on the first: nothing
    EXPECT_EQ(player->index(), 0);

    // The mode goes from single to none, so the video player's own looping has to be switched off
    // again.
    controller().cycleLoop();
    EXPECT_EQ(controller().loopMode(), MediaLoopMode::none);
    EXPECT_FALSE(video()->looping());
    controller().previous();
    EXPECT_EQ(player->index(), 0);
    video()->reachEnd(); // the first ends: the second follows
    test::drainEvents(5);
    EXPECT_EQ(player->index(), 1);
    // The first next goes from 1 to 2; the second finds no item after the last and does not wrap.
    controller().next();
    controller().next(); // on the last: nothing
    test::drainEvents(5);
    EXPECT_EQ(player->index(), 2);
    video()->reachEnd(); // the last ends: playback stops there
    test::drainEvents(5);
    EXPECT_EQ(player->index(), 2);
    EXPECT_FALSE(player->playing());

    controller().cycleLoop();
    EXPECT_EQ(controller().loopMode(), MediaLoopMode::loop);
    // Three cycles, loop to single to none and back to loop, told the watcher three times.
    EXPECT_EQ(heard, 3);
}

TEST_F(MediaQueueTest, MuteRemembersTheVolumeAndPlayPauseFollowsThePlayer)
{
    open({q("/a.mp4")});
    auto* playlist = dynamic_cast<MediaPlaylist*>(controller().ensurePlayer().get());
    ASSERT_NE(playlist, nullptr);
    playlist->setVolume(70);
    QList<int> volumes;
    const Subscription sub = playlist->volumes().listen([&](int v) { volumes << v; });
    controller().toggleMute();
    controller().toggleMute();
    // The first 70 is the current volume, given on subscribing. Muting then sends 0, and unmuting
    // sends the remembered 70.
    EXPECT_EQ(volumes, (QList<int>{70, 0, 70}));

    controller().playPause();
    EXPECT_FALSE(playlist->playing());
    controller().playPause();
    EXPECT_TRUE(playlist->playing());
}

TEST_F(MediaQueueTest, UnmutingAfterTheVolumeWentToZeroElsewhereGivesFull)
{
    auto* playlist = dynamic_cast<MediaPlaylist*>(controller().ensurePlayer().get());
    ASSERT_NE(playlist, nullptr);
    // Zero set here did not come from toggleMute, so there is no earlier volume to go back to. The
    // toggle treats it as muted and goes to 100 so that the sound does come back.
    playlist->setVolume(0);
    controller().toggleMute();
    EXPECT_EQ(playlist->volume(), 100);
}

TEST_F(MediaQueueTest, ClearEmptiesTheQueueAndStopsAnOpenStillRunning)
{
    // Set before openFiles, which makes the player: the open then stays pending until finishOpen.
    hold = true;
    // Not awaited here. The call has already made the player and begun buffering when it returns,
    // and the rest waits for the file.
    auto opening = controller().openFiles({q("/slow.mp4")});
    const std::shared_ptr<MediaPlayer> player = controller().ensurePlayer();
    EXPECT_TRUE(player->buffering());
    controller().clear();
    EXPECT_TRUE(queue().isEmpty());
    // Clear ends the buffering state at once and does not wait for the pending open to return.
    EXPECT_FALSE(player->buffering());
    video()->finishOpen();
    // Lets the overtaken open run to its end; without this the checks below could pass simply
    // because it had not resumed yet.
    test::await(std::move(opening));
    EXPECT_FALSE(player->playing()) << "an open overtaken by clear does not start playing";
    EXPECT_FALSE(video()->calls.contains(q("play")));
}

TEST_F(MediaQueueTest, AFileThatCannotBeOpenedStaysQueuedAndShowsNothing)
{
    // The failure does not reach the caller: openFiles ends normally and both items stay in the
    // queue.
    open({q("/missing.mp4"), q("/b.mp4")});
    EXPECT_EQ(queue().size(), 2);
    const std::shared_ptr<MediaPlayer> player = controller().ensurePlayer();
    EXPECT_EQ(player->index(), 0);
    EXPECT_FALSE(player->buffering());
    EXPECT_FALSE(player->playing());
    // Stands for a picture that arrives while the current item has failed to open. It must not
    // reach the view.
    video()->showFrame(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_TRUE(controller().controller()->frame().isNull()) << "no picture of another file under its name";
    // Moving on recovers by itself: the next file opens in the same player, plays and shows its
    // picture.
    controller().next();
    test::drainEvents(5);
    EXPECT_EQ(player->index(), 1);
    EXPECT_TRUE(player->playing());
    EXPECT_FALSE(controller().controller()->frame().isNull());
}

TEST_F(MediaQueueTest, TheHolderDisposesItsPlayerAndALateOpenTouchesNothing)
{
    hold = true;
    auto opening = controller().openFiles({q("/slow.mp4")});
    QPointer<test::FakeVideoPlayer> v = video();
    ASSERT_TRUE(v);
    // Keeps the playlist alive after the container is gone, so the test can tell a disposed player
    // from a deleted one and still read its state.
    const std::shared_ptr<MediaPlayer> kept = controller().ensurePlayer(); // as a view may
    container.reset();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->disposed());
    // The open ends after the disposal. The resumed openFiles must notice this and must not start
    // playback or change the playlist's flags.
    v->finishOpen();
    test::await(std::move(opening));
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->calls.contains(q("play")));
    EXPECT_FALSE(kept->playing());
    EXPECT_FALSE(kept->buffering());
}

// ---- the picker ----

class MediaPickerTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        // The base goes first: it provides the db and repo that the overrides below take.
        RepoTest::SetUp();
        scope = std::make_unique<ProviderScope>(std::vector<Override>{
            databaseProvider.overrideWithValue(db),
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            mediaVideoPlayerFactoryProvider.overrideWithValue(
                [] { return std::unique_ptr<media::VideoPlayer>(new test::FakeVideoPlayer); }),
        });
        installMediaPicker();
    }
    void TearDown() override
    {
        // Undone in reverse order: the installed picker is removed, then the providers go, and the
        // database they use is closed last.
        setMediaPicker({});
        scope.reset();
        RepoTest::TearDown();
    }
    ProviderContainer& pc() { return scope->container(); }
    QString file(const char* name)
    {
        const QString path = QDir(home.path()).filePath(q(name));
        // The content is no real media. The fake player does not decode it, and the kind of an
        // item is taken from its extension.
        test::writeBytes(path, "not really media");
        return path;
    }

    test::InstalledDialogs dialogs;
    std::unique_ptr<ProviderScope> scope;
};

TEST_F(MediaPickerTest, PickedFilesAreKeptOpenedAndTheTileComesOutSelected)
{
    // Waits for the stored layout, so that the hidden state checked next is the loaded one and a
    // late load cannot mix with the change made by the pick.
    ASSERT_TRUE(test::waitUntil([&] { return pc().read(heroLayoutLoadedProvider); }));
    ASSERT_EQ(pc().read(heroLayoutProvider).stateOf(models::HeroTile::ambientVideo), models::HeroTileState::hidden);
    // The empty path in the middle is skipped: three answers give two queued items.
    dialogs.fake->openAnswer = {file("clip.mp4"), QString(), file("Song.mp3")};
    // Returns before the work is done, so the results are waited for below.
    pickAndOpenMedia(pc(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return pc().read(mediaPlayerControllerProvider).size() == 2; }));
    ASSERT_EQ(dialogs.fake->opens.size(), 1);
    const desktop::OpenRequest& asked = dialogs.fake->opens.first();
    EXPECT_EQ(asked.title, q("Add media to play"));
    EXPECT_EQ(asked.extensions, mediaPickerExtensions());
    EXPECT_TRUE(asked.multiple);

    const QList<MediaQueueItem> queued = pc().read(mediaPlayerControllerProvider);
    for (const MediaQueueItem& item : queued) {
        // The queue holds the copies in the attachment store, not the paths that were picked, so
        // playback does not depend on the user's originals.
        EXPECT_TRUE(AttachmentStore::isManaged(item.path)) << item.path.toStdString();
        EXPECT_TRUE(QFile::exists(item.path));
    }
    EXPECT_FALSE(queued[0].isAudio);
    EXPECT_TRUE(queued[1].isAudio);
    // The layout changes some time after the queue is filled, so it needs a wait of its own.
    ASSERT_TRUE(test::waitUntil([&] {
        return pc().read(heroLayoutProvider).stateOf(models::HeroTile::ambientVideo) == models::HeroTileState::full;
    })) << "the stored layout shows the tile";
    // Stays false if the tile has no placement at all, so the check covers both a missing entry
    // and one without a position.
    bool placed = false;
    for (const auto& p : pc().read(heroLayoutProvider).placements)
        if (p.tile == models::HeroTile::ambientVideo)
            placed = p.hasPosition();
    EXPECT_TRUE(placed);
    EXPECT_EQ(pc().read(heroSelectedTileProvider), std::optional(models::HeroTile::ambientVideo));
}

TEST_F(MediaPickerTest, ACancelledDialogOrAViewGoneMeanwhileChangesNothing)
{
    // No answer was set, so the fake dialog returns an empty list, just as a cancelled one does.
    pickAndOpenMedia(pc(), nullptr);
    test::drainEvents(20);
    EXPECT_TRUE(pc().read(mediaPlayerControllerProvider).isEmpty());
    EXPECT_EQ(pc().read(heroSelectedTileProvider), std::nullopt);

    // The view that asked closes while the dialog is up.
    struct ClosingDialogs : test::FakeDialogs {
        QObject* view = nullptr;
        Task<QStringList> open(desktop::OpenRequest request) override
        {
            // exchange empties the pointer as the view is deleted, so a second open would delete
            // null, which does nothing.
            delete std::exchange(view, nullptr);
            return test::FakeDialogs::open(std::move(request));
        }
    };
    auto closing = std::make_shared<ClosingDialogs>();
    // A real file is answered on purpose: with the dialog succeeding, the vanished view is the one
    // reason left for nothing to be opened.
    closing->openAnswer = {file("clip.mp4")};
    closing->view = new QObject;
    QPointer<QObject> view(closing->view);
    // install returns the dialogs that were in place; they are put back after the pick, before
    // this test's own dialogs go away.
    const auto previous = desktop::FileDialogs::install(closing);
    // The view is passed as a QPointer, which turns null when the dialog deletes it, so the
    // coroutine can see that after it resumes. Awaiting the task means the pick is over when the
    // state is checked.
    test::await(pickMedia(&pc(), view));
    desktop::FileDialogs::install(previous);
    EXPECT_FALSE(view);
    EXPECT_TRUE(pc().read(mediaPlayerControllerProvider).isEmpty());
    EXPECT_EQ(pc().read(heroSelectedTileProvider), std::nullopt);
}

} // namespace
