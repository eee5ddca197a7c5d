#include "platform/sql/connection_worker.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/sql/read_connections.h"
#include "platform/sql/sql_error.h"

#include <sqlite3.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin::sql::detail {

namespace {

// SQLite's count of the memory it holds takes one lock of the whole process
// at every allocation, which connections reading side by side contend for;
// nothing reads the count. It can only be switched off before SQLite starts
// and while no other thread calls it, so at load time; a failure is let be.
[[maybe_unused]] const bool kMemoryCountOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// Copies the log back into the file on a thread and connection of its own:
// a commit that takes the log past its bound no longer waits for the copy
// (and the file's sync) of the pages every commit before it wrote. Passive,
// as the worker's own: commits go on beside it.
class Checkpointer {
public:
    explicit Checkpointer(QByteArray path) : m_path(std::move(path)), m_thread([this] { loop(); }) {}
    ~Checkpointer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    void request()
    {
        {
            std::lock_guard lock(m_mutex);
            m_due = true;
        }
        m_wake.notify_one();
    }

    // Runs f while no copy of the checkpointer's is under way.
    template <typename F>
    void besideNoCopy(F&& f)
    {
        std::lock_guard lock(m_copying);
        f();
    }

    // Runs f unless a copy of the checkpointer's is under way; gives whether
    // it ran. The worker never waits for that copy: under a busy disk its
    // sync took hundreds of milliseconds, in front of every write queued.
    template <typename F>
    bool unlessCopying(F&& f)
    {
        std::unique_lock lock(m_copying, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        f();
        return true;
    }

private:
    void loop()
    {
        sqlite3* db = nullptr;
        int retries = 0;  // a copy left short is tried again a little later, as long as no write asks anew
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (retries > 0)
                m_wake.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] { return m_due || m_stop; });
            else
                m_wake.wait(lock, [this] { return m_due || m_stop; });
            if (m_stop)
                break;
            if (m_due)
                retries = kRetries;
            m_due = false;
            --retries;
            lock.unlock();
            // A connection finds the log at its first read; until then it has none to copy.
            if (!db && (sqlite3_open_v2(m_path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
                        sqlite3_exec(db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK)) {
                debugLine(QStringLiteral("database checkpoint: ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open"));
                sqlite3_close_v2(db);
                db = nullptr;
            }
            bool whole = false;
            if (db) {
                std::lock_guard copying(m_copying);
                int inLog = 0;
                int copied = 0;
                // Busy, or a reader still on older frames: tried again shortly (the worker may copy it meanwhile).
                const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &inLog, &copied);
                if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                    debugLine(QStringLiteral("database checkpoint: ") + QString::fromUtf8(sqlite3_errmsg(db)));
                whole = rc == SQLITE_OK && copied >= inLog;
            }
            if (whole)
                retries = 0;
            lock.lock();
        }
        lock.unlock();
        if (db)
            sqlite3_close_v2(db);
    }

    static constexpr int kRetries = 50;
    static constexpr int kRetryMs = 20;

    const QByteArray m_path;
    std::mutex m_mutex;
    std::mutex m_copying;  // held by a copy under way
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    std::thread m_thread;
};

#if defined(__GLIBC__)
// Set once the trimmer is gone at exit, for a worker still running then.
std::atomic<bool> trimmerGone{false};

// Gives the process's freed memory back to the system once the worker falls
// quiet after writes. glibc keeps a heap per thread and hands back only
// what lies at a heap's end, so the lists a stream of writes decodes and
// drops leave free space behind between live blocks: resident memory then
// grows with the run though the heap in use does not. The trim runs on a
// thread of its own, so a job that comes meanwhile is not held behind it,
// and at most once every five seconds, since what it gives back is faulted
// in again when used.
class FreedMemoryTrimmer {
public:
    static FreedMemoryTrimmer& instance()
    {
        static FreedMemoryTrimmer trimmer;
        return trimmer;
    }

    void request()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_due)
                return;
            m_due = true;
        }
        m_wake.notify_one();
    }

