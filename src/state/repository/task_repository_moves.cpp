// Moves, resizes and ripple: every change of where a block sits. None lets
// two scheduled blocks overlap on one lane; a refusal writes nothing.

#include "state/repository/row_writes.h"
#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_insights.h"

#include "data/table_ops.h"
#include "models/habits/habits.h"
#include "models/time/day_planning.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;
using models::HistoryEventType;
using sql::col;
using sql::val;

namespace {

QString movedDetail(const DateTime& from, const DateTime& to, bool otherLane)
{
    QString out = models::formatClock(from) + QStringLiteral(" \u2192 ") + models::formatClock(to);
    if (otherLane)
        out += QStringLiteral(", another lane");
    return out;
}

// Both ends take the same delta, so the length stays the same, and the lane and all other fields
// are copied as they are. Nothing is written; callers still have to find a lane for the result.
TaskBlock shifted(const TaskBlock& row, Duration delta)
{
    TaskBlock out = row;
    out.start = row.start + delta;
    out.end = row.end + delta;
    return out;
}

// Times are stored as whole seconds, rounded down: a stored time plus delta,
// stored again, moves by this many.
qint64 storedShift(Duration delta)
{
    const qint64 us = delta.inMicroseconds();
    // Division in C++ truncates toward zero, so a negative remainder takes one more second off to
    // round down. 1.5 s gives 1; -1.5 s gives -1 with a remainder of -500000, hence -2; -2 s has
    // no remainder and stays -2.
    return us / 1000000 - (us % 1000000 < 0 ? 1 : 0);
}

// A shift of stored times: start and end move together and the row is
// stamped with now. Each row of the patch holds start, end, updated_at.
QList<RowsWrite::Column> shiftColumns(Duration delta)
{
    const qint64 shift = storedShift(delta);
    // The order of these columns is relied on elsewhere: shiftedSpan and shiftedBounds find start
    // and end at offsets 0 and 1 of each group of three. The two flagged columns carry a shift,
    // the last a plain value.
    return {{QStringLiteral("start"), shift, true},
            {QStringLiteral("end"), shift, true},
            {QStringLiteral("updated_at"), DateTime::now().secondsSinceEpoch()}};
}

DateTime storedTime(const sql::Value& v)
{
    // get_if yields null when the value holds another type, NULL included. Throwing keeps such a
    // row from being read as second 0 and shifted from there.
    const auto* seconds = std::get_if<qint64>(&v);
    if (!seconds)
        throw BadState(QStringLiteral("A task's time is not stored as a number"));
    return DateTime::fromSecondsSinceEpoch(*seconds);
}

// The shifted span of row r of a shift patch.
std::pair<DateTime, DateTime> shiftedSpan(const ColumnPatch& patch, qsizetype r, Duration delta)
{
    // The before values lie flat, three to a row, so row 2 has its start at index 6 and its end at
    // index 7.
    return {storedTime(patch.before[r * 3]) + delta, storedTime(patch.before[r * 3 + 1]) + delta};
}

// The earliest shifted start and the latest shifted end of the patches'
// rows. A time carried past what a date-time holds throws, so that a shift
// too far is refused before anything is written.
std::pair<DateTime, DateTime> shiftedBounds(const QList<const ColumnPatch*>& patches, Duration delta)
{
    // These start empty so that the first row seeds them through value_or; a preset 0 would win
    // over every later time. The first two serve as the result, the other two take in starts and
    // ends alike for the range check.
    std::optional<qint64> earliestStart, latestEnd, lowest, highest;
    const auto widen = [](std::optional<qint64>& low, std::optional<qint64>& high, qint64 v) {
        low = std::min(low.value_or(v), v);
        high = std::max(high.value_or(v), v);
    };
    for (const ColumnPatch* p : patches) {
        for (qsizetype r = 0; r < p->size(); ++r) {
            const qint64 start = storedTime(p->before[r * 3]).secondsSinceEpoch();
            const qint64 end = storedTime(p->before[r * 3 + 1]).secondsSinceEpoch();
            earliestStart = std::min(earliestStart.value_or(start), start);
            latestEnd = std::max(latestEnd.value_or(end), end);
            widen(lowest, highest, start);
            widen(lowest, highest, end);
        }
    }
    // Without a row there are no bounds to give. Callers return early on an empty patch, so they
    // don't get here with nothing to shift.
    if (!earliestStart)
        throw BadState(QStringLiteral("A shift of no rows"));
    // Every time lies between these two, so they alone can fall out of range.
    (void)(DateTime::fromSecondsSinceEpoch(*lowest) + delta);
    (void)(DateTime::fromSecondsSinceEpoch(*highest) + delta);
    return {DateTime::fromSecondsSinceEpoch(*earliestStart) + delta, DateTime::fromSecondsSinceEpoch(*latestEnd) + delta};
}

// Local clock time as minutes since midnight, seconds dropped: 09:30:45 gives 570.
int minuteOfDay(const DateTime& t)
{
    const auto f = t.toLocal().fields();
    return f.hour * 60 + f.minute;
}

} // namespace

