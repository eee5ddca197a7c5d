#pragma once

// The insight tools: the figures behind the dashboard and reviews, and the files tasks carry.

#include "mcp/mcp_tool.h"
#include "platform/time/date_time.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class InsightTotals;
class TaskRepository;
}

namespace tavrin::mcp {

// list_stored_files … get_daily_activity, 9 tools in tools/list order;
// get_insights reads the figures over every task from `totals` (made here
// when none is given; none without a repository, as for the list alone).
std::vector<McpTool> buildTavrixInsightsTools(std::shared_ptr<state::TaskRepository> repo,
                                              std::shared_ptr<state::InsightTotals> totals = nullptr);

// How today stands: the scheduled tasks overlapping it and the finished ones
// among them, the scheduled missed tasks, the tray's, and the worked time on
// the user's own lanes. All from `totals` when they hold every write and
// today, else all from the store `reading` reads: one state either way.
struct TodayFigures {
    qsizetype onToday = 0;
    qsizetype finished = 0;
    qsizetype missed = 0;
    qsizetype waiting = 0;
    Duration focused;
};
Task<TodayFigures> todayFigures(std::shared_ptr<state::TaskRepository> reading,
                                std::shared_ptr<state::InsightTotals> totals);

} // namespace tavrin::mcp
