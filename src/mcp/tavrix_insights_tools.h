#pragma once

// The insight tools: the figures behind the dashboard and reviews, and the files tasks carry.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// list_stored_files … get_daily_activity, 9 tools in tools/list order.
std::vector<McpTool> buildTavrixInsightsTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
