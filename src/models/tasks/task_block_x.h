#pragma once

// Derived values of a task row: its JSON columns decoded and the facts that
// follow from its fields. Every call reads the row again; nothing is cached,
// so a caller that needs a value several times keeps the result. The page
// accessors (additionalPages, pageCount, pageLayoutFor, pageBlocksFor) are
// in models/pages/block_page.h.

#include "models/board/board_layout.h"
#include "models/tasks/task_records.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models::TaskBlockX {

using data::TaskBlock;

// Strict column readers: FormatError for text our encoders never write.
QList<ChecklistItem> checklist(const TaskBlock& block);
QList<HistoryEvent> history(const TaskBlock& block);
QList<CompletedSegment> completedSegments(const TaskBlock& block);
QStringList attachments(const TaskBlock& block);
// Tolerant: never throws.
QList<TaskComment> comments(const TaskBlock& block);

BlockState blockState(const TaskBlock& block);
TaskPriority taskPriority(const TaskBlock& block);

// end − start; negative when the end lies before the start.
Duration duration(const TaskBlock& block);
Duration originalPlannedDuration(const TaskBlock& block);
// The time the worked segments cover, time logged twice counted once.
Duration actualDuration(const TaskBlock& block);
// 0..1 from the state, the worked time against the planned time, or the
// stored completion ratio.
double computedProgress(const TaskBlock& block);
// The timestamp of the completed event that comes last in the history list.
std::optional<DateTime> completedAt(const TaskBlock& block);
// The row is one piece of a split task.
bool isSplitSegment(const TaskBlock& block);
// ARGB.
quint32 color(const TaskBlock& block);
// The task's own board layout; never throws.
BoardLayout boardLayout(const TaskBlock& block);
ContentFrame boardFrame(const TaskBlock& block);
// A sealed, completed task holds its seal from completion plus the delay on.
bool isSealedAt(const TaskBlock& block, const DateTime& time);

bool isPast(const TaskBlock& block, const DateTime& now);
// Past its due time and neither completed nor cancelled.
bool isPastDue(const TaskBlock& block, const DateTime& now);
// Share of the planned span that has passed, 0..1; 1 for a span under 1 ms.
double elapsedFraction(const TaskBlock& block, const DateTime& now);
// Not completed, and a full day has passed since the end.
bool isHardLocked(const TaskBlock& block, const DateTime& now);
// The end plus the grace time of the task's priority.
DateTime graceDeadline(const TaskBlock& block);
TaskFlexHeroKind flexHeroKind(const TaskBlock& block);

} // namespace tavrin::models::TaskBlockX
