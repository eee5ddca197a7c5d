/*
 * Two small records of done and total counts, one with a label as well. Their defaulted equality
 * compares field by field, so equal counts make equal records.
 */
#pragma once

// Focus sessions and adaptive review.

#include "models/habits/habit_progress.h"
#include "models/time/focus_templates.h"
#include "state/repository/task_repository.h"

namespace tavrin::state {

struct TaskRepository::LiveFocusSession {
    int done = 0;
    QString label;
    int total = 0;
    bool operator==(const LiveFocusSession&) const = default;
};

struct TaskRepository::FocusSessionProgress {
    int done = 0;
    int total = 0;
    bool operator==(const FocusSessionProgress&) const = default;
};

} // namespace tavrin::state
