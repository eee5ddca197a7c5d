#pragma once

#include "platform/sql/connection.h"

#include <QThread>

#include <chrono>

#include <functional>
#include <memory>

namespace tavrin::sql::detail {

struct JobOutcome {
    std::unique_ptr<JobBody> body;  // handed back so that it dies on the UI thread
    std::exception_ptr error;
    TableSet changed;
    RowChanges rows;
    RowChanges plain;
    KnownChanges known;
    quint64 sawUpTo = 0;  // every job that does not yield, up to this place, had run before it began
};

struct WorkerJob {
    std::unique_ptr<JobBody> body;
    bool inTransaction = false;
    bool close = false;
    // A watched query's run or a drop: a transaction posted after it may go
    // first, for a short while, so that a burst of writes is not held up by
    // the reads each one wakes (they run once, after the burst).
    bool yields = false;
    quint64 seq = 0;  // set by post
    std::chrono::steady_clock::time_point posted;
    std::function<void(JobOutcome)> done;  // called on the worker thread
};

std::shared_ptr<SessionReaders> makeSessionReaders(int count, std::function<void(Executor&)> setup);
void setSessionReadersPath(SessionReaders& readers, const QString& path);
void closeSessionReaders(SessionReaders& readers);

// Has the allocator merge now the small blocks freed on this thread, a
// merge it otherwise leaves to the next large allocation made here.
void settleFreedMemory();
// Asks the allocator, on a thread of its own and only when enough lies
// free, to give back to the system what it keeps freed.
void trimFreedMemorySoon();

// The worker thread and the SQLite connection it owns. Jobs run one at a
// time, in the order posted; the file is opened at the first job.
class ConnectionWorker {
public:
    // sessions, when given, learns the file's path once it is open, and is
    // closed with the file.
    ConnectionWorker(ConnectionOptions options, std::shared_ptr<SessionReaders> sessions = nullptr);
    // Lets queued jobs finish, closes the file and ends the thread.
    ~ConnectionWorker();
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // Returns the job's place in the order of posting.
    quint64 post(WorkerJob job);
    // Keeps `log` told of every job's writes while someone else holds it.
    void track(std::weak_ptr<PatchLog> log);
    // The last job: the file is closed and the thread ends after it.
    void postClose(std::function<void(JobOutcome)> done);
    bool started() const { return m_thread != nullptr; }
    // Any thread may ask: jobs posted whose results have not left the worker.
    int unfinishedJobs() const;
    // No job left and no share of quiet-time work or checkpoint due.
    bool quiet() const;
    // Waits for the thread to end; only after postClose.
    void join();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    bool m_closePosted = false;
};

} // namespace tavrin::sql::detail