Task<std::optional<TaskBlock>> TaskRepository::moveBlock(QString id, Duration delta)
{
    // Held in the coroutine's frame until it finishes, so across each suspension; the edit below
    // works through this.
    const auto keep = _self();
    // Lives to the end of the coroutine and so spans both edits: the move itself and the habit
    // follow-up.
    const auto pending = m_undo->beginEdit();
    // A zero move returns the block as stored, with no edit and no history entry.
    if (delta == Duration::zero())
        co_return co_await m_db->getBlock(id);

    using Moved = std::optional<std::pair<TaskBlock, TaskBlock>>;
    // Hands back the row before and after the move. The old one is needed once the edit is over,
    // because the habit follow-up measures from the old start.
    const Moved moved = co_await _edit(QStringLiteral("Move block"), [this, id, delta](EditScope& s) -> Moved {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        const TaskBlock target = shifted(*row, delta);
        // The lane is settled for the shifted span before anything is written. The block may end
        // up on another lane than its own; if none is found, the result is null and the row stays
        // untouched.
        const auto lane = _resolveTrackIn(s.executor(), target.start, target.end, row->trackId, id);
        if (!lane)
            return std::nullopt;
        TaskBlock out = target;
        out.trackId = *lane;
        out = _withHistory(out, HistoryEventType::moved, movedDetail(row->start, out.start, *lane != row->trackId));
        s.write(out, row);
        return std::pair{*row, out};
    });
    if (!moved)
        co_return std::nullopt;
    co_await _moveHabitForward(moved->first, moved->second.start);
    co_return moved->second;
}

// Carries a habit's new clock time over to its later instances. Blocks that are no habit, or have
// no recurrence, are left alone.
Task<void> TaskRepository::_moveHabitForward(TaskBlock before, DateTime newStart)
{
    const auto keep = _self();
    if (!models::Habits::marks(before) || !before.recurrenceId)
        co_return;
    // Only the clock time counts, not the days moved: from Monday 09:00 to Tuesday 10:30 gives 90
    // minutes, and later instances keep their own days. A move by exactly one day usually gives 0
    // and ends here.
    const int shiftMinutes = minuteOfDay(newStart) - minuteOfDay(before.start);
    if (shiftMinutes == 0)
        co_return;
    const Duration shift = Duration::fromMinutes(shiftMinutes);
    co_await _edit(QStringLiteral("Move habit"), [this, before, shift](EditScope& s) {
        const auto instances = data::selectRows<TaskBlock>(
            s.executor(), col(u"recurrence_id") == val(*before.recurrenceId) && _live(), {_byStart()});
        QList<LaneMove> pairs;
        for (const auto& row : instances) {
            // The moved block is already stored at its new time, which may lie after the old
            // start, so without the id test it would be shifted twice. Later means after the old
            // start; tray blocks and completed instances keep their times.
            if (row.id == before.id || row.unscheduled || !row.start.isAfter(before.start) ||
                models::BlockStateX::fromName(row.state) == models::BlockState::completed)
                continue;
            pairs.append(LaneMove{row, shifted(row, shift)});
        }
        const LaneChoice lanes = _lanesForIn(s.executor(), pairs);
        for (const auto& p : pairs) {
            const auto lane = lanes.value(p.from.id);
            // An instance without a lane keeps its old time, while the others still move.
            if (!lane)
                continue;
            TaskBlock out = p.to;
            out.trackId = *lane;
            s.write(out, p.from);
        }
        return Nothing{};
    });
}

