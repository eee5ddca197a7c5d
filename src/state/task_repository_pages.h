#pragma once

// Pages and versions: additional pages, page blocks, checklists,
// descriptions, canvases and saved versions of the notes.

#include "models/block_page.h"
#include "models/page_block.h"
#include "models/page_layout.h"
#include "models/task_records.h"
#include "state/task_repository.h"
