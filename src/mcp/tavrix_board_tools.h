#pragma once

// The board tools: moving, sizing, editing and colouring the cards of a
// board, and the connections between cards.

#include "mcp/mcp_tool.h"

#include <memory>
#include <vector>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// move_board_item … delete_board_connection, 9 tools in tools/list order.
std::vector<McpTool> buildTavrixBoardTools(std::shared_ptr<state::TaskRepository> repo);

} // namespace tavrin::mcp
