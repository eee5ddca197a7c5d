#include "platform/sql/read_session.h"

#include "platform/base/errors.h"
#include "platform/sql/connection_worker.h"
#include "platform/sql/sql_error.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tavrin::sql {

namespace detail {

namespace {

constexpr int kMaxSessionReaders = 16;

template <class F>
void postToUi(F f)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

// The threads the sessions' jobs run on, apart from the pool that views and
// split reads use, so that many sessions never starve those.
QThreadPool& sessionThreads()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process: a job may hold the last owner of anything
        p->setMaxThreadCount(kMaxSessionReaders);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
}

// A job handed on to the worker after a read connection could not run it.
struct Forward final : JobBody {
    explicit Forward(std::shared_ptr<JobBody> b) : inner(std::move(b)) {}
    void run(Executor& e) override { inner->run(e); }
    std::shared_ptr<JobBody> inner;
};

// A read connection's hand-over to the worker while the worker does the
// work left for later and begins a new read there, before any write of its
// own can come between.
struct CatchUp {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool began = false;
    bool abandoned = false;  // the session thread stopped waiting: the reader is not the worker's to touch

    void finish(bool b)
    {
        {
            std::lock_guard lock(mutex);
            if (done)
                return;
            done = true;
            began = b;
        }
        changed.notify_all();
    }
};

} // namespace

// Read-only connections to the worker's file, each lent to one session at a
// time. The path is known once the worker opened the file.
struct SessionReaders {
    SessionReaders(int cap, std::function<void(Executor&)> setup)
        : cap(std::min(cap, kMaxSessionReaders)), setup(std::move(setup))
    {
    }
    ~SessionReaders()
    {
        for (Executor* reader : idle)
            closeReader(reader);
    }

    // On the worker, once the file is open.
    void setPath(const QString& p)
    {
        std::lock_guard lock(mutex);
        if (!closed)
            path = p;
    }

    // On the worker, as it closes the file: no session gets a connection from now on.
    void close()
    {
        std::vector<Executor*> closing;
        {
            std::lock_guard lock(mutex);
            closed = true;
            closing.swap(idle);
            open -= int(closing.size());
        }
        for (Executor* reader : closing)
            closeReader(reader);
    }

    // A place for one more session, its connection taken at its first job;
    // false when none is to be had.
    bool reserve()
    {
        std::lock_guard lock(mutex);
        if (closed || failed || path.isEmpty() || int(idle.size()) + (cap - open) - reserved <= 0)
            return false;
        ++reserved;
        return true;
    }

    // On a session thread: an idle connection, or a new one. Throws when it
    // cannot be opened; sessions then go to the worker.
    Executor* take()
    {
        QByteArray file;
        {
            std::lock_guard lock(mutex);
            --reserved;
            if (!idle.empty()) {
                Executor* reader = idle.back();
                idle.pop_back();
                return reader;
            }
            file = path.toUtf8();
            ++open;
        }
        sqlite3* handle = nullptr;
        const int rc = sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
            sqlite3_close_v2(handle);
            giveUp();
            throw BadState(QStringLiteral("a read connection did not open: ") + message);
        }
        sqlite3_extended_result_codes(handle, 1);
        sqlite3_busy_timeout(handle, 5000);
        auto* reader = new Executor;
        reader->attach(handle);
        try {
            if (setup)
                setup(*reader);
        } catch (...) {
            closeReader(reader);
            giveUp();
            throw;
        }
        return reader;
    }

    // A place reserved and never used.
    void unreserve()
    {
        std::lock_guard lock(mutex);
        --reserved;
    }

    void giveBack(Executor* reader)
    {
        reader->releaseMemory();  // an idle connection holds no pages
        {
            std::lock_guard lock(mutex);
            if (!closed) {
                idle.push_back(reader);
                return;
            }
            --open;
        }
        closeReader(reader);
    }

    void giveUp()
    {
        std::lock_guard lock(mutex);
        failed = true;  // the worker reads alone from now on
        --open;
    }

    // A job with the executor's bookkeeping of one, as the worker runs it.
    static void runJob(Executor& reader, JobBody& body)
    {
        reader.beginJob();
        try {
            body.run(reader);
        } catch (...) {
            reader.endJob();
            throw;
        }
        reader.endJob();
    }

    static void closeReader(Executor* reader)
    {
        sqlite3* handle = reader->detach();
        delete reader;
        sqlite3_close_v2(handle);
    }

    std::mutex mutex;
    const int cap;
    const std::function<void(Executor&)> setup;
    QString path;
    bool closed = false;
    bool failed = false;
    int open = 0;      // connections made and not closed, idle or lent
    int reserved = 0;  // places promised to sessions whose first job has not run
    std::vector<Executor*> idle;
};

std::shared_ptr<SessionReaders> makeSessionReaders(int count, std::function<void(Executor&)> setup)
{
    return std::make_shared<SessionReaders>(count, std::move(setup));
}

void setSessionReadersPath(SessionReaders& readers, const QString& path)
{
    readers.setPath(path);
}

void closeSessionReaders(SessionReaders& readers)
{
    readers.close();
}

// One session's hold on its connection; its jobs and its end run on the
// session threads, one at a time.
struct SessionSlot {
    std::mutex mutex;
    Executor* reader = nullptr;
    bool taken = false;  // its place was used, the connection opened or not
    bool begun = false;  // inside its read transaction
    bool ended = false;
};

} // namespace detail

