/*
 * Defines providers whose value is computed directly, by a task or by a stream, each also as a
 * family keyed by an argument. A builder is wrapped in a compute function and a maker, which the
 * provider's key or the family's base then holds. For tasks and streams the compute function
 * returns at once with a loading or failed AsyncValue, and later results arrive through a sink
 * taken from the build's Ref. The sink also gives the earlier state, so a value already at hand
 * survives reloads and failures.
 */
#pragma once

#include "platform/base/async.h"
#include "platform/reactive/async_value.h"
#include "platform/reactive/provider_base.h"
#include "platform/reactive/stream.h"

namespace tavrin {

namespace reactive_detail {

// Both parameters are taken by value because the coroutine frame must own them: startFuture
// returns, and its locals end, while the task may still be running. Success replaces the whole
// state; a failure asks the sink for the earlier state and carries its value along. A holder
// showing 5 thus becomes a failure beside 5, or plain data 7.
template <typename T>
Task<void> completeInto(Task<T> task, AsyncSink<AsyncValue<T>> sink)
{
    try {
        T value = co_await std::move(task);
        sink.set(AsyncValue<T>::data(std::move(value)));
    } catch (...) {
        sink.set(AsyncValue<T>::failure(std::current_exception()).withPrevious(sink.previous()));
    }
}

// Starts the builder's task; the holder is loading (with the value it had)
// until the task ends. The task is not cancelled when the holder goes; its
// result is then dropped.
template <typename T, typename B>
AsyncValue<T> startFuture(Ref& ref, const B& builder)
{
    auto sink = Access::sink<AsyncValue<T>>(ref);
    // Read before the builder runs, so both returns below build on the state the holder had when
    // this build began.
    const AsyncValue<T> previous = sink.previous();
    try {
        completeInto<T>(builder(ref), sink);
    } catch (...) {
        // Reached when the builder throws before it hands over a task. The failure is then the
        // build's own result; one raised inside the task goes through the sink in completeInto
        // instead.
        return AsyncValue<T>::failure(std::current_exception()).withPrevious(previous);
    }
    // With no earlier value this is plain loading; with an earlier 5 it is loading and value()
    // still gives 5.
    return AsyncValue<T>::loading().withPrevious(previous);
}

// Subscribes to the builder's stream for the life of this build.
template <typename T, typename B>
AsyncValue<T> startStream(Ref& ref, const B& builder)
{
    auto sink = Access::sink<AsyncValue<T>>(ref);
    const AsyncValue<T> previous = sink.previous();
    try {
        Stream<T> stream = builder(ref);
        // The build keeps the stream itself too: a derived stream (map) lives
        // only as long as someone holds it.
        auto subscription = std::make_shared<Subscription>();
        // Registered before listening, so the cleanup is in place even if listen throws. The
        // lambda shares the still empty Subscription, which the next statement fills, and so
        // cancels whatever it holds when the build is disposed.
        ref.onDispose([subscription, stream] { subscription->cancel(); });
        *subscription = stream.listen([sink](const T& value) { sink.set(AsyncValue<T>::data(value)); },
                                      [sink](std::exception_ptr error) {
                                          // The sink is asked again at the time of the error; the
                                          // `previous` captured at the start of the build would
                                          // miss items that came since. The subscription is not
                                          // cancelled here, so a later item can turn the failure
                                          // back into data.
                                          sink.set(AsyncValue<T>::failure(error).withPrevious(sink.previous()));
                                      });
    } catch (...) {
        return AsyncValue<T>::failure(std::current_exception()).withPrevious(previous);
    }
    return AsyncValue<T>::loading().withPrevious(previous);
}

// Adapts a task builder to the compute signature that ComputeMaker takes. The closure owns the
// builder, since it runs again on each rebuild.
template <typename T>
std::function<AsyncValue<T>(Ref&)> futureCompute(std::function<Task<T>(Ref&)> builder)
{
    return [builder = std::move(builder)](Ref& ref) { return startFuture<T>(ref, builder); };
}

template <typename T, typename Arg>
std::function<AsyncValue<T>(Ref&, const Arg&)> futureCompute(std::function<Task<T>(Ref&, const Arg&)> builder)
{
    return [builder = std::move(builder)](Ref& ref, const Arg& arg) {
        // Binds the argument so that startFuture sees a builder of Ref alone. Capturing by
        // reference relies on startFuture calling the lambda before it returns and never storing
        // it; keeping it for later would leave `builder` and `arg` dangling.
        return startFuture<T>(ref, [&](Ref& r) { return builder(r, arg); });
    };
}

template <typename T>
std::function<AsyncValue<T>(Ref&)> streamCompute(std::function<Stream<T>(Ref&)> builder)
{
    return [builder = std::move(builder)](Ref& ref) { return startStream<T>(ref, builder); };
}

// The family form of the stream adapter. Naming Arg explicitly, as StreamProviderFamily does,
// selects this overload over the one without an argument.
template <typename T, typename Arg>
std::function<AsyncValue<T>(Ref&, const Arg&)> streamCompute(std::function<Stream<T>(Ref&, const Arg&)> builder)
{
    return [builder = std::move(builder)](Ref& ref, const Arg& arg) {
        // The same reference captures as in futureCompute, resting on startStream calling the
        // builder during the build and keeping just the stream it gives.
        return startStream<T>(ref, [&](Ref& r) { return builder(r, arg); });
    };
}

} // namespace reactive_detail

// A value built from a Ref: `ref.watch(...)` what it needs, `ref.onDispose`
// what it must release.
template <typename T>
class Provider : public reactive_detail::ProviderBase<Provider<T>, T> {
    using Base = reactive_detail::ProviderBase<Provider<T>, T>;

public:
    using Builder = std::function<T(Ref&)>;

