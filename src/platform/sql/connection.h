#pragma once

#include "platform/async.h"
#include "platform/reactive/stream.h"
#include "platform/sql/executor.h"
#include "platform/sql/statements.h"
#include "platform/sql/value.h"

#include <QHash>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace tavrin::sql {

struct ConnectionOptions {
    // Runs on the worker at the first job and gives the database file's path
    // (it may create folders on the way); throws when it cannot.
    std::function<QString()> opener;
    // Runs on the worker right after the file is open, before the first
    // statement: schema creation or upgrade.
    std::function<void(Executor&)> setup;
    int busyTimeoutMs = 5000;
    int statementCacheSize = 128;
};

class Connection;

namespace detail {

struct JobBody {
    virtual ~JobBody() = default;
    virtual void run(Executor& executor) = 0;
};

template <class F>
struct JobBodyOf final : JobBody {
    explicit JobBodyOf(F fn) : f(std::move(fn)) {}
    void run(Executor& executor) override { f(executor); }
    F f;
};

// The UI thread's view of one job: filled in when the job's result arrives.
struct JobState {
    bool finished = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    std::function<void(JobState&)> onFinished;
};

struct JobAwaiter {
    std::shared_ptr<JobState> state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
    void await_resume() const
    {
        if (state->error)
            std::rethrow_exception(state->error);
    }
};

template <class R>
Task<R> awaitJob(std::shared_ptr<JobState> state, std::shared_ptr<std::optional<R>> slot)
{
    co_await JobAwaiter{state};
    co_return std::move(**slot);
}

Task<void> awaitJob(std::shared_ptr<JobState> state);

template <class F>
using JobResult = std::invoke_result_t<F&, Executor&>;

class ConnectionWorker;
struct WatchEntry;

} // namespace detail

// One SQLite connection on its own worker thread, opened at the first job.
// Every method is called on the UI thread; results come back there.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Options = ConnectionOptions;

    // Lazy: nothing happens until the first job. Needs the application object.
    static std::shared_ptr<Connection> create(Options options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs f(Executor&) as one job on the worker, after every job issued
    // before it. The tables it writes are announced once, after the job.
    // f must be synchronous and must not touch UI-thread objects.
    template <class F>
    auto run(F f) -> Task<detail::JobResult<F>>
    {
        return schedule(std::move(f), false);
    }

    // run() with BEGIN/COMMIT around f; on an exception everything is rolled
    // back, nothing is announced and the exception reaches the caller.
    template <class F>
    auto transaction(F f) -> Task<detail::JobResult<F>>
    {
        return schedule(std::move(f), true);
    }

    // A query that runs when first listened to and again after every
    // announcement that names a table in readsFrom. Equal SQL and arguments
    // share one running query.
    Stream<Rows> watch(Statement select, TableSet readsFrom);

    // Told, on the UI thread, of the tables each job wrote.
    [[nodiscard]] Subscription onTablesChanged(std::function<void(const TableSet&)> listener);

    // Lets queued jobs finish, then closes the file and stops the worker.
    // Every later job fails with BadState("database is closed").
    Task<void> close();
    bool isClosed() const { return m_closed; }

private:
    friend struct detail::WatchEntry;

    explicit Connection(Options options);

    template <class F>
    auto schedule(F f, bool inTransaction) -> Task<detail::JobResult<F>>
    {
        using R = detail::JobResult<F>;
        static_assert(!std::is_reference_v<R>, "a database job returns a value, not a reference");
        if constexpr (std::is_void_v<R>) {
            auto body = std::make_unique<detail::JobBodyOf<F>>(std::move(f));
            return detail::awaitJob(submit(std::move(body), inTransaction));
        } else {
            auto slot = std::make_shared<std::optional<R>>();
            auto call = [f = std::move(f), slot](Executor& e) mutable { slot->emplace(f(e)); };
            auto body = std::make_unique<detail::JobBodyOf<decltype(call)>>(std::move(call));
            return detail::awaitJob<R>(submit(std::move(body), inTransaction), std::move(slot));
        }
    }

    std::shared_ptr<detail::JobState> submit(std::unique_ptr<detail::JobBody> body, bool inTransaction);
    static void finish(const std::shared_ptr<detail::JobState>& state, std::exception_ptr error,
                       const TableSet& changed, const std::weak_ptr<Connection>& connection);
    void announce(const TableSet& tables);

    std::unique_ptr<detail::ConnectionWorker> m_worker;
    bool m_closed = false;
    std::shared_ptr<detail::JobState> m_closeState;
    std::map<quint64, std::function<void(const TableSet&)>> m_tableListeners;
    quint64 m_nextListenerId = 0;
    QHash<QString, std::shared_ptr<detail::WatchEntry>> m_watches;
};

} // namespace tavrin::sql