// All or nothing: one blocked row refuses the whole move. Each block keeps its lane, and unlike
// moveBlock this adds no history entry and leaves later habit instances alone. True also covers
// having nothing to move.
Task<bool> TaskRepository::moveMany(QStringList ids, Duration delta)
{
    const auto keep = _self();
    if (delta == Duration::zero())
        co_return true;
    // The label stays empty for now, since the number of blocks is known only after the read.
    co_return co_await _edit(QString(), [ids, delta](EditScope& s) {
        // The set drops repeated ids, so a block named twice is selected once.
        const QSet<QString> moving(ids.cbegin(), ids.cend());
        if (moving.isEmpty())
            return true;
        sql::Executor& e = s.executor();
        // One statement reads the selection and one moves it, whatever its size.
        const RowsWrite change(_liveListed(QStringList(moving.cbegin(), moving.cend())), shiftColumns(delta));
        // Runs parallel to the patch: lanes[r] is the lane of row r. The callback therefore
        // appends for each row, an empty string when there is no lane, or the later entries would
        // slip out of step.
        QStringList lanes;
        ColumnPatch patch = change.read(e, {QStringLiteral("track_id")}, [&](const sql::Row& row) {
            const auto* lane = std::get_if<QString>(&row.at(5));
            lanes.append(lane ? *lane : QString());
        });
        if (patch.isEmpty())
            return true;
        // One window covers all the shifted rows, so the occupants are read once. Blocks at 9–10
        // and 14–15 moved by an hour give 10–16; what lies in the gap does no harm, as each row is
        // then tested with its own span.
        const auto [from, to] = shiftedBounds({&patch}, delta);
        // The selected blocks move together and cannot collide with each other.
        const LaneSpans occupied(_occupantsIn(e, from, to), moving);
        for (qsizetype r = 0; r < patch.size(); ++r) {
            const auto [start, end] = shiftedSpan(patch, r, delta);
            if (occupied.busy(lanes[r], start, end))
                return false;
        }
        // Comes after the read, because the patch must hold the old times, and after the loop,
        // because a refusal must write nothing.
        change.write(e);
        // The size has to be taken before the patch is moved away in the next line.
        s.setLabel(QStringLiteral("Move %1 blocks").arg(patch.size()));
        s.patched(std::move(patch));
        return true;
    });
}

// Moves a block and all that follows it on its lane by the same delta, so the gaps between them
// stay. With blocks at 9:00, 10:00 and 12:00, rippling the second by 30 minutes gives 10:30 and
// 12:30, and the first stays. False means the block is missing or the way is blocked.
Task<bool> TaskRepository::rippleMove(QString id, Duration delta)
{
    const auto keep = _self();
    if (delta == Duration::zero())
        co_return true;
    co_return co_await _edit(QString(), [id, delta](EditScope& s) {
        const auto row = s.block(id);
        if (!row)
            return false;
        sql::Executor& e = s.executor();
        // The block itself (also from the tray or the trash), then the rest
        // of its lane from its start on: the live blocks from that start on,
        // by their index, of this lane (the lane's index holds no start, and
        // would read the lane's past too).
        const RowsWrite self(col(u"id") == val(id), shiftColumns(delta));
        // The unary plus leaves the values as they are but bars SQLite from using an index on
        // those columns. Leaving out the id matters: the block has its own write and would
        // otherwise be shifted by both.
        const RowsWrite rest(_live() && col(u"start") >= val(row->start.secondsSinceEpoch()) &&
                                  sql::raw(QStringLiteral("+\"track_id\" = ? AND +\"unscheduled\" = 0"), {row->trackId}) &&
                                  col(u"id") != val(id),
                              shiftColumns(delta));
        ColumnPatch first = self.read(e);
        ColumnPatch followers = rest.read(e);
        if (first.isEmpty())
            return false;
        // Called only for its range check, which throws; the bounds themselves are not used.
        shiftedBounds({&first, &followers}, delta);
        // Only blocks of the lane that start before the block stay put; of
        // those only ones that end after its new start can be in the way.
        const LaneSpans occupied(_occupantsIn(e, row->start + delta, row->start), {id});
        for (const ColumnPatch* p : {&first, &followers}) {
            for (qsizetype r = 0; r < p->size(); ++r) {
                const auto [start, end] = shiftedSpan(*p, r, delta);
                if (occupied.busy(row->trackId, start, end))
                    return false;
            }
        }
        self.write(e);
        rest.write(e);
        // Both sizes are read before the patches are moved away below.
        const qsizetype count = first.size() + followers.size();
        s.setLabel(count == 1 ? QStringLiteral("Move block") : QStringLiteral("Ripple %1 blocks").arg(count));
        s.patched(std::move(first));
        s.patched(std::move(followers));
        return true;
    });
}

