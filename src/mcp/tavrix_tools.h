#pragma once

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// Every tool of the local server in tools/list order; each handler keeps the
// repository for its whole life.
std::vector<McpTool> buildTavrixTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
