#include "mcp/tavrix_tools.h"

#include "mcp/task_tools.h"
#include "state/task_repository.h"

#include <iterator>

namespace tavrin::mcp {

std::vector<McpTool> buildTavrixTools(std::shared_ptr<state::TaskRepository> repo)
{
    std::vector<McpTool> tools = buildTaskTools(repo);
    // The daily note tools go here, before the summary.
    tools.push_back(buildSummaryTool(repo));
    // Then the canvas and board tools, and the sets in their fixed order.
    return tools;
}

} // namespace tavrin::mcp
