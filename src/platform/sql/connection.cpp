/*
 * Posts SQL jobs to a worker and brings each outcome back through the application object's event
 * queue, where writes are announced before the writer's waiters resume. An announced write wakes
 * the active watched queries that read its tables; startRuns bundles their runs into one job, and
 * its completion hands out the results and starts again those that ask for more. Watches are
 * registered by a key built from decoder, SQL and arguments, so that equal queries can share one
 * entry. Closing sets m_closed first, after which submit fails its jobs instead of posting them.
 */
#include "platform/sql/connection.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/sql/connection_worker.h"
#include "platform/sql/read_session.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>
#include <limits>

namespace tavrin::sql {

namespace detail {

// Takes the state by value, so the coroutine frame keeps it alive until the job finishes, even if
// the caller drops its own pointer.
Task<void> awaitJob(std::shared_ptr<JobState> state)
{
    co_await JobAwaiter{state};
}

// Goes through startRuns as a list of one, so the checks for a run under way and for held
// background work apply here too. Does nothing once the connection is gone.
void WatchEntryBase::start()
{
    if (auto c = connection.lock())
        c->startRuns({shared_from_this()});
}

namespace {

// The runs of several watched queries in one job, each failing alone.
struct RunsBody final : JobBody {
    std::vector<std::unique_ptr<JobBody>> parts;
    // Shared with the completion callback, which reads it after the body has been handed over.
    // Slot i belongs to parts[i]; null there means that part did not throw.
    std::shared_ptr<std::vector<std::exception_ptr>> errors;
    void run(Executor& executor) override
    {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            try {
                parts[i]->run(executor);
            } catch (...) {
                (*errors)[i] = std::current_exception();
            }
        }
    }
};

} // namespace

} // namespace detail

namespace {

// Queued even when called on the application's own thread, so f does not run inside the caller.
// Without an application object f is dropped unrun.
template <class F>
void postToUi(F f)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

} // namespace

// Gives -1 when no live watch has this key, which keeps that case apart from a watch that is 0
// runs behind.
int Connection::runsBehind(const QString& key) const
{
    const auto it = m_watches.constFind(key);
    const auto entry = it == m_watches.cend() ? nullptr : it->lock();
    return entry ? entry->runsBehind() : -1;
}

// Joins decoder, SQL and arguments with NUL characters, and puts a type letter before each
// argument. The letter keeps equal-looking values apart: the integer 5 adds "i5", the text 5 adds
// "t5".
QString Connection::watchKey(const Statement& s, const char* decoder)
{
    QString key = QLatin1String(decoder) + QChar(0) + s.sql;
    for (const Value& v : s.args) {
        key += QChar(0);
        if (auto n = std::get_if<qint64>(&v)) {
            key += QLatin1Char('i') + QString::number(*n);
        } else if (auto d = std::get_if<double>(&v)) {
            // Uses the exact bits, as decimal text could round two close numbers to one key. 1.0
            // becomes "r3ff0000000000000"; 0.0 and -0.0 get different keys.
            quint64 bits;
            std::memcpy(&bits, d, sizeof bits);
            key += QLatin1Char('r') + QString::number(bits, 16);
        } else if (auto t = std::get_if<QString>(&v)) {
            key += QLatin1Char('t') + *t;
        } else if (auto b = std::get_if<QByteArray>(&v)) {
            key += QLatin1Char('b') + QString::fromLatin1(b->toHex());
        } else {
            key += QLatin1Char('n');
        }
    }
    return key;
}

// Refuses early when there is no application object, since postToUi would then drop the results.
// The object must live in a shared_ptr, because jobs, watches and subscriptions take weak pointers
// to it.
std::shared_ptr<Connection> Connection::create(Options options)
{
    if (!QCoreApplication::instance())
        throw BadState(QStringLiteral("the database needs the application object to deliver its results"));
    if (!options.opener)
        throw InvalidArgument(QStringLiteral("the database needs an opener"));
    return std::shared_ptr<Connection>(new Connection(std::move(options)));
}

int Connection::unfinishedJobs() const
{
    return m_worker ? m_worker->unfinishedJobs() : 0;
}

bool Connection::workerQuiet() const
{
    return !m_worker || m_worker->quiet();
}