private:
    FreedMemoryTrimmer() : m_thread([this] { loop(); }) {}
    ~FreedMemoryTrimmer()
    {
        trimmerGone = true;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void loop()
    {
        std::unique_lock lock(m_mutex);
        std::optional<std::chrono::steady_clock::time_point> last;
        for (;;) {
            m_wake.wait(lock, [this] { return m_due || m_stop; });
            if (!m_stop && last)
                m_wake.wait_until(lock, *last + kEvery, [this] { return m_stop; });
            if (m_stop)
                return;
            m_due = false;
            lock.unlock();
            // Free space the heaps hold, mapped or not: below the floor a
            // trim is not worth its calls. A trim walks every free block
            // with its heap locked (about 190 ms over 3 million of them),
            // so once one has run the next waits until resident memory has
            // grown back by the floor: the free space it counts stays
            // counted after it was given back. Counting the free space walks
            // the heaps too, so whatever it finds the next look waits: a
            // list dropped asks for one many times a second under writes.
            const std::size_t resident = residentBytes();
            if (mallinfo2().fordblks >= kFloorBytes && (!m_residentAfter || resident >= *m_residentAfter + kFloorBytes)) {
                malloc_trim(0);
                m_residentAfter = residentBytes();
            }
            last = std::chrono::steady_clock::now();
            lock.lock();
        }
    }

    // The process's resident set, from the kernel's page counts; 0 where
    // it cannot be read (every trim then waits on the first one's figure).
    static std::size_t residentBytes()
    {
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm)
            return 0;
        unsigned long size = 0, pages = 0;
        const bool read = std::fscanf(statm, "%lu %lu", &size, &pages) == 2;
        std::fclose(statm);
        return read ? std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
    }

    static constexpr std::chrono::seconds kEvery{5};
    static constexpr std::size_t kFloorBytes = 32u << 20;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    std::optional<std::size_t> m_residentAfter;  // after the last trim; the trimmer's thread alone uses it
    std::thread m_thread;
};
#endif

} // namespace

void trimFreedMemorySoon()
{
#if defined(__GLIBC__)
    if (!trimmerGone)
        FreedMemoryTrimmer::instance().request();
#endif
}

void settleFreedMemory()
{
#if defined(__GLIBC__)
    // glibc keeps small freed blocks apart and merges them all at the next
    // allocation of a kilobyte or more on the same heap. After a list of
    // 100,000 rows died that merge takes tens of milliseconds, which the
    // next job would pay at its first large allocation (an edit, reading its
    // task); one such allocation here pays it instead. Volatile: the pair
    // must not be optimised away.
    void* volatile block = std::malloc(4096);
    std::free(block);
#endif
}

struct ConnectionWorker::Shared {
    Shared(ConnectionOptions o, std::shared_ptr<SessionReaders> s) : options(std::move(o)), sessions(std::move(s))
    {
        executor.setCacheCapacity(options.statementCacheSize);
    }

    ConnectionOptions options;
    std::shared_ptr<SessionReaders> sessions;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<WorkerJob> queue;
    quint64 nextSeq = 0;
    std::atomic<int> unfinished{0};   // posted, not yet delivered
    std::atomic<bool> sleeping{true};  // waiting with no idle step due
    std::vector<std::weak_ptr<PatchLog>> logs;

    // Touched only on the worker thread.
    Executor executor;
    sqlite3* db = nullptr;
    std::exception_ptr openError;
    bool idlePending = false;  // a job wrote since the idle work last ran dry
    bool wroteSinceQuiet = false;  // a job wrote since the worker last fell quiet
    bool checkpointPending = false;  // commits left frames in the log since the last checkpoint
    int pastBoundAt = 0;             // the log's frames when a commit first left it past its bound; 0: not past
    std::unique_ptr<Checkpointer> checkpointer;  // for a file's log; none in memory
    // Jobs that never leave a quiet spell still let a share run this often,
    // and a queue that never empties lets one run in front of it once it is
    // this late: twenty clients writing at once kept the queue full, no share
    // came at all, and the text index fell behind by thousands of rows that
    // every search then read itself.
    static constexpr std::chrono::milliseconds kShareEvery{250};
    static constexpr std::chrono::milliseconds kShareLate{250};
    static constexpr std::chrono::milliseconds kLateShareLasts{8};
    std::chrono::steady_clock::time_point shareDue;
    // What the idle work asks between its small steps.
    const std::function<bool()> jobWaiting = [this] {
        std::lock_guard lock(mutex);
        return !queue.empty();
    };
    static constexpr std::size_t kMaxGroup = 64;
    // Touched only on the worker: the last job that does not yield to have run
    // (they run in the order posted).
    quint64 lastPlainDone = 0;

