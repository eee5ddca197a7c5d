#pragma once

// Imports, templates, search and links.

#include "models/challenge_pack.h"
#include "models/import_records.h"
#include "models/online_records.h"
#include "models/stored_file.h"
#include "models/task_templates.h"
#include "state/task_repository.h"
