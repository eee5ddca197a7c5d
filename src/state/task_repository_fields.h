#pragma once

// Task fields and states: titles, colours, priorities, seals, completion,
// tags, fields and comments.

#include "models/tasks/task_records.h"
#include "state/completion_sound.h"
#include "state/task_repository.h"
