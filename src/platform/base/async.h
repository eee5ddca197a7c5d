#pragma once

#include "platform/base/debug_log.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <utility>

namespace tavrin {

template <typename T = void>
using Task = QCoro::Task<T>;

namespace detail {
template <typename T>
QCoro::Task<void> fireAndLogImpl(QString what, QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        debugLine(what, std::current_exception());
    }
}
} // namespace detail

// Starts work nobody awaits. A failure writes one debug line and goes no further.
template <typename T>
void fireAndLog(QString what, QCoro::Task<T> task)
{
    // The wrapper's frame owns the task; it starts at once and frees itself
    // when it ends.
    detail::fireAndLogImpl(std::move(what), std::move(task));
}

} // namespace tavrin
