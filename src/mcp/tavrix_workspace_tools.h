#pragma once

// The workspace tools: pins, the timeline's lanes and the search across
// everything written down.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// list_pins … delete_track, 11 tools in tools/list order.
std::vector<McpTool> buildTavrixWorkspaceTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
