#pragma once

// The settings tools: the content and focus settings of the one settings row.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// get_settings … set_second_clock_offset, 9 tools in tools/list order.
std::vector<McpTool> buildTavrixSettingsTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