    explicit Provider(Builder builder, QString name = {})
        : Base(reactive_detail::Key::make(std::move(name),
                                          std::make_shared<reactive_detail::ComputeMaker<T>>(std::move(builder))))
    {
    }
    // Wraps an existing key instead of making a new one, so the result stands for the provider
    // that key already names.
    Provider(reactive_detail::FromKey, reactive_detail::Key key) : Base(std::move(key)) {}

    Override overrideWith(Builder builder) const
    {
        return this->overrideBy(std::make_shared<reactive_detail::ComputeMaker<T>>(std::move(builder)));
    }
    Override overrideWithValue(T value) const { return this->overrideBy(reactive_detail::constantMaker<T>(std::move(value))); }
};

// A value that comes from a task: loading, then the task's value or failure.
// A rebuild keeps the earlier value beside the loading state.
template <typename T>
class FutureProvider : public reactive_detail::ProviderBase<FutureProvider<T>, AsyncValue<T>> {
    using Base = reactive_detail::ProviderBase<FutureProvider<T>, AsyncValue<T>>;

public:
    using Builder = std::function<Task<T>(Ref&)>;

    explicit FutureProvider(Builder builder, QString name = {})
        : Base(reactive_detail::Key::make(std::move(name), makerFor(std::move(builder))))
    {
    }
    FutureProvider(reactive_detail::FromKey, reactive_detail::Key key) : Base(std::move(key)) {}

    Override overrideWith(Builder builder) const { return this->overrideBy(makerFor(std::move(builder))); }
    // Takes a complete state, so an override can also hold the provider in loading or in a
    // failure, with no task started.
    Override overrideWithValue(AsyncValue<T> value) const
    {
        return this->overrideBy(reactive_detail::constantMaker<AsyncValue<T>>(std::move(value)));
    }
    // Shorthand for the finished case: overriding with 5 is the same as overriding with data(5).
    Override overrideWithValue(T value) const { return overrideWithValue(AsyncValue<T>::data(std::move(value))); }

private:
    // Shared by the constructor and overrideWith, so a replacement builder gets the same loading,
    // failure and kept-value handling as the original.
    static std::shared_ptr<const reactive_detail::NodeMaker> makerFor(Builder builder)
    {
        return std::make_shared<reactive_detail::ComputeMaker<AsyncValue<T>>>(
            reactive_detail::futureCompute<T>(std::move(builder)));
    }
};

// The latest item of a stream: loading until the first, then each item or
// failure as it comes. The subscription ends with the build.
template <typename T>
class StreamProvider : public reactive_detail::ProviderBase<StreamProvider<T>, AsyncValue<T>> {
    using Base = reactive_detail::ProviderBase<StreamProvider<T>, AsyncValue<T>>;

public:
    using Builder = std::function<Stream<T>(Ref&)>;

    explicit StreamProvider(Builder builder, QString name = {})
        : Base(reactive_detail::Key::make(std::move(name), makerFor(std::move(builder))))
    {
    }
    StreamProvider(reactive_detail::FromKey, reactive_detail::Key key) : Base(std::move(key)) {}

