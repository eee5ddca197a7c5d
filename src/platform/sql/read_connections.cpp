#include "platform/sql/read_connections.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"

#include <QThreadPool>

#include <sqlite3.h>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace tavrin::sql::detail {

namespace {

// The worker's count of commits made by other connections, or -1.
qint64 dataVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr) != SQLITE_OK)
        return -1;
    const qint64 version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return version;
}

// What the threads of one run share. A task of the pool that starts after
// the run ended finds it closed and touches nothing else.
struct RunState {
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<Executor*> free;
    int active = 0;
    bool closed = false;
    qsizetype next = 0;
    std::exception_ptr error;
    const QList<Statement>* shares = nullptr;
    const Executor::ShareSink* each = nullptr;

    // Takes shares until none is left or one failed.
    void work(Executor& reader)
    {
        for (;;) {
            qsizetype share;
            {
                std::lock_guard lock(mutex);
                if (error || next >= shares->size())
                    return;
                share = next++;
            }
            try {
                const Statement& s = shares->at(share);
                reader.forEachRow(s.sql, s.args, [&](const Row& row) { (*each)(int(share), row); });
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!error)
                    error = std::current_exception();
            }
        }
    }

    static void onPool(const std::shared_ptr<RunState>& self)
    {
        Executor* reader;
        {
            std::lock_guard lock(self->mutex);
            if (self->closed || self->free.empty())
                return;
            reader = self->free.back();
            self->free.pop_back();
            ++self->active;
        }
        self->work(*reader);
        std::lock_guard lock(self->mutex);
        --self->active;
        self->idle.notify_all();
    }
};

} // namespace

ReadConnections::ReadConnections(QString path, int count, std::function<void(Executor&)> setup)
    : m_path(std::move(path)), m_count(count), m_setup(std::move(setup))
{
}

ReadConnections::~ReadConnections()
{
    closeAll();
}

void ReadConnections::closeAll()
{
    for (Executor* reader : m_readers) {
        sqlite3* handle = reader->detach();
        delete reader;
        sqlite3_close_v2(handle);
    }
    m_readers.clear();
}

bool ReadConnections::open()
{
    if (m_failed)
        return false;
    if (!m_readers.empty())
        return true;
    const QByteArray path = m_path.toUtf8();
    try {
        for (int i = 0; i < m_count; ++i) {
            sqlite3* handle = nullptr;
            const int rc = sqlite3_open_v2(path.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc != SQLITE_OK) {
                const QString message = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
                sqlite3_close_v2(handle);
                throw BadState(QStringLiteral("a read connection did not open: ") + message);
            }
            sqlite3_extended_result_codes(handle, 1);
            sqlite3_busy_timeout(handle, 5000);
            auto* reader = new Executor;
            reader->attach(handle);
            m_readers.push_back(reader);
            if (m_setup)
                m_setup(*reader);
        }
    } catch (...) {
        // The worker reads alone from now on.
        debugLine(QStringLiteral("database read connections"), std::current_exception());
        closeAll();
        m_failed = true;
        return false;
    }
    return true;
}

bool ReadConnections::run(sqlite3* worker, const QList<Statement>& shares, const Executor::ShareSink& each)
{
    if (!open())
        return false;
    const std::size_t used = std::min<std::size_t>(m_readers.size(), std::size_t(shares.size()));
    const auto endViews = [&] {
        for (std::size_t i = 0; i < used; ++i) {
            if (!m_readers[i]->inTransaction())
                continue;
            try {
                m_readers[i]->exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // A read has nothing to undo; SQLite ends it on its own.
            }
        }
    };
    // Each connection takes its view of the file now. None of this process
    // writes meanwhile, so unless another connection committed in between,
    // every view is the one the worker would read.
    const qint64 before = dataVersion(worker);
    try {
        for (std::size_t i = 0; i < used; ++i) {
            m_readers[i]->exec(QStringLiteral("BEGIN"));
            m_readers[i]->select(QStringLiteral("SELECT 1 FROM sqlite_schema LIMIT 1"));
        }
    } catch (...) {
        endViews();
        debugLine(QStringLiteral("database read connections"), std::current_exception());
        return false;
    }
    if (before < 0 || dataVersion(worker) != before) {
        endViews();
        return false;
    }

    auto state = std::make_shared<RunState>();
    state->shares = &shares;
    state->each = &each;
    for (std::size_t i = 1; i < used; ++i)
        state->free.push_back(m_readers[i]);
    for (std::size_t i = 1; i < used; ++i)
        QThreadPool::globalInstance()->start([state] { RunState::onPool(state); });
    // The worker works too, so the run ends even when the pool is busy.
    state->work(*m_readers[0]);
    std::exception_ptr error;
    {
        std::unique_lock lock(state->mutex);
        state->closed = true;
        state->idle.wait(lock, [&] { return state->active == 0; });
        error = state->error;
    }
    endViews();
    // A whole read fills every cache; nothing keeps it warm until the next.
    for (std::size_t i = 0; i < used; ++i)
        m_readers[i]->releaseMemory();
    if (error)
        std::rethrow_exception(error);
    return true;
}

} // namespace tavrin::sql::detail
