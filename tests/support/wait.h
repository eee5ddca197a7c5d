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
#include <optional>

namespace tavrin::test {

namespace detail {
template <class T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<void> settleVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace detail

// Runs a task to its end on the event loop and gives its value, or rethrows
// its error. (QCoro::waitFor never returns when the task throws.)
template <class T>
T await(QCoro::Task<T>&& task, int timeoutMs = 20000)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::settle<T>(std::move(task), &value, &error, &done);
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw BadState(QStringLiteral("test task did not finish in time"));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void>&& task, int timeoutMs = 20000)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::settleVoid(std::move(task), &error, &done);
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw BadState(QStringLiteral("test task did not finish in time"));
    if (error)
        std::rethrow_exception(error);
}

} // namespace tavrin::test
