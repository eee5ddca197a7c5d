#pragma once

// Runs pure work on Qt's global thread pool and resumes the awaiting
// coroutine on its own thread. The work's exception reaches the caller as
// thrown (QtConcurrent alone would wrap it in QUnhandledException).

#include "platform/base/async.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin {

template <typename F>
auto offThread(F work) -> Task<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_void_v<R>, "off-thread work returns its result");
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    Outcome out = co_await QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
    if (out.error)
        std::rethrow_exception(out.error);
    co_return std::move(*out.value);
}

} // namespace tavrin
