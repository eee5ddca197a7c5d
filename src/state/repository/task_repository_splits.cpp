// Splits, cuts, moving the rest to tomorrow, and groups of blocks.

#include "state/repository/row_writes.h"
#include "state/repository/task_repository_edit.h"

#include "data/table_ops.h"
#include "models/tasks/task_records.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"

namespace tavrin::state {

using data::TaskBlock;
using models::HistoryEventType;
using sql::col;
using sql::val;

namespace {

QString noBlock(const QString& id)
{
    return QStringLiteral("No block with id ") + id;
}

// splitBlock and splitToTomorrow throw this same text, so a caller sees one message for a bad
// split point.
const QString& splitOutside()
{
    static const QString text = QStringLiteral("Split point must fall strictly inside the block");
    return text;
}

// Both ends are refused, so the two pieces of a split each have a length above zero. In a block
// from 9:00 to 10:00, 9:01 passes, while 9:00 and 10:00 do not.
bool strictlyInside(const TaskBlock& row, const DateTime& t)
{
    return row.start < t && t < row.end;
}

QString quoted(const QString& text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

} // namespace

// The present moment wins only while the block is running; otherwise the cut falls halfway. A
// block from 14:00 to 15:00 looked at when it is 16:00 is cut at 14:30. A block of zero length
// gives its own start, which the caller's strictlyInside test then refuses.
DateTime TaskRepository::_defaultCutPoint(const TaskBlock& block, const DateTime& now)
{
    if (block.start < now && now < block.end)
        return now;
    return block.start + (block.end - block.start) / 2;
}

// Builds the second piece of a split in memory under a new id; the caller still has to insert it.
// Content and memberships (family, group, streak group) are copied so the piece stays with its
// relatives, while progress and bookkeeping start again. A field that is not assigned here keeps
// the default of a fresh TaskBlock.
TaskBlock TaskRepository::_continuationOf(const TaskBlock& source, const DateTime& start, const DateTime& end,
                                          const QString& trackId, const DateTime& now,
                                          const std::optional<QString>& detail) const
{
    TaskBlock out;
    out.id = _newId();
    out.title = source.title;
    out.description = source.description;
    out.checklistJson = source.checklistJson;
    out.commentsJson = source.commentsJson;
    out.colorValue = source.colorValue;
    out.icon = source.icon;
    out.tagsJson = source.tagsJson;
    out.propertiesJson = source.propertiesJson;
    out.dueAt = source.dueAt;
    out.highFocus = source.highFocus;
    out.excludeFromLearning = source.excludeFromLearning;
    out.rootTaskId = source.rootTaskId;
    out.recurrenceId = source.recurrenceId;
    out.groupId = source.groupId;
    out.attachmentsJson = source.attachmentsJson;
    out.canvasStrokesJson = source.canvasStrokesJson;
    out.pageBlocksJson = source.pageBlocksJson;
    out.additionalPagesJson = source.additionalPagesJson;
    out.priority = source.priority;
    out.streakGroupId = source.streakGroupId;
    out.start = start;
    out.end = end;
    out.trackId = trackId;
    // The plan is the length of the new piece, not of the source: cutting 9:00 to 11:00 at 10:30
    // leaves a continuation planned at 1800 seconds.
    out.originalPlannedSeconds = (end - start).inSeconds();
    out.completedSegmentsJson = QStringLiteral("[]");
    // Work done before the cut stays on the source row, so the new piece begins as upcoming with
    // no segments and a ratio of 0, even if the source was already under way.
    out.state = models::toName(models::BlockState::upcoming);
    out.completionRatio = 0;
    out.streakCount = 0;
    // The history holds just this one split event; the source's earlier events are not carried
    // over. Callers that pass no detail get the "Continued from" text.
    out.historyJson = models::encodeHistory({models::HistoryEvent{
        now, HistoryEventType::split, detail.value_or(QStringLiteral("Continued from ") + quoted(source.title))}});
    out.createdAt = now;
    out.updatedAt = now;
    out.deleted = false;
    out.unscheduled = false;
    out.neverExpires = false;
    return out;
}

// The original row keeps its id and loses its tail, and the tail becomes a new row. Splitting 9:00
// to 11:00 at 10:00 returns the 9:00 to 10:00 piece first, then 10:00 to 11:00. An unknown id or a
// point on or past an edge throws from within the edit, before either write.
Task<QList<TaskBlock>> TaskRepository::splitBlock(QString id, DateTime at)
{
    // Lives in the coroutine frame across the co_await, while the lambda still uses this.
    const auto keep = _self();
    co_return co_await _edit(QStringLiteral("Split block"), [this, id, at](EditScope& s) {
        const auto row = s.block(id);
        if (!row)
            throw InvalidArgument(noBlock(id));
        if (!strictlyInside(*row, at))
            throw InvalidArgument(splitOutside());
        const DateTime now = DateTime::now();
        TaskBlock shortened = *row;
        shortened.end = at;
        shortened = _withHistory(shortened, HistoryEventType::split, QStringLiteral("Split at ") + models::formatClock(at), now);
        // It takes exactly the span the block gives up: no lane test.
        const TaskBlock rest = _continuationOf(*row, at, row->end, row->trackId, now);
        // The row as it was read goes along with the changed copy, which is why row itself is
        // never altered.
        s.write(shortened, row);
        s.insert(rest);
        return QList<TaskBlock>{shortened, rest};
    });
}

// Takes a span out of the middle and leaves the gap free. Cutting 10:00 to 10:30 out of 9:00 to
// 12:00 gives 9:00 to 10:00 and 10:30 to 12:00, tied together by a group id.
Task<QList<TaskBlock>> TaskRepository::cutBlock(QString id, DateTime cutStart, DateTime cutEnd)
{
    const auto keep = _self();
    const QString freshGroup = _newId();
    co_return co_await _edit(QStringLiteral("Cut block"), [this, id, cutStart, cutEnd, freshGroup](EditScope& s) {
        const auto row = s.block(id);
        if (!row)
            throw InvalidArgument(noBlock(id));
        // The strict tests keep a piece of some length on either side, and cutStart < cutEnd
        // refuses an empty or reversed span.
        if (!(row->start < cutStart && cutEnd < row->end && cutStart < cutEnd))
            throw InvalidArgument(QStringLiteral("Cut span must fall strictly inside the block"));
        const DateTime now = DateTime::now();
        // A block already in a group keeps that id, so both pieces stay with its other members.
        // The fresh id is used only when there was none.
        const QString group = row->groupId.value_or(freshGroup);
        TaskBlock first = *row;
        first.end = cutStart;
        first.groupId = group;
        first = _withHistory(first, HistoryEventType::split, QStringLiteral("Cut at ") + models::formatClock(cutStart), now);
        TaskBlock rest = _continuationOf(*row, cutEnd, row->end, row->trackId, now);
        rest.groupId = group;
        s.write(first, row);
        s.insert(rest);
        return QList<TaskBlock>{first, rest};
    });
}

// Ends the block at the cut and puts what was left of it on the next day. With no point given,
// _defaultCutPoint picks one, and the strict test below applies to that choice too.
Task<QList<TaskBlock>> TaskRepository::splitToTomorrow(QString id, std::optional<DateTime> at)
{
    const auto keep = _self();
    co_return co_await _edit(QStringLiteral("Move rest to tomorrow"), [this, id, at](EditScope& s) {
        const auto row = s.block(id);
        if (!row)
            throw InvalidArgument(noBlock(id));
        const DateTime now = DateTime::now();
        const DateTime t = at.value_or(_defaultCutPoint(*row, now));
        if (!strictlyInside(*row, t))
            throw InvalidArgument(splitOutside());
        const Duration rest = row->end - t;
        const auto f = t.toLocal().fields();
        // Adding one to the calendar day, rather than 24 hours to the instant, keeps the clock
        // time when daylight saving changes overnight. On the 31st the day passed is 32, so this
        // relies on DateTime::local carrying it into the next month.
        const DateTime tomorrow = DateTime::local(f.year, f.month, f.day + 1, f.hour, f.minute, f.second);

        TaskBlock today = *row;
        today.end = t;
        today = _withHistory(today, HistoryEventType::split,
                             QStringLiteral("Stopped at ") + models::formatClock(t) +
                                 QStringLiteral(", rest moved to tomorrow"),
                             now);
        // Unlike splitBlock, the rest lands on a span the block did not own, so a place is asked
        // for first. The continuation takes start, end and track from the answer, not from
        // tomorrow and the old track.
        const Placement placed = _placeRangeIn(s.executor(), tomorrow, tomorrow + rest, row->trackId, id);
        const TaskBlock next = _continuationOf(*row, placed.start, placed.end, placed.trackId, now,
                                               QStringLiteral("Rest of ") + quoted(row->title) +
                                                   QStringLiteral(", moved from ") + models::formatClock(t));
        s.write(today, row);
        s.insert(next);
        return QList<TaskBlock>{today, next};
    });
}

// A group has no row of its own here: it exists through the blocks that carry its id. Blocks
// already in another group move to the new one, as the column is overwritten.
Task<QString> TaskRepository::groupBlocks(QStringList ids)
{
    const auto keep = _self();
    const QString group = _newId();
    co_await _edit(QStringLiteral("Group blocks"), [ids, group](EditScope& s) {
        const RowsWrite change(idListed(ids), {{QStringLiteral("group_id"), group},
                                                {QStringLiteral("updated_at"), DateTime::now().secondsSinceEpoch()}});
        // The read has to precede the write, since the old column values are gone from the table
        // afterwards.
        s.patched(change.read(s.executor()));
        change.write(s.executor());
        return Nothing{};
    });
    co_return group;
}

Task<void> TaskRepository::ungroup(QString groupId)
{
    const auto keep = _self();
    co_await _edit(QStringLiteral("Ungroup blocks"), [groupId](EditScope& s) {
        const RowsWrite change(col(u"group_id") == val(groupId) && _live(),
                                {{QStringLiteral("group_id"), sql::Value()},
                                 {QStringLiteral("updated_at"), DateTime::now().secondsSinceEpoch()}});
        // Here the order matters twice over: once group_id is cleared, the condition that selects
        // by it would match none of these rows.
        s.patched(change.read(s.executor()));
        change.write(s.executor());
        return Nothing{};
    });
}

// Overwrites any group the block was in; the other members are not touched.
Task<std::optional<TaskBlock>> TaskRepository::joinGroup(QString id, QString groupId)
{
    const auto keep = _self();
    co_return co_await _mutate(
        std::move(id),
        [groupId](const TaskBlock& row) {
            TaskBlock out = row;
            out.groupId = groupId;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Join group"));
}

// Answers an id only if each block exists and carries the same group. An empty list, an unknown
// id, an ungrouped block or a second group gives nullopt: groups A, A, B fail at the third block.
Task<std::optional<QString>> TaskRepository::sharedGroupId(QStringList ids) const
{
    co_return co_await m_db->run([ids](sql::Executor& e) -> std::optional<QString> {
        std::optional<QString> shared;
        for (const auto& id : ids) {
            const auto row = data::q::getBlock(e, id);
            if (!row || !row->groupId)
                return std::nullopt;
            if (shared && *shared != *row->groupId)
                return std::nullopt;
            shared = row->groupId;
        }
        return shared;
    });
}

} // namespace tavrin::state
