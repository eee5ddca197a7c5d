#pragma once

// The server's own tools beside the task tools: the day's free-form note,
// a task page's sketch canvas, and the boards (each task's and the
// standalone moodboard).

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// get_daily_note, set_daily_note.
std::vector<McpTool> buildTavrixDailyNoteTools(std::shared_ptr<state::TaskRepository> repo);
// get_canvas, add_canvas_note, add_canvas_shape, add_canvas_image,
// get_board, add_board_item, remove_board_item.
std::vector<McpTool> buildTavrixCanvasTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
