#pragma once

// The experimental tools: the energy order, the time capsule and challenge packs.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// suggest_energy_order … build_pack_from, 7 tools in tools/list order.
std::vector<McpTool> buildTavrixExperimentalTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
