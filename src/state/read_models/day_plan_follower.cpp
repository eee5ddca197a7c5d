/*
 * Keeps the rows a day plan can need and builds the plan from them. AllTasksFollower hands each
 * list to the tally, whose take() sets the window first and then lets followRows apply the
 * changes; result() builds the plan from what is held.
 */
#include "state/read_models/day_plan_follower.h"

namespace tavrin::state {

using data::TaskBlock;

struct DayPlanFollower::Tally {
    QHash<QString, TaskBlock> held;
    DateTime from; // yesterday's local midnight
    DateTime to;   // tomorrow's
    DateTime now;
    quint64 serial = 0; // of the list taken last
    bool valid = false;

    bool holds(const TaskBlock& row) const
    {
        // The end is exclusive: on 14 May a start at 0:00 on 13 May is held and one at 0:00 on 15
        // May is not. Unscheduled rows are held whatever their start.
        return !row.deleted && (row.unscheduled || (row.start >= from && row.start < to));
    }
    void add(const TaskBlock& row)
    {
        // A row edited out of the window has already been removed by id, so refusing it here drops
        // it.
        if (holds(row))
            held.insert(row.id, row);
    }
    void remove(const QString& id) { held.remove(id); }
    void clear()
    {
        held.clear();
        valid = false;
    }

    void take(const data::PatchedList<TaskBlock>& list, const DateTime& at)
    {
        const DateTime::Fields f = at.toLocal().fields();
        const DateTime yesterday = DateTime::local(f.year, f.month, f.day - 1).dateOnly();
        // The window moves with the day: what it held no longer answers.
        if (valid && yesterday != from)
            clear();
        from = yesterday;
        to = DateTime::local(f.year, f.month, f.day + 1).dateOnly();
        now = at;
        followRows(*this, list);
    }

    models::DayPlan result() const
    {
        QList<TaskBlock> rows;
        rows.reserve(held.size());
        for (const TaskBlock& row : held)
            rows.append(row);
        return models::buildDayPlan(rows, now);
    }
};

DayPlanFollower::DayPlanFollower(std::shared_ptr<data::AppDatabase> db)
    : m_follower(std::make_unique<AllTasksFollower<Tally>>(std::move(db), QStringLiteral("the day plan")))
{
}

// Defined here because destroying the follower needs the complete Tally.
DayPlanFollower::~DayPlanFollower() = default;

Task<std::optional<models::DayPlan>> DayPlanFollower::current() { return m_follower->current(); }

void DayPlanFollower::onTaken(std::function<void()> call) { m_follower->onTaken(std::move(call)); }

} // namespace tavrin::state
