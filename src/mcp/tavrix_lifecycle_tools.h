#pragma once

// The lifecycle tools: a task's states after it exists, the trash, bulk
// edits, and the attributes a task carries besides its title and times.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TagUses;
class TaskRepository;
}

namespace tavrin::mcp {

// mark_missed … list_properties_in_use, 28 tools in tools/list order; the tag
// tools read the held tag uses (made here when none is given).
std::vector<McpTool> buildTavrixLifecycleTools(std::shared_ptr<state::TaskRepository> repo,
                                               std::shared_ptr<state::TagUses> tags = nullptr);

} // namespace tavrin::mcp
