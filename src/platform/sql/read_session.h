#pragma once

#include "platform/sql/connection.h"

#include <memory>

namespace tavrin::sql {

namespace detail {
struct SessionReaders;
struct SessionSlot;
} // namespace detail

// Reads that all see one committed state of the file, on a read-only
// connection of their own, on a thread of their own: they run beside the
// worker's jobs and beside other sessions. Jobs run one after another in the
// order given. Where no read connection can be had (an in-memory database,
// the file not opened yet, every one taken) the jobs run on the worker, as
// Connection::run would. A job that reads what only the worker can bring up
// to date runs again once the worker ran the read hook, on a new read begun
// right after it; one that writes, or still cannot run, runs again on the
// worker.
// Made and used on the UI thread.
class ReadSession {
public:
    ~ReadSession();
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    template <class F>
    auto run(F f) -> Task<detail::JobResult<F>>
    {
        using R = detail::JobResult<F>;
        static_assert(!std::is_reference_v<R>, "a database job returns a value, not a reference");
        if constexpr (std::is_void_v<R>) {
            return detail::awaitJob(submit(std::make_unique<detail::JobBodyOf<F>>(std::move(f))));
        } else {
            auto slot = std::make_shared<std::optional<R>>();
            auto call = [f = std::move(f), slot](Executor& e) mutable { slot->emplace(f(e)); };
            return detail::awaitJob<R>(submit(std::make_unique<detail::JobBodyOf<decltype(call)>>(std::move(call))),
                                       std::move(slot));
        }
    }

    // Ends the read transaction and hands the connection back; later jobs
    // run on the worker. Called by the destructor too.
    void end();
    // Whether jobs run on a read connection of the session's own.
    bool reading() const;

private:
    friend class Connection;
    ReadSession(std::weak_ptr<Connection> connection, std::shared_ptr<detail::SessionReaders> readers);

    std::shared_ptr<detail::JobState> submit(std::unique_ptr<detail::JobBody> body);
    static bool catchUpOnWorker(const std::weak_ptr<Connection>& weak, Executor* reader);

    std::weak_ptr<Connection> m_connection;
    std::shared_ptr<detail::SessionReaders> m_readers;
    std::shared_ptr<detail::SessionSlot> m_slot;  // none: the worker runs the jobs
};

// Thrown by a read connection's hook when a statement needs the worker
// first (work left for later that only it may do, through its own read hook).
class NeedsWorker : public std::exception {
public:
    const char* what() const noexcept override { return "the statement needs the database worker"; }
};

} // namespace tavrin::sql
