#pragma once

#include "platform/base/async.h"
#include "platform/reactive/stream.h"
#include "platform/sql/executor.h"
#include "platform/sql/statements.h"
#include "platform/sql/value.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace tavrin::sql {

struct ConnectionOptions {
    // Runs on the worker at the first job and gives the database file's path
    // (it may create folders on the way); throws when it cannot.
    std::function<QString()> opener;
    // Runs on the worker right after the file is open, before the first
    // statement: schema creation or upgrade.
    std::function<void(Executor&)> setup;
    // Runs on the worker, in a transaction of its own, once no job has come
    // for idleDelayMs after a job that wrote (and, while jobs keep coming,
    // in the gaps between them when none waits): a small share of work left
    // for quiet moments. It should end soon once jobWaiting() is true, so a
    // job never waits behind it for long. Returns whether some is left; its
    // writes are announced to nobody.
    std::function<bool(Executor&, const std::function<bool()>& jobWaiting)> idleWork;
    int idleDelayMs = 100;
    // Checkpoints of a write-ahead log. Above 0, a commit checkpoints only
    // once the log holds walBoundFrames frames; below that, what commits
    // leave is checkpointed (passive) once the worker has been idle for
    // idleDelayMs, after the idle work. 0: SQLite's own, in the commit.
    int walBoundFrames = 0;
    // With a bound: the idle checkpoint waits until the log holds this many
    // frames. Each checkpoint syncs the file, and the first commit after one
    // that emptied the log starts it afresh and syncs it too: a checkpoint
    // after every small edit costs more than the edit.
    int idleCheckpointFrames = 0;
    // Read-only connections to the same file for Executor::forEachRowInShares,
    // opened at its first use with readerSetup run on each; below 2, none.
    int readConnections = 0;
    std::function<void(Executor&)> readerSetup;
    // Read-only connections lent to ReadSessions, one each, opened as needed
    // up to this count (16 at most) with readSessionSetup run on each; 0: the
    // worker runs the sessions' jobs.
    int readSessions = 0;
    std::function<void(Executor&)> readSessionSetup;
    // How long a watched query's run, once woken, lets writes posted after
    // it go first: a burst of writes runs back to back, and the queries it
    // woke run once after it.
    int yieldMs = 25;
    int busyTimeoutMs = 5000;
    int statementCacheSize = 128;
};

class Connection;
class ReadSession;

namespace detail {

struct SessionReaders;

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
    quint64 seq = 0;        // its place among the jobs posted to the worker
    quint64 sawUpTo = 0;    // every write job up to this place had run before it began
    bool yields = false;    // a watched query's run, which a write may overtake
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

// A job that only holds a value, so that the value ends on the worker.
template <class V>
struct Keeps final : JobBody {
    explicit Keeps(V v) : value(std::move(v)) {}
    void run(Executor&) override {}
    V value;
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
struct PatchLog;
struct WatchEntryBase;
template <class T, class Decode>
struct WatchEntry;

// A decoder takes the finished rows, or the executor and the statement, to
// decode each row as it is stepped.
template <class Decode>
inline constexpr bool kDecodesSteps = std::is_invocable_v<Decode&, Executor&, const Statement&>;

// A patching decoder also takes the rowids written since its last run (or
// all it knows of them, as WrittenRows), or null when they are not known;
// it then reads the query whole.
template <class Decode>
inline constexpr bool kTakesKnown = std::is_invocable_v<Decode&, Executor&, const Statement&, const WrittenRows*>;
template <class Decode>
inline constexpr bool kPatches =
    kTakesKnown<Decode> || std::is_invocable_v<Decode&, Executor&, const Statement&, const QSet<qint64>*>;

// A patching decoder that can also read its query whole on another
// connection, into a state of its own (readAside), and take that state up
// on the worker with the rows written since patched in (adoptAside; no
// state or no rows known: it reads whole there).
template <class Decode>
inline constexpr bool kReadsAside =
    kTakesKnown<Decode> && requires(const Decode& d, Executor& e, const Statement& s, const WrittenRows* w) {
        { d.readAside(e, s) } -> std::same_as<std::shared_ptr<void>>;
        d.adoptAside(e, s, std::shared_ptr<void>(), w);
    };

template <class Decode>
auto decodedType()
{
    if constexpr (kTakesKnown<Decode>)
        return std::type_identity<std::invoke_result_t<Decode&, Executor&, const Statement&, const WrittenRows*>>{};
    else if constexpr (kPatches<Decode>)
        return std::type_identity<std::invoke_result_t<Decode&, Executor&, const Statement&, const QSet<qint64>*>>{};
    else if constexpr (kDecodesSteps<Decode>)
        return std::type_identity<std::invoke_result_t<Decode&, Executor&, const Statement&>>{};
    else
        return std::type_identity<std::invoke_result_t<Decode&, const Rows&>>{};
}

template <class Decode>
using Decoded = std::decay_t<typename decltype(decodedType<Decode>())::type>;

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
    // share one running query; once its last listener leaves it stops, drops
    // its rows and leaves the registry.
    Stream<Rows> watch(Statement select, TableSet readsFrom);

