#include "models/tasks/block_lock.h"

#include "data/tables.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using data::TaskBlock;

namespace {

DateTime at(int day, int h, int mi = 0, int s = 0)
{
    return DateTime::local(2026, 3, day, h, mi, s);
}

TaskBlock hourTask()
{
    TaskBlock b;
    b.id = "t1";
    b.rootTaskId = "t1";
    b.start = at(2, 9);
    b.end = at(2, 10);
    b.state = "upcoming";
    return b;
}

} // namespace

// A 09:00 to 10:00 task through its day and the next, as the clock ticks.
TEST(BlockRowChoice, FollowsTheClock)
{
    const TaskBlock b = hourTask();
    TaskBlock done = b;
    done.state = "completed";
    const struct {
        const TaskBlock* task;
        DateTime now;
        BlockRow row;
        bool deletable;
    } cases[] = {
        {&b, at(2, 8), BlockRow::actions, true},
        {&b, at(2, 9, 5, 59), BlockRow::actions, true},
        {&b, at(2, 9, 6, 0), BlockRow::locked, false},
        {&b, at(2, 9, 45, 30), BlockRow::locked, false},
        {&b, at(3, 9, 59, 59), BlockRow::locked, false},
        {&b, at(3, 10), BlockRow::closed, false},
        {&done, at(2, 8), BlockRow::locked, true},
        {&done, at(3, 10), BlockRow::locked, false},
        {&done, at(9, 10), BlockRow::locked, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseBlockRow(1, c.task, c.now, std::nullopt), c.row) << c.now.toIso8601().toStdString();
        EXPECT_EQ(actionRowOffersDelete(*c.task, c.now), c.deletable) << c.now.toIso8601().toStdString();
    }
}

TEST(BlockRowChoice, SelectionTrayAndUnlock)
{
    TaskBlock b = hourTask();
    const DateTime quarter = at(2, 9, 15);
    EXPECT_EQ(chooseBlockRow(0, nullptr, quarter, std::nullopt), BlockRow::none);
    EXPECT_EQ(chooseBlockRow(2, &b, quarter, std::nullopt), BlockRow::multi);
    // Still loading: the plain row, its controls disabled.
    EXPECT_EQ(chooseBlockRow(1, nullptr, quarter, std::nullopt), BlockRow::actions);

    // Unlocked at a quarter through: the action row, without Delete.
    EXPECT_EQ(chooseBlockRow(1, &b, quarter, QString("t1")), BlockRow::actions);
    EXPECT_FALSE(actionRowOffersDelete(b, quarter));
    // Another task unlocked relocks this one.
    EXPECT_EQ(chooseBlockRow(1, &b, quarter, QString("t2")), BlockRow::locked);
    // A day past its end even the unlocked task is closed.
    EXPECT_EQ(chooseBlockRow(1, &b, at(3, 10), QString("t1")), BlockRow::closed);

    b.unscheduled = true;
    EXPECT_EQ(chooseBlockRow(1, &b, at(9, 10), std::nullopt), BlockRow::tray);
}

TEST(BlockRowChoice, LockRule)
{
    TaskBlock b = hourTask();
    EXPECT_FALSE(isActivityLocked(b, at(2, 9, 5, 59), std::nullopt));
    EXPECT_TRUE(isActivityLocked(b, at(2, 9, 6), std::nullopt));
    EXPECT_FALSE(isActivityLocked(b, at(2, 9, 6), QString("t1")));
    b.state = "completed";
    EXPECT_TRUE(isActivityLocked(b, at(2, 8), std::nullopt));
    // Shorter than a millisecond: fully elapsed from the start.
    b = hourTask();
    b.end = b.start;
    EXPECT_TRUE(isActivityLocked(b, at(1, 0), std::nullopt));
}

TEST(BlockRowChoice, LockedRowTime)
{
    const TaskBlock b = hourTask();
    EXPECT_EQ(lockedRowTime(b, at(2, 9, 45, 30)), (LockedRowTime{"14m left", false}));
    EXPECT_EQ(lockedRowTime(b, at(2, 9, 30)), (LockedRowTime{"30m left", false}));
    EXPECT_EQ(lockedRowTime(b, at(2, 11, 30)), (LockedRowTime{"1h 30m overdue", true}));
    EXPECT_EQ(lockedRowTime(b, at(3, 9, 59, 59)), (LockedRowTime{"23h 59m overdue", true}));
    EXPECT_EQ(lockedRowTime(b, at(2, 10)), (LockedRowTime{"0s left", false}));
    // Done early or late, a completed task has neither time left nor a delay.
    TaskBlock done = hourTask();
    done.state = "completed";
    EXPECT_EQ(lockedRowTime(done, at(2, 9, 30)), (LockedRowTime{"Completed", false}));
    EXPECT_EQ(lockedRowTime(done, at(2, 11, 30)), (LockedRowTime{"Completed", false}));
}
