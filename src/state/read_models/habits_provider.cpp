/*
 * Keeps the habit tasks in a sorted map and works the habits out of them, both off the UI thread.
 * The follower turns each personal task list into a shared list that changes identity when a habit
 * task does, and the second provider recomputes from that list or when the local date moves on.
 */
#include "state/read_models/habits_provider.h"

#include "data/patched_rows.h"
#include "platform/base/off_thread.h"
#include "state/read_models/read_model_steps.h"
#include "state/workspace/stream_steps.h"

namespace tavrin::state {

using data::TaskBlock;

HabitTasks HabitTaskFollower::take(const TaskRows& tasks)
{
    const data::RowsChange<TaskBlock>* change = tasks.change.get();
    const Follows how = follows(change, m_serial);
    // A fresh follower's serial of 0 stands for no list, so m_built guards against returning an
    // empty m_last.
    if (how == Follows::sameList && m_built)
        return m_last;
    bool changed = true;
    if (how == Follows::named && m_built)
        changed = followNamed(tasks, *change);
    else
        startOver(tasks);
    m_serial = change ? change->serial : 0;
    m_built = true;
    if (changed || !m_last.tasks) {
        // A new list is made rather than the old one changed: earlier holders may still be reading
        // it on another thread, and equality of HabitTasks compares the pointers.
        auto list = std::make_shared<QList<TaskBlock>>();
        list->reserve(qsizetype(m_kept.size()));
        for (const auto& [key, task] : m_kept)
            list->append(task);
        m_last.tasks = std::move(list);
    }
    return m_last;
}

void HabitTaskFollower::startOver(const TaskRows& tasks)
{
    m_kept.clear();
    for (const TaskBlock& t : tasks)
        if (models::Habits::marks(t))
            m_kept.insert_or_assign({t.start, t.id}, t);
}

bool HabitTaskFollower::followNamed(const TaskRows& tasks, const data::RowsChange<TaskBlock>& change)
{
    bool changed = false;
    // The key is built from the row as it was. A habit moved from 9:00 to 10:00 is erased at 9:00
    // here and inserted at 10:00 below; erasing by the new start would leave both.
    for (const TaskBlock& gone : change.leftRows)
        changed = m_kept.erase({gone.start, gone.id}) > 0 || changed;
    for (const qsizetype place : change.read) {
        const TaskBlock& t = tasks.at(place);
        if (models::Habits::marks(t)) {
            m_kept.insert_or_assign({t.start, t.id}, t);
            changed = true;
        }
    }
    return changed;
}

const StreamProvider<HabitTasks> habitTasksProvider(
    [](Ref& ref) {
        auto follower = std::make_shared<HabitTaskFollower>();
        return eachInOrder<TaskRows, HabitTasks>(valuesOf<TaskRows>(ref, personalBlocksProvider), [follower](TaskRows tasks) {
            return offThread([follower, tasks = std::move(tasks)] { return follower->take(tasks); });
        });
    },
    QStringLiteral("habitTasks"));

const StreamProvider<QList<models::Habit>> habitsProvider =
    StreamProvider<QList<models::Habit>>(
        [](Ref& ref) {
            // A new date rebuilds this provider alone; the follower lives in habitTasksProvider
            // and keeps its rows.
            const DateTime today = read_models::watchLocalDay(ref);
            return eachInOrder<HabitTasks, QList<models::Habit>>(
                valuesOf<HabitTasks>(ref, habitTasksProvider), [today](HabitTasks kept) {
                    return offThread([today, kept = std::move(kept)] {
                        return kept.tasks ? models::Habits::from(*kept.tasks, today) : QList<models::Habit>{};
                    });
                });
        },
        QStringLiteral("habits"))
        .autoDispose();

} // namespace tavrin::state
