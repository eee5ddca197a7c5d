// Repetition is written out at once: setting a repeat removes the family's
// upcoming members and writes the coming occurrences as ordinary rows that
// share one family id. Each setter is one transaction that reads the lanes
// and blocks once and places every instance against that occupancy, so a
// failure part way leaves the family as it was.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_recurrence.h"

#include "data/table_ops.h"
#include "models/online/online_records.h"
#include "models/tasks/task_block_x.h"
#include "models/time/recurrence.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <limits>

namespace tavrin::state {

using data::TaskBlock;
using models::BlockState;
using models::HistoryEventType;
using sql::col;
using sql::val;
namespace X = models::TaskBlockX;

struct TaskRepository::InstanceLanes {
    QList<data::Track> tracks;
    bool eachOwnStretch = false;  // instances read the ordinary blocks of their own stretch
    QList<LaneOccupant> spanned;  // read once: the long blocks of the whole stretch, else every block
    QHash<QString, QList<LaneOccupant>> occupants; // instances this edit placed, by lane
    std::optional<QString> madeLane; // a lane this edit had to create
    // The lane order last worked out and the lane it starts from: instances
    // mostly want the same lane, and a store can hold hundreds.
    std::optional<std::pair<QString, QList<data::Track>>> order;
};

namespace {

// Instances written for an every-N-days repeat: ceil(90 / N), kept in 4..90.
int everyNCount(int days)
{
    const std::int64_t count = (std::int64_t(90) + days - 1) / days;
    return int(std::clamp<std::int64_t>(count, 4, 90));
}

sql::Expr liveRows()
{
    return col(u"deleted") == val(qint64(0));
}

QList<TaskBlock> liveWith(sql::Executor& e, const char16_t* column, const QString& value)
{
    return data::selectRows<TaskBlock>(e, col(column) == val(value) && liveRows(),
                                       {sql::OrderTerm{col(u"start"), false}});
}

// The family, else the streak group, else the task alone; by start.
QList<TaskBlock> familyOf(sql::Executor& e, const TaskBlock& task)
{
    if (task.recurrenceId)
        return liveWith(e, u"recurrence_id", *task.recurrenceId);
    if (task.streakGroupId)
        return liveWith(e, u"streak_group_id", *task.streakGroupId);
    return {task};
}

TaskBlock withoutRecurrence(const TaskBlock& row, const DateTime& now)
{
    TaskBlock out = row;
    out.recurrenceId = std::nullopt;
    out.recurrenceIntervalDays = std::nullopt;
    out.recurrenceRule = std::nullopt;
    out.updatedAt = now;
    return out;
}

// What every instance takes from its source, whichever the rule.
TaskBlock instanceBase(const TaskBlock& source, const QString& id, const QString& familyId, const DateTime& start,
                       const DateTime& end, const DateTime& now)
{
    TaskBlock row;
    row.id = id;
    row.rootTaskId = id;
    row.title = source.title;
    row.description = source.description;
    row.colorValue = source.colorValue;
    row.icon = source.icon;
    row.priority = source.priority;
    row.highFocus = source.highFocus;
    row.tagsJson = source.tagsJson;
    row.propertiesJson = source.propertiesJson;
    row.commentsJson = source.commentsJson;
    row.excludeFromLearning = source.excludeFromLearning;
    row.start = start;
    row.end = end;
    row.originalPlannedSeconds = (source.end - source.start).inSeconds();
    row.completedSegmentsJson = QStringLiteral("[]");
    row.attachmentsJson = QStringLiteral("[]");
    row.state = models::toName(BlockState::upcoming);
    row.completionRatio = 0;
    row.recurrenceId = familyId;
    row.streakCount = 0;
    row.createdAt = now;
    row.updatedAt = now;
    row.deleted = false;
    row.neverExpires = false;
    return row;
}

} // namespace

// ---- lanes for instances ----

TaskRepository::InstanceLanes TaskRepository::_instanceLanesIn(sql::Executor& e, const DateTime& from,
                                                               const DateTime& to, Duration longest) const
{
    InstanceLanes lanes;
    lanes.tracks = data::q::getAllTracks(e);
    // Short instances lie days apart: each reads the few ordinary blocks of
    // its own stretch, and the long ones, which would come again for every
    // instance, are read once; reading every block between the first and
    // the last (months of them) cost far more. Long instances, whose own
    // stretches would each be most of that, read it all once.
    lanes.eachOwnStretch = longest <= Duration::fromSeconds(data::kLongBlockSeconds);
    lanes.spanned = _occupantsIn(e, from, to, std::nullopt,
                                 lanes.eachOwnStretch ? data::OverlapRows::longOnes : data::OverlapRows::all);
    return lanes;
}

std::optional<QString> TaskRepository::_instanceLaneIn(sql::Executor& e, InstanceLanes& lanes, const DateTime& start,
                                                       const DateTime& end, const QString& preferredTrackId) const
{
    const QList<LaneOccupant> own = lanes.eachOwnStretch
        ? _occupantsIn(e, start, end, std::nullopt, data::OverlapRows::ordinary)
        : QList<LaneOccupant>();
    // The lanes the stored blocks hold in the span, found in one pass over
    // them, not one for every lane tried.
    QSet<QString> held;
    const QList<LaneOccupant>& spanned = lanes.spanned;
    for (const QList<LaneOccupant>* blocks : {&own, &spanned})
        for (const auto& b : *blocks)
            if (b.inTheWayOf(start, end))
                held.insert(b.trackId);
    const auto busy = [&](const QString& lane) {
        if (held.contains(lane))
            return true;
        const auto it = lanes.occupants.constFind(lane);
        return it != lanes.occupants.cend() && _laneBusy(*it, lane, start, end);
    };
    if (!lanes.order || lanes.order->first != preferredTrackId)
        lanes.order.emplace(preferredTrackId, _laneOrder(lanes.tracks, preferredTrackId));
    const QList<data::Track>& order = lanes.order->second;
    if (order.isEmpty()) {
        // One new lane per edit, not one per instance: later instances try
        // the lane this edit made like any other.
        if (lanes.madeLane)
            return busy(*lanes.madeLane) ? std::nullopt : lanes.madeLane;
        const data::Track made = _addTrackIn(e, _nextTrackNameFrom(lanes.tracks));
        lanes.tracks.append(made);
        lanes.order.reset();
        lanes.madeLane = made.id;
        return made.id;
    }
    for (const auto& lane : order)
        if (!busy(lane.id))
            return lane.id;
    return std::nullopt;
}

// ---- the shared steps ----

std::optional<TaskBlock> TaskRepository::_clearUpcomingInstancesIn(EditScope& scope, const QString& id)
{
    const auto task = scope.block(id);
    if (!task || !task->recurrenceId)
        return task;
    // The state alone decides, not the date: an upcoming member in the past
    // goes too.
    for (const auto& member : liveWith(scope.executor(), u"recurrence_id", *task->recurrenceId)) {
        if (member.id != id && X::blockState(member) == BlockState::upcoming)
            data::deleteRows<TaskBlock>(scope.executor(), data::byId(member.id));
    }
    return task;
}

QList<TaskBlock> TaskRepository::_generateRecurrenceInstances(EditScope& scope, const TaskBlock& source,
                                                              const QString& familyId, int intervalDays, int count,
                                                              const DateTime& now) const
{
    if (intervalDays < 1 || count < 1)
        return {};
    if (std::int64_t(intervalDays) * count > std::numeric_limits<int>::max())
        throw InvalidArgument(QStringLiteral("The repeat interval is too long"));

    QList<std::pair<DateTime, DateTime>> spans;
    spans.reserve(count);
    for (int i = 1; i <= count; ++i) {
        // Calendar days, so the clock times stay those of the source across
        // daylight-saving changes.
        spans.append({source.start.addDays(i * intervalDays), source.end.addDays(i * intervalDays)});
    }
    DateTime from = spans.front().first;
    DateTime to = spans.front().second;
    Duration longest = Duration::zero();
    for (const auto& [start, end] : spans) {
        from = std::min({from, start, end});
        to = std::max({to, start, end});
        longest = std::max(longest, end - start);
    }
    InstanceLanes lanes = _instanceLanesIn(scope.executor(), from, to, longest);

    auto checklist = X::checklist(source);
    for (auto& item : checklist)
        item.done = false;
    const QString checklistJson = models::encodeChecklist(checklist);
    const QString history = models::encodeHistory({models::HistoryEvent{
        now, HistoryEventType::created, QStringLiteral("Repeats from \"") + source.title + QStringLiteral("\"")}});

    QList<TaskBlock> out;
    out.reserve(count);
    for (const auto& [start, end] : spans) {
        TaskBlock row = instanceBase(source, _newId(), familyId, start, end, now);
        row.checklistJson = checklistJson;
        row.recurrenceIntervalDays = qint64(intervalDays);
        row.canvasStrokesJson = source.canvasStrokesJson;
        row.additionalPagesJson = source.additionalPagesJson;
        row.pageBlocksJson = source.pageBlocksJson;
        row.historyJson = history;
        const auto lane = _instanceLaneIn(scope.executor(), lanes, start, end, source.trackId);
        row.trackId = lane.value_or(source.trackId);
        row.unscheduled = !lane;
        if (lane)
            lanes.occupants[row.trackId].append(LaneOccupant::of(row));
        scope.insert(row);
        out.append(std::move(row));
    }
    return out;
}

void TaskRepository::_applyPatternRecurrence(EditScope& scope, const TaskBlock& task,
                                             const QList<DateTime>& occurrences,
                                             const std::optional<QString>& ruleText,
                                             const std::optional<QString>& label, const DateTime& now) const
{
    const auto stored = _clearUpcomingInstancesIn(scope, task.id);
    if (!stored)
        return;
    if (!ruleText) {
        scope.write(withoutRecurrence(*stored, now), stored);
        return;
    }
    TaskBlock source = *stored;
    source.recurrenceId = stored->recurrenceId.value_or(_newId());
    source.recurrenceRule = ruleText;
    source.recurrenceIntervalDays = std::nullopt;
    source.updatedAt = now;
    scope.write(source, stored);
    if (occurrences.isEmpty())
        return;

    const Duration length = source.end - source.start;
    DateTime from = occurrences.front();
    DateTime to = occurrences.front();
    for (const auto& at : occurrences) {
        from = std::min({from, at, at + length});
        to = std::max({to, at, at + length});
    }
    InstanceLanes lanes = _instanceLanesIn(scope.executor(), from, to, length);
    const QString history =
        models::encodeHistory({models::HistoryEvent{now, HistoryEventType::created, label.value_or(QString())}});

    for (const auto& at : occurrences) {
        const DateTime end = at + length;
        TaskBlock row = instanceBase(source, _newId(), *source.recurrenceId, at, end, now);
        row.checklistJson = source.checklistJson;
        row.recurrenceRule = ruleText;
        row.weeklyTarget = source.weeklyTarget;
        row.groupId = source.groupId;
        row.streakGroupId = source.streakGroupId;
        row.historyJson = history;
        const auto lane = _instanceLaneIn(scope.executor(), lanes, at, end, source.trackId);
        row.trackId = lane.value_or(source.trackId);
        row.unscheduled = !lane;
        if (lane)
            lanes.occupants[row.trackId].append(LaneOccupant::of(row));
        scope.insert(row);
    }
}

// ---- the setters ----

Task<void> TaskRepository::setRepeatEvery(QString id, int days)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QString(), [this, id, days, now](EditScope& s) {
        s.skipUndo();
        const auto task = _clearUpcomingInstancesIn(s, id);
        if (!task)
            return Nothing{};
        if (days <= 0) {
            if (task->recurrenceId)
                s.write(withoutRecurrence(*task, now), task);
            return Nothing{};
        }
        TaskBlock source = *task;
        source.recurrenceId = task->recurrenceId.value_or(_newId());
        source.recurrenceIntervalDays = qint64(days);
        source.recurrenceRule = std::nullopt;
        source.updatedAt = now;
        s.write(source, task);
        _generateRecurrenceInstances(s, source, *source.recurrenceId, days, everyNCount(days), now);
        return Nothing{};
    });
}

