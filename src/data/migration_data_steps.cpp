/*
 * Rewrites stored task rows during a schema upgrade, using raw SELECTs for reading and built
 * UPDATE statements for writing. One step fills missing page blocks; the other keeps in memory
 * which intervals each lane already holds and moves tasks that collide. Both read their rows
 * completely before the first write, so their own updates cannot disturb the reading.
 */
#include "data/migration_data_steps.h"

#include "data/table_ops.h"
#include "data/tables.h"
#include "platform/base/errors.h"
#include "platform/base/random.h"
#include "platform/sql/expr.h"
#include "platform/sql/statements.h"
#include "platform/time/date_time.h"

#include <QHash>

#include <utility>
#include <vector>

namespace tavrin::data {

namespace {

QString textOf(const sql::Value* v)
{
    return v ? SqlCodec<QString>::from(*v) : QString();
}

// A missing or NULL time throws, which ends the step before this task is placed on a made-up
// interval.
qint64 secondsOf(const sql::Value* v, const char* what)
{
    if (!v || std::holds_alternative<std::monostate>(*v))
        throw FormatError(QStringLiteral("a task row has no %1 time").arg(QLatin1String(what)));
    return SqlCodec<qint64>::from(*v);
}

struct Interval {
    qint64 start;
    qint64 end;
};

struct Lane {
    QString id;
    std::vector<Interval> placed;

    // Touching intervals do not clash.
    bool clashes(const Interval& task) const
    {
        // Both comparisons are strict. With 100 to 200 placed, a task from 200 to 300 fits because
        // 200 > 200 is false, while one from 150 to 250 clashes.
        for (const auto& iv : placed)
            if (iv.start < task.end && iv.end > task.start)
                return true;
        return false;
    }
};

} // namespace

qint64 backfillDefaultPageBlocks(sql::Executor& e, const DefaultPageText& defaultPage)
{
    const sql::Rows rows =
        e.select(QStringLiteral("SELECT \"id\" FROM \"task_blocks\" WHERE \"page_blocks_json\" IS NULL"));
    const sql::TableInfo info = TaskBlock::table().info();
    // Checked before any row is written; with no rows to fill, a missing defaultPage is fine.
    if (!rows.empty() && !defaultPage)
        throw BadState(QStringLiteral("the upgrade needs the default page of a task"));
    qint64 filled = 0;
    for (const auto& row : rows) {
        const sql::Value id = row.at(0);
        // Called inside the loop because each page carries fresh ids; one shared text would repeat
        // them across tasks.
        const QString page = defaultPage();
        const auto stmt = sql::update(info, {{QStringLiteral("page_blocks_json"), page}}, sql::col(u"id") == sql::val(id));
        filled += e.execute(*stmt, {TaskBlock::table().name}, sql::WriteKind::UpdateOrDelete);
    }
    return filled;
}

// Three tasks of the first lane at 0 to 10, 5 to 15 and 10 to 20 show the result: the first stays,
// the second goes to the next lane, and the third stays because it only touches the first.
qint64 spreadOverlappingBlocks(sql::Executor& e)
{
    QList<Lane> lanes;
    QHash<QString, int> laneIndex;
    for (const auto& row : e.select(QStringLiteral("SELECT \"id\" FROM \"tracks\" ORDER BY \"position\" ASC"))) {
        const QString id = textOf(&row.at(0));
        laneIndex.insert(id, int(lanes.size()));
        lanes.append(Lane{id, {}});
    }
    if (lanes.isEmpty())
        return 0;

    const sql::Rows tasks = e.select(
        QStringLiteral("SELECT \"id\", \"track_id\", \"start\", \"end\" FROM \"task_blocks\" WHERE \"deleted\" = ? "
                       "ORDER BY \"start\" ASC"),
        {qint64(0)});

    const DateTime now = DateTime::now();
    const auto ids = UuidSource::system();
    const sql::TableInfo taskInfo = TaskBlock::table().info();
    qint64 moved = 0;
    for (const auto& task : tasks) {
        const sql::Value taskId = task.at(0);
        const QString trackId = textOf(&task.at(1));
        const Interval span{secondsOf(&task.at(2), "start"), secondsOf(&task.at(3), "end")};

        // Lanes before the task's own lane are never considered.
        int taken = -1;
        // A task whose track is not among the lanes starts the search at lane 0.
        for (int i = laneIndex.value(trackId, 0); i < lanes.size(); ++i) {
            if (!lanes[i].clashes(span)) {
                taken = i;
                break;
            }
        }
        if (taken < 0) {
            const qint64 count = lanes.size();
            // With two lanes present, the new one is named "Lane 3" and gets position 2, after the
            // existing ones.
            TracksCompanion lane = tracksInsert(ids->v4(), QStringLiteral("Lane %1").arg(count + 1), count, now);
            lane.updatedAt = std::optional<DateTime>(now);
            insertRow(e, lane);
            taken = int(lanes.size());
            laneIndex.insert(lane.id.value(), taken);
            lanes.append(Lane{lane.id.value(), {}});
        }
        // Tasks that stay put are recorded too, since later tasks must see them as occupying the
        // lane.
        lanes[taken].placed.push_back(span);

        if (lanes[taken].id != trackId) {
            const auto stmt = sql::update(taskInfo,
                                          {{QStringLiteral("track_id"), lanes[taken].id},
                                           {QStringLiteral("updated_at"), now.secondsSinceEpoch()}},
                                          sql::col(u"id") == sql::val(taskId));
            e.execute(*stmt, {TaskBlock::table().name}, sql::WriteKind::UpdateOrDelete);
            ++moved;
        }
    }
    return moved;
}

} // namespace tavrin::data