    // The same, with the rows decoded by `decode` on the worker, once per run
    // however many listen. Queries share a run only when they also share the
    // decoder (the same function object type); it must be thread-safe. A
    // decoder that patches (see kPatches) is handed the rowids of
    // `patchedTable` written since its previous run, as the worker ran them,
    // whenever every write since then named its rows and touched no other
    // table it reads.
    // A background query is one that reads a whole large table: while such
    // runs are held back (holdBackgroundRuns), it waits for its first run,
    // so that the queries what is on screen needs go before it. With a
    // decoder that reads aside (kReadsAside), its first list is read on a
    // read connection beside the worker, so that writes never wait behind
    // it; the worker then patches in what they wrote meanwhile.
    template <class Decode>
    Stream<detail::Decoded<Decode>> watch(Statement select, TableSet readsFrom, Decode decode,
                                          QString patchedTable = {}, bool background = false);

    // Until released, background queries do not start a run; released,
    // those waiting start at once. Releasing twice does nothing.
    void holdBackgroundRuns();
    void releaseBackgroundRuns();
    bool backgroundRunsHeld() const { return m_holdBackground; }

    // How many watched queries are registered (that is, listened to).
    int watchedQueryCount() const { return int(m_watches.size()); }
    // How many more results the watched query of `select` and decoder type
    // delivers before its latest one holds every write announced so far
    // (0: it does already); -1 when it is not listened to.
    template <class Decode>
    int watchRunsBehind(const Statement& select) const
    {
        return runsBehind(watchKey(select, typeid(Decode).name()));
    }

    // Jobs issued whose results have not left the worker yet; and whether
    // the worker is quiet besides (no share of idle work or checkpoint due).
    // For measurements that wait for the app to settle.
    int unfinishedJobs() const;
    bool workerQuiet() const;
    // Reads that share one committed state, beside the worker (see ReadSession).
    std::shared_ptr<ReadSession> beginReading();

    // Told, on the UI thread, of the tables each job wrote.
    [[nodiscard]] Subscription onTablesChanged(std::function<void(const TableSet&)> listener);

    // Lets queued jobs finish, then closes the file and stops the worker.
    // Every later job fails with BadState("database is closed").
    Task<void> close();
    // The same, over before it returns (the worker joined): at the app's end
    // no event loop is left to deliver an asynchronous close, and the
    // process would end with queued writes unrun.
    void closeNow();
    bool isClosed() const { return m_closed; }

private:
    friend class ReadSession;
    friend struct detail::WatchEntryBase;
    template <class, class>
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

    // yields: a watched query's run, which a write posted after it may overtake.
    std::shared_ptr<detail::JobState> submit(std::unique_ptr<detail::JobBody> body, bool inTransaction,
                                             bool yields = false);
    static void finish(const std::shared_ptr<detail::JobState>& state, std::exception_ptr error,
                       const TableSet& changed, const std::weak_ptr<Connection>& connection);
    // writeSeq: the place of the job that wrote them.
    void announce(const TableSet& tables, quint64 writeSeq);
    static QString watchKey(const Statement& select, const char* decoder);
    int runsBehind(const QString& key) const;
    std::shared_ptr<detail::WatchEntryBase> registeredWatch(const QString& key, const TableSet& reads);
    void beginWatch(const std::shared_ptr<detail::WatchEntryBase>& entry);
    // Runs the queries of entries as one job and hands their results over in
    // one pass on the UI thread: a write read by many watched queries costs
    // one job and one callback, not one each.
    void startRuns(const std::vector<std::shared_ptr<detail::WatchEntryBase>>& entries);
    void endWatch(detail::WatchEntryBase& entry);
    // A log of the rows of `table` written from now on, kept on the worker
    // as long as the caller holds it.
    std::shared_ptr<detail::PatchLog> trackPatches(const QString& table, const TableSet& reads);
    // Lets the worker destroy what `holder` keeps (a large result), off the UI thread.
    void dropOnWorker(std::unique_ptr<detail::JobBody> holder);
    // Runs body on a read session of its own (on the worker where none can
    // be had), then done(error) on the UI thread.
    void runAside(std::unique_ptr<detail::JobBody> body, std::function<void(std::exception_ptr)> done);

