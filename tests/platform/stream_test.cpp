/*
 * Checks how a stream controller hands values and errors to its listeners. Delivery happens inside
 * add and addError, so the tests read the results right after each call. A listener stays attached
 * only while its Subscription lives, which is why the result of listen is kept in a variable.
 */
#include "platform/reactive/stream.h"

#include <gtest/gtest.h>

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
    // The latest value is 2 at this point, so this listener gets 2 during listen and never sees 1.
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
        // Both subscriptions end with this block. The first-listen and last-cancel callbacks each
        // run once, not once per listener.
        auto a = c.stream().listen([&](int v) { got.push_back(v); });
        auto b = c.stream().listen([](int) {});
        c.add(1);
        EXPECT_EQ(first, 1);
    }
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
    // No error is added after this call: the stored one is delivered during listen itself.
    auto b = c.stream().listen([](int) {}, [&](std::exception_ptr) { lateSaw = true; });
    EXPECT_TRUE(lateSaw);
}

TEST(Stream, ListenerMayCancelItselfWhileBeingCalled)
{
    StreamController<int> c;
    Subscription self;
    int calls = 0;
    // The controller holds no value yet, so the callback cannot run before self has been assigned.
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
    // Calling map attaches nothing to the source; only listening to its result does.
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
    EXPECT_EQ(got, (std::vector<int>{4, 6}));
}
