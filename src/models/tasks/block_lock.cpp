/*
 * Decides how far a task may still be edited from the clock, its state and the one task the user
 * has unlocked. chooseBlockRow tests the selection first, then the task, and falls through to the
 * action row. The activity lock and the Delete rule share one fraction, so they switch at the same
 * moment.
 */
#include "models/tasks/block_lock.h"

#include "data/tables.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"

namespace tavrin::models {

namespace {
constexpr double kLockFraction = 0.1;
}

bool isActivityLocked(const data::TaskBlock& task, const DateTime& now, const std::optional<QString>& unlockedId)
{
    if (unlockedId && *unlockedId == task.id)
        return false;
    return TaskBlockX::elapsedFraction(task, now) >= kLockFraction
        || TaskBlockX::blockState(task) == BlockState::completed;
}

BlockRow chooseBlockRow(qsizetype selected, const data::TaskBlock* task, const DateTime& now,
                        const std::optional<QString>& unlockedId)
{
    if (selected > 1)
        return BlockRow::multi;
    if (selected == 0)
        return BlockRow::none;
    if (!task)
        return BlockRow::actions;
    if (task->unscheduled)
        return BlockRow::tray;
    // Comes before the activity lock, since unlocking a task must not reopen one that is hard
    // locked.
    if (TaskBlockX::isHardLocked(*task, now))
        return BlockRow::closed;
    if (isActivityLocked(*task, now, unlockedId))
        return BlockRow::locked;
    return BlockRow::actions;
}

bool actionRowOffersDelete(const data::TaskBlock& task, const DateTime& now)
{
    // Ignores unlocking: an unlocked task past a tenth gets the action row, but without Delete.
    return TaskBlockX::elapsedFraction(task, now) < kLockFraction;
}

LockedRowTime lockedRowTime(const data::TaskBlock& task, const DateTime& now)
{
    // A done task has no time left to run, nor is it late.
    if (TaskBlockX::blockState(task) == BlockState::completed)
        return {QStringLiteral("Completed"), false};
    // At exactly the end the task is not yet overdue and shows a zero duration as left.
    if (now > task.end)
        return {formatDuration(now - task.end) + QStringLiteral(" overdue"), true};
    return {formatDuration(task.end - now) + QStringLiteral(" left"), false};
}

} // namespace tavrin::models
