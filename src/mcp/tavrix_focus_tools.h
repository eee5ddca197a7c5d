#pragma once

// The focus tools: logged time, focus templates and the sessions laid from
// them, and the focus timer's own block.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// log_time … discard_focus_session, 8 tools in tools/list order.
std::vector<McpTool> buildTavrixFocusTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
