/*
 * Turns task rows into day-level results: a reshuffle of start times by energy, a sorted plan
 * around today, per-day counts and month grid positions. The energy plan ranks the tasks' start
 * slots and the tasks separately, then pairs them by index. The day plan sorts rows into three
 * lists, from which its headline and totals are worked out on each call. Days are local calendar
 * days throughout, and the results are proposals or summaries: the rows passed in are not changed.
 */
#include "models/time/day_planning.h"

#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>

namespace tavrin::models {

namespace {

using data::TaskBlock;

constexpr qsizetype kHoursPerDay = 24;
constexpr std::int64_t kMinProfileTotal = 8;

// How hard a task is to do, for handing out the strong hours. A task
// without any effort information ranks like a medium one.
int effortRank(TaskEffort effort)
{
    // A higher number is placed earlier. none shares rank 2 with medium, so between those two the
    // earlier start decides.
    switch (effort) {
    case TaskEffort::high: return 3;
    case TaskEffort::medium:
    case TaskEffort::none: return 2;
    case TaskEffort::low: return 1;
    }
    return 2;
}

int trayRank(TaskPriority priority)
{
    // A lower number is listed first, so anyhow comes even before high. A value outside the enum
    // ranks with none.
    switch (priority) {
    case TaskPriority::anyhow: return 0;
    case TaskPriority::high: return 1;
    case TaskPriority::medium: return 2;
    case TaskPriority::low: return 3;
    case TaskPriority::none: return 4;
    }
    return 4;
}

bool startsWithin(const TaskBlock& row, const DateTime& from, const DateTime& until)
{
    // The range is half-open: a row starting exactly at midnight belongs to the day that begins
    // then, so neighbouring days cannot both claim it.
    return !row.start.isBefore(from) && row.start.isBefore(until);
}

} // namespace

// ---- energy plan ----

bool EnergyMove::isChange() const { return !from.isAtSameMomentAs(to); }

bool EnergyPlan::hasSuggestions() const
{
    // Looking for non-empty moves is not enough, because build() also records a move for a task
    // that keeps its start.
    return std::any_of(moves.begin(), moves.end(), [](const EnergyMove& m) { return m.isChange(); });
}

TaskEffort EnergyPlan::effortOf(const TaskBlock& task, const QList<ChecklistItem>& items)
{
    // Starts from none and relies on the enum rising from none to high. Done items are passed
    // over, and highFocus decides only when no open item carries an effort: a high-focus task with
    // one open low item is low.
    TaskEffort best = TaskEffort::none;
    for (const ChecklistItem& item : items) {
        if (!item.done && item.effort > best)
            best = item.effort;
    }
    if (best == TaskEffort::none && task.highFocus)
        return TaskEffort::high;
    return best;
}

EnergyPlan EnergyPlan::build(const QList<int>& profile, const QHash<QString, QList<ChecklistItem>>& checklists,
                             const QList<TaskBlock>& tasks)
{
    // Must come before the profile is indexed by hour below, which needs all of 0 to 23 to exist.
    if (profile.size() != kHoursPerDay)
        throw InvalidArgument(QStringLiteral("An energy profile needs 24 hourly values, not %1").arg(profile.size()));

    EnergyPlan plan{profile, {}};
    // Summed in 64 bits, as the type of the initial value sets the type of the sum; large weights
    // would overflow an int.
    const std::int64_t total = std::accumulate(profile.begin(), profile.end(), std::int64_t(0));
    if (total < kMinProfileTotal || tasks.size() < 2)
        return plan;

    // Each start's local hour is found once: the sort compares many times.
    struct Place {
        DateTime start;
        int energy;
    };
    QList<Place> places;
    places.reserve(tasks.size());
    for (const TaskBlock& task : tasks)
        places.append({task.start, profile[task.start.toLocal().hour()]});
    // Two stable sorts in this order leave the strongest hour first and, within equal energy, the
    // earliest start first. Swapping them would make start time the main key.
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.start < b.start; });
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.energy > b.energy; });

    struct Ranked {
        // Points into the caller's list, which outlives this local ordering.
        const TaskBlock* task;
        TaskEffort effort;
        int rank;
    };
    QList<Ranked> order;
    order.reserve(tasks.size());
    for (const TaskBlock& task : tasks) {
        const auto it = checklists.constFind(task.id);
        // A task without a checklist entry is treated as having no items, so highFocus alone
        // decides its effort.
        const TaskEffort effort = effortOf(task, it == checklists.cend() ? QList<ChecklistItem>() : *it);
        order.append({&task, effort, effortRank(effort)});
    }
    std::stable_sort(order.begin(), order.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        return a.task->start < b.task->start;
    });

    plan.moves.reserve(order.size());
    // Both lists have one entry per task, so the index pairs them and each start is handed out
    // once. With energy 5 at 09:00 and 2 at 14:00, a low task at 09:00 and a high one at 14:00
    // trade places.
    for (qsizetype i = 0; i < order.size(); ++i) {
        const TaskBlock& task = *order[i].task;
        plan.moves.append({task.id, task.title, task.start, places[i].start, order[i].effort});
    }
    return plan;
}

// ---- day plan ----

