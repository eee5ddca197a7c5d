// Streaks over families and streak groups, weekly targets, the on-this-day
// memories, habit stacks and the grace switch. Nothing is cached: every
// call reads the rows afresh, in one job, so its figures come from one
// moment.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_recurrence.h"

#include "data/table_ops.h"
#include "models/habits/habit_progress.h"
#include "models/online/online_records.h"
#include "models/tasks/task_block_x.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <limits>

namespace tavrin::state {

using data::TaskBlock;
using models::BlockState;
using sql::col;
using sql::val;
namespace X = models::TaskBlockX;

namespace {

sql::Expr liveRows()
{
    return col(u"deleted") == val(qint64(0));
}

// The false means ascending; onThisDay passes true to get the latest first.
sql::OrderTerm byStart()
{
    return sql::OrderTerm{col(u"start"), false};
}

// Calendar days from today to the local date of the row's start.
int dayOffset(const TaskBlock& row, const DateTime& today)
{
    return DateTime::daysBetweenDates(today, row.start.toLocal());
}

// Tells a row that can still be done today from a missed one. Both streak rules pass over such a
// row without counting it or breaking on it. A row from yesterday that is still upcoming does not
// qualify and is treated as a break.
bool pendingToday(const TaskBlock& row, BlockState state, const DateTime& today)
{
    return dayOffset(row, today) == 0 && (state == BlockState::upcoming || state == BlockState::active);
}

using StreakOf = std::function<int(const QList<TaskBlock>&)>;

// One entry per distinct family id of the personal rows (in order of first
// appearance), then per distinct group id: its streak over all live rows of
// that family or group, and the title of its earliest row.
QList<TaskRepository::BestStreak> habitStreaks(const QList<TaskBlock>& all, const QList<TaskBlock>& personal,
                                               const StreakOf& streakOf)
{
    // A row with both a family and a streak group goes into both tables and so adds to two
    // streaks. Appending keeps the order of the input, which must already be sorted by start.
    QHash<QString, QList<TaskBlock>> families;
    QHash<QString, QList<TaskBlock>> groups;
    for (const auto& row : all) {
        if (row.recurrenceId)
            families[*row.recurrenceId].append(row);
        if (row.streakGroupId)
            groups[*row.streakGroupId].append(row);
    }
    // QHash has no dependable order, so the ids are listed separately. The order decides which
    // habit wins a tie in bestStreak.
    QStringList familyIds;
    QStringList groupIds;
    QSet<QString> seenFamilies;
    QSet<QString> seenGroups;
    for (const auto& row : personal) {
        if (row.recurrenceId && !seenFamilies.contains(*row.recurrenceId)) {
            seenFamilies.insert(*row.recurrenceId);
            familyIds.append(*row.recurrenceId);
        }
        if (row.streakGroupId && !seenGroups.contains(*row.streakGroupId)) {
            seenGroups.insert(*row.streakGroupId);
            groupIds.append(*row.streakGroupId);
        }
    }
    QList<TaskRepository::BestStreak> out;
    const auto add = [&](const QList<TaskBlock>& rows) {
        // front() is the earliest row only because the rows came in ordered by start, as
        // _streakRowsIn delivers them.
        out.append(TaskRepository::BestStreak{streakOf(rows), rows.isEmpty() ? QString() : rows.front().title});
    };
    for (const auto& id : familyIds)
        add(families.value(id));
    for (const auto& id : groupIds)
        add(groups.value(id));
    return out;
}

// The live rows of the task's family, when it has one.
sql::Expr familyRows(const TaskBlock& task)
{
    // Callers must test recurrenceId first, since dereferencing an empty optional is undefined.
    return col(u"recurrence_id") == val(*task.recurrenceId) && liveRows();
}

// The rows a weekly target counts: the family, or the task alone.
QList<TaskBlock> targetRows(sql::Executor& e, const TaskBlock& task)
{
    if (!task.recurrenceId)
        return {task};
    return data::selectRows<TaskBlock>(e, familyRows(task), {byStart()});
}

// The range takes in from and leaves out to, so a row starting exactly on a week boundary counts
// in the later week only. What matters is when the row starts, not when it was completed.
int completedIn(const QList<TaskBlock>& rows, const DateTime& from, const DateTime& to)
{
    int done = 0;
    for (const auto& row : rows)
        if (X::blockState(row) == BlockState::completed && !row.start.isBefore(from) && row.start.isBefore(to))
            ++done;
    return done;
}

// A stored target of 0 or less means none: setWeeklyTarget never writes one.
std::optional<int> targetOf(const TaskBlock& task)
{
    if (!task.weeklyTarget || *task.weeklyTarget < 1)
        return std::nullopt;
    // The column is 64 bits wide; limiting the value before the cast keeps a huge target from
    // wrapping into a negative or small one.
    return int(std::min<qint64>(*task.weeklyTarget, std::numeric_limits<int>::max()));
}

} // namespace

// ---- the two rules ----

int TaskRepository::_streakFromInstances(const QList<TaskBlock>& rows, const DateTime& now)
{
    // Streaks go by local calendar days, so the day is cut from local time before rows are
    // compared with it.
    const DateTime today = now.toLocal().dateOnly();
    QList<TaskBlock> newestFirst = rows;
    // Walking back from the newest row lets the count stop at the first break. With today
    // upcoming, the two days before completed and the one before those missed, the result is 2.
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const TaskBlock& a, const TaskBlock& b) { return a.start > b.start; });
    int count = 0;
    for (const auto& row : newestFirst) {
        // Future rows come first in this order, so they are skipped; stopping here would hide the
        // past rows behind them.
        if (dayOffset(row, today) > 0)
            continue;
        const BlockState state = X::blockState(row);
        // Rows are counted, not days: two completed rows on one day add 2.
        if (state == BlockState::completed)
            ++count;
        else if (!pendingToday(row, state, today))
            break;
    }
    return count;
}

