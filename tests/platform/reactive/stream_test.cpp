/*
 * Exercises the push stream behind StreamController: values or errors go in through add() and
 * addError(), pass through optional map() stages, and reach the callbacks given to listen().
 * Delivery is synchronous, so the tests assert right after the call with no event loop. The
 * controller keeps its latest value or error and replays it inside listen(). A listener lives only
 * as long as its Subscription, which is why the tests hold subscriptions in locals and use inner
 * blocks to end them.
 */
#include "platform/base/debug_log.h"
#include "platform/reactive/stream.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>
#include <string>

using namespace tavrin;

TEST(Stream, LateListenerGetsLatestValueAtOnceThenLaterOnes)
{
    StreamController<int> c;
    std::vector<int> early, late;
    auto a = c.stream().listen([&](int v) { early.push_back(v); });
    c.add(1);
    c.add(2);
    // Registered after 1 and 2 were added: listen() itself hands over the 2, the 1 is gone, and
    // the 3 then arrives as an ordinary delivery.
    auto b = c.stream().listen([&](int v) { late.push_back(v); });
    c.add(3);
    EXPECT_EQ(early, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(late, (std::vector<int>{2, 3}));
}

TEST(Stream, DroppingTheSubscriptionStopsDeliveryAndTellsTheSource)
{
    StreamController<int> c;
    int first = 0, last = 0;
    c.setOnFirstListen([&] { ++first; });
    c.setOnLastCancel([&] { ++last; });
    std::vector<int> got;
    {
        auto a = c.stream().listen([&](int v) { got.push_back(v); });
        auto b = c.stream().listen([](int) {});
        c.add(1);
        EXPECT_EQ(first, 1);
    }
    // The block ended two subscriptions, but the hook fires once, when the second of them goes;
    // likewise the first-listen hook counted 1 for two listeners.
    EXPECT_EQ(last, 1);
    c.add(2);
    EXPECT_EQ(got, (std::vector<int>{1}));
}

TEST(Stream, ErrorsReachListenersAndLateOnes)
{
    StreamController<int> c;
    std::string seen;
    auto a = c.stream().listen([](int) {}, [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            seen = x.what();
        }
    });
    c.addError(std::make_exception_ptr(std::runtime_error("disk gone")));
    EXPECT_EQ(seen, "disk gone");
    bool lateSaw = false;
    auto b = c.stream().listen([](int) {}, [&](std::exception_ptr) { lateSaw = true; });
    // No error is added after this listener joined, so the flag can only have been set by the
    // replay inside listen().
    EXPECT_TRUE(lateSaw);
}

TEST(Stream, ListenerMayCancelItselfWhileBeingCalled)
{
    StreamController<int> c;
    // Declared ahead of listen() because the callback captures it by reference. No value may be
    // added before listen() returns: a replay would run the callback while this is still empty,
    // and cancel() would not reach the real subscription.
    Subscription self;
    int calls = 0;
    self = c.stream().listen([&](int) {
        ++calls;
        self.cancel();
    });
    c.add(1);
    c.add(2);
    EXPECT_EQ(calls, 1);
}

TEST(Stream, MapListensUpstreamOnlyWhileListened)
{
    StreamController<int> c;
    int upstreamListeners = 0;
    c.setOnFirstListen([&] { ++upstreamListeners; });
    auto doubled = c.stream().map([](int v) { return v * 2; });
    // Calling map() alone must not subscribe to the source; that waits for the first listener of
    // the mapped stream.
    EXPECT_FALSE(c.hasListeners());
    std::vector<int> got;
    {
        auto s = doubled.listen([&](int v) { got.push_back(v); });
        c.add(4);
        EXPECT_TRUE(c.hasListeners());
    }
    EXPECT_FALSE(c.hasListeners());
    EXPECT_EQ(got, (std::vector<int>{8}));
    EXPECT_EQ(upstreamListeners, 1);
}

TEST(Stream, MappedLateListenerGetsTheValueOnceAndOnlyTheSubscriptionIsKept)
{
    StreamController<int> c;
    c.add(3);
    std::vector<int> got;
    // The mapped stream itself is a temporary: the subscription keeps it.
    auto sub = c.stream().map([](int v) { return v + 1; }).listen([&](int v) { got.push_back(v); });
    c.add(5);
    // The stored 3 could arrive twice, once replayed by the source through the map and once by the
    // mapped stream itself; {4, 6} shows it comes once.
    EXPECT_EQ(got, (std::vector<int>{4, 6}));
}

