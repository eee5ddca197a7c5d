#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace tavrin::test {

// Pumps the event loop until the condition holds or the time runs out.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lets queued work (worker replies, posted events) run for a moment.
inline void drainEvents(int ms = 50)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

} // namespace tavrin::test

#include "platform/base/async.h"
#include "platform/base/errors.h"

#include <exception>
#include <memory>
#include <optional>

namespace tavrin::test {

namespace detail {
// Shared with the settling coroutine: a task that ends after its wait timed
// out writes here, not into the waiter's gone frame.
template <class T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
struct SettledVoid {
    std::exception_ptr error;
    bool done = false;
};

template <class T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Settled<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline QCoro::Task<void> settleVoid(QCoro::Task<void> task, std::shared_ptr<SettledVoid> out)
{
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace detail

// Runs a task to its end on the event loop and gives its value, or rethrows
// its error. (QCoro::waitFor never returns when the task throws.)
template <class T>
T await(QCoro::Task<T>&& task, int timeoutMs = 20000)
{
    auto out = std::make_shared<detail::Settled<T>>();
    auto runner = detail::settle<T>(std::move(task), out);
    if (!waitUntil([&] { return out->done; }, timeoutMs))
        throw BadState(QStringLiteral("test task did not finish in time"));
    if (out->error)
        std::rethrow_exception(out->error);
    return std::move(*out->value);
}

inline void await(QCoro::Task<void>&& task, int timeoutMs = 20000)
{
    auto out = std::make_shared<detail::SettledVoid>();
    auto runner = detail::settleVoid(std::move(task), out);
    if (!waitUntil([&] { return out->done; }, timeoutMs))
        throw BadState(QStringLiteral("test task did not finish in time"));
    if (out->error)
        std::rethrow_exception(out->error);
}

} // namespace tavrin::test