ReadSession::ReadSession(std::weak_ptr<Connection> connection, std::shared_ptr<detail::SessionReaders> readers)
    : m_connection(std::move(connection)), m_readers(std::move(readers))
{
    if (m_readers && m_readers->reserve())
        m_slot = std::make_shared<detail::SessionSlot>();
}

ReadSession::~ReadSession()
{
    end();
}

bool ReadSession::reading() const
{
    return m_slot != nullptr;
}

std::shared_ptr<detail::JobState> ReadSession::submit(std::unique_ptr<detail::JobBody> body)
{
    auto connection = m_connection.lock();
    if (!m_slot || !connection || connection->isClosed()) {
        if (connection)
            return connection->submit(std::move(body), false);
        auto state = std::make_shared<detail::JobState>();
        detail::postToUi([state] {
            Connection::finish(state, std::make_exception_ptr(BadState(QStringLiteral("database is closed"))), {}, {});
        });
        return state;
    }
    auto state = std::make_shared<detail::JobState>();
    std::shared_ptr<detail::JobBody> shared(std::move(body));
    detail::sessionThreads().start([slot = m_slot, readers = m_readers, shared, state, weak = m_connection] {
        bool toWorker = false;
        std::exception_ptr error;
        {
            std::lock_guard lock(slot->mutex);
            if (!slot->ended && !slot->reader) {
                slot->taken = true;
                try {
                    slot->reader = readers->take();
                } catch (...) {
                    slot->ended = true;  // no connection: the worker runs this session's jobs
                }
            }
            if (slot->ended) {
                toWorker = true;
            } else {
                try {
                    if (!slot->begun) {
                        slot->reader->exec(QStringLiteral("BEGIN"));
                        slot->begun = true;
                    }
                    try {
                        detail::SessionReaders::runJob(*slot->reader, *shared);
                    } catch (const NeedsWorker&) {
                        // The worker brings up what the job needs and the job
                        // runs again here, on the state just after; the worker
                        // runs it whole only when that still does not do. The
                        // session moves on to that later state, as its jobs on
                        // the worker would.
                        slot->reader->exec(QStringLiteral("ROLLBACK"));
                        slot->begun = false;
                        if (!catchUpOnWorker(weak, slot->reader))
                            throw;
                        slot->begun = true;
                        detail::SessionReaders::runJob(*slot->reader, *shared);
                    }
                } catch (const NeedsWorker&) {
                    toWorker = true;
                } catch (const SqlError& e) {
                    // A job that writes belongs on the worker.
                    if (e.code() == SQLITE_READONLY)
                        toWorker = true;
                    else
                        error = std::current_exception();
                } catch (...) {
                    error = std::current_exception();
                }
            }
        }
        detail::postToUi([shared, state, weak, toWorker, error] {
            if (!toWorker) {
                Connection::finish(state, error, {}, {});
                return;
            }
            auto c = weak.lock();
            if (!c) {
                Connection::finish(state, std::make_exception_ptr(BadState(QStringLiteral("database is closed"))), {}, {});
                return;
            }
            auto inner = c->submit(std::make_unique<detail::Forward>(shared), false);
            inner->onFinished = [state](detail::JobState& job) { Connection::finish(state, job.error, {}, {}); };
        });
    });
    return state;
}

// On a session thread whose reader is outside any transaction: the worker
// runs its read hook (a short job) and begins the reader's read right after
// it, so that the reader sees the state the hook left. False when that could
// not be done; the caller then hands its job to the worker whole.
bool ReadSession::catchUpOnWorker(const std::weak_ptr<Connection>& weak, Executor* reader)
{
    // Long enough for a queue of writes ahead; the worker never waits for it.
    constexpr auto kWait = std::chrono::seconds(10);
    if (!QCoreApplication::instance())
        return false;
    auto hand = std::make_shared<detail::CatchUp>();
    detail::postToUi([weak, hand, reader] {
        auto c = weak.lock();
        if (!c || c->isClosed()) {
            hand->finish(false);
            return;
        }
        auto body = [hand, reader](Executor& e) {
            std::unique_lock lock(hand->mutex);
            if (hand->abandoned || hand->done)
                return;
            bool began = false;
            try {
                e.runReadHook();
                reader->exec(QStringLiteral("BEGIN"));
                began = true;
                // The read starts at its first statement: here, not at the job's.
                reader->select(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"));
            } catch (...) {
                if (began) {
                    try {
                        reader->exec(QStringLiteral("ROLLBACK"));
                    } catch (...) {
                        // Nothing written; SQLite ends the read on its own.
                    }
                }
                began = false;
            }
            hand->done = true;
            hand->began = began;
            lock.unlock();
            hand->changed.notify_all();
        };
        auto job = c->submit(std::make_unique<detail::JobBodyOf<decltype(body)>>(std::move(body)), false);
        job->onFinished = [hand](detail::JobState&) { hand->finish(false); };
    });
    std::unique_lock lock(hand->mutex);
    if (!hand->changed.wait_for(lock, kWait, [&] { return hand->done; })) {
        hand->abandoned = true;
        return false;
    }
    return hand->began;
}

void ReadSession::end()
{
    auto slot = std::exchange(m_slot, nullptr);
    if (!slot)
        return;
    detail::sessionThreads().start([slot, readers = m_readers] {
        std::lock_guard lock(slot->mutex);
        slot->ended = true;
        if (!slot->reader) {
            if (!slot->taken)
                readers->unreserve();
            return;
        }
        if (slot->begun) {
            try {
                slot->reader->exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // A read has nothing to undo; SQLite ends it on its own.
            }
        }
        readers->giveBack(std::exchange(slot->reader, nullptr));
    });
}

} // namespace tavrin::sql
