/*
 * Concatenates the tool lists of the separate areas into the one list the server offers.
 * buildTavrixTools starts from the task tools and appends the other sets one after another, so the
 * sequence of its statements is the published order. Each builder receives the same repository,
 * and the tools that show totals also share one InsightTotals object, which is why it is created
 * before the first builder runs.
 */
#include "mcp/tavrix_tools.h"

#include "mcp/task_tools.h"
#include "mcp/tavrix_board_tools.h"
#include "mcp/tavrix_canvas_tools.h"
#include "mcp/tavrix_content_tools.h"
#include "mcp/tavrix_experimental_tools.h"
#include "mcp/tavrix_focus_tools.h"
#include "mcp/tavrix_habits_tools.h"
#include "mcp/tavrix_insights_tools.h"
#include "mcp/tavrix_lifecycle_tools.h"
#include "mcp/tavrix_page_tools.h"
#include "mcp/tavrix_recurrence_tools.h"
#include "mcp/tavrix_schedule_tools.h"
#include "mcp/tavrix_settings_tools.h"
#include "mcp/tavrix_workspace_tools.h"
#include "state/read_models/insight_totals.h"
#include "state/repository/task_repository.h"

#include <iterator>

namespace tavrin::mcp {

namespace {

void append(std::vector<McpTool>& tools, std::vector<McpTool> set)
{
    // set is this function's own vector, so its elements can be moved out rather than copied.
    tools.insert(tools.end(), std::make_move_iterator(set.begin()), std::make_move_iterator(set.end()));
}

} // namespace

// A null repo leaves totals null too, and both are passed on as they are.
std::vector<McpTool> buildTavrixTools(std::shared_ptr<state::TaskRepository> repo)
{
    // The figures over every task, held once for the tools that show them.
    auto totals = repo ? std::make_shared<state::InsightTotals>(repo->database()) : nullptr;
    std::vector<McpTool> tools = buildTaskTools(repo);
    append(tools, buildTavrixDailyNoteTools(repo));
    tools.push_back(buildSummaryTool(repo, totals));
    append(tools, buildTavrixCanvasTools(repo));
    append(tools, buildTavrixPageTools(repo));
    append(tools, buildTavrixLifecycleTools(repo));
    append(tools, buildTavrixRecurrenceTools(repo));
    append(tools, buildTavrixBoardTools(repo));
    append(tools, buildTavrixFocusTools(repo));
    append(tools, buildTavrixContentTools(repo));
    append(tools, buildTavrixWorkspaceTools(repo));
    append(tools, buildTavrixScheduleTools(repo));
    append(tools, buildTavrixHabitsTools(repo));
    append(tools, buildTavrixExperimentalTools(repo, totals));
    append(tools, buildTavrixInsightsTools(repo, totals));
    append(tools, buildTavrixSettingsTools(repo));
    return tools;
}

} // namespace tavrin::mcp