    std::shared_ptr<detail::SessionReaders> m_sessionReaders;
    std::unique_ptr<detail::ConnectionWorker> m_worker;
    bool m_closed = false;
    std::shared_ptr<detail::JobState> m_closeState;
    std::map<quint64, std::function<void(const TableSet&)>> m_tableListeners;
    quint64 m_nextListenerId = 0;
    QHash<QString, std::weak_ptr<detail::WatchEntryBase>> m_watches;  // the listened ones
    // While results are handed over, what they let go of: posted in one job
    // once they are.
    int m_handingOver = 0;
    std::vector<std::unique_ptr<detail::JobBody>> m_drops;
    bool m_holdBackground = false;
    std::vector<std::weak_ptr<detail::WatchEntryBase>> m_heldBack;
};

namespace detail {

// The rows of one table written since a patched query last ran. It lives on
// the worker, where the writes happen, so that a run is handed exactly the
// writes made before it, even those whose results have not reached the UI
// thread yet. Touched only on the worker.
struct PatchLog {
    PatchLog(QString t, TableSet r) : table(std::move(t)), reads(std::move(r)) {}
    static constexpr qsizetype kMaxRows = 20000;

    const QString table;
    const TableSet reads;
    bool known = false;  // false: the next run reads the query whole
    WrittenRows written;

    // After each job, with what it wrote.
    void note(const TableSet& tables, const RowChanges& rows, const RowChanges& plain, const KnownChanges& changes)
    {
        if (!known)
            return;
        for (const QString& t : tables) {
            if (!reads.contains(t))
                continue;
            const auto it = rows.constFind(t);
            if (t != table || it == rows.constEnd()) {
                lose();
                return;
            }
            written.rows.unite(*it);
            if (const auto p = plain.constFind(t); p != plain.constEnd())
                written.plain.unite(*p);
            if (const auto k = changes.constFind(t); k != changes.constEnd())
                written.known.append(*k);
        }
        if (written.rows.size() > kMaxRows)
            lose();
    }
    // At a run: the rows to patch (none: read whole); the next run patches
    // the writes from here on.
    std::optional<WrittenRows> take()
    {
        std::optional<WrittenRows> out;
        if (known)
            out = std::move(written);
        written = {};
        known = true;
        return out;
    }
    void lose()
    {
        known = false;
        written = {};
    }
};

// One watched query: its statement, its tables and its run state. The entry
// belongs to its stream (through the stream's hooks) and is in the
// connection's registry while it has listeners.
struct WatchEntryBase : std::enable_shared_from_this<WatchEntryBase> {
    virtual ~WatchEntryBase() = default;

    std::weak_ptr<Connection> connection;
    QString key;
    Statement statement;
    TableSet reads;
    bool active = false;     // listened to, and running its own query
    bool following = false;  // listened to, and passing on another entry's results
    bool running = false;
    bool background = false;  // waits while the connection holds such runs back
    bool heldBack = false;    // waiting so for its run
    bool rerun = false;
    quint64 rerunAfter = 0;  // the run to come must begin after the write job in this place
    quint64 generation = 0;  // results of runs from before a stop are dropped

    // For a patching decoder: the table it patches, and the log of the rows
    // written since its last run, kept on the worker while it is listened to.
    QString patchedTable;
    std::shared_ptr<PatchLog> patchLog;

    // One run of the query, ready to post: its job, and what the UI thread
    // does once the job has run (with the error the run threw, if any),
    // which tells whether to run once more.
    struct Run {
        std::unique_ptr<JobBody> body;
        // With the place of the last write job run before this one began.
        std::function<bool(std::exception_ptr, quint64 sawUpTo)> done;
    };
    // Marks the entry running and makes its run; none when the connection is gone.
    virtual std::optional<Run> makeRun() = 0;
    void start();
    // Passes on the results of the registered entry of the same query.
    virtual void follow(const std::shared_ptr<WatchEntryBase>& registered) = 0;
    virtual void stop() = 0;