// Graces have to be earned before they can be spent, so this rule walks forward from the oldest
// row. Seven completions, a miss and two more completions give 9, where the plain rule gives 2.
int TaskRepository::_streakWithGrace(const QList<TaskBlock>& rows, const DateTime& now)
{
    const DateTime today = now.toLocal().dateOnly();
    QList<TaskBlock> oldestFirst = rows;
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                     [](const TaskBlock& a, const TaskBlock& b) { return a.start < b.start; });
    int count = 0;
    int run = 0;
    int graces = 0;
    for (const auto& row : oldestFirst) {
        // With the oldest first, everything after a future row is in the future too, so the walk
        // can end.
        if (dayOffset(row, today) > 0)
            break;
        const BlockState state = X::blockState(row);
        if (state == BlockState::completed) {
            ++count;
            // Every seven completions in a row earn one forgiven break.
            if (++run == 7) {
                ++graces;
                // The next grace needs seven further completions: 14 without a break earn two.
                run = 0;
            }
        } else if (pendingToday(row, state, today)) {
            // Tested before the graces, so a row that can still be done today does not use one up.
            continue;
        } else if (graces > 0) {
            // Neither count nor run is touched, so progress towards the next grace carries on.
            // After seven completions, three more, a forgiven miss and four more, the count is 14
            // and a new grace is earned.
            --graces;
        } else {
            // Reached only when graces is already 0, so just the count and the run need clearing.
            count = 0;
            run = 0;
        }
    }
    return count;
}

int TaskRepository::_streakIn(const QList<TaskBlock>& rows, bool grace, const DateTime& now)
{
    return grace ? _streakWithGrace(rows, now) : _streakFromInstances(rows, now);
}

// With no settings row stored, grace is off. It takes the executor so that a caller can read the
// switch within the same job as its rows.
bool TaskRepository::_graceEnabledIn(sql::Executor& e)
{
    const auto stats = data::q::getAppStats(e);
    return stats && stats->streakGraceEnabled;
}

Task<bool> TaskRepository::_graceEnabled()
{
    const auto keep = _self();
    co_return co_await m_db->run([](sql::Executor& e) { return _graceEnabledIn(e); });
}

// ---- current streaks ----

QList<TaskBlock> TaskRepository::_streakRowsIn(sql::Executor& e)
{
    QList<TaskBlock> out;
    // UNION drops duplicates, so a row with both a family and a streak group is read once. The
    // plus before deleted keeps SQLite from choosing an index for that term. The sort by start,
    // then rowid, gives habitStreaks its earliest row and makes ties repeatable.
    e.forEachRow(QStringLiteral("SELECT \"start\", \"state\", \"title\", \"recurrence_id\", \"streak_group_id\", "
                                "\"track_id\" FROM \"task_blocks\" WHERE rowid IN (SELECT rowid FROM \"task_blocks\" WHERE "
                                "\"recurrence_id\" IS NOT NULL UNION SELECT rowid FROM \"task_blocks\" WHERE "
                                "\"streak_group_id\" IS NOT NULL) AND +\"deleted\" = 0 ORDER BY \"start\", rowid"),
                 {}, [&out](const sql::Row& r) {
                     // Only these six fields are filled, by position in the SELECT, so the two
                     // lists must change together. The rest hold defaults, which makes these rows
                     // fit for computing but not for writing back.
                     TaskBlock row;
                     row.start = data::SqlCodec<DateTime>::from(r.at(0));
                     row.state = data::SqlCodec<QString>::from(r.at(1));
                     row.title = data::SqlCodec<QString>::from(r.at(2));
                     row.recurrenceId = data::SqlCodec<std::optional<QString>>::from(r.at(3));
                     row.streakGroupId = data::SqlCodec<std::optional<QString>>::from(r.at(4));
                     row.trackId = data::SqlCodec<QString>::from(r.at(5));
                     out.append(std::move(row));
                 });
    return out;
}

