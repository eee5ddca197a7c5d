/*
 * Drives a Housekeeping object by hand with small coroutine steps that count their own starts, so
 * a test can tell which steps a pass began. One step stays open while a shared flag is true, one
 * throws, and plain ones finish at once. A swapped debug sink catches the line each failure
 * leaves. The second test moves a fixed clock over midnight to see when the app-open callback runs
 * again.
 */
#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/time/clock.h"
#include "state/workspace/housekeeping.h"
#include "support/wait.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin::state {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// A step that stays running while `held` is true.
Task<void> heldStep(int* runs, std::shared_ptr<bool> held)
{
    ++*runs;
    while (*held)
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
}

Task<void> failingStep(int* runs)
{
    ++*runs;
    throw BadState(QStringLiteral("disk full"));
    // Not reached, but a co_return is what makes this function a coroutine: without it the
    // exception would leave the call itself instead of ending up in the Task.
    co_return;
}

Task<void> plainStep(int* runs)
{
    ++*runs;
    co_return;
}

TEST(HousekeepingPass, AStepStillRunningIsSkippedAndAFailureStopsNoOther)
{
    QStringList lines;
    auto previous = setDebugSink([&](const QString& line) { lines.append(line); });
    int sync = 0, retention = 0, sweep = 0, opens = 0;
    auto held = std::make_shared<bool>(true);
    Housekeeping keeper(
        {{q("syncAutoStates"), [&, held] { return heldStep(&sync, held); }},
         {q("applyRetention"), [&] { return failingStep(&retention); }},
         {q("sweepNotifications"), [&] { return plainStep(&sweep); }}},
        [&] { return plainStep(&opens); });
    keeper.pass();
    EXPECT_TRUE(keeper.running(q("syncAutoStates")));
    keeper.pass();
    keeper.pass();
    // The held step ran once; the others ran every pass.
    EXPECT_EQ(sync, 1);
    EXPECT_EQ(retention, 3);
    EXPECT_EQ(sweep, 3);
    // One line for each of the three passes, all from the failing step; skipping the held one
    // writes nothing.
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.value(0), q("Tavrin: housekeeping step applyRetention — disk full"));
    *held = false;
    ASSERT_TRUE(test::waitUntil([&] { return !keeper.running(q("syncAutoStates")); }));
    keeper.pass();
    EXPECT_EQ(sync, 2);
    // Passes alone count no app open, as recordOpen was not called here.
    EXPECT_EQ(opens, 0);
    setDebugSink(std::move(previous));
}

TEST(HousekeepingPass, APassOnANewLocalDateCountsTheAppOpenAgain)
{
    ScopedClock clock(DateTime::local(2025, 3, 10, 23, 59, 50));
    int opens = 0;
    Housekeeping keeper({}, [&] { return plainStep(&opens); });
    keeper.recordOpen();
    EXPECT_EQ(opens, 1);
    keeper.pass();
    EXPECT_EQ(opens, 1);
    // A run left open past midnight counts the new day, once.
    clock.fixed().set(DateTime::local(2025, 3, 11, 0, 0, 10));
    keeper.pass();
    EXPECT_EQ(opens, 2);
    keeper.pass();
    EXPECT_EQ(opens, 2);
}

} // namespace
} // namespace tavrin::state
