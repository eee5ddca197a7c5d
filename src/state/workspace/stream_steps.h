#pragma once

// Stream plumbing for holders that derive their value from a change stream
// through asynchronous work.

#include "platform/base/async.h"
#include "platform/base/debug_log.h"
#include "platform/reactive/reactive.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

// Destroys a large derived value on a pool thread once the UI thread's loop
// has turned: by then every holder has the newer value, so the caller is the
// last owner, and the UI thread is spared milliseconds of freeing.
template <typename T>
void releaseOffUiThread(const T* value)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        delete value;
        return;
    }
    QMetaObject::invokeMethod(
        app, [value] { QThreadPool::globalInstance()->start([value] { delete value; }); }, Qt::QueuedConnection);
}

namespace stream_detail {

template <typename T, typename U>
struct InOrder {
    Stream<T> source;
    std::function<Task<U>(T)> work;
    WeakStreamController<U> out;
    Subscription sub;
    std::deque<T> queue;
    bool running = false;
    // Bumped when the last listener leaves, so that a job still running then
    // delivers nothing.
    std::uint64_t epoch = 0;
};

// Runs one job and hands its result to out, or its failure as a stream
// error; false, handing nothing, when `listened` says the listeners left
// while it ran.
template <typename U>
Task<bool> deliverResult(std::function<Task<U>()> job, WeakStreamController<U> out, std::function<bool()> listened)
{
    std::optional<U> result;
    std::exception_ptr error;
    try {
        result.emplace(co_await job());
    } catch (...) {
        error = std::current_exception();
    }
    if (!listened())
        co_return false;
    if (error)
        out.addError(error);
    else
        out.add(*result);
    co_return true;
}

template <typename T, typename U>
Task<void> drain(std::shared_ptr<InOrder<T, U>> s)
{
    const std::uint64_t epoch = s->epoch;
    s->running = true;
    while (!s->queue.empty()) {
        auto next = std::make_shared<T>(std::move(s->queue.front()));
        s->queue.pop_front();
        if (!co_await deliverResult<U>([s, next] { return s->work(std::move(*next)); }, s->out,
                                       [s, epoch] { return s->epoch == epoch; }))
            co_return;
    }
    s->running = false;
}

} // namespace stream_detail

// For every value of the source, the result of work on it: one job at a
// time, results in the order the values came; values that arrive while a job
// runs wait their turn. A failed job reaches the listeners as a stream error
// and the next value is handled as usual. The source is followed from the
// first listener to the last.
template <typename T, typename U>
Stream<U> eachInOrder(Stream<T> source, std::function<Task<U>(T)> work)
{
    StreamController<U> controller;
    auto s = std::make_shared<stream_detail::InOrder<T, U>>();
    s->source = std::move(source);
    s->work = std::move(work);
    s->out = WeakStreamController<U>(controller);
    std::weak_ptr<stream_detail::InOrder<T, U>> weak = s;
    controller.setOnFirstListen([s, weak] {
        s->sub = s->source.listen(
            [weak](const T& value) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->queue.push_back(value);
                if (!self->running)
                    stream_detail::drain<T, U>(self);
            },
            [weak](std::exception_ptr error) {
                if (auto self = weak.lock())
                    self->out.addError(error);
            });
    });
    controller.setOnLastCancel([s] {
        s->sub.cancel();
        s->queue.clear();
        s->running = false;
        ++s->epoch;
        s->out.reset();
    });
    return controller.stream();
}

// The values of source up to its first failure, which is written to the
// debug line under `what`, reaches the listeners and ends the stream: the
// source is not followed any further.
template <typename T>
Stream<T> untilFirstError(Stream<T> source, QString what)
{
    struct State {
        Stream<T> source;
        QString what;
        WeakStreamController<T> out;
        Subscription sub;
        bool ended = false;
    };
    StreamController<T> controller;
    auto s = std::make_shared<State>();
    s->source = std::move(source);
    s->what = std::move(what);
    s->out = WeakStreamController<T>(controller);
    std::weak_ptr<State> weak = s;
    controller.setOnFirstListen([s, weak] {
        if (s->ended)
            return;
        s->sub = s->source.listen(
            [weak](const T& value) {
                if (auto self = weak.lock(); self && !self->ended)
                    self->out.add(value);
            },
            [weak](std::exception_ptr error) {
                auto self = weak.lock();
                if (!self || self->ended)
                    return;
                self->ended = true;
                debugLine(self->what, error);
                self->out.addError(error);
                self->sub.cancel();
            });
    });
    controller.setOnLastCancel([s] { s->sub.cancel(); });
    return controller.stream();
}

// The values of an asynchronous holder as a stream, for the life of the
// build that asks: each value it has (loading states are skipped, failures
// become stream errors).
template <typename T, typename P>
Stream<T> valuesOf(const Ref& ref, const P& provider)
{
    StreamController<T> controller;
    auto push = [controller](const AsyncValue<T>& value) mutable {
        if (value.status() == AsyncValue<T>::Status::Data)
            controller.add(value.value());
        else if (value.hasError())
            controller.addError(value.error());
    };
    push(ref.read(provider));
    ref.listen(provider, push);
    return controller.stream();
}

} // namespace tavrin::state