// The full list is what gets measured, while the personal subset only decides which families and
// groups appear. One now serves them all, so no two habits are judged against different days.
QList<TaskRepository::BestStreak> TaskRepository::_habitStreaksOf(const QList<TaskBlock>& rows,
                                                                 const QList<data::Track>& lanes, bool grace,
                                                                 const DateTime& now)
{
    return habitStreaks(rows, models::ClanTimelines::personal(rows, lanes),
                        [grace, now](const QList<TaskBlock>& family) { return _streakIn(family, grace, now); });
}

// Shared by the family and group forms, which differ only in the condition they pass. The clock is
// read before the job is handed over. When nothing matches, neither rule enters its loop and the
// result is 0.
Task<int> TaskRepository::_streakOf(sql::Expr members)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await m_db->run([members = std::move(members), now](sql::Executor& e) {
        const auto rows = data::selectRows<TaskBlock>(e, members && liveRows(), {byStart()});
        return _streakIn(rows, _graceEnabledIn(e), now);
    });
}

Task<int> TaskRepository::computeStreak(QString familyId)
{
    const auto keep = _self();
    co_return co_await _streakOf(col(u"recurrence_id") == val(familyId));
}

Task<int> TaskRepository::computeStreakForGroup(QString streakGroupId)
{
    const auto keep = _self();
    co_return co_await _streakOf(col(u"streak_group_id") == val(streakGroupId));
}

// Gives nullopt when no habit has a streak of at least 1. Families are listed before groups, so a
// family wins a tie against a group.
Task<std::optional<TaskRepository::BestStreak>> TaskRepository::bestStreak()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    const auto streaks = co_await m_db->run([now](sql::Executor& e) {
        return _habitStreaksOf(_streakRowsIn(e), data::q::getAllTracks(e), _graceEnabledIn(e), now);
    });
    std::optional<BestStreak> best;
    for (const auto& entry : streaks) {
        // A tie keeps the one found first.
        if (entry.streak >= 1 && (!best || entry.streak > best->streak))
            best = entry;
    }
    co_return best;
}

// Adds up the entries of families and groups alike: a family at 3 and a group at 5 make 8, even if
// they share rows.
Task<int> TaskRepository::combinedTaskStreak()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    const auto streaks = co_await m_db->run([now](sql::Executor& e) {
        return _habitStreaksOf(_streakRowsIn(e), data::q::getAllTracks(e), _graceEnabledIn(e), now);
    });
    int sum = 0;
    for (const auto& entry : streaks)
        sum += entry.streak;
    co_return sum;
}

// ---- weekly targets ----

Task<int> TaskRepository::weeklyStreak(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await m_db->run([id, now](sql::Executor& e) {
        const auto task = data::q::getBlock(e, id);
        if (!task)
            return 0;
        // The target is read from the row asked for, not from its relatives; setWeeklyTarget keeps
        // a family in step by writing to its live rows together.
        const auto target = targetOf(*task);
        if (!target)
            return 0;
        const auto rows = targetRows(e, *task);
        if (rows.isEmpty())
            return 0;
        DateTime earliest = rows.front().start;
        for (const auto& row : rows)
            earliest = std::min(earliest, row.start);
        // Marks where the walk back ends, as no row starts before this week. If the earliest row
        // lies in a later week than now, the loop never runs and the streak is 0.
        const DateTime firstWeek = models::weekStart(earliest);
        const DateTime thisWeek = models::weekStart(now);
        int streak = 0;
        bool current = true;
        // Goes back a week at a time. With a target of 3 and, from this week backwards, 1, 3, 4
        // and 2 completions, the first week is passed over, the next two count and the fourth ends
        // it: 2.
        for (DateTime week = thisWeek; !week.isBefore(firstWeek); week = week.addDays(-7)) {
            const DateTime next = week.addDays(7);
            if (completedIn(rows, week, next) >= *target)
                ++streak;
            else if (!current)
                break;
            // The week under way neither counts against the run nor ends it.
            current = false;
        }
        return streak;
    });
}

