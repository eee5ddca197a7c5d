/*
 * Registers quit steps, runs them through finishBeforeQuit() and checks from a shared log what ran
 * and in which order. A step counts only while its QuitStep handle lives, and pending work is
 * global, so each test must leave none behind.
 */
#include "platform/base/quit_steps.h"
#include "platform/base/errors.h"
#include "support/debug_lines.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;

namespace {

// The log and the entry are taken by value, so they live in the coroutine while it is suspended.
Task<void> after(int ms, std::shared_ptr<QStringList> log, QString entry)
{
    QTimer timer;
    timer.start(ms);
    co_await timer;
    log->append(entry);
}

} // namespace

TEST(QuitSteps, StepsRunInOrderThenHeldWorkIsAwaited)
{
    auto log = std::make_shared<QStringList>();
    test::DebugLines lines;
    EXPECT_FALSE(quitWorkPending());
    QuitStep first(QStringLiteral("first"), [log]() -> Task<void> { return after(20, log, QStringLiteral("first")); });
    // The unreachable co_return makes this lambda a coroutine, so the exception travels in the
    // task and is not thrown at the call.
    QuitStep failing(QStringLiteral("failing step"), []() -> Task<void> {
        throw InvalidArgument(QStringLiteral("no"));
        co_return;
    });
    QuitStep gone(QStringLiteral("gone"), [log]() -> Task<void> { return after(1, log, QStringLiteral("gone")); });
    QuitStep last(QStringLiteral("last"), [log]() -> Task<void> {
        // A step may hand on work of its own; the quit waits for it too.
        holdUntilQuit(QStringLiteral("held"), after(40, log, QStringLiteral("held")));
        co_return;
    });
    // Dropped before the quit, so its entry must be missing from the log.
    gone.reset();
    EXPECT_TRUE(quitWorkPending());
    test::await(finishBeforeQuit());
    // "held" is logged although the step before it failed, and only because the quit waits for its
    // 40 ms.
    EXPECT_EQ(*log, (QStringList{QStringLiteral("first"), QStringLiteral("held")}));
    ASSERT_EQ(lines.all.size(), 1);
    EXPECT_TRUE(lines.all.first().contains(QStringLiteral("failing step"))) << lines.all.first().toStdString();
}

TEST(QuitSteps, AStepGoesWithItsHandle)
{
    {
        QuitStep step(QStringLiteral("brief"), []() -> Task<void> { co_return; });
        // Moving hands over the registration: the old handle turns inactive and the step stays
        // pending until the new one goes.
        QuitStep moved = std::move(step);
        EXPECT_FALSE(step.active());
        EXPECT_TRUE(moved.active());
        EXPECT_TRUE(quitWorkPending());
    }
    EXPECT_FALSE(quitWorkPending());
    test::await(finishBeforeQuit()); // nothing to wait for
}
