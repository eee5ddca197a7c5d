#pragma once

#include "platform/sql/executor.h"

#include <QString>

#include <functional>
#include <vector>

struct sqlite3;

namespace tavrin::sql::detail {

// Read-only connections to the worker's file, for reads split in shares
// that run at once on the pool. Opened at the first use, on the worker, and
// closed with the worker's file. Used only from inside a worker job: the
// worker is the app's only writer, so while its job waits for the shares
// nothing of this process writes.
class ReadConnections {
public:
    // count connections to the file at path; setup runs on each once it is open.
    ReadConnections(QString path, int count, std::function<void(Executor&)> setup);
    ~ReadConnections();
    ReadConnections(const ReadConnections&) = delete;
    ReadConnections& operator=(const ReadConnections&) = delete;

    // Runs every share, handing its rows to each(share, row) on the thread
    // that steps it; the worker takes shares too. Every share sees the state
    // of the file that a statement of the worker would see now. Runs nothing
    // and gives false when that cannot be had (another connection committed
    // while the shares took their view, or the connections cannot be opened).
    // The first error of a share stops the rest and is thrown once all stopped.
    bool run(sqlite3* worker, const QList<Statement>& shares, const Executor::ShareSink& each);

private:
    bool open();
    void closeAll();

    QString m_path;
    int m_count;
    std::function<void(Executor&)> m_setup;
    std::vector<Executor*> m_readers;  // each owns its open handle
    bool m_failed = false;
};

} // namespace tavrin::sql::detail
