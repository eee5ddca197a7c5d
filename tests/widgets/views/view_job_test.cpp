/*
 * Tests how background work for a view is queued, delivered and dropped. A request goes to a job
 * that runs off the UI thread, and the result comes back through a callback while the test pumps
 * events; a shared probe records what the workers did. The last test covers the companion rule for
 * answers that return out of order, where a number handed out per key decides whether an answer is
 * still wanted.
 */
#include "widgets/views/view_job.h"

#include "support/wait.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tavrin::widgets::views {
namespace {

// Work that takes a while and records how many copies of it run at once.
struct Probe {
    // The counters are atomic because workers write them while the test thread reads them.
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> runs{0};
    std::atomic<bool> onUiThread{false};
};

// The probe is shared, not referenced, so work that outlives its job still has somewhere to write.
std::function<int(const int&)> slowSquare(std::shared_ptr<Probe> probe, QThread* ui)
{
    return [probe, ui](const int& n) {
        if (QThread::currentThread() == ui)
            probe->onUiThread = true;
        const int now = ++probe->running;
        int most = probe->most;
        // Raises the maximum without a lock. A failed exchange reloads most with the current
        // value, so the loop ends once another thread has stored a number at least as high.
        while (now > most && !probe->most.compare_exchange_weak(most, now)) {
        }
        // Counted before running drops, so runs == 1 with running == 0 means that the one run has
        // finished.
        ++probe->runs;
        QThread::msleep(15);
        --probe->running;
        return n * n;
    };
}

TEST(ViewJobTest, OneJobAtATimeAndOnlyTheNewestWaitingInputRuns)
{
    auto probe = std::make_shared<Probe>();
    // Declared before the job, because the callback holds a reference to it and the job is
    // destroyed first.
    QList<int> shown;
    ViewJob<int, int> job(QStringLiteral("squares"), slowSquare(probe, QThread::currentThread()),
                          [&](int& r) { shown.append(r); });
    // Input 1 starts at once; 2 to 5 are each replaced while they wait, which leaves 6 and the
    // results 1 and 36.
    for (int i = 1; i <= 6; ++i)
        job.request(i);
    EXPECT_TRUE(job.busy());
    ASSERT_TRUE(test::waitUntil([&] { return !job.busy(); }));
    // The first input ran; of those that waited behind it only the last.
    EXPECT_EQ(shown, (QList<int>{1, 36}));
    EXPECT_EQ(probe->runs, 2);
    EXPECT_EQ(probe->most, 1);
    EXPECT_FALSE(probe->onUiThread);
    EXPECT_EQ(job.shown(), job.requested());

    // A request after the last result starts again.
    job.request(7);
    ASSERT_TRUE(test::waitUntil([&] { return !job.busy(); }));
    EXPECT_EQ(shown.last(), 49);
}

TEST(ViewJobTest, AFailureLogsAndTheNextInputStillShows)
{
    QStringList lines;
    // setDebugSink returns the sink it replaces, which is put back after both jobs have ended.
    const DebugSink before = setDebugSink([&](const QString& line) { lines.append(line); });
    QList<int> shown;
    ViewJob<int, int> job(
        QStringLiteral("halving"),
        [](const int& n) {
            if (n < 0)
                throw std::runtime_error("negative");
            return n / 2;
        },
        [&](int& r) { shown.append(r); });
    // The throw must still end the job, or busy() would stay true and 8 would never start.
    job.request(-1);
    ASSERT_TRUE(test::waitUntil([&] { return !job.busy(); }));
    job.request(8);
    ASSERT_TRUE(test::waitUntil([&] { return !job.busy(); }));
    setDebugSink(before);
    EXPECT_EQ(shown, QList<int>{4});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Tavrin: halving"))) << lines[0].toStdString();
}

TEST(ViewJobTest, AResultForAViewThatWentIsDropped)
{
    auto probe = std::make_shared<Probe>();
    auto shown = std::make_shared<int>(0);
    {
        // The job dies at the end of this block while its work may still be running. The callback
        // owns a share of the int, so a late call would show up as 9 instead of writing to a dead
        // variable.
        ViewJob<int, int> job(QStringLiteral("squares"), slowSquare(probe, QThread::currentThread()),
                              [shown](int& r) { *shown = r; });
        job.request(3);
    }
    ASSERT_TRUE(test::waitUntil([&] { return probe->runs == 1 && probe->running == 0; }));
    // Leaves time for a result already posted to the UI thread to arrive before the check.
    test::drainEvents(30);
    EXPECT_EQ(*shown, 0);
}

TEST(AnswerOrderTest, AnOlderAnswerNeverReplacesANewerOne)
{
    AnswerOrder order;
    const quint64 first = order.ask(QStringLiteral("a"));
    const quint64 second = order.ask(QStringLiteral("a"));
    const quint64 other = order.ask(QStringLiteral("b"));
    // Taking an answer closes its own number and the older ones of that key, so first is refused
    // afterwards and second cannot be taken twice.
    EXPECT_TRUE(order.take(QStringLiteral("a"), second));
    EXPECT_FALSE(order.take(QStringLiteral("a"), first));
    EXPECT_FALSE(order.take(QStringLiteral("a"), second));
    // Keys keep their own order.
    EXPECT_TRUE(order.take(QStringLiteral("b"), other));
    const quint64 third = order.ask(QStringLiteral("a"));
    EXPECT_TRUE(order.take(QStringLiteral("a"), third));
}

} // namespace
} // namespace tavrin::widgets::views
