#pragma once

// The task tools: list, search, read, create, change, complete and delete
// tasks, replace a checklist, and the day's summary.

#include "mcp/mcp_tool.h"

#include <QString>

#include <memory>
#include <vector>

namespace tavrin::data {
struct TaskBlock;
}
namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// list_tasks, search_tasks, get_task, create_task, update_task,
// complete_task, delete_task and set_checklist, in that order.
std::vector<McpTool> buildTaskTools(std::shared_ptr<state::TaskRepository> repo);
// get_summary.
McpTool buildSummaryTool(std::shared_ptr<state::TaskRepository> repo);

// One task in a reply: "<title> — <date> <range> · <state>[ · <priority>]  [<id>]";
// without showTime, or for a tray task, "no time yet" stands for the time.
QString describeTask(const data::TaskBlock& block, bool showTime);

} // namespace tavrin::mcp
