// Schema upgrade: opening an old file that holds 5,000 tasks.
//   BM_UpgradeFromVersion1: every step, the page backfill writing all rows.
//   BM_UpgradeFromVersion53: the lane spread moving half of 5,000 overlapping tasks.
#include "bench_support.h"
#include "data/app_database.h"
#include "data/migration_steps.h"
#include "data/tables.h"
#include "models/pages/page_block.h"
#include "platform/sql/connection.h"
#include "platform/time/date_time.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavrin;
using data::MigrationStep;
using data::SchemaChange;

constexpr int taskCount = 5000;

// Made on first use and deleted with its contents at exit. It holds one template per version and
// the single working copy, so benchmarks share it by file name.
QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs f inside one transaction on a connection of its own and blocks until that connection is
// closed. The close matters: upgradeFrom copies the file afterwards, when this connection no
// longer has it open.
template <class F>
void onFile(const QString& file, F f)
{
    sql::ConnectionOptions options;
    options.opener = [file] { return file; };
    auto connection = sql::Connection::create(std::move(options));
    QCoro::waitFor(connection->run([f](sql::Executor& e) {
        e.transaction([&](sql::Executor& tx) { f(tx); });
        return 0;
    }));
    QCoro::waitFor(connection->close());
}

// The tables a version-1 file has, each without the columns later steps add.
void createVersion1(sql::Executor& e)
{
    // Works backwards from today's table definitions: whatever a step creates or adds is gathered
    // first, then left out below. Columns are keyed as "table.column", so a name added to one
    // table is still kept in another.
    QSet<QString> created, added;
    for (const MigrationStep& step : data::migrationSteps())
        for (const SchemaChange& c : step.changes) {
            if (c.kind == SchemaChange::Kind::CreateTable)
                created.insert(c.table);
            else if (c.kind == SchemaChange::Kind::AddColumn)
                added.insert(c.table + QLatin1Char('.') + c.column);
        }
    for (const data::TableDef* t : data::allTables()) {
        if (created.contains(t->name))
            continue;
        QStringList defs;
        for (const auto& col : t->columns)
            if (!added.contains(t->name + QLatin1Char('.') + col.sqlName))
                defs << col.definition();
        // Every table left at this point must have an "id" column, or the statement fails.
        e.exec(QStringLiteral("CREATE TABLE \"%1\" (%2, PRIMARY KEY (\"id\"));").arg(t->name, defs.join(", ")));
    }
}

// 45-minute tasks every 30 minutes: each overlaps the next.
void insertTasks(sql::Executor& e)
{
    // Task 0 runs 8:00 to 8:45, task 1 8:30 to 9:15, task 2 9:00 to 9:45: neighbours collide, but
    // tasks 0 and 2 do not, so two lanes are enough to separate them all.
    const qint64 base = DateTime::local(2024, 1, 1, 8).secondsSinceEpoch();
    for (int i = 0; i < taskCount; ++i) {
        const qint64 start = base + qint64(i) * 1800;
        const qint64 end = start + 2700;
        const QString id = QStringLiteral("task-%1").arg(i);
        // The same statement must fit every template version, so it may name only columns that
        // version 1 already has.
        e.execute(QStringLiteral("INSERT INTO \"task_blocks\" (\"id\", \"title\", \"description\", \"color_value\", "
                                 "\"start\", \"end\", \"original_planned_seconds\", \"root_task_id\", \"created_at\", "
                                 "\"updated_at\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, QStringLiteral("Task %1").arg(i), QStringLiteral("Some notes for the task"), qint64(0xFF336699),
                   start, end, end - start, id, start, start},
                  {"task_blocks"}, sql::WriteKind::Insert);
    }
}

// Builds the file for a version once and hands out its path from then on. The reference points
// into the hash, which a later insert may rearrange, so callers should copy the string.
const QString& templateAt(int version)
{
    static QHash<int, QString> files;
    auto it = files.find(version);
    if (it != files.end())
        return *it;
    const QString file = workDir().filePath(QStringLiteral("template-%1.sqlite").arg(version));
    onFile(file, [version](sql::Executor& e) {
        createVersion1(e);
        for (const MigrationStep& step : data::migrationSteps())
            if (step.number <= version)
                data::runMigrationStep(e, step);
        if (version >= 2)
            e.exec(QStringLiteral("INSERT INTO \"tracks\" (\"id\", \"name\", \"position\", \"created_at\") "
                                  "VALUES ('default', 'Lane 1', 0, 0);"));
        // The tasks go in after the steps, so no untimed step rewrites them and their overlaps are
        // still there for the timed upgrade.
        insertTasks(e);
        e.setUserVersion(version);
    });
    return *files.insert(version, file);
}

// Times only the first query on a newly constructed database, up to its answer; copying,
// construction and closing are paused out.
void upgradeFrom(benchmark::State& state, int version)
{
    const QString source = templateAt(version);
    const QString file = workDir().filePath(QStringLiteral("work.sqlite"));
    qsizetype laneCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs an old file again, since the last one was upgraded in place.
        // QFile::copy does not overwrite, hence the removal first.
        QFile::remove(file);
        QFile::copy(source, file);
        auto db = std::make_shared<data::AppDatabase>([file] { return file; }, [] { return models::defaultPageText(); });
        state.ResumeTiming();

        const auto lanes = QCoro::waitFor(db->getAllTracks());
        laneCount = lanes.size();

        state.PauseTiming();
        QCoro::waitFor(db->close());
        state.ResumeTiming();
    }
    state.counters["tasks"] = taskCount;
    state.counters["lanes"] = double(laneCount);
}

void BM_UpgradeFromVersion1(benchmark::State& state)
{
    upgradeFrom(state, 1);
}
// Wall time is used because the calling thread's CPU time would miss work done elsewhere while it
// waits.
BENCHMARK(BM_UpgradeFromVersion1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpgradeFromVersion53(benchmark::State& state)
{
    upgradeFrom(state, 53);
}
BENCHMARK(BM_UpgradeFromVersion53)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