namespace {

// Captures the debug lines written while it lives.
struct DebugLines {
    // Must stay above the sink member, whose initializer installs a lambda that appends here
    // through this object's address.
    QStringList lines;
    DebugSink previous = setDebugSink([this](const QString& line) { lines << line; });
    ~DebugLines() { setDebugSink(previous); }
};

} // namespace

TEST(Stream, AThrowingListenerIsLoggedOnceAndTheOthersStillHearEveryPath)
{
    // Each way a listener is called: a new value, an error, the replay to a
    // late listener, and a value passed on by a mapped stream.
    struct Case {
        const char* path;
        // The last parameter hands the healthy listener's subscription back to the loop. The
        // throwing one stays local to the call, so it is gone before the later add(8).
        std::function<void(StreamController<int>&, const Stream<int>&, std::vector<std::string>&, Subscription&)> act;
    };
    // Generic, so it fits both the value callback and the error callback.
    const auto thrower = [](auto&&...) { throw std::runtime_error("listener broke"); };
    const Case cases[] = {
        {"value", [&](StreamController<int>& c, const Stream<int>& s, std::vector<std::string>& heard, Subscription& keep) {
             auto bad = s.listen(thrower);
             keep = s.listen([&](int v) { heard.push_back(std::to_string(v)); });
             c.add(7);
         }},
        {"error", [&](StreamController<int>& c, const Stream<int>& s, std::vector<std::string>& heard, Subscription& keep) {
             auto bad = s.listen([](int) {}, thrower);
             keep = s.listen([&](int v) { heard.push_back(std::to_string(v)); },
                             [&](std::exception_ptr) { heard.push_back("error"); });
             c.addError(std::make_exception_ptr(std::runtime_error("disk gone")));
         }},
        {"replay", [&](StreamController<int>& c, const Stream<int>& s, std::vector<std::string>& heard, Subscription& keep) {
             c.add(7);
             auto bad = s.listen(thrower);  // throws inside listen(): it returns all the same
             EXPECT_TRUE(bad.active());
             keep = s.listen([&](int v) { heard.push_back(std::to_string(v)); });
         }},
        {"mapped", [&](StreamController<int>& c, const Stream<int>& s, std::vector<std::string>& heard, Subscription& keep) {
             auto mapped = s.map([](int v) { return v * 10; });
             auto bad = mapped.listen(thrower);
             keep = mapped.listen([&](int v) { heard.push_back(std::to_string(v)); });
             c.add(7);
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.path);
        DebugLines log;
        StreamController<int> c;
        std::vector<std::string> heard;
        // Declared last and so destroyed first: the subscription ends before the vector its
        // callback writes to.
        Subscription keep;
        tc.act(c, c.stream(), heard, keep);
        EXPECT_EQ(heard.size(), 1u);
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("Tavrin: "))) << log.lines[0].toStdString();
        EXPECT_TRUE(log.lines[0].endsWith(QStringLiteral("listener broke"))) << log.lines[0].toStdString();
        // The stream goes on delivering afterwards.
        c.add(8);
        EXPECT_EQ(heard.size(), 2u);
    }
}

TEST(Stream, AReListenedMappedStreamGetsOnlyFreshValues)
{
    StreamController<int> c;
    auto mapped = c.stream().map([](int v) { return v * 10; });
    std::vector<int> first;
    {
        auto sub = mapped.listen([&](int v) { first.push_back(v); });
        c.add(1);
    }
    EXPECT_EQ(first, (std::vector<int>{10}));

    // The source forgot its value while nobody listened (as a stopped query
    // does): the new listener waits for the next one.
    c.reset();
    std::vector<int> second;
    auto again = mapped.listen([&](int v) { second.push_back(v); });
    EXPECT_TRUE(second.empty());
    // The 10 mapped earlier must not linger in the mapped stream once its source was reset.
    EXPECT_FALSE(mapped.latest().has_value());
    c.add(2);
    EXPECT_EQ(second, (std::vector<int>{20}));

    // A source that moved on meanwhile gives its current value once.
    again.cancel();
    c.add(3);
    std::vector<int> third;
    auto last = mapped.listen([&](int v) { third.push_back(v); });
    // The 3 was added while nobody listened, so the earlier 20 is skipped and only 3 * 10 is
    // replayed.
    EXPECT_EQ(third, (std::vector<int>{30}));
}
