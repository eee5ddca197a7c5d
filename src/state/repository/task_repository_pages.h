#pragma once

// Pages and versions: additional pages, page blocks, checklists,
// descriptions, canvases and saved versions of the notes.

#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/tasks/task_records.h"
#include "state/repository/task_repository.h"
