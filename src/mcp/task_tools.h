#pragma once

// The task tools: list, search, read, create, change, complete and delete
// tasks, replace a checklist, and the day's summary.

#include "mcp/mcp_tool.h"
#include "models/tasks/task_records.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace tavrin::data {
struct TaskBlock;
}
namespace tavrin::state {
class InsightTotals;
class TaskRepository;
}

namespace tavrin::mcp {

// list_tasks, search_tasks, get_task, create_task, update_task,
// complete_task, delete_task and set_checklist, in that order.
std::vector<McpTool> buildTaskTools(std::shared_ptr<state::TaskRepository> repo);
// get_summary; today's worked time from `totals` when given and current.
McpTool buildSummaryTool(std::shared_ptr<state::TaskRepository> repo,
                         std::shared_ptr<state::InsightTotals> totals = nullptr);

// One task in a reply: "<title> — <date> <range> · <state>[ · <priority>]  [<id>]";
// without showTime, or for a tray task, "no time yet" stands for the time.
QString describeTask(const data::TaskBlock& block, bool showTime);

// A step made from a tool argument: its id is the time in microseconds, "-"
// and its index; unticked, no effort, parent or target time.
models::ChecklistItem newChecklistItem(QString text, qsizetype index);
// "items" as a list of step objects, each with a non-blank "text" (trimmed)
// and an optional boolean "done".
QList<models::ChecklistItem> checklistSteps(const Json& args);
// The schema of that list.
Json checklistStepsProperty();

} // namespace tavrin::mcp