    // A run under way holds every write announced before it began; one
    // asked for meanwhile begins once it is back.
    int runsBehind() const
    {
        if (!active)
            return -1;
        if (heldBack)
            return 1;
        return running ? (rerun ? 2 : 1) : 0;
    }

    // After a write it reads: whether a run is to start now (one under way
    // is followed by one more once it is back, however many writes come).
    // writeSeq: the place of the write job announced.
    bool wantsRun(quint64 writeSeq)
    {
        if (!active)
            return false;
        if (running) {
            rerun = true;
            rerunAfter = std::max(rerunAfter, writeSeq);
            return false;
        }
        return true;
    }
};

template <class T, class Decode>
struct WatchEntry final : WatchEntryBase {
    explicit WatchEntry(Decode d) : decode(std::move(d)) {}

    Decode decode;
    WeakStreamController<T> out;
    Subscription followed;

    std::optional<Run> makeRun() override
    {
        auto c = connection.lock();
        if (!c)
            return std::nullopt;
        running = true;
        const quint64 run = generation;
        auto slot = std::make_shared<std::optional<T>>();
        if constexpr (kPatches<Decode>) {
            if (!patchLog && !patchedTable.isEmpty())
                patchLog = c->trackPatches(patchedTable, reads);
        }
        if constexpr (kReadsAside<Decode>) {
            if (background && patchLog && !out.latest())
                return asideRun(run, slot);
        }
        auto query = [statement = statement, decode = decode, slot, log = patchLog](Executor& e) mutable {
            if constexpr (kPatches<Decode>) {
                const auto patch = log ? log->take() : std::nullopt;
                try {
                    if constexpr (kTakesKnown<Decode>)
                        slot->emplace(decode(e, statement, patch ? &*patch : nullptr));
                    else
                        slot->emplace(decode(e, statement, patch ? &patch->rows : nullptr));
                } catch (...) {
                    if (log)
                        log->lose();  // the writes this run was to patch are lost with it
                    throw;
                }
            } else if constexpr (kDecodesSteps<Decode>)
                slot->emplace(decode(e, statement));
            else
                slot->emplace(decode(e.select(statement)));
        };
        std::weak_ptr<WatchEntry> weak = std::static_pointer_cast<WatchEntry>(shared_from_this());
        auto done = [weak, run, slot](std::exception_ptr error, quint64 sawUpTo) {
            auto e = weak.lock();
            return e && e->finishRun(run, *slot, error, sawUpTo);
        };
        return Run{std::make_unique<JobBodyOf<decltype(query)>>(std::move(query)), std::move(done)};
    }

    // The end of a run, on the UI thread: hands its list (or error) on and
    // tells whether to run once more.
    bool finishRun(quint64 run, std::optional<T>& slot, std::exception_ptr error, quint64 sawUpTo)
    {
        if (generation != run)
            return false;
        running = false;
        if (error) {
            out.addError(error);
        } else {
            std::optional<T> previous = out.latest();
            out.add(*slot);
            slot.reset();
            // The listeners have let go of the previous result by now; a
            // long list then dies on the worker, not on the UI thread.
            if (auto c = connection.lock(); c && previous)
                c->dropOnWorker(std::make_unique<Keeps<T>>(std::move(*previous)));
        }
        // A run that began after the writes announced meanwhile holds them
        // already. A listener may have left meanwhile; then generation moved on.
        const bool again = std::exchange(rerun, false) && sawUpTo < std::exchange(rerunAfter, 0);
        return generation == run && active && again;
    }

    // A first run read aside: a worker job starts the log of the rows
    // written from then on; the read on a read connection begins after it,
    // so each write it misses is in the log, and the worker patches those in.
    std::optional<Run> asideRun(quint64 run, std::shared_ptr<std::optional<T>> slot)
    {
        auto mark = [log = patchLog](Executor&) { log->take(); };
        std::weak_ptr<WatchEntry> weak = std::static_pointer_cast<WatchEntry>(shared_from_this());
        auto done = [weak, run, slot](std::exception_ptr error, quint64 sawUpTo) {
            auto e = weak.lock();
            if (!e || e->generation != run)
                return false;
            if (error)
                return e->finishRun(run, *slot, error, sawUpTo);
            e->readAside(run, slot);
            return false;
        };
        return Run{std::make_unique<JobBodyOf<decltype(mark)>>(std::move(mark)), std::move(done)};
    }

