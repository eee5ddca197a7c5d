#pragma once

// Registers the openers of the planning and review sheets: the day plan,
// the focus-session picker, the knowledge graph, the suggestions, the
// rewards and the adaptive review of a task.

namespace tavrin::widgets::palette {

void registerPlanningSheets();
void unregisterPlanningSheets();

} // namespace tavrin::widgets::palette
