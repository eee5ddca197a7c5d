#pragma once

// Task fields and states: titles, colours, priorities, seals, completion,
// tags, fields and comments.

#include "models/tasks/task_records.h"
#include "state/repository/completion_sound.h"
#include "state/repository/task_repository.h"
