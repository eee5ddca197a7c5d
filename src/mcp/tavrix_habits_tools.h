#pragma once

// The habits tools: sub-tasks, habit stacks, the rewards shop and the reset
// of the dashboard's tile layout.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// set_task_parent … reset_hero_layout, 14 tools in tools/list order.
std::vector<McpTool> buildTavrixHabitsTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
