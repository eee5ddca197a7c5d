#pragma once

// The schedule tools: markers and occasions, saved selections and filters,
// and moving tasks between the tray, times and lanes.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// list_markers … relocate_task, 19 tools in tools/list order.
std::vector<McpTool> buildTavrixScheduleTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
