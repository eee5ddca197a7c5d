#pragma once

#include "platform/sql/connection.h"

#include <QThread>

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
};

struct WorkerJob {
    std::unique_ptr<JobBody> body;
    bool inTransaction = false;
    bool close = false;
    std::function<void(JobOutcome)> done;  // called on the worker thread
};

std::shared_ptr<SessionReaders> makeSessionReaders(int count, std::function<void(Executor&)> setup);
void setSessionReadersPath(SessionReaders& readers, const QString& path);
void closeSessionReaders(SessionReaders& readers);

// Has the allocator merge now the small blocks freed on this thread, a
// merge it otherwise leaves to the next large allocation made here.
void settleFreedMemory();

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

    void post(WorkerJob job);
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
