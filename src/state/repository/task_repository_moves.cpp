// Moves, resizes and ripple: every change of where a block sits. None lets
// two scheduled blocks overlap on one lane; a refusal writes nothing.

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

// SQLite's own limit on bound values is far higher; this keeps statements short.
constexpr qsizetype kMaxBoundIds = 500;

QString movedDetail(const DateTime& from, const DateTime& to, bool otherLane)
{
    QString out = models::formatClock(from) + QStringLiteral(" \u2192 ") + models::formatClock(to);
    if (otherLane)
        out += QStringLiteral(", another lane");
    return out;
}

TaskBlock shifted(const TaskBlock& row, Duration delta)
{
    TaskBlock out = row;
    out.start = row.start + delta;
    out.end = row.end + delta;
    return out;
}

int minuteOfDay(const DateTime& t)
{
    const auto f = t.toLocal().fields();
    return f.hour * 60 + f.minute;
}

} // namespace

Task<std::optional<TaskBlock>> TaskRepository::moveBlock(QString id, Duration delta)
{
    const auto keep = _self();
    const auto pending = m_undo->beginEdit();
    if (delta == Duration::zero())
        co_return co_await m_db->getBlock(id);

    using Moved = std::optional<std::pair<TaskBlock, TaskBlock>>;
    const Moved moved = co_await _edit(QStringLiteral("Move block"), [this, id, delta](EditScope& s) -> Moved {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        const TaskBlock target = shifted(*row, delta);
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

Task<void> TaskRepository::_moveHabitForward(TaskBlock before, DateTime newStart)
{
    const auto keep = _self();
    if (!models::Habits::marks(before) || !before.recurrenceId)
        co_return;
    const int shiftMinutes = minuteOfDay(newStart) - minuteOfDay(before.start);
    if (shiftMinutes == 0)
        co_return;
    const Duration shift = Duration::fromMinutes(shiftMinutes);
    co_await _edit(QStringLiteral("Move habit"), [this, before, shift](EditScope& s) {
        const auto instances = data::selectRows<TaskBlock>(
            s.executor(), col(u"recurrence_id") == val(*before.recurrenceId) && _live(), {_byStart()});
        QList<LaneMove> pairs;
        for (const auto& row : instances) {
            if (row.id == before.id || row.unscheduled || !row.start.isAfter(before.start) ||
                models::BlockStateX::fromName(row.state) == models::BlockState::completed)
                continue;
            pairs.append(LaneMove{row, shifted(row, shift)});
        }
        const LaneChoice lanes = _lanesForIn(s.executor(), pairs);
        for (const auto& p : pairs) {
            const auto lane = lanes.value(p.from.id);
            if (!lane)
                continue;
            TaskBlock out = p.to;
            out.trackId = *lane;
            s.write(out, p.from);
        }
        return Nothing{};
    });
}

Task<bool> TaskRepository::moveMany(QStringList ids, Duration delta)
{
    const auto keep = _self();
    if (delta == Duration::zero())
        co_return true;
    co_return co_await _edit(QString(), [ids, delta](EditScope& s) {
        const QSet<QString> moving(ids.cbegin(), ids.cend());
        QList<TaskBlock> rows;
        if (moving.size() <= kMaxBoundIds) {
            QList<sql::Value> keys;
            for (const auto& id : moving)
                keys.append(id);
            rows = data::selectRows<TaskBlock>(s.executor(), sql::isIn(col(u"id"), keys) && _live(), {_byStart()});
        } else {
            // Past what one statement may bind: the ids go as one list.
            rows = data::selectRows<TaskBlock>(s.executor(), _liveListed(QStringList(moving.cbegin(), moving.cend())),
                                               _byStartThenRow());
        }
        if (rows.isEmpty())
            return true;
        QList<TaskBlock> targets;
        targets.reserve(rows.size());
        DateTime from = rows.front().start + delta;
        DateTime to = rows.front().end + delta;
        for (const auto& row : rows) {
            targets.append(shifted(row, delta));
            from = std::min(from, targets.back().start);
            to = std::max(to, targets.back().end);
        }
        const LaneSpans occupied(_occupantsIn(s.executor(), from, to), moving);
        for (const auto& t : targets)
            if (occupied.busy(t.trackId, t.start, t.end))
                return false;
        const DateTime now = DateTime::now();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            TaskBlock out = targets[i];
            out.updatedAt = now;
            s.write(out, rows[i]);
        }
        s.setLabel(QStringLiteral("Move %1 blocks").arg(rows.size()));
        return true;
    });
}

Task<bool> TaskRepository::rippleMove(QString id, Duration delta)
{
    const auto keep = _self();
    if (delta == Duration::zero())
        co_return true;
    co_return co_await _edit(QString(), [id, delta](EditScope& s) {
        const auto row = s.block(id);
        if (!row)
            return false;
        QList<TaskBlock> moving{*row};
        const auto followers = data::selectRows<TaskBlock>(
            s.executor(),
            col(u"track_id") == val(row->trackId) && _live() && col(u"unscheduled") == val(qint64(0)) &&
                col(u"start") >= val(row->start.secondsSinceEpoch()),
            {_byStart()});
        for (const auto& f : followers)
            if (f.id != id && !f.start.isBefore(row->start))
                moving.append(f);
        QSet<QString> ignoring;
        DateTime from = row->start + delta;
        DateTime to = row->end + delta;
        for (const auto& m : moving) {
            ignoring.insert(m.id);
            from = std::min(from, m.start + delta);
            to = std::max(to, m.end + delta);
        }
        const LaneSpans occupied(_occupantsIn(s.executor(), from, to), ignoring);
        for (const auto& m : moving)
            if (occupied.busy(m.trackId, m.start + delta, m.end + delta))
                return false;
        const DateTime now = DateTime::now();
        for (const auto& m : moving) {
            TaskBlock out = shifted(m, delta);
            out.updatedAt = now;
            s.write(out, m);
        }
        s.setLabel(moving.size() == 1 ? QStringLiteral("Move block")
                                      : QStringLiteral("Ripple %1 blocks").arg(moving.size()));
        return true;
    });
}

QSet<QString> TaskRepository::rippleFollowers(const TaskBlock& block, const QList<TaskBlock>& blocks)
{
    QSet<QString> out;
    for (const auto& b : blocks)
        if (b.id != block.id && b.trackId == block.trackId && !b.start.isBefore(block.start))
            out.insert(b.id);
    return out;
}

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
        if (std::none_of(order.cbegin(), order.cend(), [&](const data::Track& t) { return t.id == trackId; }))
            return std::nullopt;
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
    if (duration && *duration <= Duration::zero())
        throw InvalidArgument(QStringLiteral("The duration must be positive"));
    if (!start) {
        // The next half or full hour from now.
        const auto f = DateTime::now().toLocal().fields();
        start = f.minute >= 30 ? DateTime::local(f.year, f.month, f.day, f.hour + 1)
                               : DateTime::local(f.year, f.month, f.day, f.hour, 30);
    }
    co_return co_await _edit(QStringLiteral("Schedule task"), [this, id, start = *start, duration](EditScope& s) -> std::optional<TaskBlock> {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        const Duration length = duration.value_or(row->end - row->start);
        const Placement placed = _placeRangeIn(s.executor(), start, start + length, row->trackId, id);
        TaskBlock out = *row;
        out.unscheduled = false;
        out.start = placed.start;
        out.end = placed.end;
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
    if (moves.isEmpty())
        co_return;
    co_await _edit(QStringLiteral("Reorder by energy"), [this, moves](EditScope& s) {
        QList<LaneMove> pairs;
        for (const auto& m : moves) {
            const auto row = s.block(m.taskId);
            if (!row)
                continue;
            TaskBlock to = *row;
            to.start = m.to;
            to.end = m.to + (row->end - row->start);
            pairs.append(LaneMove{*row, to});
        }
        const LaneChoice lanes = _lanesForIn(s.executor(), pairs);
        for (const auto& p : pairs) {
            const auto lane = lanes.value(p.from.id);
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
