#pragma once

// Imports, templates, search and links.

#include "models/habits/challenge_pack.h"
#include "models/online/online_records.h"
#include "models/tasks/import_records.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/task_templates.h"
#include "state/repository/task_repository.h"

namespace tavrin::state {

// The first `limit` blocks of the repository's search (sealed ones left
// out) and how many it finds in all: only the rows shown are read whole.
struct SearchPage {
    QList<data::TaskBlock> tasks;
    qsizetype total = 0;
};
Task<SearchPage> searchFirst(std::shared_ptr<TaskRepository> repo, QString query, qsizetype limit);

} // namespace tavrin::state
