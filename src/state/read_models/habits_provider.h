#pragma once

// The habits of the dashboard: the own tasks tagged "habit", kept from one
// task list to the next by the rows each list names, and the habits worked
// out of them on the pool, again when one of them changes or the local date
// does. A write to any other task costs a look at the rows it named.

#include "data/tables.h"
#include "models/habits/habits.h"
#include "platform/reactive/reactive.h"
#include "state/workspace/task_streams.h"

#include <QList>

#include <map>
#include <memory>
#include <utility>

namespace tavrin::state {

// The habit tasks in list order (by start, then id). Equal only when the
// same list: a write that touched none of them hands the list on unchanged.
struct HabitTasks {
    std::shared_ptr<const QList<data::TaskBlock>> tasks;

    friend bool operator==(const HabitTasks& a, const HabitTasks& b) { return a.tasks == b.tasks; }
};

// Keeps the habit tasks of the lists it is given.
class HabitTaskFollower {
public:
    HabitTasks take(const TaskRows& tasks);

private:
    void startOver(const TaskRows& tasks);
    // False when nothing kept or taken changed.
    bool followNamed(const TaskRows& tasks, const data::RowsChange<data::TaskBlock>& change);

    quint64 m_serial = 0;
    bool m_built = false;
    std::map<std::pair<DateTime, QString>, data::TaskBlock> m_kept;
    HabitTasks m_last;
};

// Kept.
extern const StreamProvider<HabitTasks> habitTasksProvider;
// `Habits::from` over the habit tasks at the local date. Dropped when
// unwatched.
extern const StreamProvider<QList<models::Habit>> habitsProvider;

} // namespace tavrin::state