Connection::Connection(Options options)
{
    // Must come before the worker is made, which moves options away.
    if (options.readSessions > 0)
        m_sessionReaders = detail::makeSessionReaders(options.readSessions, options.readSessionSetup);
    m_worker = std::make_unique<detail::ConnectionWorker>(std::move(options), m_sessionReaders);
}

std::shared_ptr<ReadSession> Connection::beginReading()
{
    return std::shared_ptr<ReadSession>(new ReadSession(weak_from_this(), m_closed ? nullptr : m_sessionReaders));
}

Connection::~Connection()
{
    // Queued jobs still run; their results reach their callers, unannounced.
    m_worker.reset();
}

// Call it on the application's thread. The returned state is finished from a later event, so the
// caller still has time to set onFinished or to wait on it.
std::shared_ptr<detail::JobState> Connection::submit(std::unique_ptr<detail::JobBody> body, bool inTransaction,
                                                    bool yields)
{
    auto state = std::make_shared<detail::JobState>();
    state->yields = yields;
    if (m_closed) {
        auto error = std::make_exception_ptr(BadState(QStringLiteral("database is closed")));
        // Queued like a normal outcome, so that a caller sees the same order of events on a closed
        // database. The empty table set means nothing is announced.
        postToUi([state, error] { finish(state, error, {}, {}); });
        return state;
    }
    detail::WorkerJob job;
    job.body = std::move(body);
    job.inTransaction = inTransaction;
    job.yields = yields;
    job.done = [state, weak = weak_from_this()](detail::JobOutcome out) {
        auto outcome = std::make_shared<detail::JobOutcome>(std::move(out));
        postToUi([state, weak, outcome] {
            // Set before finish, because the onFinished hook of watched runs passes it on to them.
            state->sawUpTo = outcome->sawUpTo;
            finish(state, outcome->error, outcome->changed, weak);
        });
    };
    // The worker may be done before post returns, but finish waits in this thread's event queue
    // and so finds seq already stored.
    state->seq = m_worker->post(std::move(job));
    return state;
}

void Connection::finish(const std::shared_ptr<detail::JobState>& state, std::exception_ptr error,
                        const TableSet& changed, const std::weak_ptr<Connection>& connection)
{
    // Watchers hear of the writes before the writer goes on.
    if (!changed.isEmpty())
        if (auto c = connection.lock())
            // What a yielding job wrote may have come after a later write:
            // every run under way then goes once more.
            c->announce(changed, state->yields ? std::numeric_limits<quint64>::max() : state->seq);
    // The result is stored before anyone is called, so that the hook and the waiters find a
    // finished state.
    state->error = std::move(error);
    state->finished = true;
    if (auto f = std::exchange(state->onFinished, {}))
        f(*state);
    // Takes the list out first, so a resumed coroutine that touches this state cannot disturb the
    // loop.
    for (auto waiter : std::exchange(state->waiters, {}))
        waiter.resume();
}

void Connection::announce(const TableSet& tables, quint64 writeSeq)
{
    auto self = shared_from_this();  // a listener may drop the last owner
    // Walks a copy, since a listener may add or cancel subscriptions while it is called. The
    // lookup in the loop skips those cancelled meanwhile; those added now hear of the next change.
    const auto listeners = m_tableListeners;
    for (const auto& [id, listener] : listeners) {
        if (!m_tableListeners.count(id))
            continue;
        try {
            listener(tables);
        } catch (...) {
            debugLine(QStringLiteral("table change listener"), std::current_exception());
        }
    }
    std::vector<std::shared_ptr<detail::WatchEntryBase>> woken;
    for (const auto& weak : std::as_const(m_watches))
        if (auto entry = weak.lock(); entry && entry->active && entry->reads.intersects(tables))
            woken.push_back(std::move(entry));
    // Asked after the walk over m_watches has ended, so nothing wantsRun does can upset that
    // iteration.
    std::erase_if(woken, [writeSeq](const auto& entry) { return !entry->wantsRun(writeSeq); });
    if (!woken.empty())
        startRuns(woken);
}

