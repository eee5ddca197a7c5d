#pragma once

// The content tools: a task's voice note, reusable checklist templates, the
// notes, checklist and built-in sections of any page, the board's place in
// exports, saved drafts of the notes, and the links between tasks.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// set_voice_note … get_outbound_links, 15 tools in tools/list order.
std::vector<McpTool> buildTavrixContentTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
