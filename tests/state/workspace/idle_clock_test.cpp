// The idle clock's holders: the up-next choice, its stream over a real
// repository, and the on-demand opener.
#include "state/repository/repository_fixture.h"

#include "platform/time/clock.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/idle_clock.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/workspace_state.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Runs the providers over the fixture's real repository and database, but with manual timers, so
// that a test decides when the hourly step happens.
class IdleClockTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            databaseProvider.overrideWithValue(db),
            idleClockTimersProvider.overrideWithValue(std::shared_ptr<OneShotTimers>(timers))});
    }
    void TearDown() override
    {
        // The container goes before the base class tears down, because its overrides refer to the
        // fixture's repository and database.
        container.reset();
        RepoTest::TearDown();
    }
    data::TaskBlock task(const char* id, const DateTime& start, const DateTime& end, const char* state = "upcoming")
    {
        auto b = block(q(id), start, end);
        b.state = q(state);
        return b;
    }
    // Gives nullopt both while the stream has no value yet and when its value is that no task is
    // chosen. A test that must tell the two apart checks hasValue as well.
    std::optional<QString> upNextId()
    {
        const auto value = container->read(idleClockUpNextProvider);
        if (!value.hasValue() || !value.value())
            return std::nullopt;
        return value.value()->id;
    }

    std::shared_ptr<ManualOneShotTimers> timers = std::make_shared<ManualOneShotTimers>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(IdleClockTest, UpNextPrefersTheRunningTaskAndSkipsTheFinishedOnes)
{
    const DateTime now = at(11);
    struct Case {
        const char* name;
        QList<data::TaskBlock> tasks;
        std::optional<QString> chosen;
    };
    // With now at 11:00, "day" (8:00 to 18:00) is running and beats "later" at 11:30. The end is
    // exclusive: "edge" ends at 11:00 sharp and is out, so "n" at 15:00 is chosen.
    const Case cases[] = {
        {"a running task beats a later one",
         {task("later", at(11, 30), at(12)), task("day", at(8), at(18))},
         q("day")},
        {"of two running, the earliest start",
         {task("nine", at(9), at(12)), task("eight", at(8), at(18))},
         q("eight")},
        {"completed and cancelled are skipped",
         {task("done", at(10), at(12), "completed"), task("off", at(11, 15), at(12), "cancelled"),
          task("next", at(13), at(14))},
         q("next")},
        {"an ended task is never chosen", {task("over", at(9), at(11))}, std::nullopt},
        {"a task ending now has ended", {task("edge", at(10), at(11)), task("n", at(15), at(16))}, q("n")},
        {"on equal starts the first in the list", {task("first", at(12), at(13)), task("second", at(12), at(14))},
         q("first")},
        {"nothing gives none", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = pickUpNext(c.tasks, now);
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->id) : std::nullopt, c.chosen) << c.name;
    }
}

TEST_F(IdleClockTest, UpNextFollowsWritesInItsWindowAndMovesOnAtTheHour)
{
    ScopedClock clock(at(11));
    put(task("day", at(8), at(18)));
    put(task("lunch", at(11, 30), at(12)));
    put(task("tomorrow", at(9, 0, 11), at(10, 0, 11))); // beyond twelve hours
    // The subscription is held to the end of the test, so the stream stays listened to while the
    // writes and the timer reach it.
    auto keep = container->listen(idleClockUpNextProvider, [](const auto&) {});
    ASSERT_TRUE(test::waitUntil([&] { return upNextId() == q("day"); }));

    test::await(repo->complete(q("day")));
    EXPECT_TRUE(test::waitUntil([&] { return upNextId() == q("lunch"); }));

    // Overnight: the window taken at each whole hour reaches the morning.
    ASSERT_EQ(timers->pending().size(), 1);
    // At 11:00 sharp the next whole hour is a full hour away, not zero.
    EXPECT_EQ(timers->pending().first().delay, Duration::fromHours(1));
    test::await(repo->complete(q("lunch")));
    // Asking for hasValue too keeps a stream that is merely loading from passing as one that found
    // no task.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(idleClockUpNextProvider).hasValue() && !upNextId(); }));
    // The clock has to move before the timer fires, as the new window starts at the time then
    // read. From 11:00 twelve hours end at 23:00; from 23:00 they reach 11:00 the next day and
    // take in the task at 9:00. The manual timer does not follow the clock and is picked by its
    // delay alone.
    clock.fixed().set(at(23));
    ASSERT_TRUE(timers->fire(Duration::fromHours(1)));
    EXPECT_TRUE(test::waitUntil([&] { return upNextId() == q("tomorrow"); }));
}

TEST_F(IdleClockTest, ShowingOnDemandClosesTheOtherSurfacesAndPins)
{
    ProviderContainer& c = *container;
    // Each surface is opened and a task selected first, so that the checks for closed below cannot
    // pass on the starting values.
    c.read(settingsOpenProvider.notifier()).set(true);
    c.read(moodboardOpenProvider.notifier()).set(true);
    c.read(openCanvasProvider.notifier()).set(OpenCanvas{q("t1"), 1});
    c.read(selectionProvider.notifier()).selectOnly(q("t1"));
    showTopPanelClock(c);
    EXPECT_FALSE(c.read(settingsOpenProvider));
    EXPECT_FALSE(c.read(moodboardOpenProvider));
    EXPECT_FALSE(c.read(openCanvasProvider));
    EXPECT_FALSE(c.read(selectionProvider).hasSelection());
    EXPECT_TRUE(c.read(idleClockPinnedProvider));
    EXPECT_TRUE(c.read(idleClockActiveProvider));
    exitIdleClock(c);
    EXPECT_FALSE(c.read(idleClockPinnedProvider));
    EXPECT_FALSE(c.read(idleClockActiveProvider));
}

} // namespace
