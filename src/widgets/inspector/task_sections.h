#pragma once

namespace tavrin::widgets::inspector {

// Gives the checklist, time log, sub-task, collection, comment, voice note,
// attachments, routine, board and recurrence places their makers.
void registerTaskSections();

} // namespace tavrin::widgets::inspector
