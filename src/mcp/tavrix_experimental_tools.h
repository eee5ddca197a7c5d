#pragma once

// The experimental tools: the energy order, the time capsule and challenge packs.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class InsightTotals;
class TaskRepository;
}

namespace tavrin::mcp {

// suggest_energy_order … build_pack_from, 7 tools in tools/list order. The
// energy order takes the completions by hour from totals when they hold them.
std::vector<McpTool> buildTavrixExperimentalTools(std::shared_ptr<state::TaskRepository> repo,
                                                  std::shared_ptr<state::InsightTotals> totals = nullptr);

} // namespace tavrin::mcp
