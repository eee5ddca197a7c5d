#include "platform/sql/connection_worker.h"

#include "platform/debug_log.h"
#include "platform/errors.h"
#include "platform/sql/sql_error.h"

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tavrin::sql::detail {

struct ConnectionWorker::Shared {
    explicit Shared(ConnectionOptions o) : options(std::move(o)) { executor.setCacheCapacity(options.statementCacheSize); }

    ConnectionOptions options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<WorkerJob> queue;

    // Touched only on the worker thread.
    Executor executor;
    sqlite3* db = nullptr;
    std::exception_ptr openError;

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
            db = handle;
        } catch (...) {
            // Sticky: this job and every later one fail with this same error.
            openError = std::current_exception();
            if (handle) {
                executor.detach();
                sqlite3_close_v2(handle);
            }
            executor.endJob();
            executor.beginJob();
            throw;
        }
    }

    JobOutcome run(WorkerJob& job)
    {
        JobOutcome out;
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
        if (db && !sqlite3_get_autocommit(db)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (!out.error)
                out.error = std::make_exception_ptr(
                    BadState(QStringLiteral("a database job left a transaction open; it was rolled back")));
        }
        JobChanges changes = executor.endJob();
        out.changed = std::move(changes.tables);
        out.rows = std::move(changes.rows);
        out.body = std::move(job.body);
        return out;
    }

    void closeFile()
    {
        if (sqlite3* handle = executor.detach())
            sqlite3_close_v2(handle);
        db = nullptr;
    }

    static void loop(const std::shared_ptr<Shared>& self)
    {
        for (;;) {
            WorkerJob job;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return !self->queue.empty(); });
                job = std::move(self->queue.front());
                self->queue.pop_front();
            }
            if (job.close) {
                self->closeFile();
                if (job.done)
                    job.done(JobOutcome{});
                return;
            }
            JobOutcome out = self->run(job);
            job.done(std::move(out));
        }
    }
};

ConnectionWorker::ConnectionWorker(ConnectionOptions options)
    : m_shared(std::make_shared<Shared>(std::move(options)))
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

void ConnectionWorker::post(WorkerJob job)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(std::move(job));
    }
    m_shared->wake.notify_one();
    if (!m_thread) {
        auto shared = m_shared;
        m_thread.reset(QThread::create([shared] { Shared::loop(shared); }));
        m_thread->setObjectName(QStringLiteral("tavrin-sql"));
        m_thread->start();
    }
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
