#include "platform/files/web_scenes.h"
#include "platform/time/ticker.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include <vector>

namespace tavrin {
namespace {

using std::chrono::microseconds;

TEST(CappedTicker, TicksWithTheTimeSinceItsLastStart)
{
    std::vector<microseconds> ticks;
    CappedTicker ticker([&](microseconds since) { ticks.push_back(since); }, 30);
    EXPECT_EQ(ticker.period(), microseconds(33'333));
    EXPECT_FALSE(ticker.isRunning());

    QElapsedTimer clock;
    clock.start();
    ticker.start();
    ticker.start(); // still one timer
    ASSERT_TRUE(test::waitUntil([&] { return clock.elapsed() >= 400; }, 2000));
    ticker.stop();
    const auto ran = microseconds(clock.nsecsElapsed() / 1000);
    ASSERT_FALSE(ticks.empty());
    // The first tick comes no earlier than one period; no tick runs ahead of
    // its place, so a doubled timer would show as too many ticks.
    EXPECT_GE(ticks.front(), microseconds(33'333));
    EXPECT_LT(ticks.front(), microseconds(400'000));
    EXPECT_LE(ticks.size(), std::size_t(ran / microseconds(33'333)));
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i], microseconds(33'333) * std::int64_t(i + 1));

    // Stopped means no more ticks; a new start counts from zero again.
    const std::size_t before = ticks.size();
    ASSERT_TRUE(test::waitUntil([&] { return clock.elapsed() >= 500; }, 2000));
    EXPECT_EQ(ticks.size(), before);
    ticker.start();
    ASSERT_TRUE(test::waitUntil([&] { return ticks.size() > before; }, 2000));
    EXPECT_GE(ticks[before], microseconds(33'333));
    EXPECT_LT(ticks[before], ran);
    ticker.stop();
    ticker.stop(); // stopping twice is fine
}

TEST(CappedTicker, ATickMayStopItsOwnTicker)
{
    int count = 0;
    std::unique_ptr<CappedTicker> ticker;
    ticker = std::make_unique<CappedTicker>(
        [&](microseconds) {
            ++count;
            ticker->stop();
        },
        60);
    ticker->start();
    ASSERT_TRUE(test::waitUntil([&] { return count == 1; }, 2000));
    EXPECT_FALSE(ticker->isRunning());
    QElapsedTimer quiet;
    quiet.start();
    test::waitUntil([&] { return quiet.elapsed() >= 100; }, 1000);
    EXPECT_EQ(count, 1);
}

// Tickers of one thread tick on one grid: those due at the same instant run
// in the same pass of the event loop (so their repaints merge), whatever
// their rates and whenever they started.
TEST(CappedTicker, TickersDueAtOneInstantTickInOnePass)
{
    // Counts the passes of the event loop: a zero timer runs once in each.
    int pass = 0;
    QTimer passes;
    passes.setInterval(0);
    QObject::connect(&passes, &QTimer::timeout, [&] { ++pass; });
    passes.start();

    std::vector<int> a, b, c;
    CappedTicker thirty([&](microseconds) { a.push_back(pass); }, 30);
    CappedTicker ten([&](microseconds) { b.push_back(pass); }, 10);
    CappedTicker late([&](microseconds) { c.push_back(pass); }, 30);
    thirty.start();
    ten.start();
    QElapsedTimer clock;
    clock.start();
    test::waitUntil([&] { return clock.elapsed() >= 7; }, 1000);
    late.start();
    ASSERT_TRUE(test::waitUntil([&] { return b.size() >= 4; }, 5000));
    thirty.stop();
    ten.stop();
    late.stop();

    const auto inA = [&](int p) { return std::find(a.begin(), a.end(), p) != a.end(); };
    for (int p : b)
        EXPECT_TRUE(inA(p)) << "the 10 fps tick in pass " << p << " ran apart from the 30 fps ticks";
    ASSERT_GE(c.size(), 10u);
    for (int p : c)
        EXPECT_TRUE(inA(p)) << "the later-started tick in pass " << p << " ran apart";
    // The passes were told apart: each 30 fps tick had a pass of its own.
    for (std::size_t i = 1; i < a.size(); ++i)
        EXPECT_LT(a[i - 1], a[i]);
}

TEST(WebScenes, OnlyTheExactPrefixNamesAWebSceneAndNoneHasBytes)
{
    const struct {
        const char* key;
        bool web;
    } cases[] = {{"web:x", true}, {"web:", true}, {"Web:x", false}, {"scenes/web:x", false}, {"", false}, {"web", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isWebSceneKey(QString::fromUtf8(c.key)), c.web) << c.key;
    EXPECT_FALSE(test::await(webSceneGet(QStringLiteral("web:x"))).has_value());
}

} // namespace
} // namespace tavrin
