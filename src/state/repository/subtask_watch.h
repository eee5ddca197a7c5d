#pragma once

// The live sub-tasks of a task by start, again after every change of the
// tasks: one watched query on the parent id (beside the one-shot
// TaskRepository::subtasksOf), not a filter over all tasks.

#include "data/tables.h"
#include "platform/reactive/stream.h"

#include <QList>
#include <QString>

namespace tavrin::state {

class TaskRepository;

Stream<QList<data::TaskBlock>> watchSubtasksOf(const TaskRepository& repo, const QString& parentId);

} // namespace tavrin::state
