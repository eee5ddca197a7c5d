#pragma once

// A task repository on a temporary database, filled in one transaction, for
// the benchmarks of the store.

#include "bench_support.h"
#include "data/app_database.h"
#include "data/indexes.h"
#include "data/table_ops.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

namespace tavrin::bench {

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<data::AppDatabase> db;
    std::shared_ptr<state::TaskRepository> repo;

    explicit Store(std::function<void(sql::Executor&)> fill)
    {
        db = std::make_shared<data::AppDatabase>([p = dir.filePath("bench.sqlite")] { return p; });
        repo = std::make_shared<state::TaskRepository>(db, std::make_shared<state::UndoManager>(db));
        // The text index takes the rows in at once, as it would have long
        // before a user's store grew this large.
        run(db->transaction([fill = std::move(fill)](sql::Executor& e) {
            fill(e);
            data::bringTextIndexUpToDate(e);
            return 0;
        }));
        // The fill's log is copied into the file now, as it would have been
        // long ago, instead of by an idle checkpoint in the middle of a
        // measurement.
        run(db->run([](sql::Executor& e) {
            e.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            return 0;
        }));
    }
    ~Store() { run(db->close().then([] { return 0; })); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
};

// "Task number i" from start for its length, its own root, on the default lane.
inline data::TaskBlock taskRow(int i, const DateTime& start, Duration length, const DateTime& created)
{
    data::TaskBlock b;
    b.id = QStringLiteral("task-%1").arg(i);
    b.title = QStringLiteral("Task number %1").arg(i);
    b.colorValue = 0xFF336699;
    b.start = start;
    b.end = start + length;
    b.originalPlannedSeconds = length.inSeconds();
    b.rootTaskId = b.id;
    b.createdAt = created;
    b.updatedAt = created;
    return b;
}

// Lanes "lane-1" … "lane-(count-1)" beside the default one; lane i of a
// spread of `count` lanes is laneId(i).
inline void addLanes(sql::Executor& e, int count, const DateTime& created)
{
    for (int l = 1; l < count; ++l)
        data::upsertRow(e, data::tracksInsert(QStringLiteral("lane-%1").arg(l), QStringLiteral("Lane %1").arg(l + 1), l,
                                              created));
}
inline QString laneId(int index)
{
    return index == 0 ? QStringLiteral("default") : QStringLiteral("lane-%1").arg(index);
}

} // namespace tavrin::bench
