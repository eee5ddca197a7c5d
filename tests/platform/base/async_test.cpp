/*
 * Runs small coroutine tasks on the Qt event loop to check that a result reaches the waiter and
 * that an error in a task nobody awaits ends as one debug line.
 */
#include "platform/base/async.h"
#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

using namespace tavrin;

namespace {

Task<int> later(int value)
{
    QTimer timer;
    timer.start(1);
    co_await timer;
    co_return value;
}

Task<void> failing()
{
    co_await later(0);
    throw InvalidArgument(QStringLiteral("no such lane"));
}

} // namespace

TEST(Async, WaitForRunsATaskToItsEnd)
{
    EXPECT_EQ(QCoro::waitFor(later(5)), 5);
}

TEST(Async, FireAndLogWritesOneLineAndSwallowsTheError)
{
    QStringList lines;
    auto previous = setDebugSink([&](const QString& line) { lines << line; });
    fireAndLog(QStringLiteral("lane sweep"), failing());
    // Each wait turns the event loop, giving failing() time to throw before the sink is put back.
    QCoro::waitFor(later(0));
    QCoro::waitFor(later(0));
    setDebugSink(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(), QStringLiteral("Tavrin: lane sweep — no such lane"));
}