// Picks from the given list by the same lane and start rule as rippleMove, a block with an equal
// start included. Tray or trash state is not looked at, so the result depends on which blocks are
// passed in.
QSet<QString> TaskRepository::rippleFollowers(const TaskBlock& block, const QList<TaskBlock>& blocks)
{
    QSet<QString> out;
    for (const auto& b : blocks)
        if (b.id != block.id && b.trackId == block.trackId && !b.start.isBefore(block.start))
            out.insert(b.id);
    return out;
}

// Puts the block at exactly the given span and lane. Where moveBlock may settle on another lane,
// this returns null if the asked one is not available.
Task<std::optional<TaskBlock>> TaskRepository::relocateBlock(QString id, DateTime start, DateTime end, QString trackId)
{
    const auto keep = _self();
    if (!end.isAfter(start))
        throw InvalidArgument(QStringLiteral("The end must lie after the start"));
    co_return co_await _edit(QStringLiteral("Move block"), [id, start, end, trackId](EditScope& s) -> std::optional<TaskBlock> {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        const auto order = _laneOrder(data::q::getAllTracks(s.executor()), row->trackId);
        // The lane must be among those _laneOrder gives for the block's present lane; any other id
        // ends in null.
        if (std::none_of(order.cbegin(), order.cend(), [&](const data::Track& t) { return t.id == trackId; }))
            return std::nullopt;
        // A tray block skips this test: it stays unscheduled after the write and so takes up no
        // room on the lane.
        if (!row->unscheduled && _laneBusy(_occupantsIn(s.executor(), start, end), trackId, start, end, {id}))
            return std::nullopt;
        TaskBlock out = *row;
        out.start = start;
        out.end = end;
        out.trackId = trackId;
        out = _withHistory(out, HistoryEventType::moved, movedDetail(row->start, start, trackId != row->trackId));
        s.write(out, row);
        return out;
    });
}

// An end that is not given keeps its stored time. The new span may need another lane; if none is
// found, nothing is written.
Task<std::optional<TaskBlock>> TaskRepository::resizeBlock(QString id, std::optional<DateTime> newStart,
                                                           std::optional<DateTime> newEnd)
{
    const auto keep = _self();
    co_return co_await _edit(QStringLiteral("Resize block"), [this, id, newStart, newEnd](EditScope& s) -> std::optional<TaskBlock> {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        DateTime start = newStart.value_or(row->start);
        DateTime end = newEnd.value_or(row->end);
        if (!end.isAfter(start)) {
            // When the ends meet or cross, the dragged one gives way. For a block at 10:00–11:00,
            // a new start of 11:20 becomes 10:55, while a new end of 9:30 becomes 10:05. With both
            // given, the start holds. Five minutes is not a general minimum: a valid span of two
            // minutes passes unchanged.
            if (newStart && !newEnd)
                start = end - Duration::fromMinutes(5);
            else
                end = start + Duration::fromMinutes(5);
        }
        const auto lane = _resolveTrackIn(s.executor(), start, end, row->trackId, id);
        if (!lane)
            return std::nullopt;
        TaskBlock out = *row;
        out.start = start;
        out.end = end;
        out.trackId = *lane;
        out = _withHistory(out, HistoryEventType::resized,
                           models::formatDuration(row->end - row->start) + QStringLiteral(" \u2192 ") +
                               models::formatDuration(end - start));
        s.write(out, row);
        return out;
    });
}

