#pragma once

// Checklist snippets, recipes, saved selections, daily notes, pins,
// sub-tasks, collections and stored files.

#include "models/tasks/collection.h"
#include "models/tasks/collection_filters.h"
#include "models/tasks/recipe_step.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/task_records.h"
#include "models/tasks/view_lens.h"
#include "state/repository/task_repository.h"

namespace tavrin::state {

struct TaskRepository::SubtaskProgress {
    qsizetype done = 0;
    qsizetype total = 0;
    bool operator==(const SubtaskProgress&) const = default;
};

struct TaskRepository::StorageUsage {
    qint64 bytes = 0;
    qint64 files = 0;
    bool operator==(const StorageUsage&) const = default;
};

} // namespace tavrin::state
