// The one open canvas video: what ensure opens, hands back and lets go,
// overlapping opens, release of a paused video only, a failed open and the
// holder's disposal.
#include "state/atmosphere/canvas_video_provider.h"

#include "support/fake_video_player.h"
#include "support/wait.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;

namespace {

class CanvasVideoTest : public ::testing::Test {
protected:
    ActiveCanvasVideoNotifier& holder() { return container->read(activeCanvasVideoProvider.notifier()); }
    std::optional<ActiveCanvasVideo> open() { return container->read(activeCanvasVideoProvider); }
    // Players that are still open.
    int live() const
    {
        // A QPointer turns null when its player is deleted, so a player counts as gone whether it
        // was deleted or only disposed while someone still holds it.
        int n = 0;
        for (const auto& p : made)
            n += p && !p->disposed() ? 1 : 0;
        return n;
    }

    // Read when a player is made: setting it to true makes later players wait in open until
    // finishOpen, and leaves earlier ones as they are.
    bool hold = false;
    QList<QPointer<test::FakeVideoPlayer>> made;
    // Held by pointer so that a test can destroy the container, and the holder with it, in the
    // middle of an open.
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(
        std::vector<Override>{canvasVideoPlayerFactoryProvider.overrideWithValue([this] {
            auto player = std::make_unique<test::FakeVideoPlayer>();
            player->holdOpen = hold;
            made.append(player.get());
            return std::unique_ptr<media::VideoPlayer>(std::move(player));
        })});
};

TEST_F(CanvasVideoTest, EnsureOpensPausedSeeksOnlyPastZeroAndHandsBackTheOpenOne)
{
    const ActiveCanvasVideo a = test::await(holder().ensure(QStringLiteral("A"), QStringLiteral("/v/a.mp4"), 0));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->calls, QStringList{QStringLiteral("open /v/a.mp4")}); // no seek, no play
    EXPECT_EQ(open(), a);
    // The id is already open, so the same player comes back and the factory is not asked again,
    // though the position differs.
    const ActiveCanvasVideo again = test::await(holder().ensure(QStringLiteral("A"), QStringLiteral("/v/a.mp4"), 500));
    EXPECT_EQ(again.player.get(), a.player.get());
    EXPECT_EQ(made.size(), 1);

    const ActiveCanvasVideo b = test::await(holder().ensure(QStringLiteral("B"), QStringLiteral("/v/b.mp4"), 61500));
    // Opening another id disposes the old player even though a and again still share it; that
    // shared hold is what keeps made[0] readable here.
    EXPECT_TRUE(made[0]->disposed());
    // The seek follows the open, and it is there because 61500 is past zero; card A, opened at 0,
    // got none.
    EXPECT_EQ(made[1]->calls, (QStringList{QStringLiteral("open /v/b.mp4"), QStringLiteral("seek 61500")}));
    EXPECT_EQ(open(), b);
}

TEST_F(CanvasVideoTest, OverlappingOpensLeaveOnePlayerNamedByTheState)
{
    hold = true;
    std::optional<ActiveCanvasVideo> a, b;
    auto first = [&]() -> Task<void> { a = co_await holder().ensure(QStringLiteral("A"), QStringLiteral("/a"), 0); };
    auto second = [&]() -> Task<void> { b = co_await holder().ensure(QStringLiteral("B"), QStringLiteral("/b"), 0); };
    auto t1 = first();
    auto t2 = second();
    // Both players exist before either open has finished, as each ensure runs up to its open
    // without waiting for the other.
    ASSERT_EQ(made.size(), 2);
    // The older open finishes last: it lets its own player go.
    made[1]->finishOpen();
    ASSERT_TRUE(test::waitUntil([&] { return b.has_value(); }));
    made[0]->finishOpen();
    ASSERT_TRUE(test::waitUntil([&] { return a.has_value(); }));
    // B took the state when it finished. When A finishes later it finds itself overtaken and
    // disposes its own player, leaving B's alone.
    EXPECT_EQ(live(), 1);
    ASSERT_TRUE(open());
    EXPECT_EQ(open()->id, QStringLiteral("B"));
    EXPECT_FALSE(open()->player->disposed());
    // The overtaken caller still gets a value, not an exception, so a caller must expect a player
    // that is already disposed.
    EXPECT_TRUE(a->player->disposed());
}

TEST_F(CanvasVideoTest, ReleaseLetsAPausedVideoGoAndLeavesAPlayingOne)
{
    const ActiveCanvasVideo a = test::await(holder().ensure(QStringLiteral("A"), QStringLiteral("/a"), 0));
    a.player->play();
    holder().releaseIfPaused();
    // Releasing has no effect while the video plays: the state and the player both stay as they
    // were.
    EXPECT_EQ(open(), a);
    EXPECT_FALSE(a.player->disposed());
    a.player->pause();
    holder().releaseIfPaused();
    EXPECT_FALSE(open());
    EXPECT_TRUE(a.player->disposed());
    holder().releaseIfPaused(); // empty: nothing
    EXPECT_FALSE(open());
}

TEST_F(CanvasVideoTest, AFailedOpenThrowsAndKeepsNoPlayer)
{
    // The error reaches the caller through the awaited task. The checks after it show that the
    // state stays empty and the player made for the attempt does not linger.
    EXPECT_THROW(test::await(holder().ensure(QStringLiteral("A"), QStringLiteral("/v/missing.mp4"), 0)), Error);
    EXPECT_FALSE(open());
    EXPECT_EQ(live(), 0);
}

TEST_F(CanvasVideoTest, DisposingTheHolderDisposesItsPlayerAndAnOpenUnderWay)
{
    test::await(holder().ensure(QStringLiteral("A"), QStringLiteral("/a"), 0));
    hold = true;
    std::optional<ActiveCanvasVideo> b;
    // Named: the coroutine reads b through the lambda, which must outlive it.
    auto openB = [&]() -> Task<void> { b = co_await holder().ensure(QStringLiteral("B"), QStringLiteral("/b"), 0); };
    // Starts B's open and leaves it waiting, since hold is now true.
    auto t = openB();
    // B's open closed A already.
    EXPECT_TRUE(made[0].isNull() || made[0]->disposed());
    // Destroys the holder while B is still opening. The open under way keeps B's player alive, so
    // finishOpen can be called on it next.
    container.reset();
    made[1]->finishOpen();
    ASSERT_TRUE(test::waitUntil([&] { return b.has_value(); }));
    // The open ends normally after the holder is gone, but its player is handed back disposed, so
    // nothing is left running without an owner.
    EXPECT_TRUE(b->player->disposed());
}

} // namespace