    Override overrideWith(Builder builder) const { return this->overrideBy(makerFor(std::move(builder))); }
    Override overrideWithValue(AsyncValue<T> value) const
    {
        return this->overrideBy(reactive_detail::constantMaker<AsyncValue<T>>(std::move(value)));
    }
    Override overrideWithValue(T value) const { return overrideWithValue(AsyncValue<T>::data(std::move(value))); }

private:
    // The node's value type is AsyncValue<T>, not T: streamCompute turns the stream into states
    // before the maker sees it.
    static std::shared_ptr<const reactive_detail::NodeMaker> makerFor(Builder builder)
    {
        return std::make_shared<reactive_detail::ComputeMaker<AsyncValue<T>>>(
            reactive_detail::streamCompute<T>(std::move(builder)));
    }
};

// Families: `family(arg)` is the provider for that argument. Members are
// independent; overrideWith on the family replaces every member, on a member
// only that one. autoDispose belongs on the family.
template <typename T, typename Arg>
class ProviderFamily : public reactive_detail::FamilyBase<Provider<T>, Arg> {
    using Base = reactive_detail::FamilyBase<Provider<T>, Arg>;

public:
    using Builder = std::function<T(Ref&, const Arg&)>;

    explicit ProviderFamily(Builder builder, QString name = {})
        : Base(std::move(name), std::make_shared<reactive_detail::FamilyComputeMaker<T, Arg>>(std::move(builder)))
    {
    }
    // Leaves this family as it is and returns another one built on the auto-dispose origin, so the
    // caller must use the returned object.
    ProviderFamily autoDispose() const { return ProviderFamily(this->autoDisposeOrigin()); }
    Override overrideWith(Builder builder) const
    {
        return this->overrideBy(std::make_shared<reactive_detail::FamilyComputeMaker<T, Arg>>(std::move(builder)));
    }

private:
    explicit ProviderFamily(std::shared_ptr<const reactive_detail::Origin> origin) : Base(std::move(origin)) {}
};

// Each member starts its own task from the builder and its argument, and its state goes through
// loading, data and failure as in FutureProvider.
template <typename T, typename Arg>
class FutureProviderFamily : public reactive_detail::FamilyBase<FutureProvider<T>, Arg> {
    using Base = reactive_detail::FamilyBase<FutureProvider<T>, Arg>;

public:
    using Builder = std::function<Task<T>(Ref&, const Arg&)>;

    explicit FutureProviderFamily(Builder builder, QString name = {}) : Base(std::move(name), makerFor(std::move(builder))) {}
    FutureProviderFamily autoDispose() const { return FutureProviderFamily(this->autoDisposeOrigin()); }
    Override overrideWith(Builder builder) const { return this->overrideBy(makerFor(std::move(builder))); }

private:
    explicit FutureProviderFamily(std::shared_ptr<const reactive_detail::Origin> origin) : Base(std::move(origin)) {}
    static std::shared_ptr<const reactive_detail::NodeMaker> makerFor(Builder builder)
    {
        // One maker serves the whole family: it holds the builder, and the argument reaches it as
        // a parameter of the compute function.
        return std::make_shared<reactive_detail::FamilyComputeMaker<AsyncValue<T>, Arg>>(
            reactive_detail::futureCompute<T, Arg>(std::move(builder)));
    }
};

// Each member listens to the stream built for its own argument, so an error in one member's stream
// leaves the others' states alone.
template <typename T, typename Arg>
class StreamProviderFamily : public reactive_detail::FamilyBase<StreamProvider<T>, Arg> {
    using Base = reactive_detail::FamilyBase<StreamProvider<T>, Arg>;

public:
    using Builder = std::function<Stream<T>(Ref&, const Arg&)>;

    explicit StreamProviderFamily(Builder builder, QString name = {}) : Base(std::move(name), makerFor(std::move(builder))) {}
    StreamProviderFamily autoDispose() const { return StreamProviderFamily(this->autoDisposeOrigin()); }
    Override overrideWith(Builder builder) const { return this->overrideBy(makerFor(std::move(builder))); }

private:
    // Private, because it accepts a ready origin; autoDispose uses it to carry the builder over
    // without wrapping it again.
    explicit StreamProviderFamily(std::shared_ptr<const reactive_detail::Origin> origin) : Base(std::move(origin)) {}
    static std::shared_ptr<const reactive_detail::NodeMaker> makerFor(Builder builder)
    {
        return std::make_shared<reactive_detail::FamilyComputeMaker<AsyncValue<T>, Arg>>(
            reactive_detail::streamCompute<T, Arg>(std::move(builder)));
    }
};

} // namespace tavrin
