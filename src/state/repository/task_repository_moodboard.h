#pragma once

// Moodboards: cards, connections and board pages.

#include "models/board/board_kinds.h"
#include "models/board/board_layout.h"
#include "models/board/board_rules.h"
#include "state/repository/task_repository.h"
