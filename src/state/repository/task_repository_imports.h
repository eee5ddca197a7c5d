#pragma once

// Imports, templates, search and links.

#include "models/habits/challenge_pack.h"
#include "models/online/online_records.h"
#include "models/tasks/import_records.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/task_templates.h"
#include "state/repository/task_repository.h"
