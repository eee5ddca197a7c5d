#pragma once

#include "platform/base/errors.h"

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace tavrin {

// The value of an asynchronous holder: still loading, a value, or a failure.
// A holder that reloads or fails after it had a value keeps that value beside
// the new state, so a view can go on showing it.
template <typename T>
class AsyncValue {
public:
    enum class Status { Loading, Data, Failure };

    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_status = Status::Data;
        v.m_data.emplace(std::move(value));
        return v;
    }
    static AsyncValue failure(std::exception_ptr error)
    {
        AsyncValue v;
        v.m_status = Status::Failure;
        v.m_error = std::move(error);
        return v;
    }

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    bool hasError() const { return m_status == Status::Failure; }
    // True when a value is at hand: the current one, or the one kept while
    // reloading or after a failure.
    bool hasValue() const { return m_data.has_value(); }

    // The value at hand; otherwise rethrows the failure, or throws BadState
    // while loading.
    const T& value() const
    {
        if (m_data)
            return *m_data;
        if (m_error)
            std::rethrow_exception(m_error);
        throw BadState(QStringLiteral("The value is still loading"));
    }
    std::optional<T> valueOrNull() const { return m_data; }
    T valueOr(T fallback) const { return m_data ? *m_data : std::move(fallback); }
    std::exception_ptr error() const { return m_error; }

    // This loading or failed state carrying the value at hand in `previous`.
    AsyncValue withPrevious(const AsyncValue& previous) const
    {
        AsyncValue v = *this;
        if (v.m_status != Status::Data && !v.m_data && previous.m_data)
            v.m_data = previous.m_data;
        return v;
    }

    // Calls the branch for the current status: data(const T&), loading(),
    // error(std::exception_ptr).
    template <typename D, typename L, typename E>
    auto when(D&& onData, L&& onLoading, E&& onError) const
    {
        switch (m_status) {
        case Status::Data:
            return onData(*m_data);
        case Status::Failure:
            return onError(m_error);
        case Status::Loading:
            break;
        }
        return onLoading();
    }

    friend bool operator==(const AsyncValue& a, const AsyncValue& b)
        requires std::equality_comparable<T>
    {
        return a.m_status == b.m_status && a.m_data == b.m_data && a.m_error == b.m_error;
    }

private:
    Status m_status = Status::Loading;
    std::optional<T> m_data;
    std::exception_ptr m_error;
};

} // namespace tavrin