// Any instant within a week selects that whole week. The absence of a task or target gives
// nullopt, distinct from 0 done. The count is not capped at the target, so 5 out of 3 is possible.
Task<std::optional<TaskRepository::WeeklyProgress>> TaskRepository::weeklyProgress(QString id,
                                                                                   std::optional<DateTime> at)
{
    const auto keep = _self();
    const DateTime when = at.value_or(DateTime::now());
    co_return co_await m_db->run([id, when](sql::Executor& e) -> std::optional<WeeklyProgress> {
        const auto task = data::q::getBlock(e, id);
        if (!task)
            return std::nullopt;
        const auto target = targetOf(*task);
        if (!target)
            return std::nullopt;
        const DateTime week = models::weekStart(when);
        return WeeklyProgress{completedIn(targetRows(e, *task), week, week.addDays(7)), *target};
    });
}

// Writes to the live rows of the whole family, so whichever of them is asked about later gives the
// same target. An unknown id is passed over quietly, whereas splitBlock throws.
Task<void> TaskRepository::setWeeklyTarget(QString id, int target)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QString(), [id, target, now](EditScope& s) {
        s.skipUndo();
        const auto task = s.block(id);
        if (!task)
            return Nothing{};
        // Zero and negative values are stored as no target, which is how targetOf reads them as
        // well.
        const std::optional<qint64> value = target > 0 ? std::optional<qint64>(target) : std::nullopt;
        const QList<TaskBlock> rows =
            task->recurrenceId ? s.blocks(familyRows(*task), {byStart()}) : QList<TaskBlock>{*task};
        for (const auto& row : rows) {
            TaskBlock out = row;
            out.weeklyTarget = value;
            out.updatedAt = now;
            s.write(out, row);
        }
        return Nothing{};
    });
}

// ---- memories ----

Task<QList<TaskBlock>> TaskRepository::onThisDay()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await m_db->run([now](sql::Executor& e) {
        const DateTime today = now.toLocal().dateOnly();
        const sql::Rows first = e.select(QStringLiteral("SELECT min(\"start\") FROM \"task_blocks\" WHERE \"deleted\" = 0"));
        // min() over no rows still returns one row, holding null, so the null test is what catches
        // an empty table.
        if (first.isEmpty() || std::holds_alternative<std::monostate>(first.front().at(0)))
            return QList<TaskBlock>{};
        const int firstYear = data::SqlCodec<DateTime>::from(first.front().at(0)).toLocal().year();
        // The local days that answer, latest first: one to four weeks ago,
        // then this date in each earlier year that has it. Each is one range
        // of the index of states (every term on it), so no row is read whole
        // that does not answer.
        QList<DateTime> days;
        for (int weeks = 1; weeks <= 4; ++weeks)
            days.append(today.addDays(-7 * weeks).dateOnly());
        // A date missing from a year is left out, not shifted: on 29 February only earlier leap
        // years are added.
        for (int year = today.year() - 1; year >= firstYear; --year)
            if (today.day() <= DateTime::daysInMonth(year, today.month()))
                days.append(DateTime::local(year, today.month(), today.day()).dateOnly());
        // The row ids travel as one JSON text bound to a single parameter, so their number does
        // not run into SQLite's limit on bound parameters.
        json::Json rowids = json::Json::array();
        for (const DateTime& day : days)
            e.forEachRow(QStringLiteral("SELECT rowid FROM \"task_blocks\" WHERE \"start\" >= ? AND \"start\" < ? "
                                        "AND \"deleted\" = 0 AND \"unscheduled\" = 0 AND \"state\" = ?"),
                         {day.secondsSinceEpoch(), day.addDays(1).dateOnly().secondsSinceEpoch(),
                          models::toName(BlockState::completed)},
                         [&](const sql::Row& r) { rowids.push_back(std::get<qint64>(r.at(0))); });
        // No matching rows means there is nothing to fetch in full. Otherwise the final query sets
        // the order itself, latest start first and higher rowid first on a tie, whatever order the
        // days were searched in.
        if (rowids.empty())
            return QList<TaskBlock>{};
        return data::selectRows<TaskBlock>(
            e, sql::raw(QStringLiteral("rowid IN (SELECT \"value\" FROM json_each(?))"), {json::writeQ(rowids)}),
            {sql::OrderTerm{col(u"start"), true}, sql::OrderTerm{sql::raw(QStringLiteral("rowid")), true}});
    });
}

