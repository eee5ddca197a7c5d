// The habit tasks kept by the rows each write names, and the habits worked
// out of them, over a real store.
#include "state/repository/repository_fixture.h"

#include "platform/reactive/reactive.h"
#include "state/read_models/habits_provider.h"
#include "state/repository/database_provider.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class HabitsProviderTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{databaseProvider.overrideWithValue(db)});
        sub = container->listen(habitsProvider, [](const auto&) {});
        kept = container->listen(habitTasksProvider, [](const auto&) {});
    }
    void TearDown() override
    {
        sub = {};
        kept = {};
        container.reset();
        RepoTest::TearDown();
    }
    data::TaskBlock habit(const QString& id, int day, const char* state, const char* tags = "[\"habit\"]")
    {
        data::TaskBlock b = block(id, at(7, 0, day), at(7, 30, day));
        b.title = s("Stretch");
        b.tagsJson = s(tags);
        b.state = s(state);
        return b;
    }
    std::shared_ptr<const QList<data::TaskBlock>> keptNow()
    {
        return container->read(habitTasksProvider).valueOr({}).tasks;
    }
    QList<models::Habit> habits() { return container->read(habitsProvider).valueOr({}); }

    std::unique_ptr<ProviderContainer> container;
    Subscription sub;
    Subscription kept;
};

TEST_F(HabitsProviderTest, OnlyTheHabitTasksAreKeptAndOtherWritesLeaveThem)
{
    put(habit(s("a"), 9, "completed"));
    put(block(s("plain"), at(9), at(10)));
    ASSERT_TRUE(test::waitUntil([&] { return keptNow() && keptNow()->size() == 1; }));
    const auto before = keptNow();
    put(block(s("other"), at(11), at(12)));
    ASSERT_TRUE(test::waitUntil([&] { return container->read(allBlocksProvider).valueOr({}).size() == 3; }));
    test::drainEvents(100);
    EXPECT_EQ(keptNow(), before) << "a write to another task hands the same list on";

    put(habit(s("b"), 10, "completed"));
    ASSERT_TRUE(test::waitUntil([&] { return habits().size() == 1 && habits().first().streak == 2; }));
    // The tag taken away: the task leaves the habit.
    put(habit(s("b"), 10, "completed", "[\"work\"]"));
    ASSERT_TRUE(test::waitUntil([&] { return keptNow()->size() == 1; }));
    EXPECT_EQ(keptNow()->first().id, s("a"));
    EXPECT_TRUE(test::waitUntil([&] { return habits().size() == 1 && habits().first().streak == 1; }));
    wait(db->hardDeleteBlock(s("a")));
    EXPECT_TRUE(test::waitUntil([&] { return habits().isEmpty(); }));
}

TEST_F(HabitsProviderTest, AWholeListAndAFollowedOneAgree)
{
    // Kept across moves, in start order.
    put(habit(s("late"), 9, "completed"));
    put(habit(s("early"), 8, "completed"));
    ASSERT_TRUE(test::waitUntil([&] { return keptNow() && keptNow()->size() == 2; }));
    EXPECT_EQ(keptNow()->first().id, s("early"));
    data::TaskBlock moved = habit(s("early"), 10, "completed");
    put(moved);
    ASSERT_TRUE(test::waitUntil([&] { return keptNow()->first().id == s("late"); }));
    HabitTaskFollower fresh;
    const HabitTasks whole = fresh.take(container->read(personalBlocksProvider).value());
    ASSERT_EQ(whole.tasks->size(), keptNow()->size());
    for (qsizetype i = 0; i < whole.tasks->size(); ++i)
        EXPECT_EQ(whole.tasks->at(i), keptNow()->at(i));
}

} // namespace
} // namespace tavrin::state