// Puts the runs of all given entries that may start now into one job. The lists parts, done and
// ran grow together, so index i means the same watch in each of them and in errors.
void Connection::startRuns(const std::vector<std::shared_ptr<detail::WatchEntryBase>>& entries)
{
    auto body = std::make_unique<detail::RunsBody>();
    std::vector<std::function<bool(std::exception_ptr, quint64)>> done;
    std::vector<std::weak_ptr<detail::WatchEntryBase>> ran;
    for (const auto& entry : entries) {
        if (entry->running)
            continue;  // named twice
        if (entry->background && m_holdBackground) {
            // The flag keeps an entry in the waiting list once, however many writes wake it during
            // the hold.
            if (!entry->heldBack) {
                entry->heldBack = true;
                m_heldBack.push_back(entry);
            }
            continue;
        }
        entry->heldBack = false;
        auto run = entry->makeRun();
        if (!run)
            continue;
        body->parts.push_back(std::move(run->body));
        done.push_back(std::move(run->done));
        ran.push_back(entry);
    }
    if (done.empty())
        return;
    // Sized only now, when the skipped entries are known, so that there is one slot for each part.
    body->errors = std::make_shared<std::vector<std::exception_ptr>>(done.size());
    auto errors = body->errors;
    auto state = submit(std::move(body), false, true);
    // Setting the hook after submit is in time, as finish arrives by a queued event even when the
    // database is closed.
    state->onFinished = [errors, done = std::move(done), ran = std::move(ran),
                         weak = weak_from_this()](detail::JobState& job) {
        // Keeps the connection alive through the loop. If it is already gone, the results are
        // still handed out, but nothing is started again.
        auto self = weak.lock();
        // While this is above zero, dropOnWorker collects its holders in m_drops; they then go to
        // the worker as one job when the count is back at zero. A count, unlike a flag, allows for
        // nested handovers.
        if (self)
            ++self->m_handingOver;
        std::vector<std::shared_ptr<detail::WatchEntryBase>> again;
        for (std::size_t i = 0; i < done.size(); ++i) {
            // A job that failed before its parts ran (the file would not open) fails them all.
            const std::exception_ptr error = (*errors)[i] ? (*errors)[i] : job.error;
            // Stays false if the callback throws, so a failing watch is not restarted from here.
            bool more = false;
            try {
                more = done[i](error, job.sawUpTo);
            } catch (...) {
                debugLine(QStringLiteral("watched query"), std::current_exception());
            }
            if (auto entry = ran[i].lock(); more && entry)
                again.push_back(std::move(entry));
        }
        if (!self)
            return;
        if (--self->m_handingOver == 0 && !self->m_drops.empty()) {
            auto drops = std::exchange(self->m_drops, {});
            self->dropOnWorker(std::make_unique<detail::Keeps<decltype(drops)>>(std::move(drops)));
        }
        // Started together after the loop: if two of five watches want another run, those two
        // share one new job.
        if (!again.empty())
            self->startRuns(again);
    };
}

// Affects runs that have yet to start; those already posted carry on.
void Connection::holdBackgroundRuns()
{
    m_holdBackground = true;
}

void Connection::releaseBackgroundRuns()
{
    if (!m_holdBackground)
        return;
    // Cleared before startRuns, which would otherwise hold the same entries back again.
    m_holdBackground = false;
    std::vector<std::shared_ptr<detail::WatchEntryBase>> waiting;
    for (const auto& weak : std::exchange(m_heldBack, {}))
        if (auto entry = weak.lock(); entry && entry->heldBack) {
            // Clearing the flag here means an entry listed twice is started once. One that was
            // stopped while it waited is dropped by the next check.
            entry->heldBack = false;
            if (entry->active)
                waiting.push_back(std::move(entry));
        }
    if (!waiting.empty())
        startRuns(waiting);
}

Stream<Rows> Connection::watch(Statement select, TableSet readsFrom)
{
    return watch(std::move(select), std::move(readsFrom), [](const Rows& rows) { return rows; });
}

// Finds the live entry for an equal query, or null. The table sets are merged: if one caller names
// table a and the next names b, a write to either wakes the shared entry.
std::shared_ptr<detail::WatchEntryBase> Connection::registeredWatch(const QString& key, const TableSet& reads)
{
    auto it = m_watches.find(key);
    if (it == m_watches.end())
        return nullptr;
    auto entry = it->lock();
    if (entry)
        entry->reads.unite(reads);
    return entry;
}