Task<void> TaskRepository::_setPatternRecurrence(QString id, std::optional<QString> ruleText,
                                                 std::optional<QString> label,
                                                 std::function<QList<DateTime>(const DateTime&)> occurrences)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QString(), [this, id, ruleText, label, occurrences, now](EditScope& s) {
        s.skipUndo();
        const auto task = s.block(id);
        if (!task)
            return Nothing{};
        const QList<DateTime> dates = ruleText ? occurrences(task->start) : QList<DateTime>{};
        _applyPatternRecurrence(s, *task, dates, ruleText, label, now);
        return Nothing{};
    });
}

Task<void> TaskRepository::setWeekdaySetRecurrence(QString id, std::optional<models::WeekdaySetRule> rule)
{
    const auto keep = _self();
    if (!rule) {
        co_await _setPatternRecurrence(std::move(id), std::nullopt, std::nullopt, {});
        co_return;
    }
    // Checks the rule before anything is written.
    const QString text = rule->encode();
    const QString label = rule->label();
    const int count = int(4 * rule->selected.size());
    co_await _setPatternRecurrence(std::move(id), text, label, [rule = *rule, count](const DateTime& start) {
        return models::nextWeekdayOccurrences(rule, start, count);
    });
}

Task<void> TaskRepository::setRelativeRecurrence(QString id, std::optional<models::RelativeRule> rule)
{
    const auto keep = _self();
    if (!rule) {
        co_await _setPatternRecurrence(std::move(id), std::nullopt, std::nullopt, {});
        co_return;
    }
    const QString text = rule->encode();
    const QString label = rule->label();
    co_await _setPatternRecurrence(std::move(id), text, label, [rule = *rule](const DateTime& start) {
        return models::nextOccurrences(rule, start);
    });
}

