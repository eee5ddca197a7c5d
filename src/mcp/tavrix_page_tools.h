#pragma once

// The page tools: a task's pages, the blocks on each page, and the files
// attached to the task.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// list_pages … remove_attachment, 9 tools in tools/list order.
std::vector<McpTool> buildTavrixPageTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
