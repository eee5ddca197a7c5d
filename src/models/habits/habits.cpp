/*
 * Derives habits from ordinary tasks, afresh on each call. The main path filters the tagged tasks,
 * groups them, sorts each group by start, reduces it to one mark per local date and projects those
 * marks onto a window ending today. Streak and best run are then read from the marks, while the
 * title and usual time come from the sorted tasks. The status line is worded from the finished
 * habit alone.
 */
#include "models/habits/habits.h"

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_records.h"

#include <QHash>

#include <algorithm>

namespace tavrin::models {

bool Habit::everDone() const { return marks.contains(HabitDay::done); }

namespace Habits {

bool marks(const data::TaskBlock& block)
{
    const QStringList tags = TaskBlockX::tags(block);
    return std::any_of(tags.cbegin(), tags.cend(),
                       [](const QString& tag) { return tag.trimmed().toLower() == QLatin1String("habit"); });
}

std::optional<DateTime> timeOf(const QList<data::TaskBlock>& instances)
{
    // Takes the order as given. The caller below passes tasks sorted by start, so the last
    // scheduled one is the latest, which may lie in the future.
    for (auto it = instances.crbegin(); it != instances.crend(); ++it) {
        if (!it->unscheduled)
            return it->start;
    }
    return std::nullopt;
}

int streakOf(const QList<HabitDay>& marks)
{
    int streak = 0;
    // Days not asked are stepped over without counting or breaking: done, not asked, done gives 2,
    // while done, missed, done gives 1.
    for (auto it = marks.crbegin(); it != marks.crend(); ++it) {
        if (*it == HabitDay::missed)
            break;
        if (*it == HabitDay::done)
            ++streak;
    }
    return streak;
}

int bestRunOf(const QList<HabitDay>& marks)
{
    int run = 0;
    int best = 0;
    for (HabitDay day : marks) {
        // The run grows before it is compared, so the current day is included. Done, not asked,
        // done, missed, done gives 2.
        if (day == HabitDay::done)
            best = std::max(best, ++run);
        else if (day == HabitDay::missed)
            run = 0;
    }
    return best;
}

QList<Habit> from(const QList<data::TaskBlock>& blocks, const DateTime& now)
{
    // Group by recurrence id, else by the trimmed, lower-cased title.
    QList<QString> keys;
    // A hash has no dependable order, so the keys list remembers which group came first; the final
    // sort needs that for ties.
    QHash<QString, QList<data::TaskBlock>> groups;
    for (const data::TaskBlock& block : blocks) {
        if (!marks(block))
            continue;
        // A recurrence id is used exactly as stored, so instances stay together after a rename.
        // Without one, "Run " and "run" share a group.
        const QString key = block.recurrenceId && !block.recurrenceId->isEmpty() ? *block.recurrenceId
                                                                                 : block.title.trimmed().toLower();
        // Reached for a blank title without a recurrence id; such tasks would otherwise merge into
        // one nameless habit.
        if (key.isEmpty())
            continue;
        auto it = groups.find(key);
        if (it == groups.end()) {
            keys.append(key);
            it = groups.insert(key, {});
        }
        it->append(block);
    }

    const DateTime today = now.toLocal().dateOnly();
    QList<QString> dayKeys;
    dayKeys.reserve(Habit::kDays);
    // Counts down so that today comes last, the end from which streakOf reads.
    for (int i = Habit::kDays - 1; i >= 0; --i)
        dayKeys.append(today.addDays(-i).toDateKey());

    QList<Habit> habits;
    for (const QString& key : keys) {
        QList<data::TaskBlock> tasks = groups.value(key);
        std::stable_sort(tasks.begin(), tasks.end(), [](const data::TaskBlock& a, const data::TaskBlock& b) {
            return a.start.isBefore(b.start);
        });

        QHash<QString, HabitDay> byDate;
        for (const data::TaskBlock& task : tasks) {
            if (task.unscheduled)
                continue;
            const QString date = task.start.toLocal().toDateKey();
            // A done mark is final for its date: with one completed and one open task on a day,
            // the day is done in either order.
            if (byDate.value(date, HabitDay::notAsked) == HabitDay::done)
                continue;
            // Every state but completed counts as missed.
            byDate.insert(date, BlockStateX::fromName(task.state) == BlockState::completed ? HabitDay::done
                                                                                            : HabitDay::missed);
        }

        Habit habit;
        // Dates outside the window are simply not looked up, so older and future tasks leave no
        // mark.
        for (const QString& date : dayKeys)
            habit.marks.append(byDate.value(date, HabitDay::notAsked));
        // A group is created together with its first task, so last() has an element. Tasks in the
        // tray take part here, though they leave no marks.
        const QString& lastTitle = tasks.last().title;
        habit.title = lastTitle.trimmed().isEmpty() ? QStringLiteral("Untitled") : lastTitle;
        habit.streak = streakOf(habit.marks);
        habit.best = bestRunOf(habit.marks);
        habit.time = timeOf(tasks);
        habits.append(habit);
    }
    std::stable_sort(habits.begin(), habits.end(), [](const Habit& a, const Habit& b) { return a.streak > b.streak; });
    return habits;
}

QString spoken(const Habit& habit)
{
    if (habit.streak > 1)
        return QString::number(habit.streak) + QStringLiteral(" days running");
    if (habit.streak == 1)
        return QStringLiteral("done today");
    if (!habit.everDone())
        return QStringLiteral("not started yet");
    // The streak is 0 here and at least one day was done, so best is 1 or more; a best of 1 is not
    // worth announcing as a run.
    if (habit.best < 2)
        return QStringLiteral("ready when you are");
    return QStringLiteral("best run ") + QString::number(habit.best);
}

} // namespace Habits

} // namespace tavrin::models
