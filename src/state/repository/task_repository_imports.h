#pragma once

// Imports, templates, search and links.

#include "models/habits/challenge_pack.h"
#include "models/online/online_records.h"
#include "models/tasks/import_records.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/task_templates.h"
#include "state/repository/task_repository.h"

#include <atomic>
#include <memory>
#include <utility>

namespace tavrin::state {

// The first `limit` blocks of the repository's search (sealed ones left
// out) and how many it finds in all: only the rows shown are read whole.
struct SearchPage {
    QList<data::TaskBlock> tasks;
    qsizetype total = 0;
};
Task<SearchPage> searchFirst(std::shared_ptr<TaskRepository> repo, QString query, qsizetype limit);

// The palette's two searches in one trip to the database: the tasks as
// search finds them, then searchEverything's hits but the tasks'. Once
// dropped is set the search stops short and answers nothing.
using TasksAndOthers = std::pair<QList<data::TaskBlock>, QList<models::SearchHit>>;
Task<TasksAndOthers> searchTasksAndOthers(std::shared_ptr<TaskRepository> repo, QString query, QSet<QString> unsealedIds,
                                          std::shared_ptr<const std::atomic<bool>> dropped = {});

} // namespace tavrin::state