    void open()
    {
        if (openError)
            std::rethrow_exception(openError);
        if (db)
            return;
        sqlite3* handle = nullptr;
        try {
            const QString path = options.opener();
            if (path.isEmpty())
                throw InvalidArgument(QStringLiteral("the database opener gave no file path"));
            const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc != SQLITE_OK) {
                const int code = handle ? sqlite3_extended_errcode(handle) : rc;
                const QString message = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
                throw SqlError(code, message + QLatin1String(": ") + path, QString());
            }
            sqlite3_extended_result_codes(handle, 1);
            sqlite3_busy_timeout(handle, options.busyTimeoutMs);
            executor.attach(handle);
            if (options.setup)
                options.setup(executor);
            // After the setup: its journal mode and pragmas are in place, and
            // this replaces SQLite's own checkpoint in the commit.
            if (options.walBoundFrames > 0) {
                sqlite3_wal_hook(handle, &Shared::afterCommit, this);
                checkpointPending = true;
            }
            // A file of its own only: an in-memory database has no name.
            const char* file = sqlite3_db_filename(handle, "main");
            if (options.walBoundFrames > 0 && file && *file)
                checkpointer = std::make_unique<Checkpointer>(QByteArray(file));
            if (options.readConnections > 1 && file && *file)
                executor.setReadConnections(std::make_shared<ReadConnections>(
                    QString::fromUtf8(file), options.readConnections, options.readerSetup));
            if (sessions && file && *file)
                setSessionReadersPath(*sessions, QString::fromUtf8(file));
            db = handle;
            idlePending = true;  // the setup, or an earlier run, may have left some
            shareDue = std::chrono::steady_clock::now() + kShareEvery;
        } catch (...) {
            // Sticky: this job and every later one fail with this same error.
            openError = std::current_exception();
            executor.setReadConnections(nullptr);
            checkpointer.reset();
            if (handle) {
                executor.detach();
                sqlite3_close_v2(handle);
            }
            executor.endJob();
            executor.beginJob();
            throw;
        }
    }

    // grouped: inside a transaction that the worker opened around this job
    // and its neighbours, so an open transaction afterwards is no leak.
    JobOutcome run(WorkerJob& job, bool grouped = false)
    {
        JobOutcome out;
        out.sawUpTo = lastPlainDone;
        executor.beginJob();
        try {
            open();
            if (job.inTransaction)
                executor.transaction([&](Executor& e) { job.body->run(e); });
            else
                job.body->run(executor);
        } catch (...) {
            out.error = std::current_exception();
        }
        // A BEGIN without its COMMIT must not leak into the next job.
        if (!grouped && db && !sqlite3_get_autocommit(db)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (!out.error)
                out.error = std::make_exception_ptr(
                    BadState(QStringLiteral("a database job left a transaction open; it was rolled back")));
        }
        JobChanges changes = executor.endJob();
        out.changed = std::move(changes.tables);
        out.rows = std::move(changes.rows);
        out.plain = std::move(changes.plain);
        out.known = std::move(changes.known);
        out.body = std::move(job.body);
        return out;
    }

    // Tells the patch logs still held of what a job wrote, before its
    // result leaves the worker.
    void notePatches(const JobOutcome& out)
    {
        if (out.changed.isEmpty())
            return;
        std::vector<std::shared_ptr<PatchLog>> live;
        {
            std::lock_guard lock(mutex);
            std::erase_if(logs, [&](const std::weak_ptr<PatchLog>& weak) {
                auto log = weak.lock();
                if (!log)
                    return true;
                live.push_back(std::move(log));
                return false;
            });
        }
        for (const auto& log : live)
            log->note(out.changed, out.rows, out.plain, out.known);
    }

    // Ends a job: its written rows are noted and its outcome leaves the worker.
    void deliver(WorkerJob& job, JobOutcome out)
    {
        if (!out.changed.isEmpty())
            wroteSinceQuiet = true;
        if (!out.changed.isEmpty() && !idlePending) {
            idlePending = true;
            shareDue = std::chrono::steady_clock::now() + kShareEvery;
        }
        if (!job.yields)
            lastPlainDone = job.seq;
        job.done(std::move(out));
        unfinished.fetch_sub(1);
    }

    // A yielding job first in the queue, with nothing but yielding jobs
    // behind it, waits this long for a write that may follow (a client's
    // next call, a drag's next step) to go first. Under the lock.
    static constexpr std::chrono::milliseconds kRunDelay{2};

    std::optional<std::chrono::steady_clock::time_point> holdUntil() const
    {
        if (queue.empty() || !queue.front().yields || options.yieldMs <= 0)
            return std::nullopt;
        const auto until = queue.front().posted + std::min(kRunDelay, std::chrono::milliseconds(options.yieldMs));
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        if (std::any_of(queue.begin(), queue.end(), [](const WorkerJob& j) { return !j.yields; }))
            return std::nullopt;
        return until;
    }

    // The next job to run: the first, unless it yields (for no longer than
    // yieldMs) to a transaction behind it. Under the lock.
    std::deque<WorkerJob>::iterator nextJob()
    {
        auto first = queue.begin();
        if (!first->yields || std::chrono::steady_clock::now() - first->posted >= std::chrono::milliseconds(options.yieldMs))
            return first;
        const auto plain = std::find_if(first, queue.end(), [](const WorkerJob& j) { return !j.yields; });
        return plain != queue.end() && plain->inTransaction ? plain : first;
    }

    // Consecutive transactions share one commit: each runs in a savepoint of
    // its own, so a failing one rolls back only itself, and every one is
    // answered once the shared commit is done. A commit that fails fails
    // them all, and nothing of theirs is announced.
    void runGroup(std::vector<WorkerJob>& jobs)
    {
        // Immediate, as every write transaction: see Executor::beginTransaction.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            for (WorkerJob& job : jobs) {
                JobOutcome out = run(job);
                notePatches(out);
                deliver(job, std::move(out));
            }
            return;
        }
        std::vector<JobOutcome> outs;
        outs.reserve(jobs.size());
        for (WorkerJob& job : jobs) {
            outs.push_back(run(job, true));
            // Noted at once: a patched query later in the group reads these rows.
            notePatches(outs.back());
            if (sqlite3_get_autocommit(db))
                break;  // the engine ended the transaction itself (a full disk, for one)
        }
        std::exception_ptr failure;
        if (sqlite3_get_autocommit(db)) {
            failure = std::make_exception_ptr(
                BadState(QStringLiteral("the database rolled back a group of writes after an error")));
        } else if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            failure = std::make_exception_ptr(SqlError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                                                       QStringLiteral("COMMIT")));
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        if (failure) {
            loseAllPatches();
            for (JobOutcome& out : outs) {
                if (!out.error)
                    out.error = failure;
                out.changed.clear();
                out.rows.clear();
            }
        }
        for (std::size_t i = 0; i < outs.size(); ++i)
            deliver(jobs[i], std::move(outs[i]));
        // The ones after an early end run as they would have alone.
        for (std::size_t i = outs.size(); i < jobs.size(); ++i) {
            JobOutcome out = run(jobs[i]);
            notePatches(out);
            deliver(jobs[i], std::move(out));
        }
    }

    void loseAllPatches()
    {
        std::lock_guard lock(mutex);
        for (const auto& weak : logs)
            if (auto log = weak.lock())
                log->lose();
    }

    // One share of the idle work; a failure is logged and waits for the next
    // write. A late one goes on for a few milliseconds whatever waits: one
    // piece a share fell behind twenty clients' writes.
    void runIdle(bool late = false)
    {
        executor.beginJob();
        const auto until = std::chrono::steady_clock::now() + kLateShareLasts;
        const std::function<bool()> stop = [&] {
            return (!late || std::chrono::steady_clock::now() >= until) && jobWaiting();
        };
        try {
            idlePending = executor.transaction([&](Executor& e) { return options.idleWork(e, stop); });
        } catch (...) {
            idlePending = false;
            debugLine(QStringLiteral("database idle work"), std::current_exception());
        }
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        executor.endJob();
        shareDue = std::chrono::steady_clock::now() + kShareEvery;
    }

    // Called by SQLite after each commit to the log, with its frame count.
    static int afterCommit(void* self, sqlite3* db, const char* name, int frames)
    {
        auto* shared = static_cast<Shared*>(self);
        if (frames >= shared->options.idleCheckpointFrames)
            shared->checkpointPending = true;
        if (frames < shared->options.walBoundFrames) {
            shared->pastBoundAt = 0;  // started afresh
            return SQLITE_OK;
        }
        // Past its bound the log is copied once the worker is idle, after
        // the watched queries and whatever their holders read next: copying
        // it sooner held those up, and so did copying it in the small write
        // queued behind a large one. Meanwhile the checkpointer copies it
        // beside the worker, and the next write after a whole copy starts
        // the log afresh. Should writes follow one another too closely for
        // that, the commit that finds it grown by its bound again since it
        // passed it copies it at once unless the checkpointer is copying, so
        // the log stays within about twice its bound, and four times at most.
        if (shared->pastBoundAt == 0 || frames < shared->pastBoundAt) {
            shared->pastBoundAt = frames;
            if (shared->checkpointer)
                shared->checkpointer->request();
        } else if (frames - shared->pastBoundAt >= shared->options.walBoundFrames) {
            // Not beside a copy of the checkpointer's, which would find the
            // log busy: that copy is the one bringing it back then, and the
            // next commit a bound further on looks again. Only a log four
            // times its bound waits for that copy to end and copies the rest.
            const auto copy = [&] { sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); };
            if (!shared->checkpointer) {
                copy();
            } else if (frames >= 4 * shared->options.walBoundFrames) {
                shared->checkpointer->besideNoCopy(copy);
            } else if (!shared->checkpointer->unlessCopying(copy)) {
                shared->pastBoundAt = frames;
                shared->checkpointer->request();
                return SQLITE_OK;
            }
            shared->checkpointPending = false;
            shared->pastBoundAt = 0;
        } else if (shared->checkpointer) {
            shared->checkpointer->request();
        }
        return SQLITE_OK;
    }

    // Passive: a reader's snapshot is never waited for; what it still needs
    // waits for the next checkpoint.
    void checkpoint()
    {
        checkpointPending = false;
        pastBoundAt = 0;
        // Busy: the checkpointer copies it meanwhile.
        if (const int rc = db ? sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) : SQLITE_OK;
            rc != SQLITE_OK && rc != SQLITE_BUSY)
            debugLine(QStringLiteral("database checkpoint: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }

    bool idleWorkDue() const { return idlePending && db && options.idleWork; }
    // Jobs that never leave a quiet spell: a share is due in a gap between them.
    bool shareDueNow() const { return idleWorkDue() && std::chrono::steady_clock::now() >= shareDue; }
    bool shareLate() const { return idleWorkDue() && std::chrono::steady_clock::now() >= shareDue + kShareLate; }

    // Idle work first: its shares write to the log too.
    bool hasIdleStep() const { return idleWorkDue() || (checkpointPending && db); }
    void runIdleStep()
    {
        if (idleWorkDue())
            runIdle();
        else
            checkpoint();
    }

    void closeFile()
    {
        if (sessions)
            closeSessionReaders(*sessions);
        executor.setReadConnections(nullptr);
        checkpointer.reset();
        if (sqlite3* handle = executor.detach())
            sqlite3_close_v2(handle);
        db = nullptr;
    }

    static void loop(const std::shared_ptr<Shared>& self)
    {
        for (;;) {
            WorkerJob job;
            std::vector<WorkerJob> group;
            {
                std::unique_lock lock(self->mutex);
                const auto ready = [&] { return !self->queue.empty(); };
                // After the first quiet spell, shares follow one another
                // until a job comes or nothing is left.
                bool idling = false;
                while (!ready()) {
                    if (!self->hasIdleStep()) {
                        if (std::exchange(self->wroteSinceQuiet, false))
                            trimFreedMemorySoon();
                        self->sleeping = true;
                        self->wake.wait(lock, ready);
                    } else if (idling || self->shareDueNow() ||
                               !self->wake.wait_for(lock, std::chrono::milliseconds(self->options.idleDelayMs), ready)) {
                        lock.unlock();
                        self->runIdleStep();
                        lock.lock();
                        idling = true;
                    }
                }
                if (self->shareLate()) {
                    lock.unlock();
                    self->runIdle(true);
                    lock.lock();
                }
                while (const auto until = self->holdUntil())
                    self->wake.wait_until(lock, *until);
                auto at = self->nextJob();
                job = std::move(*at);
                at = self->queue.erase(at);
                // Only transactions are grouped: a read ends the group, so a
                // long one never holds back the answers of writes before it.
                if (job.inTransaction && self->db && at != self->queue.end() && at->inTransaction && !at->close) {
                    group.push_back(std::move(job));
                    while (at != self->queue.end() && at->inTransaction && !at->close && group.size() < kMaxGroup) {
                        group.push_back(std::move(*at));
                        at = self->queue.erase(at);
                    }
                }
            }
            // A share runs in front of a job only when it is late: else one
            // is done only while none waits, and it ends early when one comes.
            if (!group.empty()) {
                self->runGroup(group);
                continue;
            }
            if (job.close) {
                self->closeFile();
                if (job.done)
                    job.done(JobOutcome{});
                self->unfinished.fetch_sub(1);
                return;
            }
            JobOutcome out = self->run(job);
            self->notePatches(out);
            self->deliver(job, std::move(out));
        }
    }
};

ConnectionWorker::ConnectionWorker(ConnectionOptions options, std::shared_ptr<SessionReaders> sessions)
    : m_shared(std::make_shared<Shared>(std::move(options), std::move(sessions)))
{
}

ConnectionWorker::~ConnectionWorker()
{
    if (!m_thread)
        return;
    if (!m_closePosted)
        postClose({});
    if (QThread::currentThread() == m_thread.get()) {
        // The last owner let go inside a job: the thread cannot wait for
        // itself, so it ends after the close job and is deleted from the UI loop.
        QThread* thread = m_thread.release();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        debugLine(QStringLiteral("database connection released on its own worker thread"));
        return;
    }
    m_thread->wait();
}

quint64 ConnectionWorker::post(WorkerJob job)
{
    quint64 seq = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        seq = job.seq = ++m_shared->nextSeq;
        job.posted = std::chrono::steady_clock::now();
        m_shared->queue.push_back(std::move(job));
        m_shared->unfinished.fetch_add(1);
        m_shared->sleeping = false;
    }
    m_shared->wake.notify_one();
    if (!m_thread) {
        auto shared = m_shared;
        m_thread.reset(QThread::create([shared] { Shared::loop(shared); }));
        m_thread->setObjectName(QStringLiteral("tavrin-sql"));
        m_thread->start();
    }
    return seq;
}

int ConnectionWorker::unfinishedJobs() const
{
    return m_shared->unfinished.load();
}

bool ConnectionWorker::quiet() const
{
    return m_shared->unfinished.load() == 0 && m_shared->sleeping.load();
}

void ConnectionWorker::track(std::weak_ptr<PatchLog> log)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->logs.push_back(std::move(log));
}

void ConnectionWorker::postClose(std::function<void(JobOutcome)> done)
{
    if (m_closePosted)
        return;
    m_closePosted = true;
    WorkerJob job;
    job.close = true;
    job.done = std::move(done);
    post(std::move(job));
}

void ConnectionWorker::join()
{
    if (m_thread)
        m_thread->wait();
}

} // namespace tavrin::sql::detail
