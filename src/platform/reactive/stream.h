#pragma once

#include "platform/base/debug_log.h"

#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin {

// A handle to one listener of a stream. Dropping it (or calling cancel) stops
// delivery; it is move-only so that ownership is plain.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }
    bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

namespace detail {

// Calls one listener; what it throws is logged and goes no further, so the
// other listeners and the event loop carry on.
template <typename F, typename... A>
void callListener(const F& listener, const A&... args) noexcept
{
    try {
        listener(args...);
    } catch (...) {
        debugLine(QStringLiteral("A stream listener failed"), std::current_exception());
    }
}

template <typename T>
struct StreamState : std::enable_shared_from_this<StreamState<T>> {
    struct Listener {
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::shared_ptr<bool> alive;
    };

    std::map<std::uint64_t, Listener> listeners;
    std::uint64_t nextId = 0;
    std::optional<T> latest;
    std::exception_ptr error;
    std::function<void()> onFirstListen;
    std::function<void()> onLastCancel;

    void deliver(const T& value)
    {
        latest = value;
        error = nullptr;
        for (auto& l : snapshot())
            if (*l.alive && l.onData)
                callListener(l.onData, value);
    }

    void fail(std::exception_ptr e)
    {
        error = e;
        for (auto& l : snapshot())
            if (*l.alive && l.onError)
                callListener(l.onError, e);
    }

    // A derived stream that stops following its source forgets what it had,
    // so that a later listener waits for a fresh value.
    void forget()
    {
        latest.reset();
        error = nullptr;
    }

    std::vector<Listener> snapshot() const
    {
        std::vector<Listener> out;
        out.reserve(listeners.size());
        for (const auto& [id, l] : listeners)
            out.push_back(l);
        return out;
    }
};

} // namespace detail

// A stream of values over time that remembers its latest value (or error):
// a listener that joins late receives it at once. Copies share one stream.
template <typename T>
class Stream {
public:
    using Value = T;

    Stream() : m_state(std::make_shared<detail::StreamState<T>>()) {}

    // Delivers the latest value (or error) at once, then every later one,
    // until the returned subscription is dropped.
    [[nodiscard]] Subscription listen(std::function<void(const T&)> onData,
                                      std::function<void(std::exception_ptr)> onError = {}) const
    {
        auto state = m_state;
        const auto id = state->nextId++;
        auto alive = std::make_shared<bool>(true);
        // A lazy source may deliver while it starts (a mapped stream whose
        // upstream already has a value); the listener then has it already.
        auto delivered = std::make_shared<bool>(false);
        auto data = [onData, delivered](const T& v) {
            *delivered = true;
            if (onData)
                onData(v);
        };
        auto error = [onError, delivered](std::exception_ptr e) {
            *delivered = true;
            if (onError)
                onError(e);
        };
        state->listeners.emplace(id, typename detail::StreamState<T>::Listener{data, error, alive});
        // The subscription keeps the stream alive: a caller may drop every
        // Stream copy and keep only the subscription.
        Subscription sub([state, id, alive] {
            *alive = false;
            state->listeners.erase(id);
            if (state->listeners.empty() && state->onLastCancel)
                state->onLastCancel();
        });
        if (state->listeners.size() == 1 && state->onFirstListen)
            state->onFirstListen();
        if (*alive && !*delivered) {
            if (state->error) {
                if (onError)
                    detail::callListener(onError, state->error);
            } else if (state->latest && onData) {
                const T copy = *state->latest;
                detail::callListener(onData, copy);
            }
        }
        return sub;
    }

    std::optional<T> latest() const { return m_state->latest; }
    std::exception_ptr error() const { return m_state->error; }
    bool hasListeners() const { return !m_state->listeners.empty(); }
    std::size_t listenerCount() const { return m_state->listeners.size(); }

    // A stream of f(value) that listens to this one while it has listeners;
    // an exception thrown by f reaches the listeners as a stream error.
    template <typename F>
    auto map(F f) const -> Stream<std::invoke_result_t<F, const T&>>
    {
        using U = std::invoke_result_t<F, const T&>;
        Stream<U> out;
        auto upstream = *this;
        auto sub = std::make_shared<Subscription>();
        std::weak_ptr<detail::StreamState<U>> weakOut = out.m_state;
        out.m_state->onFirstListen = [upstream, sub, weakOut, f] {
            *sub = upstream.listen(
                [weakOut, f](const T& v) {
                    auto o = weakOut.lock();
                    if (!o)
                        return;
                    std::optional<U> mapped;
                    try {
                        mapped.emplace(f(v));
                    } catch (...) {
                        o->fail(std::current_exception());
                        return;
                    }
                    o->deliver(*mapped);
                },
                [weakOut](std::exception_ptr e) {
                    if (auto o = weakOut.lock())
                        o->fail(e);
                });
        };
        out.m_state->onLastCancel = [sub, weakOut] {
            sub->cancel();
            if (auto o = weakOut.lock())
                o->forget();
        };
        return out;
    }

    bool operator==(const Stream& other) const { return m_state == other.m_state; }

private:
    template <typename> friend class Stream;
    template <typename> friend class StreamController;
    template <typename> friend class WeakStreamController;
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : m_state(std::move(state)) {}

    std::shared_ptr<detail::StreamState<T>> m_state;
};

// The producer side of a stream. The hooks tell a lazy source when its first
// listener arrives and when its last one leaves.
template <typename T>
class StreamController {
public:
    StreamController() = default;

    Stream<T> stream() const { return Stream<T>(m_state); }
    void add(const T& value) { m_state->deliver(value); }
    void addError(std::exception_ptr error) { m_state->fail(std::move(error)); }
    bool hasListeners() const { return !m_state->listeners.empty(); }
    void setOnFirstListen(std::function<void()> f) { m_state->onFirstListen = std::move(f); }
    void setOnLastCancel(std::function<void()> f) { m_state->onLastCancel = std::move(f); }
    // Forgets the latest value, so a new listener waits for the next one.
    void reset() { m_state->forget(); }

private:
    template <typename> friend class WeakStreamController;
    std::shared_ptr<detail::StreamState<T>> m_state = std::make_shared<detail::StreamState<T>>();
};

// A producer handle that does not keep its stream alive: for a source that
// its own stream owns (through the stream's hooks). Once every copy of the
// stream and every subscription is gone, it does nothing.
template <typename T>
class WeakStreamController {
public:
    WeakStreamController() = default;
    explicit WeakStreamController(const StreamController<T>& controller) : m_state(controller.m_state) {}

    // The stream, or nothing when it is gone.
    std::optional<Stream<T>> stream() const
    {
        if (auto s = m_state.lock())
            return Stream<T>(std::move(s));
        return std::nullopt;
    }
    void add(const T& value) const
    {
        if (auto s = m_state.lock())
            s->deliver(value);
    }
    void addError(std::exception_ptr error) const
    {
        if (auto s = m_state.lock())
            s->fail(std::move(error));
    }
    void reset() const
    {
        if (auto s = m_state.lock())
            s->forget();
    }
    std::optional<T> latest() const
    {
        if (auto s = m_state.lock())
            return s->latest;
        return std::nullopt;
    }

private:
    std::weak_ptr<detail::StreamState<T>> m_state;
};

} // namespace tavrin