    void readAside(quint64 run, std::shared_ptr<std::optional<T>> slot)
    {
        auto c = connection.lock();
        if (!c)
            return;
        auto aside = std::make_shared<std::shared_ptr<void>>();
        auto read = [statement = statement, decode = decode, aside](Executor& e) {
            *aside = decode.readAside(e, statement);
        };
        std::weak_ptr<WatchEntry> weak = std::static_pointer_cast<WatchEntry>(shared_from_this());
        std::weak_ptr<Connection> weakConnection = connection;
        auto readDone = [weak, weakConnection, run, slot, aside](std::exception_ptr error) {
            auto c = weakConnection.lock();
            if (!c)
                return;
            auto e = weak.lock();
            if (!e || e->generation != run) {
                if (*aside)  // a whole table: it dies on the worker
                    c->dropOnWorker(std::make_unique<Keeps<std::shared_ptr<void>>>(std::move(*aside)));
                return;
            }
            // A read aside that failed (a read connection that would not
            // open, say) leaves the list to be read whole on the worker.
            if (error)
                aside->reset();
            auto adopt = [statement = e->statement, decode = e->decode, aside, slot, log = e->patchLog](Executor& x) {
                const auto patch = log->take();
                try {
                    slot->emplace(decode.adoptAside(x, statement, std::move(*aside), patch ? &*patch : nullptr));
                } catch (...) {
                    log->lose();
                    throw;
                }
            };
            auto state = c->submit(std::make_unique<JobBodyOf<decltype(adopt)>>(std::move(adopt)), false, true);
            state->onFinished = [weak, run, slot](JobState& job) {
                auto e = weak.lock();
                if (e && e->finishRun(run, *slot, job.error, job.sawUpTo))
                    if (auto c = e->connection.lock())
                        c->startRuns({e});
            };
        };
        c->runAside(std::make_unique<JobBodyOf<decltype(read)>>(std::move(read)), std::move(readDone));
    }

    void follow(const std::shared_ptr<WatchEntryBase>& registered) override
    {
        auto source = std::static_pointer_cast<WatchEntry>(registered)->out.stream();
        if (!source)
            return;
        following = true;
        std::weak_ptr<WatchEntry> weak = std::static_pointer_cast<WatchEntry>(shared_from_this());
        followed = source->listen(
            [weak](const T& value) {
                if (auto e = weak.lock())
                    e->out.add(value);
            },
            [weak](std::exception_ptr error) {
                if (auto e = weak.lock())
                    e->out.addError(error);
            });
    }

    void stop() override
    {
        active = false;
        following = false;
        running = false;
        heldBack = false;
        rerun = false;
        patchLog.reset();  // the worker lets go of it
        ++generation;
        followed.cancel();
        // What a query keeps (its last result, the rows a patching decoder
        // holds) can be a whole table: it dies on the worker.
        if (auto c = connection.lock()) {
            if (auto last = out.latest())
                c->dropOnWorker(std::make_unique<Keeps<T>>(std::move(*last)));
            if constexpr (requires { decode.detachState(); })
                c->dropOnWorker(std::make_unique<Keeps<std::shared_ptr<void>>>(decode.detachState()));
        }
        out.reset();
    }
};

} // namespace detail

template <class Decode>
Stream<detail::Decoded<Decode>> Connection::watch(Statement select, TableSet readsFrom, Decode decode,
                                                  QString patchedTable, bool background)
{
    using T = detail::Decoded<Decode>;
    using Entry = detail::WatchEntry<T, Decode>;
    QString key = watchKey(select, typeid(Decode).name());
    if (auto registered = registeredWatch(key, readsFrom))
        if (auto stream = std::static_pointer_cast<Entry>(registered)->out.stream())
            return *stream;
    StreamController<T> controller;
    auto entry = std::make_shared<Entry>(std::move(decode));
    entry->connection = weak_from_this();
    entry->key = std::move(key);
    entry->statement = std::move(select);
    entry->reads = std::move(readsFrom);
    entry->background = background;
    if constexpr (detail::kPatches<Decode>)
        entry->patchedTable = std::move(patchedTable);
    entry->out = WeakStreamController<T>(controller);
    // The hooks own the entry: it lives as long as its stream does.
    controller.setOnFirstListen([entry] {
        if (auto c = entry->connection.lock())
            c->beginWatch(entry);  // never emits synchronously when it runs its own query
    });
    controller.setOnLastCancel([entry] {
        if (auto c = entry->connection.lock())
            c->endWatch(*entry);
        else
            entry->stop();
    });
    return controller.stream();
}

} // namespace tavrin::sql
