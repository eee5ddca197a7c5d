/*
 * Drives the navigator peek, two plain holders and the list of pings through a provider container.
 * The peek is changed by poke, hold and release on its notifier, then judged by the shown flag,
 * the hold count and the countdown. The ping list follows repository writes a little later, so it
 * is polled until the expected ids are there.
 */
#include "state/workspace/timeline_chrome_state.h"

#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"
#include "support/wait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tavrin::state {
namespace {

// The peek's timer runs for real, so the hide is waited for with a short
// margin and the interval checked through the pending flag.
class NavigatorPeekTest : public ::testing::Test {
protected:
    NavigatorPeek& peek() { return container->read(navigatorPeekProvider.notifier()); }
    bool shown() { return container->read(navigatorPeekProvider); }

    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
};

TEST_F(NavigatorPeekTest, StartsHiddenAndAPokeShowsItUntilFiveSecondsPass)
{
    EXPECT_FALSE(shown());
    peek().poke();
    EXPECT_TRUE(shown());
    // The countdown is already running when it is read, so 100 ms are allowed for the time since
    // the poke.
    EXPECT_GT(peek().hideInMs(), kNavigatorHideMs - 100);
    QTest::qWait(300);
    // After a wait of 300 ms about kNavigatorHideMs - 300 is left; the bound of 200 keeps 100 ms
    // in hand for coarse timing.
    EXPECT_LT(peek().hideInMs(), kNavigatorHideMs - 200);
    peek().poke(); // starts the countdown afresh
    EXPECT_GT(peek().hideInMs(), kNavigatorHideMs - 100);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(); }, kNavigatorHideMs + 1000));
    EXPECT_FALSE(peek().hidePending());
}

TEST_F(NavigatorPeekTest, HoldsKeepItUpUntilTheLastRelease)
{
    peek().hold();
    peek().hold();
    EXPECT_TRUE(shown());
    EXPECT_FALSE(peek().hidePending());
    peek().poke(); // shown already; no countdown while held
    EXPECT_FALSE(peek().hidePending());
    // Holds are counted: of two, the first release only brings the count to 1, and the countdown
    // waits for 0.
    peek().release();
    EXPECT_EQ(peek().holdCount(), 1);
    EXPECT_FALSE(peek().hidePending());
    peek().release();
    EXPECT_EQ(peek().holdCount(), 0);
    EXPECT_TRUE(peek().hidePending());
    // A release with nothing held stays at 0 and still restarts the countdown.
    peek().release();
    EXPECT_EQ(peek().holdCount(), 0);
    EXPECT_TRUE(peek().hidePending());
}

TEST(TimelineChromeHolders, StartValues)
{
    ProviderContainer container;
    EXPECT_TRUE(container.read(trackGutterCollapsedProvider));
    EXPECT_EQ(container.read(selectedPingIdProvider), std::nullopt);
    container.read(selectedPingIdProvider.notifier()).set(QStringLiteral("p1"));
    EXPECT_EQ(container.read(selectedPingIdProvider), QStringLiteral("p1"));
}

class AllMarkersTest : public test::RepoTest {};

TEST_F(AllMarkersTest, HoldsEveryPingByTimeAndFollowsTheirMoves)
{
    ProviderContainer container({taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
    auto sub = container.listen(allMarkersProvider, [](const auto&) {});
    // The later ping is added first, so the order of adding cannot pass for the order by time.
    const data::Marker late = wait(repo->addMarker(at(15), QStringLiteral("Late"), true));
    const data::Marker early = wait(repo->addMarker(at(9), QString(), false));
    const auto ids = [&] {
        QStringList out;
        const AsyncValue<QList<data::Marker>> value = container.read(allMarkersProvider);
        for (const data::Marker& m : value.valueOr({}))
            out.append(m.id);
        return out;
    };
    ASSERT_TRUE(test::waitUntil([&] { return ids() == QStringList{early.id, late.id}; }));
    // Going from 9 to 18 o'clock takes this ping past the one at 15, which turns the list round.
    wait(repo->moveMarker(early.id, at(18)));
    EXPECT_TRUE(test::waitUntil([&] { return ids() == QStringList{late.id, early.id}; }));
}

} // namespace
} // namespace tavrin::state