Task<void> TaskRepository::stopRecurrence(QString familyId)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Stop repeating"), [familyId, now](EditScope& s) {
        for (const auto& row : liveWith(s.executor(), u"recurrence_id", familyId))
            s.write(withoutRecurrence(row, now), row);
        return Nothing{};
    });
}

// ---- reads ----

Task<QList<TaskBlock>> TaskRepository::recurrenceFamily(QString id)
{
    const auto keep = _self();
    co_return co_await m_db->run([id](sql::Executor& e) {
        const auto task = data::q::getBlock(e, id);
        return task ? familyOf(e, *task) : QList<TaskBlock>{};
    });
}

QList<double> weekdayRatios(const QList<TaskBlock>& family)
{
    int completed[7] = {};
    int total[7] = {};
    for (const auto& member : family) {
        const int slot = member.start.toLocal().weekday() - 1;
        const BlockState state = X::blockState(member);
        if (state == BlockState::completed) {
            ++completed[slot];
            ++total[slot];
        } else if (state == BlockState::missed) {
            ++total[slot];
        }
    }
    QList<double> out(7, 0.0);
    for (int i = 0; i < 7; ++i)
        out[i] = total[i] == 0 ? 0.0 : double(completed[i]) / double(total[i]);
    return out;
}

Task<QList<double>> TaskRepository::weekdayPattern(QString id)
{
    const auto keep = _self();
    co_return co_await m_db->run([id](sql::Executor& e) {
        const auto task = data::q::getBlock(e, id);
        return task ? weekdayRatios(familyOf(e, *task)) : QList<double>(7, 0.0);
    });
}

} // namespace tavrin::state
