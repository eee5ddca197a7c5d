#pragma once

// The recurrence tools: duplicates, splits, cuts and groups of one task,
// repeats, streaks and weekly targets, and spaced review.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// duplicate_task … review_task, 20 tools in tools/list order.
std::vector<McpTool> buildTavrixRecurrenceTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