void Connection::beginWatch(const std::shared_ptr<detail::WatchEntryBase>& entry)
{
    auto& slot = m_watches[entry->key];
    // A stream kept unlistened while an equal query was watched anew passes
    // on that one's results rather than running the query a second time.
    if (auto registered = slot.lock(); registered && registered != entry) {
        entry->follow(registered);
        return;
    }
    slot = entry;
    // Set before start, because a run that is held back is dropped at release if its entry is not
    // active.
    entry->active = true;
    entry->start();
}

void Connection::endWatch(detail::WatchEntryBase& entry)
{
    // Read before stop, which may change it. An entry that merely followed another was not made
    // active by beginWatch, so it leaves the registration alone.
    const bool owned = entry.active;
    entry.stop();
    if (!owned)
        return;
    auto it = m_watches.find(entry.key);
    // The slot may by now belong to another entry with the same key, which must stay registered.
    if (it != m_watches.end() && it->lock().get() == &entry)
        m_watches.erase(it);
}

std::shared_ptr<detail::PatchLog> Connection::trackPatches(const QString& table, const TableSet& reads)
{
    auto log = std::make_shared<detail::PatchLog>(table, reads);
    m_worker->track(log);
    return log;
}

// Runs the body in a read session of its own. The callback holds that session until the job is
// finished and ends it before calling done, which gets a null error on success.
void Connection::runAside(std::unique_ptr<detail::JobBody> body, std::function<void(std::exception_ptr)> done)
{
    auto session = beginReading();
    auto state = session->submit(std::move(body));
    state->onFinished = [session, done = std::move(done)](detail::JobState& job) {
        session->end();
        done(job.error);
    };
}

// Sends data to the worker to be destroyed there, sparing the calling thread the cost. On a closed
// connection the holder dies right here instead.
void Connection::dropOnWorker(std::unique_ptr<detail::JobBody> holder)
{
    if (m_closed)
        return;
    if (m_handingOver > 0) {
        m_drops.push_back(std::move(holder));
        return;
    }
    detail::WorkerJob job;
    job.body = std::move(holder);
    job.yields = true;
    // Frees the body inside the callback rather than posting it to the application's thread. The
    // reset must come first, so that the memory calls below find the blocks already freed.
    job.done = [](detail::JobOutcome out) {
        out.body.reset();
        // A long list dies as many small blocks, which the allocator merges
        // only later: merged now rather than by the next job, and what it
        // then holds free is given back (a far zoom's reads, say).
        detail::settleFreedMemory();
        detail::trimFreedMemorySoon();
    };
    m_worker->post(std::move(job));
}

Subscription Connection::onTablesChanged(std::function<void(const TableSet&)> listener)
{
    // Ids are not reused, so cancelling an old subscription cannot remove a newer listener.
    const quint64 id = m_nextListenerId++;
    m_tableListeners.emplace(id, std::move(listener));
    return Subscription([weak = weak_from_this(), id] {
        if (auto c = weak.lock())
            c->m_tableListeners.erase(id);
    });
}

// The first call posts the close; later calls wait on the same state.
Task<void> Connection::close()
{
    if (!m_closeState) {
        m_closed = true;
        m_closeState = std::make_shared<detail::JobState>();
        if (m_worker->started()) {
            m_worker->postClose([state = m_closeState, weak = weak_from_this()](detail::JobOutcome) {
                postToUi([state, weak] {
                    if (state->finished) // closed at once meanwhile
                        return;
                    // Joined before finish, so whoever awaits close resumes after the worker has
                    // ended.
                    if (auto c = weak.lock())
                        c->m_worker->join();
                    finish(state, nullptr, {}, {});
                });
            });
        } else {
            // A worker that was not started has nothing to wind down, so the close counts as
            // finished at once.
            m_closeState->finished = true;
        }
    }
    return detail::awaitJob(m_closeState);
}

// Blocks until a started worker has ended. Coroutines waiting on an earlier close() resume inside
// this call, and the event that close() queued then finds the state finished and returns.
void Connection::closeNow()
{
    m_closed = true;
    if (!m_closeState)
        m_closeState = std::make_shared<detail::JobState>();
    if (m_worker->started()) {
        m_worker->postClose({}); // nothing when close() posted it already
        m_worker->join();
    }
    if (!m_closeState->finished)
        finish(m_closeState, nullptr, {}, {});
}

} // namespace tavrin::sql