// ---- habit stacks ----

Task<data::HabitStack> TaskRepository::createStack(QString name, QStringList taskIds)
{
    // The stack is stored before any task points at its id. The tasks then join one after another,
    // each through an edit of its own.
    const auto keep = _self();
    data::HabitStack stack;
    stack.id = _newId();
    stack.name = name;
    stack.createdAt = DateTime::now();
    co_await m_db->upsertStack(stack.toCompanion());
    for (const auto& taskId : taskIds)
        co_await addToStack(stack.id, taskId);
    co_return stack;
}

// A task holds a single streakGroupId, so adding it to a stack takes it out of the one it was in.
Task<std::optional<TaskBlock>> TaskRepository::addToStack(QString stackId, QString taskId)
{
    const auto keep = _self();
    co_return co_await _mutate(
        std::move(taskId),
        [stackId](const TaskBlock& row) {
            TaskBlock out = row;
            out.streakGroupId = stackId;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Add to stack"));
}

Task<std::optional<TaskBlock>> TaskRepository::removeFromStack(QString taskId)
{
    const auto keep = _self();
    co_return co_await _mutate(
        std::move(taskId),
        [](const TaskBlock& row) {
            TaskBlock out = row;
            out.streakGroupId = std::nullopt;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Remove from stack"));
}

// The tasks outlive the stack: its live members are released, then the stack row goes and a
// tombstone is recorded. All of this happens in one edit.
Task<void> TaskRepository::deleteStack(QString stackId)
{
    const auto keep = _self();
    co_await _edit(QString(), [stackId](EditScope& s) {
        s.skipUndo();
        auto& e = s.executor();
        const auto members = s.blocks(col(u"streak_group_id") == val(stackId) && liveRows(), {byStart()});
        for (const auto& row : members) {
            TaskBlock out = row;
            out.streakGroupId = std::nullopt;
            s.write(out, row);
        }
        data::deleteRows<data::HabitStack>(e, data::byId(stackId));
        // Records the deletion under the stack's id, since the row itself is gone after the line
        // above.
        data::q::recordTombstone(e, SyncEntity::habitStacks, stackId);
        return Nothing{};
    });
}

Task<QList<TaskBlock>> TaskRepository::blocksInStack(QString stackId)
{
    const auto keep = _self();
    co_return co_await m_db->getStreakGroupInstances(std::move(stackId));
}

Task<QList<TaskRepository::StackSummary>> TaskRepository::stackSummaries()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await m_db->run([now](sql::Executor& e) {
        const bool grace = _graceEnabledIn(e);
        // Every stack's members in one narrow read: a streak needs only their
        // starts and states, and a member's whole row (its history, its
        // strokes) can be hundreds of KB.
        QHash<QString, QList<TaskBlock>> members;
        // The order by start is kept within each list as rows are appended. As in _streakRowsIn,
        // the plus keeps deleted from steering the choice of index.
        e.forEachRow(QStringLiteral("SELECT \"streak_group_id\", \"start\", \"state\" FROM \"task_blocks\" WHERE "
                                    "\"streak_group_id\" IS NOT NULL AND +\"deleted\" = 0 ORDER BY \"start\", rowid"),
                     {}, [&members](const sql::Row& r) {
                         TaskBlock row;
                         row.start = data::SqlCodec<DateTime>::from(r.at(1));
                         row.state = data::SqlCodec<QString>::from(r.at(2));
                         members[data::SqlCodec<QString>::from(r.at(0))].append(std::move(row));
                     });
        QList<StackSummary> out;
        for (const auto& stack : data::selectRows<data::HabitStack>(e)) {
            // A stack without live members gets an empty list, so it is still reported, with size
            // 0 and streak 0.
            const QList<TaskBlock> of = members.value(stack.id);
            out.append(StackSummary{int(of.size()), stack, _streakIn(of, grace, now)});
        }
        return out;
    });
}

// Only this one field is assigned in the companion. Streaks are worked out on each call, so no
// stored figure has to be updated when the switch changes.
Task<void> TaskRepository::setStreakGraceEnabled(bool on)
{
    const auto keep = _self();
    co_await _writeSettings([on](const std::optional<data::AppStat>&) {
        data::AppStatsCompanion c;
        c.streakGraceEnabled = on;
        return c;
    });
}

} // namespace tavrin::state
