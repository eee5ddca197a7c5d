#pragma once

// Sweeps, recurrence and streaks.

#include "models/tasks/task_records.h"
#include "models/time/recurrence.h"
#include "state/repository/task_repository.h"

namespace tavrin::state {

struct TaskRepository::BestStreak {
    int streak = 0;
    QString title;
    bool operator==(const BestStreak&) const = default;
};

struct TaskRepository::WeeklyProgress {
    int done = 0;
    int target = 0;
    bool operator==(const WeeklyProgress&) const = default;
};

struct TaskRepository::StackSummary {
    int members = 0;
    data::HabitStack stack;
    int streak = 0;
    bool operator==(const StackSummary&) const = default;
};

// Completed / (completed + missed) per weekday of a family's rows, Monday
// first (what weekdayPattern gives for the family).
QList<double> weekdayRatios(const QList<data::TaskBlock>& family);

} // namespace tavrin::state