DayPlan buildDayPlan(const QList<TaskBlock>& rows, const DateTime& now)
{
    // The bounds are built from calendar fields rather than by adding 24 hours. On the 1st, f.day
    // - 1 is 0, so this relies on DateTime::local carrying such days into the neighbouring month.
    const DateTime::Fields f = now.toLocal().fields();
    const DateTime todayStart = DateTime::local(f.year, f.month, f.day).dateOnly();
    const DateTime tomorrowStart = DateTime::local(f.year, f.month, f.day + 1).dateOnly();
    const DateTime yesterdayStart = DateTime::local(f.year, f.month, f.day - 1).dateOnly();

    DayPlan plan;
    for (const TaskBlock& row : rows) {
        if (row.deleted)
            continue;
        // Checked before neverExpires and before any look at the start, so an unscheduled row
        // reaches the tray whatever those hold. Each row ends up in at most one list.
        if (row.unscheduled) {
            plan.tray.append(row);
            continue;
        }
        if (row.neverExpires)
            continue;
        if (startsWithin(row, todayStart, tomorrowStart)) {
            plan.today.append(row);
            continue;
        }
        if (startsWithin(row, yesterdayStart, todayStart)) {
            // Today's rows are taken in any state, yesterday's only in these four; the rest are
            // left out of the plan.
            switch (TaskBlockX::blockState(row)) {
            case BlockState::missed:
            case BlockState::upcoming:
            case BlockState::active:
            case BlockState::partial: plan.missedYesterday.append(row); break;
            default: break;
            }
        }
    }

    std::stable_sort(plan.missedYesterday.begin(), plan.missedYesterday.end(),
                     [](const TaskBlock& a, const TaskBlock& b) { return a.start > b.start; });
    std::stable_sort(plan.today.begin(), plan.today.end(),
                     [](const TaskBlock& a, const TaskBlock& b) { return a.start < b.start; });
    std::stable_sort(plan.tray.begin(), plan.tray.end(), [](const TaskBlock& a, const TaskBlock& b) {
        const int ra = trayRank(TaskBlockX::taskPriority(a));
        const int rb = trayRank(TaskBlockX::taskPriority(b));
        if (ra != rb)
            return ra < rb;
        return a.createdAt < b.createdAt;
    });
    return plan;
}

bool DayPlan::isEmpty() const { return missedYesterday.isEmpty() && today.isEmpty() && tray.isEmpty(); }

Duration DayPlan::committed() const
{
    Duration sum;
    for (const TaskBlock& row : today)
        sum += TaskBlockX::duration(row);
    return sum;
}

int DayPlan::unresolvedToday() const
{
    return static_cast<int>(std::count_if(today.begin(), today.end(), [](const TaskBlock& row) {
        const BlockState s = TaskBlockX::blockState(row);
        return s == BlockState::upcoming || s == BlockState::active;
    }));
}

QString DayPlan::headline() const
{
    if (isEmpty())
        return QStringLiteral("Nothing planned, nothing waiting. A blank day.");
    // The order of the checks sets the priority: an empty today with a filled tray is reported
    // ahead of anything missed yesterday. Past the missed check, today holds at least one row.
    if (today.isEmpty() && !tray.isEmpty())
        return QStringLiteral("Nothing on today yet \u2014 %1 waiting in the tray.").arg(tray.size());
    if (!missedYesterday.isEmpty()) {
        const qsizetype n = missedYesterday.size();
        return QStringLiteral("%1 thing%2 didn't happen yesterday.").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    }
    if (const int open = unresolvedToday(); open > 0)
        return QStringLiteral("%1 still to do today.").arg(open);
    return QStringLiteral("Everything on today is done.");
}

QString DayPlan::_title(const TaskBlock& row)
{
    const QString title = row.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled task") : title;
}

// ---- densities ----

double DayDensity::intensity() const { return std::clamp(count / 6.0, 0.0, 1.0); }

namespace {

template <typename Rows>
QList<DayDensity> densitiesOf(const Rows& rows)
{
    // Keyed by the local midnight's count, so rows of one day share an entry and walking the map
    // gives the days in ascending order.
    std::map<std::int64_t, DayDensity> days;
    for (const TaskBlock& row : rows) {
        // neverExpires rows are counted here, although buildDayPlan() leaves scheduled ones out.
        if (row.deleted || row.unscheduled)
            continue;
        const DateTime day = row.start.toLocal().dateOnly();
        DayDensity& d = days[day.microsecondsSinceEpoch()];
        d.day = day;
        ++d.count;
        if (TaskBlockX::blockState(row) == BlockState::completed)
            ++d.completed;
    }
    QList<DayDensity> out;
    out.reserve(static_cast<qsizetype>(days.size()));
    for (const auto& [key, d] : days)
        out.append(d);
    return out;
}

} // namespace

QList<DayDensity> buildDayDensities(const QList<TaskBlock>& rows)
{
    return densitiesOf(rows);
}

QList<DayDensity> buildDayDensities(const data::SharedRows<TaskBlock>& rows)
{
    return densitiesOf(rows);
}

// ---- month grid ----

MonthGrid MonthGrid::forMonth(const DateTime& anyTimeInMonth)
{
    const DateTime::Fields f = anyTimeInMonth.toLocal().fields();
    const DateTime first = DateTime::local(f.year, f.month, 1).dateOnly();
    // A month starting on a Wednesday has weekday 3 and so 2 leading blanks.
    return {first, first.weekday() - 1, DateTime::daysInMonth(f.year, f.month)};
}

std::optional<DateTime> MonthGrid::dayAt(int cellIndex) const
{
    // Widened first so that adding 1 to the largest int cannot overflow. With 2 leading blanks,
    // cell 2 gives day 1, while cell 1 gives 0 and so nothing.
    const std::int64_t day = std::int64_t(cellIndex) + 1 - leadingBlanks;
    if (day < 1 || day > daysInMonth)
        return std::nullopt;
    const DateTime::Fields f = firstDay.toLocal().fields();
    return DateTime::local(f.year, f.month, static_cast<int>(day)).dateOnly();
}

} // namespace tavrin::models