Task<std::optional<TaskBlock>> TaskRepository::scheduleBlock(QString id, std::optional<DateTime> start,
                                                             std::optional<Duration> duration)
{
    const auto keep = _self();
    // Without this, a zero or negative length would put the end at or before the start.
    if (duration && *duration <= Duration::zero())
        throw InvalidArgument(QStringLiteral("The duration must be positive"));
    if (!start) {
        // The next half or full hour from now.
        const auto f = DateTime::now().toLocal().fields();
        // 10:10 gives 10:30, and 10:30 itself gives 11:00. From 23:30 on the hour passed is 24, so
        // DateTime::local has to carry it into the next day.
        start = f.minute >= 30 ? DateTime::local(f.year, f.month, f.day, f.hour + 1)
                               : DateTime::local(f.year, f.month, f.day, f.hour, 30);
    }
    co_return co_await _edit(QStringLiteral("Schedule task"), [this, id, start = *start, duration](EditScope& s) -> std::optional<TaskBlock> {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        const Duration length = duration.value_or(row->end - row->start);
        // The placement may differ from the request, so start, end and lane are all taken from it,
        // and so is the time in the history entry.
        const Placement placed = _placeRangeIn(s.executor(), start, start + length, row->trackId, id);
        TaskBlock out = *row;
        out.unscheduled = false;
        out.start = placed.start;
        out.end = placed.end;
        // The planned length is reset to the placed span, replacing the value from any earlier
        // scheduling.
        out.originalPlannedSeconds = (placed.end - placed.start).inSeconds();
        out.trackId = placed.trackId;
        out = _withHistory(out, HistoryEventType::moved, QStringLiteral("Scheduled for ") + models::formatClock(placed.start));
        s.write(out, row);
        return out;
    });
}

Task<std::optional<TaskBlock>> TaskRepository::unscheduleBlock(QString id)
{
    const auto keep = _self();
    co_return co_await _mutate(
        std::move(id),
        [](const TaskBlock& row) {
            TaskBlock out = row;
            // Start, end and lane are kept, which lets scheduleBlock fall back on the old length
            // when it is given no duration.
            out.unscheduled = true;
            return _withHistory(out, HistoryEventType::moved, QStringLiteral("Moved to the tray"));
        },
        QStringLiteral("Unschedule task"));
}

Task<void> TaskRepository::applyEnergyPlan(models::EnergyPlan plan)
{
    const auto keep = _self();
    QList<models::EnergyMove> moves;
    for (const auto& m : plan.moves)
        if (m.isChange())
            moves.append(m);
    // A plan that changes nothing opens no edit, so no empty "Reorder by energy" step arises.
    if (moves.isEmpty())
        co_return;
    co_await _edit(QStringLiteral("Reorder by energy"), [this, moves](EditScope& s) {
        QList<LaneMove> pairs;
        for (const auto& m : moves) {
            const auto row = s.block(m.taskId);
            // A task that is no longer found is passed over, and the rest of the plan still
            // applies.
            if (!row)
                continue;
            TaskBlock to = *row;
            to.start = m.to;
            // The length comes from the row as it is now, so a plan made before a resize does not
            // bring the old length back.
            to.end = m.to + (row->end - row->start);
            pairs.append(LaneMove{*row, to});
        }
        // All pairs go in together, before the first write, because the moves can trade places:
        // one block from 9:00 to 10:00 and another from 10:00 to 9:00.
        const LaneChoice lanes = _lanesForIn(s.executor(), pairs);
        for (const auto& p : pairs) {
            const auto lane = lanes.value(p.from.id);
            // A block without a lane stays at its old time, so a plan can be applied in part.
            if (!lane)
                continue;
            TaskBlock out = p.to;
            out.trackId = *lane;
            s.write(_withHistory(out, HistoryEventType::moved, QStringLiteral("Reordered by energy")), p.from);
        }
        return Nothing{};
    });
}

} // namespace tavrin::state
